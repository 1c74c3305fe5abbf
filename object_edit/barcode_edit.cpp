/*
 * Edits one barcode object read from the controller: its active flag and symbology, plus a button
 * that opens the editor of the object it encodes. The constructor reads the object into the shared
 * record and keeps a copy in barcodeRecord, because a contents editor reuses that record for its
 * own object. BarcodeOK_Click restores the copy before changing it and writing. A symbology is
 * taken from the list only once the operator picks one, so an unlisted code survives a save.
 */
#include "object_edit/barcode_edit.h"

#include "object_edit/domain_up_down.h"
#include "object_edit/editors.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ObjectEdit {

const QStringList &BarcodeEdit::symbologies()
{
    // The order matters: entry n - 1 stands for symbology code n, so reordering or inserting
    // entries changes the codes sent to the controller.
    static const QStringList entries{QStringLiteral("Code128"), QStringLiteral("Code39"), QStringLiteral("EAN13"),
                                     QStringLiteral("EAN8"), QStringLiteral("ITF")};
    return entries;
}

BarcodeEdit::BarcodeEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Barcode, Index, Session, "BarcodeEdit", parent)
    , BarcodeActive(Form::activeBox(this, "BarcodeActive"))
    , BarSymb(Form::named(new DomainUpDown(symbologies(), this), "BarSymb"))
    , EditContents(Form::named(new QPushButton(tr("Edit contents"), this), "EditContents"))
{
    auto *label1 = Form::named(new QLabel(tr("Symbology"), this), "label1");
    label1->setBuddy(BarSymb);
    connect(EditContents, &QPushButton::clicked, this, &BarcodeEdit::EditContents_Click);

    const Form::Buttons buttons = acceptCancel("BarcodeCancel", "BarcodeOK");
    BarcodeCancel = buttons.cancel;
    BarcodeOK = buttons.ok;
    connect(BarcodeOK, &QPushButton::clicked, this, &BarcodeEdit::BarcodeOK_Click);

    auto *symbology = new QHBoxLayout;
    symbology->addWidget(label1);
    symbology->addWidget(BarSymb);
    auto *form = new QVBoxLayout(this);
    form->addWidget(BarcodeActive, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    form->addLayout(symbology);
    form->addWidget(EditContents, 0, Qt::AlignLeft);
    form->addLayout(buttons.row);

    readObject();
    barcodeRecord = record;
    BarcodeActive->setChecked(barcodeRecord.Active);
    ContentsType = barcodeRecord.ObjType;
    ContentsNr = barcodeRecord.ObjNr;
    const qint32 code = barcodeRecord.Symbology;
    // Code 3 selects index 2, EAN13. Code 0 selects index -1, no entry. Code 6, or any negative
    // code, is shown as its own number by showUnlisted.
    if (code >= 0 && code <= symbologies().size())
        BarSymb->setSelectedIndex(code - 1);
    else
        BarSymb->showUnlisted(QString::number(code));
    // This is connected after the initial selection, so selecting the code as read does not count
    // as the operator's choice.
    connect(BarSymb, &DomainUpDown::selectedIndexChanged, this, [this] { symbologyChanged = true; });
    fixSize();
}

BarcodeEdit::~BarcodeEdit() = default;

bool BarcodeEdit::linkLost() const
{
    return linkFailure().has_value() || session.state() != Devices::ControllerSession::State::Connected;
}

void BarcodeEdit::EditContents_Click()
{
    // Only the kinds a barcode can encode have a contents editor.
    if (ContentsType < Devices::kindNumber(Devices::ObjectKind::Text)
        || ContentsType > Devices::kindNumber(Devices::ObjectKind::Date))
        return;
    // The contents editor shows once its object has been read; no second one starts meanwhile.
    auto busy = std::make_shared<BusyDialog>(this);
    // The callback gets a null editor when none could be made, and then it only ends the busy
    // state.
    openEditor(ContentsType, ContentsNr, session, this, this, [this, busy](std::unique_ptr<EditorDialog> editor) mutable {
        busy.reset();
        contentsEditor = std::move(editor);
        if (!contentsEditor)
            return;
        // Its write is a change of its own, asked for like this one's.
        contentsEditor->setAskReason(askReason);
        if (contentsEditor->objectRead())
            contentsEditor->exec();
        takeFailure(*contentsEditor);
        if (!contentsEditor->objectRead() && !linkLost()) {
            refuse(nullptr, tr("The contents of this barcode, %1 object %2, could not be read from the "
                               "controller. Its editor was not opened.")
                                .arg(Devices::shownObjectKindName(contentsEditor->kind()))
                                .arg(ContentsNr));
        }
        // On a lost link the dialog closes, so that the window can let go of the link.
        if (linkLost())
            reject();
    });
}

void BarcodeEdit::BarcodeOK_Click()
{
    // The shared record may now hold the contents object, so the barcode as read is copied back
    // first. Only Active changes, and the symbology changes only when the operator chose one.
    Devices::object_type &object = record;
    object = barcodeRecord;
    object.Active = BarcodeActive->isChecked();
    if (symbologyChanged)
        object.Symbology = BarSymb->selectedIndex() + 1;
    writeObject();
}

} // namespace ObjectEdit
