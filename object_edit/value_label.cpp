#include "object_edit/value_label.h"

#include <QLabel>

namespace ObjectEdit {

void makeValueLabel(QLabel *label, const QString &meaning)
{
    label->setAccessibleName(QString());
    label->setAccessibleDescription(meaning);
    // Values come from the controller: shown as they stand, never taken for markup.
    label->setTextFormat(Qt::PlainText);
}

bool showValue(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return false;
    label->setText(text);
    return true;
}

} // namespace ObjectEdit
