#pragma once

#include "CaptureTypes.h"

#include <QImage>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>

// Scales captured frames and writes them into their files one at a time on a thread of its own,
// so that a large JPEG or a slow or full disk never holds up the window. Frames are handled in the
// order handed over, which also keeps the sequential file numbering in order.
class FrameFileWriter {
public:
    struct Job {
        QImage frame;
        int zoomPercent = 100;
        TFrameCaptureDest dest = fc_TBitmap;
        QString typedName; // empty: an engine-made name in folder
        QString folder;    // where engine-made names go
        TAutoFileName numbering = fn_Sequential;
        int jpegQuality = 100;
        bool progressive = false;
    };
    struct Result {
        QImage picture;   // the frame as zoomed
        QString fileName; // empty for fc_TBitmap
        bool written = false;
        QString error; // for the engine's error log; empty when there is nothing to say
    };
    using Done = std::function<void(Result)>; // runs on the writer's thread

    FrameFileWriter();
    // Finishes the frames already handed over: a picture taken is not lost when the program ends.
    ~FrameFileWriter();
    FrameFileWriter(const FrameFileWriter &) = delete;
    FrameFileWriter &operator=(const FrameFileWriter &) = delete;

    void submit(Job job, Done done);
    // Frames handed over and not yet done.
    int pending() const { return pending_.load(); }

    // The work itself, on the calling thread.
    static Result process(const Job &job);

private:
    QThreadPool thread_;
    std::atomic<int> pending_{0};
};
