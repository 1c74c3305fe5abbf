/*
 * Runs a modal Qt open-file dialog that accepts only an existing *.zt file, and returns the chosen
 * path, or an empty string when the operator cancels or nothing is selected.
 */
#include "app/main_window/print_file_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace Dravolink {

QString choosePrintFile(QWidget *parent)
{
    QFileDialog dialog(parent, QCoreApplication::translate("Dravolink::PrintFileDialog", "Choose test file"));
    dialog.setObjectName(QStringLiteral("openFileDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The operator sees "ZT print files (*zt)"; the pattern behind it is *.zt.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QCoreApplication::translate("Dravolink::PrintFileDialog", "ZT print files (*zt) (*.zt)"));
    dialog.setDefaultSuffix(QStringLiteral("zt"));
    // exec() blocks until the dialog closes, and the extra check on selectedFiles() keeps first()
    // from running on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace Dravolink
