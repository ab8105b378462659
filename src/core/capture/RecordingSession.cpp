#include "RecordingSession.h"

#include "AviRepair.h"
#include "MonotonicClock.h"
#include "OwnerThread.h"
#include "PipelineParsing.h"
#include "PreviewSession.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>

#include <gst/base/gstbasesrc.h>

namespace {

template <class Action> void forEachValve(GstElement *pipeline, Action action) {
    if (!pipeline)
        return;
    for (const char *name : {"videovalve", "audiovalve"})
        if (const GstPtr<GstElement> valve = elementByName(pipeline, name))
            action(valve.get());
}

QString aviMuxer(bool openDml, const char *writer) {
    return QStringLiteral("avimux name=mux bigfile=%1 ! %2 name=file")
        .arg(openDml ? 1 : 0)
        .arg(QLatin1String(writer));
}

constexpr qint64 kMegabyte = 1024 * 1024;

// Waits until the file writer has the end of the streams, an error of the writing side comes, or
// the time is up. Errors of the sources are expected while finishing and are passed over.
bool waitForFileEnd(GstBus *bus, const std::atomic<bool> &fileFinished, GstClockTime timeout,
                    QString &failure) {
    for (GstClockTime waited = 0; !fileFinished && waited < timeout && failure.isEmpty();
         waited += GST_SECOND / 10) {
        const GstPtr<GstMessage> message(gst_bus_timed_pop_filtered(bus, GST_SECOND / 10, GST_MESSAGE_ERROR));
        if (message && !GST_IS_BASE_SRC(GST_MESSAGE_SRC(message.get()))) {
            const GstPtr<GError> details = errorOf(message.get());
            failure = QString::fromUtf8(details ? details->message : "streaming error");
        }
    }
    return fileFinished;
}

} // namespace

RecordingSession::RecordingSession(RecordingPlan plan) : plan_(std::move(plan)) {}

RecordingSession::~RecordingSession() {
    abandon_ = true;
    if (worker_.joinable())
        worker_.join();
}

template <class F> void RecordingSession::post(F &&f) {
    postToOwner(self_, std::forward<F>(f));
}

qint64 RecordingSession::diskReserve(qint64 bytesPerSecond) {
    // What the queues may still hold (three seconds), a second more, and room for the index.
    return 4 * kMegabyte + 4 * bytesPerSecond;
}

bool RecordingSession::prepareFile() {
    const QString working = plan_.finalFile + RecordingFile::kUnfinishedSuffix;
    if (!plan_.preallocFile.isEmpty()) {
        emit preallocStarted();
        QString error;
        const bool reserved =
            RecordingFile::reserve(plan_.preallocFile, plan_.preallocBytes, plan_.preallocRecreate, error);
        emit preallocCompleted(reserved);
        if (reserved && file_.adopt(plan_.preallocFile, working)) {
            preallocated_ = true;
            return true;
        }
        // Without the reserved space the recording still goes into a file of its own.
        emit errorLogged(plan_.preallocFile + QStringLiteral(": ") +
                         (reserved ? file_.errorString() : error));
    }
    if (!file_.create(working)) {
        emit errorLogged(QStringLiteral("cannot create ") + working + QStringLiteral(": ") +
                         file_.errorString());
        return false;
    }
    return true;
}

