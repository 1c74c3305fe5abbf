#include "object_edit/editor_dialog.h"

#include "devices/protocol.h"

#include <QLayout>
#include <QMessageBox>

namespace ObjectEdit {

EditorDialog::EditorDialog(Devices::ObjectKind kind, qint32 Index, Devices::ZT &ZT_Device, const char *formName,
                           QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ObjectNumber(Index)
    , ZT_Device_p(ZT_Device)
    , objectKind(kind)
{
    setObjectName(QLatin1String(formName));
    setWindowTitle(QLatin1String(formName));
    setModal(true);
    setSizeGripEnabled(false);
}

bool EditorDialog::readObject()
{
    readOk = ZT_Device_p.GetObjectData(Devices::kindNumber(objectKind), ObjectNumber);
    return readOk;
}

void EditorDialog::fixSize()
{
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool EditorDialog::sendable(QWidget *field, const QString &fieldName, const QString &text)
{
    const QString problem = Devices::Protocol::unsendableText(text);
    if (problem.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    QStringLiteral("The %1 cannot be sent as typed. %2 Nothing was sent.").arg(fieldName, problem),
                    QMessageBox::Ok, this);
    box.exec();
    if (field)
        field->setFocus();
    return false;
}

} // namespace ObjectEdit
