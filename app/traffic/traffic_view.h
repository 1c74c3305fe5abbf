#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeView;

namespace Dravolink {

class TrafficModel;

// The save-file dialog of the traffic: the chosen path, or "" when none was confirmed.
QString chooseTrafficFile(QWidget *parent);

// A window of its own, beside the main window and never modal, that lists the messages to
// and from the controller: time, direction, link and text. It follows new entries unless
// the operator has scrolled up, can hide the status polls, and copies, saves and clears.
class TrafficView : public QWidget
{
    Q_OBJECT

public:
    explicit TrafficView(TrafficModel &model, QWidget *parent = nullptr);

    // Tests put a function here that answers without a real file chooser.
    std::function<QString(QWidget *)> chooseSaveFile = chooseTrafficFile;

    // New entries scroll into view: the list stands at its end.
    bool following() const;

    // Where the window stands, for the next start.
    void rememberPlace() const;
    static inline const QString GeometryKey = QStringLiteral("Traffic/geometry");
    static inline const QString HidePollsKey = QStringLiteral("Traffic/hidePolls");

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void HidePolls_Toggled(bool checked);
    void CopyBut_Click();
    void SaveBut_Click();
    void ClearBut_Click();
    void model_aboutToAppend();
    void model_appended();
    void showPolls();

    TrafficModel &model;
    QTreeView *Entries = nullptr;
    QCheckBox *HidePolls = nullptr;
    QLabel *HiddenPolls = nullptr;
    QPushButton *CopyBut = nullptr;
    QPushButton *SaveBut = nullptr;
    QPushButton *ClearBut = nullptr;
    bool follow = true;
};

} // namespace Dravolink
