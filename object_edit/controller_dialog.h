#pragma once

#include "devices/session_client.h"
#include "object_edit/change_reason.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QPushButton>

#include <optional>

namespace ObjectEdit {

// What the dialogs that read from the controller and write to it share (the object editors,
// the print parameters): a fixed-size modal dialog without maximise and minimise boxes, the
// window's session, a failed link kept for the opener, and the box that refuses an entry.
class ControllerDialog : public QDialog
{
    Q_OBJECT

public:
    // The link failed while this dialog used it: the opener lets go of the link.
    const std::optional<Devices::LinkError> &linkFailure() const { return lost; }
    // How the dialog asks why its change is made; without one it asks nothing.
    void setAskReason(AskReason ask) { askReason = std::move(ask); }

protected:
    ControllerDialog(Devices::SessionClient &Session, const char *formName, QWidget *parent);

    // Keeps a failure that ends the link for the opener; true when it was one.
    bool keepIfLost(const Devices::LinkError &error);
    // Tells the operator over the dialog why an entry was refused; the entry gets the focus,
    // its text selected for typing anew.
    void refuse(QWidget *field, const QString &text);
    // Why the change about to be sent is made, asked over this dialog: "" when nothing is
    // asked, none when the operator cancelled (nothing is to be sent).
    std::optional<QString> reasonForChange();

    Devices::SessionClient &session;
    AskReason askReason;

private:
    std::optional<Devices::LinkError> lost;
};

// A dialog that waits for the controller: a busy cursor on it and its buttons disabled, so
// that no second exchange starts from it; the rest of the program stays usable.
class BusyDialog
{
public:
    explicit BusyDialog(QDialog *dialog);
    ~BusyDialog();
    BusyDialog(const BusyDialog &) = delete;
    BusyDialog &operator=(const BusyDialog &) = delete;

private:
    QPointer<QDialog> d;
    QList<QPointer<QPushButton>> disabled;
};

} // namespace ObjectEdit
