/*
 * Asks a sound server that speaks PulseAudio's protocol for a source's ports and active port, or
 * switches its active port, each call over its own short connection. ServerConnection makes a
 * private main loop and context, connects without spawning a server, and drives the loop only
 * inside runUntil. The loop runs until a condition holds or the one deadline, counted from
 * construction, expires, so connecting and the operation share the same time limit. finish runs an
 * operation to its end and cancels it when time runs out.
 */
#include "SoundServerPorts.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <QDeadlineTimer>

#include <functional>
#include <memory>

namespace {

// One connection to the sound server on a main loop of our own, driven only while we wait for it.
class ServerConnection {
public:
    explicit ServerConnection(int timeoutMs) : deadline_(timeoutMs) {
        loop_.reset(pa_mainloop_new());
        if (!loop_)
            return;
        context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), "vireco"));
        // A desktop without a running server is not a reason to start one.
        if (!context_ || pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        // The wait ends on READY or on a failed or terminated state; the second check tells which
        // of the two ended it.
        ready_ = runUntil([this] {
                     const pa_context_state_t state = pa_context_get_state(context_.get());
                     return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                 }) &&
                 pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
    }
    ~ServerConnection() {
        if (context_)
            pa_context_disconnect(context_.get());
    }

    bool ready() const { return ready_; }
    pa_context *context() const { return context_.get(); }

    // Runs the loop until the operation has ended; false when it was cut short by the deadline.
    bool finish(pa_operation *operation) {
        if (!operation)
            return false;
        const std::unique_ptr<pa_operation, decltype(&pa_operation_unref)> owned(operation,
                                                                                 pa_operation_unref);
        const bool done = runUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        // Cancelled so its callback cannot run later, after the caller's local result is gone.
        if (!done)
            pa_operation_cancel(operation);
        return done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    }

private:
    bool runUntil(const std::function<bool()> &done) {
        while (!done()) {
            // Remaining time is in milliseconds while pa_mainloop_prepare takes microseconds: 1500
            // ms left gives 1,500,000. A negative timeout never expires, gives -1, and makes the
            // poll wait without limit.
            const qint64 left = deadline_.remainingTime();
            if (left == 0)
                return false;
            if (pa_mainloop_prepare(loop_.get(), int(left) * 1000) < 0 || pa_mainloop_poll(loop_.get()) < 0 ||
                pa_mainloop_dispatch(loop_.get()) < 0)
                return false;
        }
        return true;
    }

    QDeadlineTimer deadline_;
    std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop_{nullptr, pa_mainloop_free};
    std::unique_ptr<pa_context, decltype(&pa_context_unref)> context_{nullptr, pa_context_unref};
    bool ready_ = false;
};

} // namespace

SoundServerSource soundServerSource(const QByteArray &sourceName, int timeoutMs) {
    SoundServerSource found;
    ServerConnection server(timeoutMs);
    if (!server.ready())
        return found;
    // Filled apart from found, so a query cut short by the deadline yields empty ports rather than
    // a partial list.
    SoundServerSource answer;
    pa_operation *query = pa_context_get_source_info_by_name(
        server.context(), sourceName.constData(),
        [](pa_context *, const pa_source_info *info, int endOfList, void *data) {
            // The callback is called once more with endOfList set after the last entry; that call
            // adds nothing.
            if (endOfList || !info)
                return;
            auto &source = *static_cast<SoundServerSource *>(data);
            for (uint32_t i = 0; i < info->n_ports; ++i)
                source.ports.append(
                    {QByteArray(info->ports[i]->name), QString::fromUtf8(info->ports[i]->description)});
            if (info->active_port)
                source.activePort = QByteArray(info->active_port->name);
        },
        &answer);
    if (server.finish(query))
        found = answer;
    return found;
}

bool setSoundServerPort(const QByteArray &sourceName, const QByteArray &port, int timeoutMs) {
    ServerConnection server(timeoutMs);
    if (!server.ready())
        return false;
    // Stays false when the callback never runs, as on a timeout.
    bool accepted = false;
    pa_operation *change = pa_context_set_source_port_by_name(
        server.context(), sourceName.constData(), port.constData(),
        [](pa_context *, int success, void *data) { *static_cast<bool *>(data) = success != 0; }, &accepted);
    return server.finish(change) && accepted;
}
