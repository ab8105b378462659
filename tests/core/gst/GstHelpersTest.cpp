#include "BackgroundStop.h"
#include "GstPtr.h"
#include "PipelineParsing.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(PipelineParsingTest, RefusedDescriptionsGiveGStreamersReason) {
    const struct {
        const char *description;
        const char *reason;
    } refused[] = {
        {"videotestsrc ! nosuchelement ! fakesink", "nosuchelement"},
        {"videotestsrc ! ! fakesink", ""},
    };
    for (const auto &entry : refused) {
        SCOPED_TRACE(entry.description);
        const ParsedPipeline parsed = parsePipeline(QString::fromLatin1(entry.description));
        EXPECT_EQ(parsed.pipeline, nullptr);
        EXPECT_FALSE(parsed.error.isEmpty());
        EXPECT_TRUE(parsed.error.contains(QLatin1String(entry.reason))) << parsed.error.toStdString();
    }
}

TEST(PipelineParsingTest, AGoodDescriptionRunsToItsEnd) {
    const ParsedPipeline parsed = parsePipeline(QStringLiteral("videotestsrc num-buffers=3 ! fakesink"));
    ASSERT_NE(parsed.pipeline, nullptr);
    EXPECT_TRUE(parsed.error.isEmpty());
    GstElement *pipeline = parsed.pipeline.get();
    // Owned for real, not floating: the owning pointer's release is the last one.
    EXPECT_FALSE(g_object_is_floating(pipeline));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const GstPtr<GstMessage> end(gst_bus_timed_pop_filtered(
        busOf(pipeline).get(), 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end.get()), GST_MESSAGE_EOS);
    gst_element_set_state(pipeline, GST_STATE_NULL);
}

// Set when the object it watches is finalised.
void markFreed(gpointer freed, GObject *) {
    *static_cast<bool *>(freed) = true;
}

TEST(BusMessagesTest, AHandlerThatDropsEveryMessageLetsThePipelineGo) {
    ParsedPipeline parsed = parsePipeline(QStringLiteral("videotestsrc num-buffers=5 ! fakesink"));
    ASSERT_NE(parsed.pipeline, nullptr);
    GstElement *pipeline = parsed.pipeline.get();
    bool freed = false;
    g_object_weak_ref(G_OBJECT(pipeline), markFreed, &freed);
    gst_bus_set_sync_handler(
        busOf(pipeline).get(), [](GstBus *, GstMessage *message, gpointer) { return dropMessage(message); },
        nullptr, nullptr);
    // Every state change posts messages that name the pipeline as their source.
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    parsed.pipeline.reset();
    EXPECT_TRUE(freed) << "a dropped message still holds the pipeline";
}

// Running pipelines handed over are stopped in order, away from the thread that let them go, and
// the wait returns only once all of them have stopped. Each pipeline tells, from the thread that
// stops it, when it comes down to READY (its bus takes no messages once it is at NULL); the test
// keeps a reference of its own, so none is finalised while its bus may still call back.
TEST(BackgroundStopTest, PipelinesAreStoppedInOrderOffTheCallersThread) {
    struct Stopped {
        std::mutex mutex;
        std::vector<std::pair<int, std::thread::id>> order;
    } stopped;
    struct Mark {
        Stopped *stopped;
        int index;
    };
    std::vector<std::unique_ptr<Mark>> marks;
    std::vector<GstPtr<GstElement>> kept;
    for (int index = 0; index < 3; ++index) {
        ParsedPipeline parsed =
            parsePipeline(QStringLiteral("videotestsrc is-live=true ! fakesink sync=true"));
        ASSERT_NE(parsed.pipeline, nullptr);
        marks.push_back(std::make_unique<Mark>(Mark{&stopped, index}));
        gst_bus_set_sync_handler(
            busOf(parsed.pipeline.get()).get(),
            [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
                GstState before = GST_STATE_VOID_PENDING, now = GST_STATE_VOID_PENDING;
                if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STATE_CHANGED &&
                    GST_IS_PIPELINE(GST_MESSAGE_SRC(message))) {
                    gst_message_parse_state_changed(message, &before, &now, nullptr);
                    if (before == GST_STATE_PAUSED && now == GST_STATE_READY) {
                        const Mark &mark = *static_cast<Mark *>(data);
                        const std::lock_guard lock(mark.stopped->mutex);
                        mark.stopped->order.emplace_back(mark.index, std::this_thread::get_id());
                    }
                }
                return dropMessage(message);
            },
            marks.back().get(), nullptr);
        ASSERT_NE(gst_element_set_state(parsed.pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        kept.emplace_back(GST_ELEMENT(gst_object_ref(parsed.pipeline.get())));
        stopInBackground(std::move(parsed.pipeline));
    }
    waitForBackgroundStops();
    {
        const std::lock_guard lock(stopped.mutex);
        ASSERT_EQ(stopped.order.size(), 3u);
        for (int index = 0; index < 3; ++index) {
            EXPECT_EQ(stopped.order[size_t(index)].first, index);
            EXPECT_NE(stopped.order[size_t(index)].second, std::this_thread::get_id());
        }
    }
    for (const GstPtr<GstElement> &pipeline : kept)
        gst_bus_set_sync_handler(busOf(pipeline.get()).get(), nullptr, nullptr, nullptr);
}

// A program's end waits for stops only so long: a stop that hangs is reported, not waited out.
TEST(BackgroundStopTest, BoundedWaitSaysWhetherEveryStopEnded) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    stopInBackground({}, [released] { released.wait(); });
    EXPECT_FALSE(waitForBackgroundStops(std::chrono::milliseconds(50)));
    release.set_value();
    EXPECT_TRUE(waitForBackgroundStops(std::chrono::seconds(30)));
}

} // namespace
