#include "PreviewSession.h"
#include "PipelineParsing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

void markFreed(gpointer freed, GObject *) {
    *static_cast<bool *>(freed) = true;
}

// A preview runs for many hours and is started and stopped again and again: each stop must free
// its pipeline, with everything its messages and frames held on to.
TEST(PreviewSessionTest, StopFreesThePipelineItRan) {
    PreviewSession session;
    QSignalSpy frames(&session, &PreviewSession::frameArrived);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ParsedPipeline parsed =
            parsePipeline(QStringLiteral("videotestsrc is-live=true ! ") + PreviewSession::frameBranch());
        ASSERT_NE(parsed.pipeline, nullptr);
        bool freed = false;
        g_object_weak_ref(G_OBJECT(parsed.pipeline.get()), markFreed, &freed);
        ASSERT_TRUE(session.run(std::move(parsed.pipeline)));
        const qsizetype before = frames.count();
        ASSERT_TRUE(frames.wait(10'000));
        EXPECT_GT(frames.count(), before);
        session.stop();
        EXPECT_EQ(session.pipeline(), nullptr);
        EXPECT_TRUE(freed) << "the stopped pipeline is still alive";
    }
}

} // namespace
