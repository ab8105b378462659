#include "AudioInput.h"
#include "SoundInputSetting.h"

#include "AppCallbacks.h"
#include "GstPtr.h"
#include "PipelineOwner.h"
#include "PipelineParsing.h"

#include <gst/app/gstappsink.h>

#include <atomic>
#include <cstring>

namespace {

// Blocks waiting for the owner's thread; past this many (about a second of sound) new ones are
// dropped, so that a busy window thread does not pile up memory.
constexpr int maxPendingBlocks = 64;

// What the sink's callback shares with the input. The calls it posts run only while the pipeline's
// gate is open, and so while the pipeline, and this with it, is still there.
struct Samples {
    CallbackLink link;
    AudioInput *input = nullptr;
    std::atomic<int> pending{0};
};

} // namespace

AudioInput::AudioInput(QObject *parent) : QObject(parent) {
    ensureGstInitialised();
}

AudioInput::~AudioInput() = default;

bool AudioInput::start() {
    stop();
    ParsedPipeline parsed = parsePipeline(
        soundInputDescription() + QStringLiteral(" ! audioconvert ! audioresample ! "
                                                 "audio/x-raw,format=F32LE,layout=interleaved,"
                                                 "channels=1,rate=%1 ! appsink name=samples sync=false")
                                      .arg(sampleRate));
    if (!parsed.pipeline) {
        fail(parsed.error);
        return false;
    }
    auto pipeline =
        std::make_unique<PipelineOwner>(this, std::move(parsed.pipeline), [this](GstMessage *message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                const GstPtr<GError> error = errorOf(message);
                fail(QString::fromUtf8(error ? error->message : "audio input error"));
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
                fail(QStringLiteral("the audio input ended"));
            }
        });
    const GstPtr<GstElement> sink = elementByName(pipeline->get(), "samples");
    if (!sink) {
        fail(QStringLiteral("no sample sink in the input pipeline"));
        return false;
    }

    // GStreamer's thread: copies what it got and hands it over to the owner's thread.
    auto samples = std::make_shared<Samples>();
    samples->link = pipeline->gate().link();
    samples->input = this;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *sink, gpointer data) -> GstFlowReturn {
        Samples *self = &PipelineOwner::dataOf<Samples>(data);
        const GstPtr<GstSample> sample(gst_app_sink_pull_sample(sink));
        if (!sample)
            return GST_FLOW_EOS;
        GstBuffer *buffer = gst_sample_get_buffer(sample.get());
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
            return GST_FLOW_OK;
        QList<float> block(static_cast<qsizetype>(map.size / sizeof(float)));
        std::memcpy(block.data(), map.data, static_cast<size_t>(block.size()) * sizeof(float));
        gst_buffer_unmap(buffer, &map);
        if (self->pending.fetch_add(1) >= maxPendingBlocks) {
            self->pending.fetch_sub(1);
            return GST_FLOW_OK;
        }
        self->link.post([self, block = std::move(block)] {
            self->pending.fetch_sub(1);
            self->input->deliver(block);
        });
        return GST_FLOW_OK;
    };
    setAppSinkCallbacks(*pipeline, sink.get(), callbacks, samples);

    pipeline_ = std::move(pipeline);
    // Opening the device or reaching the sound server may take long: the change happens off this
    // thread, and a refusal is reported by failed().
    pipeline_->setStateInBackground(GST_STATE_PLAYING, [this](bool succeeded) {
        if (!succeeded)
            fail(QStringLiteral("cannot start the audio input %1").arg(soundInputDescription()));
    });
    return true;
}

void AudioInput::stop() {
    pipeline_.reset();
}

void AudioInput::deliver(const QList<float> &block) {
    emit samplesReady(block);
}

void AudioInput::fail(const QString &message) {
    pipeline_.reset();
    emit failed(message);
}
