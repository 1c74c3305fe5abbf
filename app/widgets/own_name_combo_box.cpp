/*
 * Replaces Qt's accessible interface of a combo box with one that reports the box's accessible
 * name as its name and its entry as its value. giveOwnAccessibleName marks a box with a property
 * and installs the factory once. It then drops any interface already made, so the next one comes
 * from the factory. The factory answers only for marked QComboBox objects and returns null
 * otherwise, which leaves every other widget to Qt.
 */
#include "app/widgets/own_name_combo_box.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace Dravolink {

namespace {

constexpr char OwnNameProperty[] = "dravolinkOwnAccessibleName";

// What Qt's own interface of a combo box offers (its list and its line edit as children, the
// popup as its action), with the name its widget was given.
class OwnNameComboBox : public QAccessibleWidget
{
public:
    explicit OwnNameComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // The popup's list is always child 0; the line edit is child 1 only while the box is editable.
    int childCount() const override { return box()->isEditable() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }

    // x and y are screen coordinates, so the edit's rectangle is mapped to global first. Only the
    // line edit is found by position.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QLineEdit *edit = box()->isEditable() ? box()->lineEdit() : nullptr;
        if (edit && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y))
            return QAccessible::queryAccessibleInterface(edit);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // With no accessible name set, the name falls through to the value.
            if (!box()->accessibleName().isEmpty())
                return box()->accessibleName();
            [[fallthrough]];
        case QAccessible::Value:
            return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = box()->isEditable();
        s.expandable = true;
        // Whether the popup list is visible decides both expanded and collapsed, which are always
        // opposite.
        s.expanded = box()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString &name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return QAccessibleWidget::doAction(name);
        // Both actions toggle the popup: they open it when closed and close it when open.
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(object()); }
};

QAccessibleInterface *ownNameFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QComboBox") && object && object->property(OwnNameProperty).toBool())
        return new OwnNameComboBox(static_cast<QComboBox *>(object));
    return nullptr;
}

} // namespace

void giveOwnAccessibleName(QComboBox *box)
{
    // The static initializer runs only on the first call, so the factory is registered once
    // however many boxes are marked.
    static const bool installed = [] {
        QAccessible::installFactory(ownNameFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The property has to be set before the interface is asked for again, since ownNameFactory
    // checks it.
    box->setProperty(OwnNameProperty, true);
    // Qt makes a widget's interface as soon as the widget tells of a change, while it is being
    // built: that one is dropped, so the next one asked for comes from the factory above.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(box); made && !dynamic_cast<OwnNameComboBox *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace Dravolink
