/*
 * Keeps the video area, a detached window and a full-screen window in step with the engine's
 * display state. apply runs once at construction and again on each displayChanged, and decides
 * from the engine's fields whether to detach, attach, or enter or leave full screen. User actions
 * such as Escape, closing a window or resizing are sent to the engine first, either directly or
 * queued. The windows then follow when apply runs again. A single event filter on the area, the
 * detached window and the full-screen window handles size reports, these state changes and
 * dragging.
 */
#include "VideoDisplay.h"

#include "TCaptureEngine.h"
#include "VideoArea.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

// Parented to the main window, so it is destroyed together with it.
VideoDisplay::VideoDisplay(TCaptureEngine *engine, VideoArea *area, QWidget *mainWindow)
    : QObject(mainWindow), engine_(engine), area_(area), mainWindow_(mainWindow) {
    area_->installEventFilter(this);
    connect(engine_, &TCaptureEngine::displayChanged, this, &VideoDisplay::apply);
    connect(engine_, &TCaptureEngine::frameReady, this, [this](const QImage &frame) {
        if (fullScreen_)
            fullScreen_->showFrame(frame);
    });
    // The engine gets the area's size before the first apply, which can use it to size a detached
    // window.
    engine_->setDisplaySize(area_->size());
    apply();
}

VideoDisplay::~VideoDisplay() {
    // The area belongs to the main window; it goes back there before its detached window goes.
    if (detached_)
        attach();
}

void VideoDisplay::apply() {
    area_->setZoom(engine_->PreviewZoomSize);
    area_->setFastScaling(engine_->ReducePreviewCPULoad);
    area_->setVisible(engine_->Visible);
    // detach is called even when the area is already detached: it then only shows the window again
    // and reapplies visibility, because its setup runs just once.
    if (engine_->videoWindow().detached)
        detach();
    else if (detached_)
        attach();
    // Only a change of state acts here, so repeated applies neither recreate nor delete the
    // full-screen window.
    if (engine_->FullScreenPreview && !fullScreen_)
        showFullScreen();
    else if (!engine_->FullScreenPreview && fullScreen_)
        leaveFullScreen();
    if (fullScreen_) {
        fullScreen_->setZoom(engine_->PreviewZoomSize);
        fullScreen_->setFastScaling(engine_->ReducePreviewCPULoad);
    }
}

void VideoDisplay::detach() {
    const TCaptureEngine::VideoWindowPlacement &placement = engine_->videoWindow();
    if (!detached_) {
        attachedGeometry_ = area_->geometry();
        detached_ = std::make_unique<QWidget>(nullptr, Qt::Window);
        detached_->setObjectName(QStringLiteral("DetachedVideoWindow"));
        auto *layout = new QVBoxLayout(detached_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window takes the engine's display size, or the area's size before detaching when the
        // engine reports an empty one.
        const QSize size =
            engine_->displaySize().isEmpty() ? attachedGeometry_.size() : engine_->displaySize();
        // Adding the area to the layout reparents it into the detached window.
        layout->addWidget(area_);
        detached_->resize(size);
        detached_->installEventFilter(this);
        detached_->setWindowTitle(placement.caption);
        detached_->setWindowFlag(Qt::WindowStaysOnTopHint, placement.stayOnTop);
        detached_->move(placement.position);
    }
    area_->setVisible(engine_->Visible);
    detached_->show();
}

void VideoDisplay::attach() {
    // Moving the area back to the main window leaves it hidden, so its geometry as saved at detach
    // time and its visibility are both restored.
    area_->setParent(mainWindow_);
    area_->setGeometry(attachedGeometry_);
    area_->setVisible(engine_->Visible);
    // The window is destroyed only after the area has left it; otherwise the area would be deleted
    // as its child.
    detached_.reset();
    // Clears any unfinished drag so that a later detach does not start with a stale one.
    dragging_ = false;
}

void VideoDisplay::showFullScreen() {
    fullScreen_ = std::make_unique<VideoArea>();
    fullScreen_->setObjectName(QStringLiteral("FullScreenVideo"));
    // Starts with the frame the main area already shows, so the window is not black until the next
    // frameReady.
    fullScreen_->showFrame(area_->frame());
    fullScreen_->installEventFilter(this);
    // On the screen the main window is on.
    QScreen *screen = mainWindow_->screen();
    fullScreen_->setScreen(screen);
    fullScreen_->setGeometry(screen->geometry());
    fullScreen_->showFullScreen();
    fullScreen_->activateWindow();
    fullScreen_->setFocus();
}

void VideoDisplay::leaveFullScreen() {
    // Escape leaves from inside the window's own key handling: it goes once that is over.
    fullScreen_.release()->deleteLater();
}

bool VideoDisplay::eventFilter(QObject *watched, QEvent *event) {
    // Returning false lets the area still handle its own resize.
    if (watched == area_ && event->type() == QEvent::Resize) {
        engine_->setDisplaySize(area_->size());
        return false;
    }
    if (fullScreen_ && watched == fullScreen_.get() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // The engine's state follows; leaving is then applied from it.
        engine_->setFullScreenPreview(false);
        // The Escape key press is consumed, so the full-screen window itself never acts on it.
        return true;
    }
    if (fullScreen_ && watched == fullScreen_.get() && event->type() == QEvent::Close) {
        // Closed by the desktop: the engine's state follows.
        QMetaObject::invokeMethod(
            engine_, [engine = engine_] { engine->setFullScreenPreview(false); }, Qt::QueuedConnection);
        return false;
    }
    // Dragging the detached picture by its surface.
    if (detached_ && watched == area_ && engine_->videoWindow().draggable) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                dragging_ = true;
                // The offset from the cursor to the frame's top-left keeps the window from
                // jumping. A press at (500,300) with the frame at (400,250) gives (100,50), and
                // moving to (520,310) puts the frame at (420,260).
                dragOffset_ = mouse->globalPosition().toPoint() - detached_->frameGeometry().topLeft();
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (dragging_) {
                detached_->move(mouse->globalPosition().toPoint() - dragOffset_);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (dragging_ && mouse->button() == Qt::LeftButton) {
                dragging_ = false;
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (detached_ && watched == detached_.get() && event->type() == QEvent::Close) {
        // Closing the detached window puts the picture back where it was.
        QMetaObject::invokeMethod(
            engine_, [engine = engine_] { engine->AttachVideoWindow(); }, Qt::QueuedConnection);
        // The close is refused so the window stays open; the queued AttachVideoWindow then leads
        // to attach, which destroys it.
        event->ignore();
        return true;
    }
    return false;
}
