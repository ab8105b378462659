#include "TCaptureEngine.h"

#include <algorithm>

void TCaptureEngine::setPreviewZoomSize(int percent) {
    PreviewZoomSize = std::clamp(percent, 0, 110);
    emit displayChanged();
}

void TCaptureEngine::setFullScreenPreview(bool on) {
    FullScreenPreview = on;
    emit displayChanged();
}

void TCaptureEngine::setVideoVisible(bool on) {
    Visible = on;
    emit displayChanged();
}

void TCaptureEngine::setReducePreviewCPULoad(bool on) {
    ReducePreviewCPULoad = on;
    emit displayChanged();
}

void TCaptureEngine::setVideoPortEnabled(bool on) {
    // Only a device with a video port has one to use.
    VideoPortEnabled = on && capabilities().videoPort;
}

QColor TCaptureEngine::ColorKey() const {
    // Magenta: a colour that hardly occurs in a picture or in the desktop's own drawing.
    return QColor(255, 0, 255);
}

void TCaptureEngine::setColorKeyEnabled(bool on) {
    ColorKeyEnabled = on;
    // A running picture tells its key now; one still to come tells it with its first frame.
    if (on && previewing_ && !previewStartPending_)
        emit OnColorKeyChange(ColorKey());
    emit displayChanged();
}

void TCaptureEngine::DetachVideoWindow(QPoint position, bool draggable, bool stayOnTop,
                                       const QString &caption) {
    videoWindow_ = {true, position, draggable, stayOnTop, caption};
    emit displayChanged();
}

void TCaptureEngine::AttachVideoWindow() {
    if (!videoWindow_.detached)
        return;
    videoWindow_ = {};
    emit displayChanged();
}
