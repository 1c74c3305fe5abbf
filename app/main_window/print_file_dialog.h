#pragma once

#include <QString>

class QWidget;

namespace Dravolink {

// The open-file dialog of an upload: an existing print file, or the empty string when the
// operator does not confirm one.
QString choosePrintFile(QWidget *parent);

} // namespace Dravolink
