#pragma once

#include "BusWatch.h"
#include "CallbackGate.h"
#include "GstPtr.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// The one owner of a running pipeline: the pipeline itself, its bus (messages delivered on the
// receiver's thread) and every callback GStreamer's threads make into it. Callbacks are connected
// through the owner, with data they share with it; when the owner goes (or stops the pipeline), the
// gate closes, every callback is disconnected, the bus is flushed and the pipeline is taken to NULL
// off the caller's thread, so a stop that blocks costs the window nothing. Streaming callbacks post
// their results through gate().link(); a stopped pipeline's late callbacks then post into nothing.
class PipelineOwner {
public:
    using MessageHandler = BusWatch::Handler;

    // receiver: the object whose thread gets the bus messages and the posted calls.
    PipelineOwner(QObject *receiver, GstPtr<GstElement> pipeline, MessageHandler onMessage = {});
    ~PipelineOwner();
    PipelineOwner(const PipelineOwner &) = delete;
    PipelineOwner &operator=(const PipelineOwner &) = delete;

    GstElement *get() const { return pipeline_.get(); }
    const CallbackGate &gate() const { return gate_; }
    GstStateChangeReturn setState(GstState state) const;
    // The same off this thread, for changes that open devices or reach a sound server: in order with
    // the stops, and done(succeeded) runs on the receiver's thread unless the pipeline has been stopped
    // by then.
    void setStateInBackground(GstState state, std::function<void(bool succeeded)> done = {}) const;

    // A signal handler on an element of this pipeline (streaming threads call it), with data shared
    // with the handler until GStreamer lets go of it.
    template <class T>
    gulong connectSignal(gpointer instance, const char *signal, GCallback callback, std::shared_ptr<T> data) {
        const gulong id =
            g_signal_connect_data(instance, signal, callback, new std::shared_ptr<T>(std::move(data)),
                                  &releaseClosureData<T>, GConnectFlags(0));
        rememberSignal(instance, id);
        return id;
    }
    // A pad probe, likewise.
    template <class T>
    gulong addProbe(GstPad *pad, GstPadProbeType mask, GstPadProbeCallback callback,
                    std::shared_ptr<T> data) {
        const gulong id =
            gst_pad_add_probe(pad, mask, callback, new std::shared_ptr<T>(std::move(data)), &releaseData<T>);
        rememberProbe(pad, id);
        return id;
    }
    // Anything else to undo before the pipeline stops (an appsink's callbacks, say).
    void onRelease(std::function<void()> undo) { undo_.push_back(std::move(undo)); }

    // What a callback registered above receives as its data.
    template <class T> static T &dataOf(gpointer data) { return **static_cast<std::shared_ptr<T> *>(data); }
    template <class T> static void releaseData(gpointer data) {
        delete static_cast<std::shared_ptr<T> *>(data);
    }

    // Stops the pipeline for good: callbacks disconnected and the bus silent at once, the stop itself
    // off this thread. The owner's going does the same.
    void stop();
    // The same; stopped is posted through notify once the pipeline is NULL (its files closed, its
    // devices free), so it runs on notify's thread unless that gate has closed by then.
    void stop(const CallbackLink &notify, std::function<void()> stopped);
    // Stops at once on this thread, for callers that must have the pipeline's files closed before
    // they go on and are not the window (or where the pipeline cannot block).
    void stopHere();
    bool stopped() const { return !pipeline_; }

private:
    template <class T> static void releaseClosureData(gpointer data, GClosure *) { releaseData<T>(data); }
    void rememberSignal(gpointer instance, gulong id);
    void rememberProbe(GstPad *pad, gulong id);
    void disconnectAll();

    GstPtr<GstElement> pipeline_;
    CallbackGate gate_;
    std::unique_ptr<BusWatch> bus_;
    std::vector<std::function<void()>> undo_;
};
