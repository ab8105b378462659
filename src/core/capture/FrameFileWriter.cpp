/*
 * Runs capture jobs one after another on a pool of a single thread that never expires, in the
 * order they were submitted. Each job is zoomed, named and written by process, and its result goes
 * to the job's callback on that thread. pending_ counts a job from submit until its callback has
 * returned.
 */
#include "FrameFileWriter.h"

#include "FrameCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

FrameFileWriter::FrameFileWriter() {
    thread_.setMaxThreadCount(1);
    thread_.setExpiryTimeout(-1);
}

FrameFileWriter::~FrameFileWriter() {
    thread_.waitForDone();
}

void FrameFileWriter::submit(Job job, Done done) {
    // Counted before the job is queued, so pending() never reads less than the jobs still waiting.
    ++pending_;
    thread_.start([this, job = std::move(job), done = std::move(done)] {
        Result result = process(job);
        done(std::move(result));
        --pending_;
    });
}

FrameFileWriter::Result FrameFileWriter::process(const Job &job) {
    Result result;
    result.picture = zoomedFrame(job.frame, job.zoomPercent);
    if (job.dest == fc_TBitmap) {
        result.written = true;
        return result;
    }
    // A typed name is resolved against the current directory alone, so the folder is passed only
    // when no name was typed.
    result.fileName = frameCaptureFileName(job.typedName, job.dest,
                                           job.typedName.trimmed().isEmpty() ? job.folder : QString(),
                                           job.numbering, QDateTime::currentDateTime());
    const QString folder = QFileInfo(result.fileName).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("cannot create directory: ") + folder;
        return result;
    }
    result.written =
        writeFramePicture(result.picture, result.fileName, job.dest, job.jpegQuality, job.progressive);
    return result;
}
