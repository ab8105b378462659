#include "AudioInput.h"
#include "SoundInputSetting.h"

#include "GstPtr.h"
#include "OwnerThread.h"
#include "PipelineParsing.h"

#include <QPointer>

#include <gst/app/gstappsink.h>

#include <atomic>
#include <cstring>

namespace {

// Blocks waiting for the owner's thread; past this many (about a second of sound) new ones are
// dropped, so that a busy window thread does not pile up memory.
constexpr int maxPendingBlocks = 64;

} // namespace

struct AudioInput::Pipeline {
    GstPtr<GstElement> pipeline;
    GstPtr<GstElement> sink;
    QPointer<AudioInput> owner;
    quint64 generation = 0;
    std::atomic<int> pending{0};

    ~Pipeline() {
        if (!pipeline)
            return;
        // Stopping first joins GStreamer's threads, so no callback runs once they are removed.
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        gst_bus_set_sync_handler(GST_ELEMENT_BUS(pipeline.get()), nullptr, nullptr, nullptr);
    }
};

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
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->owner = this;
    pipeline->generation = ++generation_;
    pipeline->pipeline = std::move(parsed.pipeline);
    pipeline->sink = elementByName(pipeline->pipeline.get(), "samples");
    if (!pipeline->sink) {
        fail(QStringLiteral("no sample sink in the input pipeline"));
        return false;
    }

    // GStreamer's threads: both callbacks copy what they got and hand it over to the owner's thread.
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *sink, gpointer data) -> GstFlowReturn {
        auto *self = static_cast<Pipeline *>(data);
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
        postToOwner(self->owner,
                    [generation = self->generation, block = std::move(block)](AudioInput *input) {
                        // The pipeline may have been stopped or replaced since; only the current one
                        // delivers.
                        if (Pipeline *current = input->current(generation)) {
                            current->pending.fetch_sub(1);
                            input->deliver(block);
                        }
                    });
        return GST_FLOW_OK;
    };
    Pipeline *raw = pipeline.get();
    gst_app_sink_set_callbacks(GST_APP_SINK(pipeline->sink.get()), &callbacks, raw, nullptr);
    gst_bus_set_sync_handler(
        GST_ELEMENT_BUS(pipeline->pipeline.get()),
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            auto *self = static_cast<Pipeline *>(data);
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                const GstPtr<GError> error = errorOf(message);
                const QString text = QString::fromUtf8(error ? error->message : "audio input error");
                postToOwner(self->owner, [generation = self->generation, text](AudioInput *input) {
                    if (input->current(generation))
                        input->fail(text);
                });
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
                postToOwner(self->owner, [generation = self->generation](AudioInput *input) {
                    if (input->current(generation))
                        input->fail(QStringLiteral("the audio input ended"));
                });
            }
            return dropMessage(message);
        },
        raw, nullptr);

    pipeline_ = std::move(pipeline);
    // A live source does not preroll: the change to playing is answered at once.
    if (gst_element_set_state(pipeline_->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        fail(QStringLiteral("cannot start the audio input %1").arg(soundInputDescription()));
        return false;
    }
    return true;
}

AudioInput::Pipeline *AudioInput::current(quint64 generation) const {
    return pipeline_ && pipeline_->generation == generation ? pipeline_.get() : nullptr;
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
