#pragma once

#include <QAbstractSpinBox>
#include <QStringList>

namespace ObjectEdit {

// A spin list of strings. As in a list read from the top, "up" moves to the entry before
// and "down" to the entry after; neither wraps around at the ends. It may show no entry
// (nothing chosen yet, or a value the list has no entry for); from there "down" selects
// the first entry. An entry may also be typed: a whole entry, in any case, selects it.
class DomainUpDown : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit DomainUpDown(QStringList items, QWidget *parent = nullptr);

    QStringList items() const { return entries; }
    // Position of the selected entry, counted from 0; -1 when no entry is selected.
    int selectedIndex() const { return index; }
    // A position outside the list selects no entry and shows nothing.
    void setSelectedIndex(int position);
    // Shows a value the list has no entry for, as it is; no entry is selected.
    void showUnlisted(const QString &text);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectedIndexChanged(int position);

protected:
    StepEnabled stepEnabled() const override;

private:
    void select(int position, const QString &shown);
    // Takes a typed entry when editing ends; anything else puts back what was shown.
    void takeTyped();
    int entryMatching(const QString &text) const;
    QString shownText() const;

    const QStringList entries;
    int index = -1;
    QString unlisted;
};

} // namespace ObjectEdit
