/*
 * A spin box over a fixed list of strings, whose selection is either an index into the list or -1
 * with an optional unlisted text shown instead. Stepping, setSelectedIndex, showUnlisted and a
 * typed entry all pass through select, which rewrites the line edit and emits selectedIndexChanged
 * only when the index moves. validate and fixup hold typing to prefixes of entries or the text
 * already shown, and takeTyped runs when editing finishes to take a whole typed entry or restore
 * the shown text.
 */
#include "object_edit/domain_up_down.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

namespace ObjectEdit {

DomainUpDown::DomainUpDown(QStringList items, QWidget *parent)
    : QAbstractSpinBox(parent)
    , entries(std::move(items))
{
    setWrapping(false);
    // editingFinished comes on Return or when the box loses focus; without this connection a typed
    // entry would never become the selection.
    connect(this, &QAbstractSpinBox::editingFinished, this, &DomainUpDown::takeTyped);
}

void DomainUpDown::setSelectedIndex(int position)
{
    if (position < 0 || position >= entries.size())
        select(-1, QString());
    else
        select(position, QString());
}

void DomainUpDown::showUnlisted(const QString &text)
{
    select(-1, text);
}

void DomainUpDown::select(int position, const QString &shown)
{
    // Compared before the assignment, so a new unlisted text while the index stays -1 changes the
    // text but emits nothing.
    const bool changed = position != index;
    index = position;
    unlisted = shown;
    lineEdit()->setText(shownText());
    update();
    if (changed)
        emit selectedIndexChanged(index);
}

QString DomainUpDown::shownText() const
{
    return index >= 0 ? entries.at(index) : unlisted;
}

void DomainUpDown::stepBy(int steps)
{
    if (entries.isEmpty() || steps == 0)
        return;
    // Up from no entry has nowhere to go: the entry before the first does not exist.
    if (index < 0 && steps > 0)
        return;
    // Up is a positive step, so it is subtracted: from index 2, stepBy(1) gives 1. From -1 only
    // down gets here, and stepBy(-1) gives qBound(0, 0, n-1) = 0, the first entry; larger steps
    // stop at the ends.
    const int target = qBound(0, index - steps, int(entries.size()) - 1);
    if (target != index)
        select(target, QString());
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled DomainUpDown::stepEnabled() const
{
    if (isReadOnly() || entries.isEmpty())
        return StepNone;
    StepEnabled enabled = StepNone;
    // Up needs an entry before the selection, so it is off at 0 and at -1; down stays on at -1
    // while the list has any entry, as stepBy allows.
    if (index > 0)
        enabled |= StepUpEnabled;
    if (index < entries.size() - 1)
        enabled |= StepDownEnabled;
    return enabled;
}

int DomainUpDown::entryMatching(const QString &text) const
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QValidator::State DomainUpDown::validate(QString &input, int &) const
{
    // The shown text is acceptable too, so an unlisted value may stay untouched; a prefix in any
    // case, such as "ab" on the way to "Abc", is intermediate.
    if (entryMatching(input) >= 0 || input == shownText())
        return QValidator::Acceptable;
    for (const QString &entry : entries) {
        if (entry.startsWith(input, Qt::CaseInsensitive))
            return QValidator::Intermediate;
    }
    return QValidator::Invalid;
}

void DomainUpDown::fixup(QString &input) const
{
    const int typed = entryMatching(input);
    // An unfinished text becomes the matching entry spelled as listed, or else goes back to what
    // was shown.
    input = typed >= 0 ? entries.at(typed) : shownText();
}

void DomainUpDown::takeTyped()
{
    const int typed = entryMatching(lineEdit()->text());
    // A match on the current entry only rewrites the text, turning "abc" into the listed "Abc"
    // without a signal.
    if (typed >= 0 && typed != index)
        select(typed, QString());
    else
        lineEdit()->setText(shownText());
}

QSize DomainUpDown::sizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics(fontMetrics());
    // The unlisted text counts as well, so a value shown outside the list also fits.
    int width = metrics.horizontalAdvance(unlisted);
    for (const QString &entry : entries)
        width = qMax(width, metrics.horizontalAdvance(entry));
    // Room for the text cursor after the longest entry.
    width += metrics.horizontalAdvance(QLatin1Char(' '));
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize contents(width, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, contents, this);
}

QSize DomainUpDown::minimumSizeHint() const
{
    // Equal to sizeHint, so a layout never squeezes the box below its widest text.
    return sizeHint();
}

} // namespace ObjectEdit
