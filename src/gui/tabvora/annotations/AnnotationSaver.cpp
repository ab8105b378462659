/*
 * Queues annotation layers for writing to the library on one pooled worker thread and writes them
 * in the order handed over, keeping only the newest waiting layer per picture and library path.
 * save() stamps each write with the path and key that setLibrary() last gave, so a later change of
 * library does not redirect writes already queued. run() drains the queue under mutex_ and
 * publishes the layer in hand through writing_ and writingId_, so unsaved() can still answer for
 * it. It reuses one connection while path and key stay the same, and reports each failure on the
 * object's thread through failed().
 */
#include "AnnotationSaver.h"

#include "AnnotationStore.h"
#include "LibraryFiles.h"

#include <QPointer>

#include <optional>

namespace {
// A writer that holds the library (a long import's batch) is waited for this often.
constexpr int busyTries = 3;
} // namespace

AnnotationSaver::AnnotationSaver(QObject *parent) : QObject(parent) {
    // A single thread keeps the writes in order and lets run() own its connection without sharing
    // it.
    worker_.setMaxThreadCount(1);
}

AnnotationSaver::~AnnotationSaver() {
    // Blocks until the queue has drained, so run() never touches this object after it is gone.
    finish();
}

void AnnotationSaver::setLibrary(const QString &path, const QByteArray &key) {
    path_ = path;
    key_ = key;
}

void AnnotationSaver::save(int nodeId, annotations::Layer layer) {
    // Shared so that a queued write, writing_ and any caller of unsaved() hold the same layer.
    auto shared = std::make_shared<const annotations::Layer>(std::move(layer));
    const std::lock_guard lock(mutex_);
    bool replaced = false;
    // A waiting write for the same picture and library takes the newest layer and keeps its place
    // in the queue; a write run() has already taken is not touched, so the newer layer queues
    // behind it.
    for (Write &write : waiting_)
        if (write.nodeId == nodeId && write.path == path_) {
            write.layer = shared;
            replaced = true;
        }
    if (!replaced)
        waiting_.push_back({path_, key_, nodeId, std::move(shared)});
    // running_ is set and cleared only under mutex_, so one run() at a time is started, and a save
    // arriving after run() has found the queue empty starts a new one.
    if (!running_) {
        running_ = true;
        worker_.start([this] { run(); });
    }
}

std::shared_ptr<const annotations::Layer> AnnotationSaver::unsaved(int nodeId) const {
    const std::lock_guard lock(mutex_);
    // Searched newest first; the layer being written answers only when nothing newer waits.
    for (auto write = waiting_.rbegin(); write != waiting_.rend(); ++write)
        if (write->nodeId == nodeId && write->path == path_)
            return write->layer;
    return writingId_ == nodeId ? writing_ : nullptr;
}

void AnnotationSaver::finish() {
    worker_.waitForDone();
}

void AnnotationSaver::run() {
    std::optional<db::Connection> library;
    QString openPath;
    QByteArray openKey;
    for (;;) {
        Write write;
        {
            const std::lock_guard lock(mutex_);
            // Cleared in the same locked step as running_, so unsaved() never returns a finished
            // layer; the connection closes as library goes out of scope.
            if (waiting_.empty()) {
                running_ = false;
                writing_.reset();
                writingId_ = 0;
                return;
            }
            write = std::move(waiting_.front());
            waiting_.pop_front();
            writing_ = write.layer;
            writingId_ = write.nodeId;
        }
        QString failure;
        // Only a busy library loops again; success or any other error ends the attempts.
        for (int attempt = 1; attempt <= busyTries; ++attempt) {
            try {
                if (!library || openPath != write.path || openKey != write.key) {
                    library.reset();
                    // Opened as the session opens it: the annotation table is there.
                    library.emplace(openLibrary(write.path, write.key));
                    openPath = write.path;
                    openKey = write.key;
                }
                annotations::writeLayer(*library, write.nodeId, *write.layer);
                failure.clear();
                break;
            } catch (const db::Error &error) {
                failure = QString::fromUtf8(error.what());
                // Only a library held by another writer is worth another try.
                if ((error.code() & 0xff) != 5 /* SQLITE_BUSY */)
                    break;
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
                break;
            }
        }
        if (!failure.isEmpty()) {
            // A failed write drops the connection, so the next write opens a fresh one.
            library.reset();
            // Queued to the object's thread, as run() is on the worker; the id and message are
            // copied because write is gone by the time the signal is emitted.
            QMetaObject::invokeMethod(
                this, [this, id = write.nodeId, failure] { emit failed(id, failure); }, Qt::QueuedConnection);
        }
    }
}
