#pragma once

#include <QLineEdit>

namespace ObjectEdit {

// A text box that takes at most `typedLimit` characters from the operator but shows a
// longer text from the controller whole. Such a text may be shortened, not lengthened,
// until it is within the limit again.
class LimitedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    LimitedLineEdit(int typedLimit, QWidget *parent = nullptr);

    // The text as the controller holds it, whatever its length.
    void showStored(const QString &text);
    int typedLimit() const { return limit; }

private:
    class Ceiling;
    void textEdited(const QString &text);

    const int limit;
    Ceiling *ceiling;
};

} // namespace ObjectEdit
