#include "RecordingSession.h"

#include "AviRepair.h"
#include "BackgroundStop.h"
#include "MonotonicClock.h"
#include "PipelineOwner.h"
#include "PipelineParsing.h"
#include "PreviewSession.h"
#include "RecordingFile.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

template <class Action> void forEachValve(GstElement *pipeline, Action action) {
    if (!pipeline)
        return;
    for (const char *name : {"videovalve", "audiovalve"})
        if (const GstPtr<GstElement> valve = elementByName(pipeline, name))
            action(valve.get());
}

// Every source element of the pipeline, nested ones included.
std::vector<GstPtr<GstElement>> sourcesOf(GstElement *pipeline) {
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    std::vector<GstPtr<GstElement>> sources;
    GValue item = G_VALUE_INIT;
    for (bool more = true; more;) {
        switch (gst_iterator_next(elements, &item)) {
        case GST_ITERATOR_OK: {
            auto *element = GST_ELEMENT(g_value_get_object(&item));
            if (!GST_IS_BIN(element) && GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SOURCE))
                sources.emplace_back(GST_ELEMENT(gst_object_ref(element)));
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            sources.clear();
            gst_iterator_resync(elements);
            break;
        default:
            more = false;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return sources;
}

QString aviMuxer(bool openDml, const char *writer) {
    return QStringLiteral("avimux name=mux bigfile=%1 ! %2 name=file")
        .arg(openDml ? 1 : 0)
        .arg(QLatin1String(writer));
}

constexpr qint64 kMegabyte = 1024 * 1024;

// How long the end waits for each step: a device that is slow to send its first picture, the
// streams to end at the sources, and then where they enter the muxer.
constexpr int kFirstFrameWaitMs = 3000;
constexpr int kSourcesEndWaitMs = 3000;
constexpr int kValvesEndWaitMs = 10'000;

} // namespace

struct RecordingSession::Stream {
    RecordingSession *session = nullptr; // reached only through the links
    CallbackLink announce;               // closes once the recording ends
    CallbackLink pipeline;               // the pipeline's gate
    RecordingFile file;
    GstPtr<GstElement> rate;
    std::atomic<qint64> frames{0};
    std::atomic<qint64> firstTimestamp{-1};
    // The file writer has received the end of the streams.
    std::atomic<bool> fileFinished{false};
    std::mutex mutex;
    std::condition_variable fileEnd;
    // Streaming thread: the free-space watch.
    qint64 firstWriteNanoseconds = -1;
    qint64 nextSpaceCheck = 0;
    bool diskFullPosted = false;

    void noteWrite(qint64 bytes);
    void noteFileEnd();
    // Any thread but the streaming ones: waits until the file has the end of the streams.
    bool waitForFileEnd(int milliseconds);
};

void RecordingSession::Stream::noteWrite(qint64 bytes) {
    file.noteWrite(bytes);
    const qint64 now = monotonicNow();
    if (firstWriteNanoseconds < 0)
        firstWriteNanoseconds = now;
    const qint64 written = file.writtenEnd();
    if (diskFullPosted || written < nextSpaceCheck)
        return;
    nextSpaceCheck = written + kMegabyte;
    const double seconds = qMax(1.0, double(now - firstWriteNanoseconds) / 1e9);
    const qint64 freeBytes = file.freeBytes();
    if (freeBytes >= 0 && freeBytes < diskReserve(qint64(double(written) / seconds))) {
        diskFullPosted = true;
        announce.post([session = session] { emit session->diskNearlyFull(); });
    }
}

void RecordingSession::Stream::noteFileEnd() {
    {
        const std::lock_guard lock(mutex);
        fileFinished = true;
    }
    fileEnd.notify_all();
    pipeline.post([session = session] { session->fileEnded(); });
}

bool RecordingSession::Stream::waitForFileEnd(int milliseconds) {
    std::unique_lock lock(mutex);
    return fileEnd.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return fileFinished.load(); });
}

RecordingSession::RecordingSession(RecordingPlan plan)
    : plan_(std::move(plan)), stream_(std::make_shared<Stream>()) {
    stream_->session = this;
    stream_->announce = announce_.link();
    endTimer_.setSingleShot(true);
    connect(&endTimer_, &QTimer::timeout, this, &RecordingSession::endTimeout);
}

