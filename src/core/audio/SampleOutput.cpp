/*
 * Parses an appsrc, audioconvert and audioresample in front of the configured output, wraps the
 * pipeline in a PipelineOwner whose bus handler passes error messages to onError, sizes the sink's
 * buffer now and for sinks made later, then fixes the appsrc caps. The pipeline is returned
 * unstarted, owned by the caller.
 */
#include "SampleOutput.h"

#include "AudioService.h"
#include "PipelineParsing.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>

namespace {
// Carries sizeBuffer through the signal's user data, since the captureless callback cannot hold
// it.
struct BufferSizer {
    void (*size)(GstElement *);
};
} // namespace

std::optional<SampleOutput> makeSampleOutput(QObject *receiver, int sampleRate, int channels,
                                             void (*sizeBuffer)(GstElement *),
                                             std::function<void(const QString &)> onError) {
    ParsedPipeline parsed =
        parsePipeline(QStringLiteral("appsrc name=source format=time stream-type=stream ! "
                                     "audioconvert ! audioresample ! ") +
                      AudioService::outputDescription() + QStringLiteral(" name=output"));
    // A refused description is the only failure reported through onError.
    if (!parsed.pipeline) {
        onError(parsed.error);
        return std::nullopt;
    }
    auto pipeline =
        std::make_unique<PipelineOwner>(receiver, std::move(parsed.pipeline), [onError](GstMessage *message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                const GstPtr<GError> error = errorOf(message);
                onError(QString::fromUtf8(error ? error->message : "audio output error"));
            }
        });
    GstPtr<GstElement> source = elementByName(pipeline->get(), "source");
    const GstPtr<GstElement> sink = elementByName(pipeline->get(), "output");
    // A missing source or output gives no estimate and no message.
    if (!source || !sink)
        return std::nullopt;
    sizeBuffer(sink.get());
    // An automatic output makes its device's sink only while it starts.
    pipeline->connectSignal(pipeline->get(), "deep-element-added",
                            G_CALLBACK(+[](GstBin *, GstBin *, GstElement *element, gpointer data) {
                                // Called for every element added at any depth, not only sinks, so
                                // sizeBuffer must pick out those it handles.
                                PipelineOwner::dataOf<BufferSizer>(data).size(element);
                            }),
                            std::make_shared<BufferSizer>(BufferSizer{sizeBuffer}));
    // Native-endian S16, so samples are pushed in host byte order.
    const GstPtr<GstCaps> caps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, GST_AUDIO_NE(S16),
                                                   "layout", G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT,
                                                   sampleRate, "channels", G_TYPE_INT, channels, nullptr));
    gst_app_src_set_caps(GST_APP_SRC(source.get()), caps.get());
    return SampleOutput{std::move(pipeline), std::move(source)};
}
