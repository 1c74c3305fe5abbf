/*
 * The text editor edits a text object's active flag and its printed text in a plain-text box of
 * fixed size. An event filter on that box turns Return and Enter into a click on OK, so the text
 * is sent instead of gaining a line break. OK first checks that the text can be sent, then copies
 * both controls into the record and writes it.
 */
#include "object_edit/text_edit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ObjectEdit {

namespace {
// Room for a typical printed text without making the dialog large.
constexpr int TextColumns = 40;
constexpr int TextLines = 4;
} // namespace

TextEdit::TextEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Text, Index, Session, "TextEdit", parent)
{
    TextActive = Form::activeBox(this, "TextActive");
    label1 = Form::named(new QLabel(tr("Text :"), this), "label1");
    TextValue = Form::named(new QPlainTextEdit(this), "TextValue");
    label1->setBuddy(TextValue);
    // Tab moves on, and Enter confirms the dialog (see eventFilter).
    TextValue->setTabChangesFocus(true);
    TextValue->installEventFilter(this);
    const QFontMetrics metrics(TextValue->font());
    // Frame and document margin count on both sides: with frame 1 and margin 4 the border is 10
    // pixels, added to 40 average character widths and to 4 line spacings.
    const int border = 2 * (TextValue->frameWidth() + int(TextValue->document()->documentMargin()));
    TextValue->setFixedSize(metrics.averageCharWidth() * TextColumns + border,
                            metrics.lineSpacing() * TextLines + border);
    const Form::Buttons buttons = acceptCancel("TextCancel", "TextOK");
    TextCancel = buttons.cancel;
    TextOK = buttons.ok;
    connect(TextOK, &QPushButton::clicked, this, &TextEdit::TextOK_Click);

    auto *textRow = new QHBoxLayout;
    textRow->addWidget(label1, 0, Qt::AlignTop);
    textRow->addWidget(TextValue);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TextActive, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    layout->addLayout(textRow);
    layout->addLayout(buttons.row);

    setTabOrder(TextActive, TextValue);
    setTabOrder(TextValue, TextCancel);
    setTabOrder(TextCancel, TextOK);

    if (readObject()) {
        const auto &object = record;
        TextActive->setChecked(object.Active);
        // A barcode's content is active through its barcode.
        TextActive->setEnabled(!object.Barcode);
        TextValue->setPlainText(object.Text);
    }
    fixSize();
}

bool TextEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TextValue && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both the main Return key and the keypad Enter; returning true keeps the key from the
        // text box. Other keys, and events of other objects, go on to the base filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            TextOK->click();
            return true;
        }
    }
    return EditorDialog::eventFilter(watched, event);
}

void TextEdit::TextOK_Click()
{
    const QString text = TextValue->toPlainText();
    // A refused text leaves the record untouched and the dialog open, with the box focused.
    if (!sendable(TextValue, tr("text"), text))
        return;
    auto &object = record;
    // Taken from the checkbox even while it is disabled.
    object.Active = TextActive->isChecked();
    object.Text = text;
    writeObject();
}

} // namespace ObjectEdit
