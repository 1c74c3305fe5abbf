#pragma once

#include "app/line_model.h"
#include "devices/controller_watch.h"
#include "devices/session_thread.h"
#include "devices/discovery.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;
class QThread;

namespace Dravolink {

// Where the overview finds its controllers and how it reaches them.
struct LineSettings {
    Devices::Endpoints endpoints;
    Devices::Timeouts timeouts;
    quint16 tcpPort = Devices::Protocol::TcpPort;
    std::chrono::milliseconds interval{500};
    // The password for every controller when it is not to be asked (--password-file).
    std::optional<QString> password;
};

// A masked password asked of the operator; none when cancelled.
std::optional<QString> askLinePassword(QWidget *parent, const QString &label);
// The save-file dialog of the table: the chosen path, or "" when none was confirmed.
QString chooseCsvFile(QWidget *parent);

// A window of its own, never modal: every controller of the line, one row each, live. Each
// controller has a watch on a thread of its own; the window only shows what they tell.
class LineOverview : public QWidget
{
    Q_OBJECT

public:
    explicit LineOverview(const LineSettings &settings, QWidget *parent = nullptr);
    ~LineOverview() override;

    // Asks the password (unless one is known), searches the line and watches every controller
    // found and added by hand. False when the operator cancelled the password.
    bool start();
    bool running() const { return started; }

    LineModel &rows() { return *model; }
    QTableView *table() const { return Controllers; }
    // Answered status exchanges of a controller's watch so far (benchmarks).
    quint64 polls(const QString &address) const;
    int interval() const;
    void setInterval(int ms);
    // Adds an address by hand and watches it; false when it is no IPv4 address.
    bool addAddress(const QString &address);
    // Gives one controller its own password, and tries it at once where the link is not up.
    void setRowPassword(const QString &address, const QString &password);
    // Searches again; keeps the rows that still answer or were added by hand.
    void searchAgain();
    bool searching() const { return search != nullptr; }
    // Where the window stands and how its columns are laid out and sorted, for the next start.
    void rememberLayout() const;

    // Tests put functions here that answer without real dialogs.
    std::function<std::optional<QString>(QWidget *, const QString &)> askPassword = askLinePassword;
    std::function<QString(QWidget *)> chooseSaveFile = chooseCsvFile;

signals:
    // The operator asked for this controller in the main window (double-click or Enter).
    void connectRequested(const QString &address, const QString &name, const QString &password);
    // A search has ended and its rows are in.
    void searched();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void watch(const QString &address);
    void unwatch(const QString &address);
    void stopAll();
    void searchDone(const QList<Devices::Discovery::Found> &found);
    void remember() const;
    QString passwordFor(const QString &address) const;
    // Rows of the model, in the order the table shows them.
    QList<int> shownRows() const;
    QList<int> selectedRows() const;
    void showSummary();

    void AddBut_Click();
    void RemoveBut_Click();
    void CopyBut_Click();
    void SaveBut_Click();
    void Controllers_Activated(const QModelIndex &index);
    void Controllers_ContextMenu(const QPoint &at);
    void askRowPassword(int row);

    struct Watched {
        Devices::SessionThread *thread = nullptr; // a child of the overview
        Devices::ControllerWatch *watch = nullptr;
    };

    LineSettings settings;
    LineModel *model = nullptr;
    QSortFilterProxyModel *sorted = nullptr;
    QHash<QString, Watched> watches;
    // Held in memory only, never written anywhere.
    QString password;
    QHash<QString, QString> rowPasswords;
    bool started = false;
    QThread *search = nullptr;

    QTableView *Controllers = nullptr;
    QLabel *Summary = nullptr;
    QLineEdit *AddressIn = nullptr;
    QPushButton *AddBut = nullptr;
    QPushButton *RemoveBut = nullptr;
    QSpinBox *IntervalIn = nullptr;
    QPushButton *SearchBut = nullptr;
    QPushButton *CopyBut = nullptr;
    QPushButton *SaveBut = nullptr;
};

} // namespace Dravolink
