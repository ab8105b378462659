#include "AudioService.h"

#include "GstPtr.h"
#include "MonotonicClock.h"
#include "OwnerThread.h"
#include "PipelineParsing.h"
#include "WaveFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <gst/app/gstappsrc.h>

// A live pipeline that stays playing: each clip is one buffer pushed into its source, timestamped
// on arrival, so it reaches the output at once.
struct AudioService::Pipeline {
    GstPtr<GstElement> pipeline;
    GstPtr<GstElement> source;
    GstPtr<GstPad> outputPad;
    gulong probe = 0;
    std::atomic<bool> clipPending{false};
    QPointer<AudioService> owner;
    WaveFormat format{0, 0, 0};

    ~Pipeline() {
        if (outputPad && probe)
            gst_pad_remove_probe(outputPad.get(), probe);
        if (pipeline) {
            gst_bus_set_sync_handler(GST_ELEMENT_BUS(pipeline.get()), nullptr, nullptr, nullptr);
            gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        }
    }
};

QString AudioService::outputDescription() {
    const QString configured = qEnvironmentVariable("TABVORA_AUDIO_SINK");
    return configured.isEmpty() ? QStringLiteral("autoaudiosink") : configured;
}

AudioService::AudioService(QObject *parent) : QObject(parent) {
    ensureGstInitialised();
}

AudioService::~AudioService() = default;

bool AudioService::ensurePipeline() {
    if (pipeline_)
        return true;
    ParsedPipeline parsed = parsePipeline(QStringLiteral("appsrc name=source is-live=true do-timestamp=true "
                                                         "format=time ! audioconvert ! audioresample ! ") +
                                          outputDescription() + QStringLiteral(" name=output"));
    if (!parsed.pipeline) {
        reportError(parsed.error);
        return false;
    }
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->owner = this;
    pipeline->pipeline = std::move(parsed.pipeline);
    pipeline->source = elementByName(pipeline->pipeline.get(), "source");
    const GstPtr<GstElement> output = elementByName(pipeline->pipeline.get(), "output");
    if (!pipeline->source || !output)
        return false;
    pipeline->outputPad = staticPad(output.get(), "sink");

    // GStreamer's threads: both callbacks only hand over to the service's thread.
    Pipeline *raw = pipeline.get();
    pipeline->probe = gst_pad_add_probe(
        pipeline->outputPad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
            auto *self = static_cast<Pipeline *>(data);
            if (self->clipPending.exchange(false))
                postToOwner(self->owner, [now = monotonicNow()](AudioService *service) {
                    service->reportClipStarted(now);
                });
            return GST_PAD_PROBE_OK;
        },
        raw, nullptr);
    gst_bus_set_sync_handler(
        GST_ELEMENT_BUS(pipeline->pipeline.get()),
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                const GstPtr<GError> error = errorOf(message);
                const QString text = QString::fromUtf8(error ? error->message : "audio output error");
                postToOwner(static_cast<Pipeline *>(data)->owner,
                            [text](AudioService *service) { service->reportError(text); });
            }
            return dropMessage(message);
        },
        raw, nullptr);
    if (gst_element_set_state(pipeline->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        reportError(QStringLiteral("cannot start the audio output %1").arg(outputDescription()));
        return false;
    }
    pipeline_ = std::move(pipeline);
    return true;
}

bool AudioService::playClip(const QByteArray &wave) {
    const std::optional<WaveData> data = readWaveFile(wave);
    if (!data || data->samples.isEmpty())
        return false;
    // Cutting off a clip still playing: start again from an empty pipeline.
    if (pipeline_ && monotonicNow() < playingUntil_)
        pipeline_.reset();
    return ensurePipeline() && push(*data, true);
}

bool AudioService::push(const WaveData &data, bool announce) {
    const WaveFormat &format = data.format;
    if (format.channels != pipeline_->format.channels || format.sampleRate != pipeline_->format.sampleRate ||
        format.bitsPerSample != pipeline_->format.bitsPerSample) {
        const GstPtr<GstCaps> caps(gst_caps_new_simple(
            "audio/x-raw", "format", G_TYPE_STRING, format.bitsPerSample == 8 ? "U8" : "S16LE", "layout",
            G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, format.sampleRate, "channels", G_TYPE_INT,
            format.channels, nullptr));
        gst_app_src_set_caps(GST_APP_SRC(pipeline_->source.get()), caps.get());
        pipeline_->format = format;
    }
    const qsizetype bytesPerSecond =
        static_cast<qsizetype>(format.sampleRate) * format.channels * format.bitsPerSample / 8;
    GstBuffer *buffer =
        gst_buffer_new_memdup(data.samples.constData(), static_cast<gsize>(data.samples.size()));
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(data.samples.size(), GST_SECOND, bytesPerSecond);
    if (announce) {
        playingUntil_ = monotonicNow() + static_cast<qint64>(GST_BUFFER_DURATION(buffer));
        pipeline_->clipPending = true;
    }
    return gst_app_src_push_buffer(GST_APP_SRC(pipeline_->source.get()), buffer) == GST_FLOW_OK;
}

void AudioService::prepare() {
    // A millisecond of silence in the usual format negotiates the whole chain ahead of the first
    // sound.
    if (ensurePipeline() && pipeline_->format.sampleRate == 0)
        push({{1, 22050, 16}, QByteArray(44, '\0')}, false);
}

bool AudioService::playFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return playClip(file.readAll());
}

void AudioService::reportClipStarted(qint64 monotonicNanoseconds) {
    emit clipStarted(monotonicNanoseconds);
}

void AudioService::reportError(const QString &message) {
    pipeline_.reset();
    emit playbackError(message);
}

AudioService &audioService() {
    static AudioService *service = new AudioService(QCoreApplication::instance());
    return *service;
}