RecordingSession::~RecordingSession() {
    abandon_ = true;
    endTimer_.stop();
    // The program is ending with the streams still ending, or the pipeline still stopping: the
    // file is finished here, while the end waits.
    if (phase_ != Phase::Recording && phase_ != Phase::Delivering) {
        if (pipeline_ && !pipeline_->stopped()) {
            endHere();
            pipeline_->stopHere();
        } else {
            waitForBackgroundStops();
        }
        deliverFile(stream_->fileFinished && failure_.isEmpty());
    } else if (phase_ == Phase::Recording && pipeline_) {
        // Let go of without an end: its writer must be done with the file before the file closes.
        pipeline_->stopHere();
    }
    if (worker_.joinable())
        worker_.join();
}

template <class F> void RecordingSession::post(F f) {
    gate_.post([this, f = std::move(f)]() mutable { f(this); });
}

qint64 RecordingSession::diskReserve(qint64 bytesPerSecond) {
    // What the queues may still hold (three seconds), a second more, and room for the index.
    return 4 * kMegabyte + 4 * bytesPerSecond;
}

bool RecordingSession::prepareFile() {
    RecordingFile &file = stream_->file;
    const QString working = plan_.finalFile + RecordingFile::kUnfinishedSuffix;
    if (!plan_.preallocFile.isEmpty()) {
        emit preallocStarted();
        QString error;
        const bool reserved =
            RecordingFile::reserve(plan_.preallocFile, plan_.preallocBytes, plan_.preallocRecreate, error);
        emit preallocCompleted(reserved);
        if (reserved && file.adopt(plan_.preallocFile, working)) {
            preallocated_ = true;
            return true;
        }
        // Without the reserved space the recording still goes into a file of its own.
        emit errorLogged(plan_.preallocFile + QStringLiteral(": ") + (reserved ? file.errorString() : error));
    }
    if (!file.create(working)) {
        emit errorLogged(QStringLiteral("cannot create ") + working + QStringLiteral(": ") +
                         file.errorString());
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

PipelineOwner &RecordingSession::take(GstPtr<GstElement> pipeline) {
    pipeline_ = std::make_unique<PipelineOwner>(this, std::move(pipeline),
                                                [this](GstMessage *message) { handle(message); });
    stream_->pipeline = pipeline_->gate().link();
    attachProbes();
    return *pipeline_;
}

GstElement *RecordingSession::pipeline() const {
    return pipeline_ ? pipeline_->get() : nullptr;
}

void RecordingSession::attachProbes() {
    GstElement *pipeline = pipeline_->get();
    const GstPtr<GstElement> file = elementByName(pipeline, "file");
    g_object_set(file.get(), "fd", stream_->file.descriptor(), nullptr);
    // Streaming thread: where the writer is, what it wrote, and the end of the streams.
    pipeline_->addProbe(
        staticPad(file.get(), "sink").get(),
        GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER |
                        GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            Stream &stream = PipelineOwner::dataOf<Stream>(data);
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
                stream.noteWrite(qint64(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info))));
            } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
                stream.noteWrite(
                    qint64(gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info))));
            } else {
                GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
                if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
                    stream.noteFileEnd();
                } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                    const GstSegment *segment = nullptr;
                    gst_event_parse_segment(event, &segment);
                    if (segment->format == GST_FORMAT_BYTES)
                        stream.file.noteSeek(qint64(segment->start));
                }
            }
            return GST_PAD_PROBE_OK;
        },
        stream_);

    // Streaming thread: count each recorded frame and post the progress.
    stream_->rate = elementByName(pipeline, "rate");
    const GstPtr<GstElement> progress = elementByName(pipeline, "progress");
    pipeline_->addProbe(
        staticPad(progress.get(), "src").get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            Stream &stream = PipelineOwner::dataOf<Stream>(data);
            const GstClockTime timestamp = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
            qint64 first = stream.firstTimestamp.load();
            if (first < 0 && GST_CLOCK_TIME_IS_VALID(timestamp)) {
                stream.firstTimestamp = qint64(timestamp);
                first = qint64(timestamp);
            }
            TCaptureEngine::FrameInfo frame;
            frame.frameNumber = ++stream.frames;
            guint64 dropped = 0, delivered = 0;
            if (stream.rate)
                g_object_get(stream.rate.get(), "drop", &dropped, "in", &delivered, nullptr);
            frame.droppedFrames = qint64(dropped);
            frame.deviceFrames = qint64(delivered);
            frame.elapsedHundredths =
                GST_CLOCK_TIME_IS_VALID(timestamp) ? (qint64(timestamp) - first) / 10'000'000 : 0;
            stream.announce.post([session = stream.session, frame] {
                if (frame.frameNumber == 1)
                    emit session->started();
                emit session->progress(frame);
            });
            if (frame.frameNumber == 1)
                stream.pipeline.post([session = stream.session] { session->firstFrame(); });
            return GST_PAD_PROBE_OK;
        },
        stream_);
}

