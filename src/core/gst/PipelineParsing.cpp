#include "PipelineParsing.h"

void ensureGstInitialised() {
    gst_init_check(nullptr, nullptr, nullptr);
}

ParsedPipeline parsePipeline(const QString &description) {
    ensureGstInitialised();
    GError *raw = nullptr;
    GstElement *launched = gst_parse_launch(description.toUtf8().constData(), &raw);
    // The pipeline comes with a floating reference; the caller owns a real one.
    if (launched && g_object_is_floating(launched))
        gst_object_ref_sink(launched);
    GstPtr<GstElement> pipeline(launched);
    const GstPtr<GError> error(raw);
    // A description with errors may still give a partial pipeline; it is never used.
    if (error)
        return {nullptr, QString::fromUtf8(error->message)};
    if (!pipeline)
        return {nullptr, QStringLiteral("the pipeline could not be made")};
    return {std::move(pipeline), QString()};
}
