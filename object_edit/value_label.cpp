#include "object_edit/value_label.h"

#include <QLabel>

namespace ObjectEdit {

namespace {

// A label with a value is heard by its value. An empty one would be heard by whatever a
// screen reader finds nearby (its group's title): until it holds a value it is known by its
// meaning.
void nameByValue(QLabel *label)
{
    const QString name = label->text().isEmpty() ? label->accessibleDescription() : QString();
    if (label->accessibleName() != name)
        label->setAccessibleName(name);
}

} // namespace

void makeValueLabel(QLabel *label, const QString &meaning)
{
    label->setAccessibleDescription(meaning);
    nameByValue(label);
    // Values come from the controller: shown as they stand, never taken for markup.
    label->setTextFormat(Qt::PlainText);
}

bool showValue(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return false;
    const bool emptiness = label->text().isEmpty() != text.isEmpty();
    label->setText(text);
    if (emptiness)
        nameByValue(label);
    return true;
}

} // namespace ObjectEdit