// The session's thread: what the pipeline's bus says.
void RecordingSession::handle(GstMessage *message) {
    const std::optional<StreamingError> error = streamingErrorOf(message);
    if (!error)
        return;
    if (phase_ == Phase::Recording) {
        emit streamingError(error->code, error->message, error->fromSource, error->noSpace,
                            error->lostDevice);
        return;
    }
    // Errors of the sources are expected while the streams end, and passed over; one of the
    // writing side ends the wait.
    if (error->fromSource || (phase_ != Phase::AwaitingFirstFrame && phase_ != Phase::EndingAtSources &&
                              phase_ != Phase::EndingAtValves))
        return;
    failure_ = error->message;
    streamsEnded();
}

void RecordingSession::play(std::function<void()> refused) {
    if (!pipeline_ || pipeline_->stopped()) {
        refused();
        return;
    }
    // Played from here on: a stop that comes before the pipeline is PLAYING ends its streams all the
    // same, after the change (the stop follows it on the same thread).
    played_ = true;
    pipeline_->setStateInBackground(GST_STATE_PLAYING, [this, refused = std::move(refused)](bool succeeded) {
        if (succeeded)
            return;
        played_ = false;
        refused();
    });
}

void RecordingSession::setValvesClosed(bool closed) {
    forEachValve(pipeline(), [closed](GstElement *valve) {
        g_object_set(valve, "drop", closed ? TRUE : FALSE, nullptr);
    });
}

void RecordingSession::finish(const Recompression &recompression) {
    if (phase_ != Phase::Recording)
        return;
    // The file holds sound when the recording had a sound source, whatever the settings say now.
    recompression_ = recompression;
    recompression_.audio = plan_.recordAudio;
    // Progress still on its way belongs to no one now.
    announce_.close();
    if (stream_->fileFinished) {
        phase_ = Phase::EndingAtSources;
        streamsEnded();
    } else if (stream_->frames > 0) {
        endAtSources();
    } else {
        // A device may take a moment to send its first picture (or to be let go of by the
        // preview, before the pipeline plays): a stop right after the start still gets a file.
        phase_ = Phase::AwaitingFirstFrame;
        endTimer_.start(kFirstFrameWaitMs);
    }
}

void RecordingSession::discard() {
    if (pipeline_)
        pipeline_->stopHere(); // it never played: nothing to wait for
    RecordingFile &file = stream_->file;
    const QString path = file.path();
    file.close();
    if (!path.isEmpty())
        QFile::remove(path);
}

void RecordingSession::firstFrame() {
    if (phase_ == Phase::AwaitingFirstFrame)
        endAtSources();
}

void RecordingSession::endAtSources() {
    phase_ = Phase::EndingAtSources;
    // Every valve opens first: a closed one would hold its stream's end back from the muxer.
    setValvesClosed(false);
    // The sources end their streams after the frame and samples they hold; what is queued behind
    // them still reaches the file. Sent from GStreamer's own threads: a source sends its end from
    // its streaming thread, so the sender waits while that thread is held up downstream (a full
    // queue before the muxer, a writer waiting to play).
    // Each source on a thread of its own, all at once: through the pipeline, the sender would hold
    // the pipeline's state lock while a source's thread waits on a writer that only the pipeline's
    // pending change to playing releases; one after another, the later source would record on by
    // what the earlier one took to end.
    if (GstElement *running = pipeline())
        for (const GstPtr<GstElement> &source : sourcesOf(running))
            gst_element_call_async(
                source.get(),
                [](GstElement *element, gpointer) { gst_element_send_event(element, gst_event_new_eos()); },
                nullptr, nullptr);
    endTimer_.start(kSourcesEndWaitMs);
}

