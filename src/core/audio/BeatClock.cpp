#include "BeatClock.h"

#include "AppCallbacks.h"
#include "AudioService.h"
#include "GstPtr.h"
#include "PipelineOwner.h"
#include "PipelineParsing.h"
#include "SampleOutput.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/audio/gstaudiobasesink.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>

template <class F> void BeatRenderer::change(F &&edit) {
    const std::lock_guard guard(lock_);
    edit(pending_);
    changed_.store(true, std::memory_order_release);
}

void BeatRenderer::setInterval(double seconds) {
    const auto fractions = std::llround(seconds * sampleRate * double(1 << fractionBits));
    change([&](Shared &shared) { shared.interval = std::max<qint64>(fractions, 1); });
}

void BeatRenderer::setSounds(std::shared_ptr<const BeatSounds> sounds, bool fromFirstStep) {
    change([&](Shared &shared) {
        shared.sounds = std::move(sounds);
        ++shared.soundsGeneration;
        shared.restartBar = fromFirstStep;
    });
}

void BeatRenderer::setMuted(bool muted) {
    change([&](Shared &shared) { shared.muted = muted; });
}

void BeatRenderer::start(FirstBeat first) {
    change([&](Shared &shared) {
        shared.running = true;
        shared.first = first;
        ++shared.startGeneration;
    });
}

void BeatRenderer::stop() {
    change([&](Shared &shared) { shared.running = false; });
}

void BeatRenderer::pickUpChanges() {
    if (!changed_.exchange(false, std::memory_order_acquire))
        return;
    // Only copies under the lock; sounds let go here are freed after it.
    const Shared previous = std::move(now_);
    {
        const std::lock_guard guard(lock_);
        now_ = pending_;
    }
    const qint64 here = frame_ << fractionBits;
    if (!now_.running) {
        nextBeat_ = lastBeat_ = -1;
        voices_.clear();
    } else if (now_.startGeneration != startSeen_) {
        startSeen_ = now_.startGeneration;
        nextBeat_ = now_.first == FirstBeat::Now ? here : here + now_.interval;
        lastBeat_ = -1;
        beatNumber_ = 0;
        step_ = 0;
    }
    if (now_.soundsGeneration != soundsSeen_) {
        soundsSeen_ = now_.soundsGeneration;
        if (now_.restartBar)
            step_ = 0;
    }
}

void BeatRenderer::beatAt(qint64 frame, std::vector<BeatEvent> &beats) {
    const BeatSounds *sounds = now_.sounds.get();
    const std::size_t count = sounds ? sounds->beats.size() : 0;
    if (count > 0)
        step_ %= static_cast<int>(count);
    else
        step_ = 0;
    MixerSamples sound = count > 0 && !now_.muted ? sounds->beats[static_cast<std::size_t>(step_)] : nullptr;
    if (sound && sound->empty())
        sound.reset();
    if (overlap_ == Overlap::Cut && sound)
        voices_.clear();
    if (sound)
        voices_.push_back({static_cast<quint64>(beatNumber_), sound, 0});
    beats.push_back({beatNumber_, step_, frame,
                     static_cast<qint64>(gst_util_uint64_scale(frame, GST_SECOND, sampleRate)),
                     sound != nullptr, sounds ? sounds->tag : 0});
    ++beatNumber_;
    step_ = count > 0 ? (step_ + 1) % static_cast<int>(count) : 0;
}