QString RecordingSession::pipelineDescription() const {
    QString description = plan_.videoSource + QStringLiteral(" ! tee name=split ");
    description += QStringLiteral("split. ! queue leaky=downstream max-size-buffers=2 ! ") +
                   plan_.previewStage + PreviewSession::frameBranch();
    // Both recorded streams are gated before their queues: a paused stream then never holds up the
    // other in the muxer long enough to fill a queue and stall the preview.
    description += QStringLiteral(" split. ! valve name=videovalve ! queue max-size-time=3000000000 "
                                  "max-size-buffers=0 max-size-bytes=0 ! ") +
                   plan_.captureStage + QStringLiteral("videoconvert ! ");
    if (!plan_.videoEncoder.isEmpty())
        description +=
            plan_.videoEncoder +
            (plan_.videoEncoder == QLatin1String("jpegenc") ? QStringLiteral(" quality=85") : QString());
    else
        description += QStringLiteral("video/x-raw,format=I420");
    description += QStringLiteral(" ! identity name=progress ! mux. ");

    if (plan_.audioSource.isEmpty())
        return description + aviMuxer(plan_.openDml, "fdsink");
    description += plan_.audioSource;
    // The sound is played while it is recorded: the recorded branch never waits for the played one.
    if (!plan_.audioOutput.isEmpty() && plan_.recordAudio)
        description += QStringLiteral(" ! tee name=audiosplit audiosplit. ! ") + plan_.audioOutput +
                       QStringLiteral(" audiosplit.");
    else if (!plan_.audioOutput.isEmpty())
        description += QStringLiteral(" ! ") + plan_.audioOutput;
    if (plan_.recordAudio) {
        description += QStringLiteral(" ! audioconvert ! ");
        const AudioFormatSpec &spec = plan_.audioFormat;
        if (spec.rate > 0)
            description += QStringLiteral("audio/x-raw,format=%1,rate=%2,channels=%3 ! ")
                               .arg(spec.bits == 8 ? QStringLiteral("U8") : QStringLiteral("S16LE"))
                               .arg(spec.rate)
                               .arg(spec.channels);
        else
            description += QStringLiteral("audio/x-raw,format=S16LE ! ");
        if (!plan_.audioEncoder.isEmpty())
            description += plan_.audioEncoder + QStringLiteral(" ! ");
        description += QStringLiteral("valve name=audiovalve ! queue max-size-time=3000000000 "
                                      "max-size-buffers=0 max-size-bytes=0 ! mux. ");
    }
    return description + aviMuxer(plan_.openDml, "fdsink");
}

void RecordingSession::attach(GstElement *pipeline) {
    const GstPtr<GstElement> file = elementByName(pipeline, "file");
    g_object_set(file.get(), "fd", file_.descriptor(), nullptr);
    // Streaming thread: where the writer is, what it wrote, and the end of the streams.
    gst_pad_add_probe(
        staticPad(file.get(), "sink").get(),
        GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER |
                        GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            auto *self = static_cast<RecordingSession *>(data);
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
                self->noteWrite(qint64(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info))));
            } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
                self->noteWrite(qint64(gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info))));
            } else {
                GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
                if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
                    self->fileFinished_ = true;
                } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                    const GstSegment *segment = nullptr;
                    gst_event_parse_segment(event, &segment);
                    if (segment->format == GST_FORMAT_BYTES)
                        self->file_.noteSeek(qint64(segment->start));
                }
            }
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);

    // Streaming thread: count each recorded frame and post the progress.
    rate_ = elementByName(pipeline, "rate");
    const GstPtr<GstElement> progress = elementByName(pipeline, "progress");
    gst_pad_add_probe(
        staticPad(progress.get(), "src").get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            auto *self = static_cast<RecordingSession *>(data);
            const GstClockTime timestamp = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
            qint64 first = self->firstTimestamp_.load();
            if (first < 0 && GST_CLOCK_TIME_IS_VALID(timestamp)) {
                self->firstTimestamp_ = qint64(timestamp);
                first = qint64(timestamp);
            }
            TCaptureEngine::FrameInfo frame;
            frame.frameNumber = ++self->frames_;
            guint64 dropped = 0, delivered = 0;
            g_object_get(self->rate_.get(), "drop", &dropped, "in", &delivered, nullptr);
            frame.droppedFrames = qint64(dropped);
            frame.deviceFrames = qint64(delivered);
            frame.elapsedHundredths =
                GST_CLOCK_TIME_IS_VALID(timestamp) ? (qint64(timestamp) - first) / 10'000'000 : 0;
            self->post([frame](RecordingSession *session) {
                if (frame.frameNumber == 1)
                    emit session->started();
                emit session->progress(frame);
            });
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);
}

