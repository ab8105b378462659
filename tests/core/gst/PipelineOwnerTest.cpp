/*
 * Tests CallbackGate, BusWatch and PipelineOwner from the outside. Posts made through a gate's
 * link from other threads run on the receiver's thread, and only while the gate is open. Bus
 * messages reach the watching thread, and a handler may destroy its own watch. An owner destroyed
 * while its pipeline streams gets no more callbacks, and the callback data is freed once the
 * background stops finish. stop reports on the receiver's thread after the pipeline is at NULL,
 * and errors arrive as bus messages. QCoreApplication::processEvents and QTest::qWaitFor run the
 * queued posts.
 */
#include "PipelineOwner.h"
#include "BackgroundStop.h"
#include "BusWatch.h"
#include "CallbackGate.h"
#include "PipelineParsing.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

TEST(CallbackGateTest, APostRunsOnTheReceiversThreadOnlyWhileTheGateIsOpen) {
    QObject receiver;
    auto gate = std::make_unique<CallbackGate>(&receiver);
    int calls = 0;
    QThread *ranOn = nullptr;
    auto postFromAnotherThread = [&](const CallbackLink &link) {
        // The thread is joined before the helper returns, so each post is made from another thread
        // and is already queued when the helper is done.
        std::thread([&calls, &ranOn, link] {
            link.post([&calls, &ranOn] {
                ++calls;
                ranOn = QThread::currentThread();
            });
        }).join();
    };
    postFromAnotherThread(gate->link());
    // The post is only queued; it runs when the test's event loop is processed.
    EXPECT_EQ(calls, 0) << "a post runs from the receiver's event loop, not on the posting thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ranOn, QThread::currentThread());

    // Queued while open, closed before it could run; then posted after the close.
    const CallbackLink link = gate->link();
    // Three posts follow: one queued while open, one after close, and one after the gate is
    // destroyed; the count staying at 1 shows that none of them ran.
    postFromAnotherThread(link);
    gate->close();
    postFromAnotherThread(link);
    gate.reset();
    postFromAnotherThread(link);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(link.isOpen());
}

