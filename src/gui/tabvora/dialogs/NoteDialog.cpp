/*
 * Builds the note editor: a memo that fills the dialog above a right-aligned row of two buttons,
 * Button1 accepting the dialog and Button2 rejecting it, so the dialog's result says which one
 * closed it.
 */
#include "NoteDialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm2::TForm2(QWidget *parent)
    : QDialog(parent), Memo1(new QPlainTextEdit(this)),
      Button1(new QPushButton(QStringLiteral("保存"), this)),
      Button2(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("修改注释"));
    resize(333, 240);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setToolTip(QStringLiteral("增加或修改注释"));
    Memo1->setStatusTip(QStringLiteral("增加或修改注释"));
    Memo1->setAccessibleName(QStringLiteral("注释"));
    Memo1->setTabChangesFocus(false); // Tab types a tab into the note
    Button1->setObjectName(QStringLiteral("Button1"));
    // As the default button, Button1 answers Enter from widgets that do not take the key; in the
    // memo Enter still types a new line.
    Button1->setDefault(true);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    // Only the memo grows when the dialog is resized; the button row keeps its height.
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The memo has the focus when the dialog opens, so typing goes straight into the note.
    Memo1->setFocus();
}