void RecordingSession::noteWrite(qint64 bytes) {
    file_.noteWrite(bytes);
    const qint64 now = monotonicNow();
    if (firstWriteNanoseconds_ < 0)
        firstWriteNanoseconds_ = now;
    const qint64 written = file_.writtenEnd();
    if (diskFullPosted_ || written < nextSpaceCheck_)
        return;
    nextSpaceCheck_ = written + kMegabyte;
    const double seconds = qMax(1.0, double(now - firstWriteNanoseconds_) / 1e9);
    const qint64 freeBytes = file_.freeBytes();
    if (freeBytes >= 0 && freeBytes < diskReserve(qint64(double(written) / seconds))) {
        diskFullPosted_ = true;
        post([](RecordingSession *session) { emit session->diskNearlyFull(); });
    }
}

void RecordingSession::setValvesClosed(GstElement *pipeline, bool closed) {
    forEachValve(pipeline, [closed](GstElement *valve) {
        g_object_set(valve, "drop", closed ? TRUE : FALSE, nullptr);
    });
}

void RecordingSession::finish(GstPtr<GstElement> pipeline, const Recompression &recompression) {
    // The file holds sound when the recording had a sound source, whatever the settings say now.
    Recompression planned = recompression;
    planned.audio = plan_.recordAudio;
    worker_ = std::thread(&RecordingSession::finishOnWorker, this, std::move(pipeline), planned);
}

void RecordingSession::discard() {
    const QString path = file_.path();
    file_.close();
    if (!path.isEmpty())
        QFile::remove(path);
}

void RecordingSession::finishOnWorker(GstPtr<GstElement> pipeline, const Recompression &recompression) {
    QString failure;
    const bool ended = pipeline && endStreams(pipeline.get(), failure);
    if (pipeline)
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    pipeline.reset();
    rate_.reset();
    if (!failure.isEmpty())
        post([failure](RecordingSession *session) { emit session->errorLogged(failure); });
    bool whole = makeWhole(ended && failure.isEmpty());
    if (whole)
        whole = deliver(recompression);
    // Locked until here: no recovery elsewhere takes a file still being delivered.
    file_.close();
    post([whole](RecordingSession *session) { emit session->finished(whole); });
}

bool RecordingSession::endStreams(GstElement *pipeline, QString &failure) {
    // A pipeline still on its way to playing holds its writer back.
    gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
    // A device may take a moment to send its first picture: a stop right after the start still
    // gets a file.
    waitForFirstFrame();
    // Every valve opens first: a closed one would hold its stream's end back from the muxer.
    setValvesClosed(pipeline, false);
    // The sources end their streams after the frame and samples they hold; what is queued behind
    // them still reaches the file.
    gst_element_send_event(pipeline, gst_event_new_eos());
    const GstPtr<GstBus> bus = busOf(pipeline);
    if (waitForFileEnd(bus.get(), fileFinished_, 3 * GST_SECOND, failure) || !failure.isEmpty())
        return fileFinished_;
    // A source that does not end (its device gone): the streams end where they are gated. From
    // GStreamer's own threads, because a streaming thread stuck in the muxer would block the sender;
    // stopping the pipeline releases it.
    forEachValve(pipeline, [](GstElement *valve) {
        gst_element_call_async(
            valve,
            [](GstElement *element, gpointer) {
                gst_pad_send_event(staticPad(element, "sink").get(), gst_event_new_eos());
            },
            nullptr, nullptr);
    });
    return waitForFileEnd(bus.get(), fileFinished_, 10 * GST_SECOND, failure);
}

