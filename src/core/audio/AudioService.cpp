#include "AudioService.h"

#include "GstPtr.h"
#include "MonotonicClock.h"
#include "PipelineOwner.h"
#include "PipelineParsing.h"
#include "WaveFile.h"

#include <QCoreApplication>
#include <QFile>

#include <gst/app/gstappsrc.h>

#include <atomic>

namespace {

// What the output's probe shares with the service: whether a clip's first samples are still awaited.
struct ClipWatch {
    CallbackLink link;
    AudioService *service = nullptr; // touched only by calls posted through link
    std::atomic<bool> clipPending{false};
};

} // namespace

// A live pipeline that stays playing: each clip is one buffer pushed into its source, timestamped
// on arrival, so it reaches the output at once.
struct AudioService::Pipeline {
    std::unique_ptr<PipelineOwner> owner;
    GstPtr<GstElement> source;
    std::shared_ptr<ClipWatch> watch;
    WaveFormat format{0, 0, 0};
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
    pipeline->owner =
        std::make_unique<PipelineOwner>(this, std::move(parsed.pipeline), [this](GstMessage *message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                const GstPtr<GError> error = errorOf(message);
                reportError(QString::fromUtf8(error ? error->message : "audio output error"));
            }
        });
    PipelineOwner &owner = *pipeline->owner;
    pipeline->source = elementByName(owner.get(), "source");
    const GstPtr<GstElement> output = elementByName(owner.get(), "output");
    const GstPtr<GstPad> outputPad = output ? staticPad(output.get(), "sink") : nullptr;
    if (!pipeline->source || !outputPad)
        return false;
    pipeline->watch = std::make_shared<ClipWatch>();
    pipeline->watch->link = owner.gate().link();
    pipeline->watch->service = this;
    // GStreamer's thread: only hands over to the service's thread.
    owner.addProbe(
        outputPad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
            ClipWatch &watch = PipelineOwner::dataOf<ClipWatch>(data);
            if (watch.clipPending.exchange(false))
                watch.link.post(
                    [service = watch.service, now = monotonicNow()] { service->reportClipStarted(now); });
            return GST_PAD_PROBE_OK;
        },
        pipeline->watch);
    // Reaching the sound server may take long: the change happens off this thread, and samples pushed
    // meanwhile wait in the source.
    owner.setStateInBackground(GST_STATE_PLAYING, [this](bool succeeded) {
        if (succeeded)
            return;
        pipeline_.reset();
        reportError(QStringLiteral("cannot start the audio output %1").arg(outputDescription()));
    });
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
        pipeline_->watch->clipPending = true;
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
