#pragma once

#include <QString>

class QLabel;

namespace ObjectEdit {

// A label that shows a value (a version, a state, a count) rather than naming an input.
// A screen reader reads its text, the value, as the name and what the value means as the
// description; a fixed accessible name would hide the value. While it is empty, its
// meaning is its name.
void makeValueLabel(QLabel *label, const QString &meaning);

// Every write of a value label goes through here: the label is written only when what it
// shows changes, since even an unchanged write costs a repaint, and a polled label is
// written many times a second. True when the text changed.
bool showValue(QLabel *label, const QString &text);

} // namespace ObjectEdit
