#include "FrameWindow.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

FrameWindow::FrameWindow() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FrameWindow"));
}

void FrameWindow::showPicture(const QImage &picture) {
    delete picture_;             // a child: it leaves the window as it goes
    picture_ = new QLabel(this); // the window owns it
    picture_->setObjectName(QStringLiteral("Picture"));
    picture_->setPixmap(QPixmap::fromImage(picture));
    picture_->adjustSize();
    picture_->move(0, 0);
    resize(picture.size());
    picture_->show();
    if (!isVisible())
        show();
}
