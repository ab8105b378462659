#include "RecordingSession.h"

#include "OwnerThread.h"
#include "PipelineParsing.h"
#include "PreviewSession.h"

#include <QFile>

#include <gst/base/gstbasesrc.h>

namespace {

template <class Action> void forEachValve(GstElement *pipeline, Action action) {
    if (!pipeline)
        return;
    for (const char *name : {"videovalve", "audiovalve"})
        if (const GstPtr<GstElement> valve = elementByName(pipeline, name))
            action(valve.get());
}

void setLocation(GstElement *pipeline, const char *element, const QString &path) {
    const GstPtr<GstElement> named = elementByName(pipeline, element);
    g_object_set(named.get(), "location", QFile::encodeName(path).constData(), nullptr);
}

QString aviMuxer(bool openDml) {
    return QStringLiteral("avimux name=mux bigfile=%1 ! filesink name=file").arg(openDml ? 1 : 0);
}

} // namespace

RecordingSession::RecordingSession(RecordingPlan plan) : plan_(std::move(plan)) {
    writtenFile_ =
        plan_.recompressAfter ? plan_.finalFile + QStringLiteral(".uncompressed") : plan_.finalFile;
}

RecordingSession::~RecordingSession() = default;

bool RecordingSession::createPreallocFile() const {
    QFile file(plan_.preallocFile);
    if (file.exists() && !plan_.preallocRecreate && file.size() >= plan_.preallocBytes)
        return true;
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.resize(plan_.preallocBytes);
}

void RecordingSession::preparePreallocatedFile() {
    if (plan_.preallocFile.isEmpty())
        return;
    emit preallocStarted();
    const bool created = createPreallocFile();
    emit preallocCompleted(created);
    if (created) {
        throughPrealloc_ = true;
        writtenFile_ = plan_.preallocFile;
    }
}

QString RecordingSession::pipelineDescription() const {
    QString description = plan_.videoSource + QStringLiteral(" ! tee name=split ");
    description += QStringLiteral("split. ! queue leaky=downstream max-size-buffers=2 ! ") +
                   PreviewSession::frameBranch();
    // Both recorded streams are gated before their queues: a paused stream then never holds up the
    // other in the muxer long enough to fill a queue and stall the preview.
    description += QStringLiteral(" split. ! valve name=videovalve ! queue max-size-time=3000000000 "
                                  "max-size-buffers=0 max-size-bytes=0 ! videoconvert ! ");
    if (!plan_.videoEncoder.isEmpty())
        description +=
            plan_.videoEncoder +
            (plan_.videoEncoder == QLatin1String("jpegenc") ? QStringLiteral(" quality=85") : QString());
    else
        description += QStringLiteral("video/x-raw,format=I420");
    description += QStringLiteral(" ! identity name=progress ! mux. ");

    if (!plan_.audioSource.isEmpty()) {
        description += plan_.audioSource + QStringLiteral(" ! audioconvert ! audioresample ! ");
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
        description += QStringLiteral("valve name=audiovalve ! queue ! mux. ");
    }
    return description + aviMuxer(plan_.openDml);
}

void RecordingSession::attach(GstElement *pipeline) {
    setLocation(pipeline, "file", writtenFile_);
    const GstPtr<GstElement> file = elementByName(pipeline, "file");
    gst_pad_add_probe(
        staticPad(file.get(), "sink").get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
                static_cast<RecordingSession *>(data)->fileFinished_ = true;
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
            guint64 dropped = 0;
            g_object_get(self->rate_.get(), "drop", &dropped, nullptr);
            frame.droppedFrames = qint64(dropped);
            frame.elapsedHundredths =
                GST_CLOCK_TIME_IS_VALID(timestamp) ? (qint64(timestamp) - first) / 10'000'000 : 0;
            postToOwner(self->self_, [frame](RecordingSession *session) { emit session->progress(frame); });
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);
}

void RecordingSession::setValvesClosed(GstElement *pipeline, bool closed) {
    forEachValve(pipeline, [closed](GstElement *valve) {
        g_object_set(valve, "drop", closed ? TRUE : FALSE, nullptr);
    });
}

bool RecordingSession::finishFile(GstElement *pipeline) {
    // A pipeline still on its way to playing holds its file writer back: an end of stream sent now
    // would wait for it for ever.
    gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
    // Every valve opens before any stream ends: a streaming thread waiting in the muxer for a stream
    // that a closed valve holds back keeps its own valve locked, and the end of stream sent into
    // that valve would wait for it for ever.
    setValvesClosed(pipeline, false);
    // The recorded streams end where they enter the muxer, so the file is finished even when a
    // source has gone away; the muxer then writes the index and headers.
    forEachValve(pipeline, [](GstElement *valve) {
        gst_pad_send_event(staticPad(valve, "sink").get(), gst_event_new_eos());
    });
    const GstPtr<GstBus> bus = busOf(pipeline);
    QString failure;
    for (int waited = 0; !fileFinished_ && waited < 100 && failure.isEmpty(); ++waited) {
        const GstPtr<GstMessage> error(
            gst_bus_timed_pop_filtered(bus.get(), GST_SECOND / 10, GST_MESSAGE_ERROR));
        // A source that failed is expected here; only the writing side matters.
        if (error && !GST_IS_BASE_SRC(GST_MESSAGE_SRC(error.get()))) {
            const GstPtr<GError> details = errorOf(error.get());
            failure = QString::fromUtf8(details ? details->message : "streaming error");
        }
    }
    if (!failure.isEmpty())
        emit errorLogged(failure);
    else if (!fileFinished_)
        emit errorLogged(QStringLiteral("the recording did not finish in time"));
    return fileFinished_ && failure.isEmpty() && frames_ > 0;
}

bool RecordingSession::deliverFile(bool success, const Recompression &recompression) {
    if (success && throughPrealloc_) {
        emit copyStarted();
        const QString target =
            plan_.recompressAfter ? plan_.finalFile + QStringLiteral(".uncompressed") : plan_.finalFile;
        const bool copied = QFile::copy(writtenFile_, target);
        emit copyCompleted(copied);
        success = copied;
        writtenFile_ = target;
    }
    if (success && plan_.recompressAfter) {
        emit recompressStarted();
        const bool recompressed = recompress(recompression);
        emit recompressCompleted(recompressed);
        if (recompressed)
            QFile::remove(writtenFile_);
        success = recompressed;
    }
    // Whatever was written stays, under a name that does not claim a whole recording.
    if (!success && !throughPrealloc_ && QFile::exists(writtenFile_))
        QFile::rename(writtenFile_, writtenFile_ + QStringLiteral(".incomplete"));
    return success;
}

bool RecordingSession::recompress(const Recompression &recompression) {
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
    ParsedPipeline parsed = parsePipeline(description + aviMuxer(recompression.openDml));
    if (!parsed.pipeline) {
        emit errorLogged(parsed.error);
        return false;
    }
    GstElement *pipeline = parsed.pipeline.get();
    setLocation(pipeline, "source", writtenFile_);
    setLocation(pipeline, "file", plan_.finalFile);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const GstPtr<GstMessage> end(gst_bus_timed_pop_filtered(
        busOf(pipeline).get(), 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    const bool done = end && GST_MESSAGE_TYPE(end.get()) == GST_MESSAGE_EOS;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (!done)
        QFile::remove(plan_.finalFile);
    return done;
}
