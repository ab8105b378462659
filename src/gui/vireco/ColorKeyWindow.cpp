/*
 * A top-level, always-on-top window fills itself with the key colour and, while keying is on,
 * draws over it the part of the VideoArea's current frame that lies beneath it on screen.
 * setKeyColour stores the colour and also makes it the palette's window colour for the window and
 * its caption label. The video area is held through a QPointer. When it is destroyed, the window
 * repaints and falls back to plain colour.
 */
#include "ColorKeyWindow.h"

#include "VideoArea.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

ColorKeyWindow::ColorKeyWindow(VideoArea *video)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), video_(video) {
    setObjectName(QStringLiteral("ColorKeyWindow"));
    resize(300, 100);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen.
    move(screen.center() - rect().center());

    Panel = new QLabel(QStringLiteral("transparent window"), this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setAlignment(Qt::AlignCenter);
    QFont caption = Panel->font();
    caption.setPointSize(16);
    Panel->setFont(caption);
    Panel->setStyleSheet(QStringLiteral("color: red;"));
    // The window paints the key colour and the picture behind the panel's caption.
    Panel->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel);

    if (video_)
        connect(video_, &QObject::destroyed, this, [this] { update(); });
}

void ColorKeyWindow::setKeyColour(const QColor &key) {
    key_ = key;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, key);
    setPalette(colours);
    Panel->setPalette(colours);
    update();
}

void ColorKeyWindow::setKeying(bool on) {
    keying_ = on;
    update();
}

void ColorKeyWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), key_);
    // Plain key colour when keying is off, the video area is gone or hidden, or it has no frame
    // yet.
    if (!keying_ || !video_ || !video_->isVisible() || video_->frame().isNull())
        return;
    // The part of the picture, as the video area shows it on the screen, that lies under this window.
    const QRect picture = video_->pictureRect().translated(video_->mapToGlobal(QPoint(0, 0)));
    const QRect visible = video_->rect().translated(video_->mapToGlobal(QPoint(0, 0)));
    const QRect mine = rect().translated(mapToGlobal(QPoint(0, 0)));
    // Picture, video area and window are all in global coordinates here, so their overlap is the
    // screen area to fill.
    const QRect shared = picture.intersected(visible).intersected(mine);
    if (shared.isEmpty())
        return;
    const QImage &frame = video_->frame();
    // These convert screen pixels to frame pixels. A 1920-wide frame shown 960 pixels wide gives
    // scaleX 2, so an overlap starting 100 pixels into the picture starts at frame column 200.
    const double scaleX = double(frame.width()) / picture.width();
    const double scaleY = double(frame.height()) / picture.height();
    const QRectF source((shared.left() - picture.left()) * scaleX, (shared.top() - picture.top()) * scaleY,
                        shared.width() * scaleX, shared.height() * scaleY);
    // The target is moved back into this window's own coordinates.
    painter.drawImage(QRectF(shared.translated(-mine.topLeft())), frame, source);
}