void BeatRenderer::render(std::span<qint16> out, std::vector<BeatEvent> &beats) {
    pickUpChanges();
    const auto frames = static_cast<qint64>(out.size() / channels);
    const qint64 end = frame_ + frames;
    qint64 at = frame_;
    while (at < end) {
        qint64 beatFrame = std::numeric_limits<qint64>::max();
        if (nextBeat_ >= 0) {
            // The interval counts from the last beat, so a new tempo holds from the next beat on;
            // a beat that a quicker tempo has moved into the past sounds now.
            nextBeat_ = std::max(lastBeat_ >= 0 ? lastBeat_ + now_.interval : nextBeat_, at << fractionBits);
            beatFrame = (nextBeat_ + (qint64(1) << (fractionBits - 1))) >> fractionBits;
        }
        const qint64 until = std::min(beatFrame, end);
        mixVoices(out.subspan(static_cast<std::size_t>((at - frame_) * channels),
                              static_cast<std::size_t>((until - at) * channels)),
                  voices_);
        std::erase_if(voices_, [](const MixerVoice &voice) { return voice.remaining() == 0; });
        at = until;
        if (at == beatFrame && at < end) {
            beatAt(at, beats);
            lastBeat_ = nextBeat_;
        }
    }
    frame_ = end;
}

namespace {

// An audio device's sink: enough queued that a streaming thread held up for a while is not heard.
void sizeDeviceBuffer(GstElement *element) {
    if (GST_IS_AUDIO_BASE_SINK(element))
        g_object_set(element, "buffer-time", gint64{BeatClock::deviceBufferUs}, "latency-time",
                     gint64{BeatClock::deviceLatencyUs}, nullptr);
}

// The source's streaming thread: a thread of its own, started at a real-time priority where the
// system grants one and at the ordinary one where it does not. It is never one of GStreamer's shared
// threads, so no other task ever runs at the raised priority.
struct BeatTaskPool {
    GstTaskPool parent;
};
struct BeatTaskPoolClass {
    GstTaskPoolClass parent;
};
G_DEFINE_TYPE(BeatTaskPool, beat_task_pool, GST_TYPE_TASK_POOL)

struct PoolThread {
    pthread_t thread{};
    GstTaskPoolFunction run = nullptr;
    void *data = nullptr;
};

gpointer startPoolThread(GstTaskPool *, GstTaskPoolFunction run, gpointer data, GError **error) {
    auto started = std::make_unique<PoolThread>(PoolThread{{}, run, data});
    auto body = [](void *thread) -> void * {
        const auto *self = static_cast<PoolThread *>(thread);
        self->run(self->data);
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    sched_param priority{};
    priority.sched_priority = std::min(10, sched_get_priority_max(SCHED_FIFO));
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_FIFO);
    pthread_attr_setschedparam(&attributes, &priority);
    int failed = pthread_create(&started->thread, &attributes, body, started.get());
    pthread_attr_destroy(&attributes);
    if (failed)
        failed = pthread_create(&started->thread, nullptr, body, started.get());
    if (failed) {
        g_set_error(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_FAILED, "cannot start a streaming thread");
        return nullptr;
    }
    return started.release(); // back in joinPoolThread
}

void joinPoolThread(GstTaskPool *, gpointer id) {
    const std::unique_ptr<PoolThread> thread(static_cast<PoolThread *>(id));
    if (thread)
        pthread_join(thread->thread, nullptr);
}

void beat_task_pool_class_init(BeatTaskPoolClass *klass) {
    GstTaskPoolClass *pool = GST_TASK_POOL_CLASS(klass);
    pool->prepare = [](GstTaskPool *, GError **) {};
    pool->cleanup = [](GstTaskPool *) {};
    pool->push = startPoolThread;
    pool->join = joinPoolThread;
}

void beat_task_pool_init(BeatTaskPool *) {}

// What the bus's synchronous handler needs: the source whose task gets the pool.
struct PoolChoice {
    GstElement *source; // only compared, never used
    GstTaskPool *pool;
};

// On the thread that starts the source's task, before it runs: the task takes our pool.
GstBusSyncReply choosePool(GstBus *, GstMessage *message, gpointer data) {
    const auto *choice = static_cast<const PoolChoice *>(data);
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS)
        return GST_BUS_PASS;
    GstStreamStatusType type = GST_STREAM_STATUS_TYPE_ENTER;
    GstElement *owner = nullptr;
    gst_message_parse_stream_status(message, &type, &owner);
    const GValue *object = gst_message_get_stream_status_object(message);
    if (type == GST_STREAM_STATUS_TYPE_CREATE && owner == choice->source && object &&
        G_VALUE_HOLDS_OBJECT(object) && GST_IS_TASK(g_value_get_object(object)))
        gst_task_set_pool(GST_TASK(g_value_get_object(object)), choice->pool);
    return GST_BUS_PASS;
}

} // namespace