void RecordingSession::endAtValves() {
    phase_ = Phase::EndingAtValves;
    // A source that does not end (its device gone): the streams end where they are gated. From
    // GStreamer's own threads, because a streaming thread stuck in the muxer would block the sender;
    // stopping the pipeline releases it.
    forEachValve(pipeline(), [](GstElement *valve) {
        gst_element_call_async(
            valve,
            [](GstElement *element, gpointer) {
                gst_pad_send_event(staticPad(element, "sink").get(), gst_event_new_eos());
            },
            nullptr, nullptr);
    });
    endTimer_.start(kValvesEndWaitMs);
}

void RecordingSession::endTimeout() {
    switch (phase_) {
    case Phase::AwaitingFirstFrame:
        // A pipeline that never played has no streams to end.
        if (played_)
            endAtSources();
        else
            streamsEnded();
        break;
    case Phase::EndingAtSources:
        endAtValves();
        break;
    case Phase::EndingAtValves:
        streamsEnded();
        break;
    default:
        break;
    }
}

void RecordingSession::fileEnded() {
    if (phase_ == Phase::AwaitingFirstFrame || phase_ == Phase::EndingAtSources ||
        phase_ == Phase::EndingAtValves)
        streamsEnded();
}

void RecordingSession::streamsEnded() {
    endTimer_.stop();
    phase_ = Phase::Stopping;
    if (!failure_.isEmpty())
        emit errorLogged(failure_);
    // The file is finished once the pipeline has let go of it.
    if (pipeline_)
        pipeline_->stop(gate_.link(), [this] { deliverOnWorker(); });
    else
        deliverOnWorker();
}

void RecordingSession::deliverOnWorker() {
    phase_ = Phase::Delivering;
    worker_ = std::thread(&RecordingSession::deliverFile, this, stream_->fileFinished && failure_.isEmpty());
}

// The program's end: the streams end as they would have, waiting here.
void RecordingSession::endHere() {
    if (!played_)
        return;
    if (phase_ == Phase::AwaitingFirstFrame) {
        for (int waited = 0; stream_->frames == 0 && waited < kFirstFrameWaitMs; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        endAtSources();
    }
    if (phase_ == Phase::EndingAtSources && !stream_->waitForFileEnd(kSourcesEndWaitMs))
        endAtValves();
    if (phase_ == Phase::EndingAtValves)
        stream_->waitForFileEnd(kValvesEndWaitMs);
    endTimer_.stop();
}

void RecordingSession::deliverFile(bool ended) {
    stream_->rate.reset();
    bool whole = makeWhole(ended);
    if (whole)
        whole = deliver(recompression_);
    // Locked until here: no recovery elsewhere takes a file still being delivered.
    stream_->file.close();
    post([whole](RecordingSession *session) { emit session->finished(whole); });
}

bool RecordingSession::makeWhole(bool ended) {
    RecordingFile &file = stream_->file;
    const QString path = file.path();
    const bool closed = file.trimReserve();
    if (stream_->frames == 0) {
        file.close();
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
    const bool named = plan_.recompressAfter || stream_->file.moveTo(plan_.finalFile);
    if (preallocated_)
        post([named](RecordingSession *session) { emit session->copyCompleted(named); });
    if (!named) {
        const QString message = QStringLiteral("cannot name the recording ") + plan_.finalFile +
                                QStringLiteral(": ") + stream_->file.errorString();
        post([message](RecordingSession *session) { emit session->errorLogged(message); });
        return false;
    }
    if (!plan_.recompressAfter)
        return true;
    post([](RecordingSession *session) { emit session->recompressStarted(); });
    // Written under a working name and named at the end, so that a half-written file never takes
    // the final name.
    const QString recompressing = plan_.finalFile + QStringLiteral(".recompressing");
    bool recompressed = recompress(recompression, stream_->file.path(), recompressing);
    if (recompressed && !RecordingFile::renameWithoutReplacing(recompressing, plan_.finalFile)) {
        QFile::remove(recompressing);
        recompressed = false;
    }
    post([recompressed](RecordingSession *session) { emit session->recompressCompleted(recompressed); });
    if (recompressed) {
        QFile::remove(stream_->file.path());
        return true;
    }
    // The raw recording is whole: it is what the user keeps.
    return stream_->file.moveTo(plan_.finalFile);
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
