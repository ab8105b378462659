#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

#include <memory>

class QWidget;
class TCaptureEngine;
class VideoArea;

// Shows the engine's picture as its display settings say: the zoom and the CPU-sparing scaling of
// the video area, the area shown or hidden, the area moved into a window of its own while detached
// (dragged by its surface when the engine allows it), and a full-screen picture on the screen the
// main window is on, which Escape leaves.
class VideoDisplay : public QObject {
    Q_OBJECT
public:
    VideoDisplay(TCaptureEngine *engine, VideoArea *area, QWidget *mainWindow);
    ~VideoDisplay() override;

    // The window holding the area while it is detached; null while attached.
    QWidget *detachedWindow() const { return detached_.get(); }
    // The full-screen picture; null while there is none.
    VideoArea *fullScreenArea() const { return fullScreen_.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void detach();
    void attach();
    void showFullScreen();
    void leaveFullScreen();

    TCaptureEngine *engine_;
    VideoArea *area_;
    QWidget *mainWindow_;
    QRect attachedGeometry_;
    std::unique_ptr<QWidget> detached_;
    std::unique_ptr<VideoArea> fullScreen_;
    QPoint dragOffset_;
    bool dragging_ = false;
};