// What the streaming thread shares with the clock: the renderer, and the way back.
// Beats on their way from the streaming thread to the reporter: a ring with one writer and one
// reader and nothing but atomics between them, so that the streaming thread never waits on a lock
// another thread may hold while it is itself held up by a busy machine.
struct BeatClock::Mailbox {
    static constexpr std::size_t size = 256;
    std::array<BeatEvent, size> ring{};
    std::atomic<std::size_t> written{0}, read{0};
    std::atomic<quint32> news{0}; // counts deliveries; the reporter waits on it
    std::atomic<bool> closed{false};

    // Streaming thread. A beat that finds the ring full is not reported (it still sounds).
    void put(const BeatEvent &event) {
        const std::size_t at = written.load(std::memory_order_relaxed);
        if (at - read.load(std::memory_order_acquire) >= size)
            return;
        ring[at % size] = event;
        written.store(at + 1, std::memory_order_release);
    }
    void tell() {
        news.fetch_add(1, std::memory_order_release);
        news.notify_one();
    }
    // Reporter thread.
    std::vector<BeatEvent> take() {
        std::vector<BeatEvent> events;
        const std::size_t until = written.load(std::memory_order_acquire);
        for (std::size_t at = read.load(std::memory_order_relaxed); at < until; ++at)
            events.push_back(ring[at % size]);
        read.store(until, std::memory_order_release);
        return events;
    }
};

// The thread that hands the beats over to the clock's thread at an ordinary priority: posting
// takes Qt's locks, which the window thread holds now and then.
struct BeatClock::Reporter {
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
    std::thread thread;

    Reporter(CallbackLink link, BeatClock *clock) {
        thread = std::thread([mailbox = mailbox, link = std::move(link), clock] {
            quint32 seen = 0;
            while (!mailbox->closed.load(std::memory_order_acquire)) {
                mailbox->news.wait(seen, std::memory_order_acquire);
                seen = mailbox->news.load(std::memory_order_acquire);
                std::vector<BeatEvent> events = mailbox->take();
                if (!events.empty())
                    link.post([clock, events = std::move(events)] { clock->report(events); });
            }
        });
    }
    ~Reporter() {
        mailbox->closed.store(true, std::memory_order_release);
        mailbox->tell();
        thread.join();
    }
};

struct BeatClock::Output {
    std::shared_ptr<Mailbox> mailbox;
    std::shared_ptr<BeatRenderer> renderer;
    guint64 framesSent = 0;
    std::vector<BeatEvent> beats;

    void fill(GstAppSrc *source) {
        constexpr gsize bytes = framesPerBuffer * BeatRenderer::channels * sizeof(qint16);
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        GstMapInfo map;
        beats.clear();
        if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            renderer->render(
                std::span(reinterpret_cast<qint16 *>(map.data), framesPerBuffer * BeatRenderer::channels),
                beats);
            gst_buffer_unmap(buffer, &map);
        }
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(framesSent, GST_SECOND, BeatRenderer::sampleRate);
        GST_BUFFER_OFFSET(buffer) = framesSent;
        framesSent += framesPerBuffer;
        GST_BUFFER_OFFSET_END(buffer) = framesSent;
        GST_BUFFER_DURATION(buffer) =
            gst_util_uint64_scale(framesSent, GST_SECOND, BeatRenderer::sampleRate) - GST_BUFFER_PTS(buffer);
        gst_app_src_push_buffer(source, buffer);
        if (beats.empty())
            return;
        for (const BeatEvent &beat : beats)
            mailbox->put(beat);
        mailbox->tell();
    }
};

BeatClock::BeatClock(Overlap overlap, QObject *parent) : QObject(parent), overlap_(overlap) {
    ensureGstInitialised();
}

