/*
 * Makes Enter or Return on a focused push button click it, through one event filter installed on
 * the push buttons under a root widget.
 */
#include "app/widgets/enter_presses_button.h"

#include <QKeyEvent>
#include <QPushButton>

namespace Dravolink {

EnterPressesButton::EnterPressesButton(QObject *parent) : QObject(parent)
{
}

void EnterPressesButton::install(QWidget *root)
{
    // One filter serves all the buttons and, as a child of root, is deleted with it. Buttons added
    // after install are not watched.
    auto *filter = new EnterPressesButton(root);
    for (QPushButton *button : root->findChildren<QPushButton *>())
        button->installEventFilter(filter);
}

bool EnterPressesButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Keypad Enter carries KeypadModifier, so that one modifier is let through; any other modifier
    // leaves the key to normal handling.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *button = qobject_cast<QPushButton *>(watched);
    if (!button || !button->isEnabled())
        return false;
    // Holding the key down presses once: a held Enter must not connect and disconnect in turn.
    if (!key->isAutoRepeat())
        button->click();
    // Auto-repeated presses are consumed as well, so they reach neither the button nor its
    // parents.
    return true;
}

} // namespace Dravolink