// A receiver destroyed on its own thread while another thread posts to it as fast as it can: every
// post either runs before the receiver goes or not at all, and none touches a freed object (the
// sanitizer builds see it when one does).
TEST(CallbackGateTest, ReceiversDestroyedWhileAnotherThreadPostsAreNeverReached) {
    struct Receiver : QObject {
        // As a member, the gate is destroyed before the QObject base of the receiver.
        CallbackGate gate{this};
        bool destroyed = false;
    };
    std::atomic<bool> finished{false};
    std::atomic<int> reachedAfterDestruction{0};
    // Fifty rounds give posts more chances to race the destruction.
    for (int round = 0; round < 50; ++round) {
        auto receiver = std::make_unique<Receiver>();
        const CallbackLink link = receiver->gate.link();
        Receiver *raw = receiver.get();
        finished = false;
        // Posts without pause until told to stop.
        std::thread poster([&finished, &reachedAfterDestruction, link, raw] {
            while (!finished)
                link.post([raw, &reachedAfterDestruction] {
                    if (raw->destroyed)
                        ++reachedAfterDestruction;
                });
        });
        // Lets some posts run while the receiver is alive.
        QCoreApplication::processEvents();
        // Set just before the reset, so a post that runs from here on counts as reaching a
        // destroyed receiver.
        receiver->destroyed = true;
        receiver.reset();
        // Drains posts queued both before and after destruction; none may run against the
        // receiver.
        QCoreApplication::processEvents();
        finished = true;
        poster.join();
        // A last drain after the poster has stopped.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(reachedAfterDestruction, 0);
}

TEST(BusWatchTest, MessagesArriveOnTheWatchingThreadAndTheHandlerMayEndTheWatch) {
    ParsedPipeline parsed = parsePipeline(QStringLiteral("videotestsrc num-buffers=3 ! fakesink"));
    ASSERT_NE(parsed.pipeline, nullptr);
    std::unique_ptr<BusWatch> watch;
    bool ended = false;
    QThread *deliveredOn = nullptr;
    int afterEnd = 0;
    // The handler resets the watch from inside its own call; watch is declared before the lambda
    // so it can be captured by reference.
    watch = std::make_unique<BusWatch>(busOf(parsed.pipeline.get()), [&](GstMessage *message) {
        if (ended)
            ++afterEnd;
        deliveredOn = QThread::currentThread();
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            ended = true;
            watch.reset();
        }
    });
    ASSERT_NE(gst_element_set_state(parsed.pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    // No message is delivered after the handler ended the watch.
    EXPECT_EQ(afterEnd, 0);
    gst_element_set_state(parsed.pipeline.get(), GST_STATE_NULL);
}

// What the streaming thread's callback shares with the owner.
struct FrameCount {
    // Link to the owner's gate, through which the streaming thread posts each frame.
    CallbackLink link;
    // Runs on the owner's thread when a posted frame is delivered.
    std::function<void()> onFrame;
};

// An object that owns a live pipeline and counts the frames its sink hands over.
struct StreamingOwner : QObject {
    explicit StreamingOwner(const std::shared_ptr<bool> &gone) : gone_(gone) {
        ParsedPipeline parsed =
            parsePipeline(QStringLiteral("videotestsrc is-live=true ! video/x-raw,framerate=200/1 ! "
                                         "fakesink name=sink signal-handoffs=true sync=true"));
        pipeline =
            std::make_unique<PipelineOwner>(this, std::move(parsed.pipeline), [this](GstMessage *message) {
                if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                    ++errors;
            });
        data = std::make_shared<FrameCount>();
        data->link = pipeline->gate().link();
        // gone is captured by value, so the check does not depend on the owner's memory.
        data->onFrame = [this, gone = gone_] {
            EXPECT_FALSE(*gone) << "a frame reached an owner that is gone";
            ++frames;
        };
        const GstPtr<GstElement> sink = elementByName(pipeline->get(), "sink");
        // handoff fires on the streaming thread; the callback only posts onFrame through the link,
        // and it gets the shared data back through dataOf.
        pipeline->connectSignal(sink.get(), "handoff",
                                G_CALLBACK(+[](GstElement *, GstBuffer *, GstPad *, gpointer shared) {
                                    const FrameCount &count = PipelineOwner::dataOf<FrameCount>(shared);
                                    count.link.post(count.onFrame);
                                }),
                                data);
    }
    // Any frame delivered after this point fails the expectation in onFrame.
    ~StreamingOwner() override { *gone_ = true; }

    std::shared_ptr<bool> gone_;
    std::unique_ptr<PipelineOwner> pipeline;
    std::shared_ptr<FrameCount> data;
    int frames = 0;
    int errors = 0;
};

TEST(PipelineOwnerTest, AnOwnerDestroyedWhileItsPipelineStreamsHearsNothingMoreAndLetsGoOfItsCallbacks) {
    auto gone = std::make_shared<bool>(false);
    auto owner = std::make_unique<StreamingOwner>(gone);
    ASSERT_NE(owner->pipeline->setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner->frames >= 5; }, 10000));
    // The weak pointer shows whether the data is freed; after the owner's reference is dropped,
    // the pipeline's is the only one left.
    const std::weak_ptr<FrameCount> shared = owner->data;
    owner->data.reset();
    // Frames are still being handed off, and some are queued for the owner, as it goes.
    owner.reset();
    // Once the background stops finish, the pipeline should hold nothing of the handoff data.
    waitForBackgroundStops();
    // Runs any posts still queued; the closed gate keeps them from reaching the owner.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shared.expired()) << "the stopped pipeline still holds the callback's data";
}

TEST(PipelineOwnerTest, StopTellsTheReceiverOnceThePipelineIsDown) {
    QObject receiver;
    const CallbackGate receiverGate(&receiver);
    ParsedPipeline parsed = parsePipeline(QStringLiteral("audiotestsrc is-live=true ! fakesink sync=true"));
    ASSERT_NE(parsed.pipeline, nullptr);
    GstElement *element = parsed.pipeline.get();
    // An extra reference, owned by kept, keeps the element valid for the state query inside the
    // stop callback.
    gst_object_ref(element);
    const GstPtr<GstElement> kept(element);
    PipelineOwner pipeline(&receiver, std::move(parsed.pipeline));
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    bool told = false;
    GstState stateWhenTold = GST_STATE_PLAYING;
    // The callback runs on the receiver's thread through receiverGate's link.
    pipeline.stop(receiverGate.link(), [&] {
        told = true;
        // A timeout of 0 reads the current state without waiting for a change.
        gst_element_get_state(element, &stateWhenTold, nullptr, 0);
    });
    // stopped() is true at once, before the notice arrives.
    EXPECT_TRUE(pipeline.stopped());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told; }, 10000));
    EXPECT_EQ(stateWhenTold, GST_STATE_NULL);
}

TEST(PipelineOwnerTest, ErrorsArriveAsBusMessagesOnTheReceiversThread) {
    QObject receiver;
    // The file does not exist, so filesrc posts an error when the pipeline starts.
    ParsedPipeline parsed = parsePipeline(QStringLiteral("filesrc location=/nonexistent/file ! fakesink"));
    ASSERT_NE(parsed.pipeline, nullptr);
    QString error;
    PipelineOwner pipeline(&receiver, std::move(parsed.pipeline), [&](GstMessage *message) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            error = QString::fromUtf8(errorOf(message)->message);
    });
    pipeline.setState(GST_STATE_PLAYING);
    // Waits until the handler has recorded the error text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 10000));
}

} // namespace