bool RecordingSession::waitForFirstFrame() {
    for (int waited = 0; frames_ == 0 && waited < 300 && !abandon_; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return frames_ > 0;
}

bool RecordingSession::makeWhole(bool ended) {
    const QString path = file_.path();
    const bool closed = file_.trimReserve();
    if (frames_ == 0) {
        file_.close();
        QFile::remove(path);
        post([](RecordingSession *session) {
            emit session->errorLogged(QStringLiteral("no frame was recorded"));
        });
        return false;
    }
    if (ended && closed)
        return true;
    // Whatever reached the disk is kept: the file is rebuilt from it.
    const AviRepairResult repair = repairUnfinishedAvi(path);
    const QString name = QFileInfo(plan_.finalFile).fileName();
    post([repair, name](RecordingSession *session) {
        if (repair.ok)
            emit session->warningLogged(name + QStringLiteral(" was rebuilt from what had been written"));
        else
            emit session->errorLogged(name + QStringLiteral(": ") + repair.error);
    });
    return repair.ok;
}

bool RecordingSession::deliver(const Recompression &recompression) {
    if (preallocated_)
        post([](RecordingSession *session) { emit session->copyStarted(); });
    // The recording was written in place: the reserved file only takes its final name.
    const bool named = plan_.recompressAfter || file_.moveTo(plan_.finalFile);
    if (preallocated_)
        post([named](RecordingSession *session) { emit session->copyCompleted(named); });
    if (!named) {
        const QString message = QStringLiteral("cannot name the recording ") + plan_.finalFile +
                                QStringLiteral(": ") + file_.errorString();
        post([message](RecordingSession *session) { emit session->errorLogged(message); });
        return false;
    }
    if (!plan_.recompressAfter)
        return true;
    post([](RecordingSession *session) { emit session->recompressStarted(); });
    // Written under a working name and named at the end, so that a half-written file never takes
    // the final name.
    const QString recompressing = plan_.finalFile + QStringLiteral(".recompressing");
    bool recompressed = recompress(recompression, file_.path(), recompressing);
    if (recompressed && !RecordingFile::renameWithoutReplacing(recompressing, plan_.finalFile)) {
        QFile::remove(recompressing);
        recompressed = false;
    }
    post([recompressed](RecordingSession *session) { emit session->recompressCompleted(recompressed); });
    if (recompressed) {
        QFile::remove(file_.path());
        return true;
    }
    // The raw recording is whole: it is what the user keeps.
    return file_.moveTo(plan_.finalFile);
}

bool RecordingSession::recompress(const Recompression &recompression, const QString &source,
                                  const QString &target) {
    QString description =
        QStringLiteral("filesrc name=source ! avidemux name=demux "
                       "demux.video_0 ! queue ! videoconvert ! %1 ! mux. ")
            .arg(recompression.videoEncoder.isEmpty() ? QStringLiteral("video/x-raw,format=I420")
                                                      : recompression.videoEncoder);
    if (recompression.audio)
        description +=
            QStringLiteral("demux.audio_0 ! queue ! audioconvert ! %1 ! mux. ")
                .arg(recompression.audioEncoder.isEmpty() ? QStringLiteral("audio/x-raw,format=S16LE")
                                                          : recompression.audioEncoder);
    ParsedPipeline parsed = parsePipeline(description + aviMuxer(recompression.openDml, "filesink"));
    if (!parsed.pipeline) {
        post([error = parsed.error](RecordingSession *session) { emit session->errorLogged(error); });
        return false;
    }
    GstElement *pipeline = parsed.pipeline.get();
    for (const auto &[element, path] : {std::pair{"source", source}, std::pair{"file", target}}) {
        const GstPtr<GstElement> named = elementByName(pipeline, element);
        g_object_set(named.get(), "location", QFile::encodeName(path).constData(), nullptr);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // However long it takes; only the session's end abandons it.
    const GstPtr<GstBus> bus = busOf(pipeline);
    GstPtr<GstMessage> end;
    while (!end && !abandon_)
        end.reset(gst_bus_timed_pop_filtered(bus.get(), GST_SECOND / 10,
                                             GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    const bool done = end && GST_MESSAGE_TYPE(end.get()) == GST_MESSAGE_EOS;
    if (end && !done) {
        const GstPtr<GError> details = errorOf(end.get());
        const QString message = QString::fromUtf8(details ? details->message : "recompression failed");
        post([message](RecordingSession *session) { emit session->errorLogged(message); });
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (!done)
        QFile::remove(target);
    return done;
}
