#pragma once

#include <QObject>

class QWidget;

namespace Dravolink {

// Enter on a focused push button presses it, as Space does. A dialog's auto-default
// buttons do this on their own; a main window's buttons, and those of a dialog that
// keeps no default button, need this filter.
class EnterPressesButton : public QObject
{
    Q_OBJECT

public:
    // Watches every push button inside `root` as it is now; the filter is a child of `root`.
    static void install(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EnterPressesButton(QObject *parent);
};

} // namespace Dravolink
