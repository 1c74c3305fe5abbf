#include "object_edit/limited_line_edit.h"

#include <QValidator>

namespace ObjectEdit {

// Refuses an edit that leaves the text longer than the ceiling: the typed limit, or the
// length of a longer text not yet shortened below it.
class LimitedLineEdit::Ceiling : public QValidator
{
public:
    Ceiling(int initial, QObject *parent) : QValidator(parent), length(initial) { }
    State validate(QString &input, int &) const override
    {
        return input.size() <= length ? Acceptable : Invalid;
    }
    int length;
};

LimitedLineEdit::LimitedLineEdit(int typedLimit, QWidget *parent)
    : QLineEdit(parent)
    , limit(typedLimit)
    , ceiling(new Ceiling(typedLimit, this))
{
    setValidator(ceiling);
    connect(this, &QLineEdit::textChanged, this, &LimitedLineEdit::textEdited);
}

void LimitedLineEdit::showStored(const QString &text)
{
    ceiling->length = qMax(limit, int(text.size()));
    setText(text);
}

void LimitedLineEdit::textEdited(const QString &text)
{
    ceiling->length = qMax(limit, qMin(ceiling->length, int(text.size())));
}

} // namespace ObjectEdit
