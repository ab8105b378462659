#pragma once

#include "RecordingFixture.h"

#include <QSignalSpy>

#include <optional>

// The recording fixture with frames taken from the running preview through the engine.
class OverlayFixture : public RecordingFixture {
protected:
    // A frame the engine takes next, into a picture; none when it refuses or none comes.
    std::optional<TFrameData> grab() {
        QSignalSpy completed(engine.get(), &TCaptureEngine::OnFrameCaptureCompleted);
        if (!engine->CaptureFrameTo(fc_TBitmap) || !completed.wait(5000))
            return std::nullopt;
        return completed.first().at(0).value<TFrameData>();
    }

    // Grabs a frame with nothing drawn over it: the test pattern as it stands.
    QImage cleanFrame() {
        const std::optional<TFrameData> frame = grab();
        return frame ? frame->picture : QImage();
    }

    // The preview at 640 × 480, running.
    void previewAt640() {
        QSignalSpy resized(engine.get(), &TCaptureEngine::OnResizeVideo);
        engine->setVideoSizeInPixels(QSize(640, 480), false);
        while (resized.isEmpty() || resized.last().at(0).toInt() != 640)
            if (!resized.wait(5000))
                break;
    }
};
