/*
 * Ties a pipeline's lifetime to its gate, bus watch and a list of undo steps: connectSignal,
 * addProbe and onRelease each push an undo, and every stop path first runs disconnectAll, which
 * closes the gate, drops the bus watch and undoes newest first. Only then does the pipeline go to
 * NULL, in the background or, in stopHere, on the calling thread. After any stop pipeline_ is
 * null, so setState answers failure and setStateInBackground reports false.
 */
#include "PipelineOwner.h"

#include "BackgroundStop.h"

PipelineOwner::PipelineOwner(QObject *receiver, GstPtr<GstElement> pipeline, MessageHandler onMessage)
    : pipeline_(std::move(pipeline)), gate_(receiver) {
    // A null pipeline gets no bus watch, and bus_ stays null.
    if (pipeline_)
        bus_ = std::make_unique<BusWatch>(busOf(pipeline_.get()), std::move(onMessage));
}

PipelineOwner::~PipelineOwner() {
    stop();
}

GstStateChangeReturn PipelineOwner::setState(GstState state) const {
    return pipeline_ ? gst_element_set_state(pipeline_.get(), state) : GST_STATE_CHANGE_FAILURE;
}

void PipelineOwner::setStateInBackground(GstState state, std::function<void(bool)> done) const {
    if (!pipeline_) {
        if (done)
            gate_.post([done = std::move(done)] { done(false); });
        return;
    }
    changeStateInBackground(
        GstPtr<GstElement>(GST_ELEMENT(gst_object_ref(pipeline_.get()))), state,
        [link = gate_.link(), done = std::move(done)](GstStateChangeReturn result) {
            if (done)
                link.post([done, succeeded = result != GST_STATE_CHANGE_FAILURE] { done(succeeded); });
        });
}

void PipelineOwner::rememberSignal(gpointer instance, gulong id) {
    GObject *object = G_OBJECT(g_object_ref(instance));
    undo_.push_back([object, id] {
        // Checked first, so a handler that is already disconnected is not disconnected again.
        if (g_signal_handler_is_connected(object, id))
            g_signal_handler_disconnect(object, id);
        g_object_unref(object);
    });
}

void PipelineOwner::rememberProbe(GstPad *pad, gulong id) {
    GstPad *kept = GST_PAD(gst_object_ref(pad));
    undo_.push_back([kept, id] {
        gst_pad_remove_probe(kept, id);
        gst_object_unref(kept);
    });
}

void PipelineOwner::disconnectAll() {
    // The gate closes before anything is undone, so no call posted from a streaming thread runs
    // while the callbacks are taken down.
    gate_.close();
    bus_.reset();
    // Newest first: what was connected last may lean on what came before.
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo)
        (*undo)();
    undo_.clear();
}

void PipelineOwner::stop() {
    disconnectAll();
    stopInBackground(std::move(pipeline_));
}

void PipelineOwner::stop(const CallbackLink &notify, std::function<void()> stopped) {
    disconnectAll();
    stopInBackground(std::move(pipeline_),
                     [notify, stopped = std::move(stopped)]() mutable { notify.post(std::move(stopped)); });
}

void PipelineOwner::stopHere() {
    disconnectAll();
    if (pipeline_)
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    pipeline_.reset();
}
