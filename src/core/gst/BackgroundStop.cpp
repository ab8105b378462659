/*
 * Runs pipeline state changes on one worker thread, in the order they were handed over. A single
 * queue, made on first use, holds the work; add enqueues and starts the worker when none is
 * running, and run takes one item at a time, dropping the lock while the state change and its
 * callback run. The waiters treat an empty queue with busy_ clear as idle. At program exit the
 * static queue's destructor waits up to five seconds, then joins or detaches the worker.
 */
#include "BackgroundStop.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

class StopQueue {
public:
    // closing_ ends the worker only once the queue is empty, so stops already queued still run
    // during this wait.
    ~StopQueue() {
        std::unique_lock lock(mutex_);
        closing_ = true;
        wake_.notify_all();
        // A stop that never ends must not keep the program from ending.
        const bool drained =
            idle_.wait_for(lock, std::chrono::seconds(5), [this] { return pending_.empty() && !busy_; });
        lock.unlock();
        if (!worker_.joinable())
            return;
        if (drained)
            worker_.join();
        else
            worker_.detach();
    }

    // The worker starts on the first add; after that each add only wakes it.
    void add(GstPtr<GstElement> pipeline, GstState target, std::function<void(GstStateChangeReturn)> done) {
        const std::lock_guard lock(mutex_);
        pending_.push_back({std::move(pipeline), target, std::move(done)});
        if (!worker_.joinable())
            worker_ = std::thread(&StopQueue::run, this);
        wake_.notify_one();
    }

    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
    }

    bool waitUntilIdle(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, limit, [this] { return pending_.empty() && !busy_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return closing_ || !pending_.empty(); });
            // Reached only when closing with nothing queued.
            if (pending_.empty())
                return;
            Stop stop = std::move(pending_.front());
            pending_.pop_front();
            busy_ = true;
            // The lock is released so that adds and waits go on while a state change blocks.
            lock.unlock();
            const GstStateChangeReturn result = stop.pipeline
                                                    ? gst_element_set_state(stop.pipeline.get(), stop.target)
                                                    : GST_STATE_CHANGE_SUCCESS;
            // The reference goes before done runs, so done sees the pipeline already let go.
            stop.pipeline.reset();
            if (stop.done)
                stop.done(result);
            lock.lock();
            busy_ = false;
            // Waiters wake only when nothing more is queued, not after every item.
            if (pending_.empty())
                idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    struct Stop {
        GstPtr<GstElement> pipeline;
        GstState target;
        std::function<void(GstStateChangeReturn)> done;
    };
    std::deque<Stop> pending_;
    bool busy_ = false;
    bool closing_ = false;
    std::thread worker_;
};

// Made on first use and destroyed at program exit, which is when the destructor's bounded wait
// runs.
StopQueue &stopQueue() {
    static StopQueue queue;
    return queue;
}

} // namespace

void stopInBackground(GstPtr<GstElement> pipeline, std::function<void()> afterStop) {
    // Nothing is queued when there is neither a pipeline nor a callback; a callback alone is still
    // queued so that it runs after every earlier stop.
    if (pipeline || afterStop)
        stopQueue().add(std::move(pipeline), GST_STATE_NULL,
                        [afterStop = std::move(afterStop)](GstStateChangeReturn) {
                            if (afterStop)
                                afterStop();
                        });
}

void changeStateInBackground(GstPtr<GstElement> pipeline, GstState state,
                             std::function<void(GstStateChangeReturn)> done) {
    stopQueue().add(std::move(pipeline), state, std::move(done));
}

void waitForBackgroundStops() {
    stopQueue().waitUntilIdle();
}

bool waitForBackgroundStops(std::chrono::milliseconds limit) {
    return stopQueue().waitUntilIdle(limit);
}
