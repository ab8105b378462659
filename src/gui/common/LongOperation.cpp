#include "LongOperation.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

LongOperation::LongOperation(QWidget *window, const Setup &setup, QList<QWidget *> heldBack,
                             QWidget *notRepainted)
    : progress_(window), notRepainted_(notRepainted) {
    progress_.setWindowTitle(setup.caption);
    progress_.Label1->clear();
    progress_.Label1->setVisible(setup.showsFileName);
    progress_.Button1->setEnabled(setup.cancellable);
    progress_.Animate1->setKind(setup.animation);
    progress_.Animate1->setActive(true);
    for (QWidget *widget : heldBack) {
        if (widget->isEnabled()) {
            widget->setEnabled(false);
            heldBack_.append(widget);
        }
    }
    if (notRepainted_)
        notRepainted_->setUpdatesEnabled(false);
    progress_.show();
    QCoreApplication::processEvents();
}

LongOperation::~LongOperation() {
    progress_.Animate1->setActive(false);
    progress_.hide();
    if (notRepainted_)
        notRepainted_->setUpdatesEnabled(true);
    for (const QPointer<QWidget> &widget : heldBack_)
        if (widget)
            widget->setEnabled(true);
}

bool LongOperation::keepGoing() {
    QCoreApplication::processEvents();
    return !progress_.Cancelled;
}

void LongOperation::showFileName(const QString &name) {
    progress_.Label1->setText(name);
}
