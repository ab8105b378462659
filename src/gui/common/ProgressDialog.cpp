/*
 * Builds the cancel-aware progress dialog: an animation, a caption label and a cancel button
 * stacked vertically. Cancelling, by the button or by Esc while the button is enabled, sets
 * Cancelled and emits cancelRequested. The dialog never closes itself, so the running operation
 * must hide it.
 */
#include "ProgressDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The window flags give a title bar without a close button and keep the dialog above other windows
// while it is modeless.
TAviForm::TAviForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      Animate1(new BusyAnimation(this)), Label1(new QLabel(this)),
      Button1(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("AviForm"));
    setWindowTitle(QStringLiteral("正在导入,请等待..."));
    setFixedSize(288, 131);
    setModal(false);

    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->setFixedHeight(60);
    Animate1->setAccessibleName(QStringLiteral("进度动画"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Animate1);
    layout->addWidget(Label1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);

    connect(Button1, &QPushButton::clicked, this, &TAviForm::Button1Click);
}

void TAviForm::Button1Click() {
    Cancelled = true;
    emit cancelRequested();
}

void TAviForm::reject() {
    if (Button1->isEnabled())
        Button1Click();
}

void TAviForm::closeEvent(QCloseEvent *event) {
    // Only the running operation closes the dialog.
    event->ignore();
}
