#pragma once

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>

namespace ObjectEdit::Form {

// A modal dialog of fixed size: a title bar with a close box, no maximise or minimise box.
inline constexpr Qt::WindowFlags FixedDialog = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint
    | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// "Object active", its caption left of the box.
inline QCheckBox *activeBox(QWidget *parent, const char *name)
{
    auto *box = named(new QCheckBox(QCoreApplication::translate("ObjectEdit::Form", "Object active"), parent), name);
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

// The bottom row: Cancel at the left, OK at the right. The editor decides which keys press them.
struct Buttons {
    QPushButton *cancel;
    QPushButton *ok;
    QHBoxLayout *row;
};

inline Buttons cancelOkRow(QWidget *parent, const char *cancelName, const char *okName)
{
    Buttons b{named(new QPushButton(QCoreApplication::translate("ObjectEdit::Form", "Cancel"), parent), cancelName),
              named(new QPushButton(QCoreApplication::translate("ObjectEdit::Form", "OK"), parent), okName),
              new QHBoxLayout};
    b.row->addWidget(b.cancel);
    b.row->addStretch();
    b.row->addWidget(b.ok);
    return b;
}

} // namespace ObjectEdit::Form
