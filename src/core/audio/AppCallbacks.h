#pragma once

#include "PipelineOwner.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <memory>

// The callbacks of an appsink or appsrc in a pipeline the owner runs, with data shared with them until
// GStreamer lets go of it. The owner takes them off before the pipeline stops (a callback under way
// keeps its data until it returns), so none of them is called for a stopped pipeline.
template <class T>
void setAppSinkCallbacks(PipelineOwner &owner, GstElement *sink, GstAppSinkCallbacks callbacks,
                         std::shared_ptr<T> data) {
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<T>(std::move(data)),
                               &PipelineOwner::releaseData<T>);
    auto *kept = GST_ELEMENT(gst_object_ref(sink));
    owner.onRelease([kept] {
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(GST_APP_SINK(kept), &none, nullptr, nullptr);
        gst_object_unref(kept);
    });
}

template <class T>
void setAppSrcCallbacks(PipelineOwner &owner, GstElement *source, GstAppSrcCallbacks callbacks,
                        std::shared_ptr<T> data) {
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, new std::shared_ptr<T>(std::move(data)),
                              &PipelineOwner::releaseData<T>);
    auto *kept = GST_ELEMENT(gst_object_ref(source));
    owner.onRelease([kept] {
        GstAppSrcCallbacks none{};
        gst_app_src_set_callbacks(GST_APP_SRC(kept), &none, nullptr, nullptr);
        gst_object_unref(kept);
    });
}

// An appsrc that data fills (data.fill(source)) each time it asks for more.
template <class T> void feedAppSrcFrom(PipelineOwner &owner, GstElement *source, std::shared_ptr<T> data) {
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = [](GstAppSrc *asking, guint, gpointer kept) {
        PipelineOwner::dataOf<T>(kept).fill(asking);
    };
    setAppSrcCallbacks(owner, source, callbacks, std::move(data));
}
