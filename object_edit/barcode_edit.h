#pragma once

#include "object_edit/editor_dialog.h"

#include <memory>

class QCheckBox;
class QPushButton;

namespace ObjectEdit {

class DomainUpDown;

// The editor of a barcode object: its activation and symbology. What it encodes is
// another object of the file, whose own editor "Edit contents" opens.
class BarcodeEdit : public EditorDialog
{
    Q_OBJECT

public:
    BarcodeEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent = nullptr);
    ~BarcodeEdit() override;

    // The entries of the symbology list; code n is entry n - 1, code 0 no entry.
    static const QStringList &symbologies();

private:
    void EditContents_Click();
    void BarcodeOK_Click();
    bool linkLost() const;

    QCheckBox *BarcodeActive;
    DomainUpDown *BarSymb;
    QPushButton *EditContents;
    QPushButton *BarcodeCancel;
    QPushButton *BarcodeOK;

    qint32 ContentsType = 0;
    qint32 ContentsNr = 0;
    // The contents editor last opened from here.
    std::unique_ptr<EditorDialog> contentsEditor;
    // This barcode as read: a contents editor reads and writes its own object through the
    // same shared record, and OK must write this one.
    Devices::object_type barcodeRecord;
    // The operator chose a symbology; until then OK keeps the controller's own code,
    // which may be one the list has no entry for.
    bool symbologyChanged = false;
};

} // namespace ObjectEdit