BeatClock::~BeatClock() = default;

void BeatClock::setInterval(double seconds) {
    interval_ = seconds;
    if (renderer_)
        renderer_->setInterval(seconds);
}

void BeatClock::setSounds(std::shared_ptr<const BeatSounds> sounds, bool fromFirstStep) {
    sounds_ = sounds;
    if (renderer_)
        renderer_->setSounds(std::move(sounds), fromFirstStep);
}

void BeatClock::setMuted(bool muted) {
    muted_ = muted;
    if (renderer_)
        renderer_->setMuted(muted);
}

bool BeatClock::start(FirstBeat first) {
    if (pipeline_) {
        renderer_->start(first);
        return true;
    }
    std::optional<SampleOutput> made =
        makeSampleOutput(this, BeatRenderer::sampleRate, BeatRenderer::channels, &sizeDeviceBuffer,
                         [this](const QString &message) { reportError(message); });
    if (!made)
        return false;
    std::unique_ptr<PipelineOwner> pipeline = std::move(made->pipeline);
    const GstPtr<GstElement> source = std::move(made->source);
    // One buffer waits in the source at most: what is rendered is soon heard, and a change made on
    // the window is in the stream a buffer or two later.
    gst_app_src_set_max_bytes(GST_APP_SRC(source.get()),
                              framesPerBuffer * BeatRenderer::channels * sizeof(qint16));

    // The source's streaming thread is made by a pool of our own; the pool goes with its task.
    const GstPtr<GstBus> bus = busOf(pipeline->get());
    gst_bus_set_sync_handler(
        bus.get(), choosePool,
        new PoolChoice{source.get(),
                       GST_TASK_POOL(gst_object_ref_sink(g_object_new(beat_task_pool_get_type(), nullptr)))},
        [](gpointer data) {
            const std::unique_ptr<PoolChoice> choice(static_cast<PoolChoice *>(data));
            gst_object_unref(choice->pool);
        });
    auto *kept = GST_BUS(gst_object_ref(bus.get()));
    pipeline->onRelease([kept] {
        gst_bus_set_sync_handler(kept, nullptr, nullptr, nullptr);
        gst_object_unref(kept);
    });

    auto renderer = std::make_shared<BeatRenderer>(overlap_);
    renderer->setInterval(interval_);
    renderer->setSounds(sounds_);
    renderer->setMuted(muted_);
    renderer->start(first);
    auto output = std::make_shared<Output>();
    auto reporter = std::make_unique<Reporter>(pipeline->gate().link(), this);
    output->mailbox = reporter->mailbox;
    output->renderer = renderer;
    feedAppSrcFrom(*pipeline, source.get(), output);

    // Reaching the sound server may take long: the change happens off this thread.
    pipeline->setStateInBackground(GST_STATE_PLAYING, [this](bool succeeded) {
        if (succeeded)
            return;
        stop();
        reportError(
            QStringLiteral("cannot start the audio output %1").arg(AudioService::outputDescription()));
    });
    reporter_ = std::move(reporter);
    pipeline_ = std::move(pipeline);
    renderer_ = std::move(renderer);
    return true;
}

void BeatClock::stop() {
    // The gate closes first: no beat of this output is reported any more.
    pipeline_.reset();
    reporter_.reset();
    renderer_.reset();
}

qint64 BeatClock::outputPosition() const {
    gint64 position = -1;
    if (!pipeline_ || !gst_element_query_position(pipeline_->get(), GST_FORMAT_TIME, &position))
        return -1;
    return position;
}

qint64 BeatClock::untilHeard(qint64 streamTimeNs) const {
    const qint64 position = outputPosition();
    return position < 0 ? 0 : std::max<qint64>(0, streamTimeNs - position);
}

void BeatClock::report(const std::vector<BeatEvent> &beats) {
    for (const BeatEvent &event : beats)
        emit beat(event);
}

void BeatClock::reportError(const QString &message) {
    stop();
    emit outputError(message);
}
