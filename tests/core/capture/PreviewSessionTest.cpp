#include "PreviewSession.h"
#include "BackgroundStop.h"
#include "CaptureSource.h"
#include "PipelineOwner.h"
#include "PipelineParsing.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs a pipeline as the session's own; false when it will not play.
bool play(PreviewSession &session, const QString &description) {
    ParsedPipeline parsed = parsePipeline(description);
    if (!parsed.pipeline)
        return false;
    session.own(std::move(parsed.pipeline));
    session.play([] { ADD_FAILURE() << "the preview refused to play"; });
    return true;
}

// A preview runs for many hours and is started and stopped again and again: each stop must free
// its pipeline, with everything its messages and frames held on to. The stop happens off the
// session's thread, and the next pipeline plays only once the last one has let go of its device.
TEST(PreviewSessionTest, StopFreesThePipelineItRanAndTheNextPlaysOnceItHas) {
    PreviewSession session;
    QSignalSpy frames(&session, &PreviewSession::frameArrived);
    std::atomic<bool> freed[2] = {false, false};
    bool firstFreedWhenSecondPlayed = false;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ParsedPipeline parsed =
            parsePipeline(QStringLiteral("videotestsrc is-live=true ! ") + PreviewSession::frameBranch());
        ASSERT_NE(parsed.pipeline, nullptr);
        g_object_weak_ref(
            G_OBJECT(parsed.pipeline.get()),
            [](gpointer flag, GObject *) { *static_cast<std::atomic<bool> *>(flag) = true; }, &freed[round]);
        // The second takes the first one's place while it plays.
        const PipelineOwner &pipeline = session.own(std::move(parsed.pipeline));
        bool played = false;
        session.whenDevicesFree(pipeline, [&] {
            firstFreedWhenSecondPlayed = freed[0];
            played = true;
            session.play([] { ADD_FAILURE() << "refused to play"; });
        });
        EXPECT_EQ(session.stopping(), round == 1);
        EXPECT_EQ(played, round == 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return played; }, 10'000));
        const qsizetype before = frames.count();
        ASSERT_TRUE(frames.wait(10'000));
        EXPECT_GT(frames.count(), before);
    }
    EXPECT_TRUE(firstFreedWhenSecondPlayed);
    session.stop();
    EXPECT_EQ(session.pipeline(), nullptr);
    // Frames already on their way are not announced.
    const qsizetype shown = frames.count();
    waitForBackgroundStops();
    EXPECT_TRUE(freed[1]) << "the stopped pipeline is still alive";
    QCoreApplication::processEvents();
    EXPECT_EQ(frames.count(), shown);
    EXPECT_FALSE(session.stopping());
}

// A source error that is not a lost device says what it is, and only the pipeline that is still
// the session's is heard: one stopped says nothing more.
TEST(PreviewSessionTest, ErrorsBelongToTheirOwnPipeline) {
    // Sizes that cannot meet (nothing scales between them): the source fails as soon as it plays.
    const QString failing = QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240 ! "
                                           "videoconvert ! capsfilter name=limit ! videorate name=rate ! ") +
                            PreviewSession::frameBranch();
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "running");
        PreviewSession session;
        QSignalSpy errors(&session, &PreviewSession::streamingError);
        ParsedPipeline parsed = parsePipeline(failing);
        ASSERT_NE(parsed.pipeline, nullptr);
        GstPtr<GstCaps> small(gst_caps_from_string("video/x-raw,width=100,height=100"));
        g_object_set(elementByName(parsed.pipeline.get(), "limit").get(), "caps", small.get(), nullptr);
        session.own(std::move(parsed.pipeline));
        session.play([] { ADD_FAILURE() << "refused to play"; });
        if (stopped) {
            session.stop();
            waitForBackgroundStops();
            QCoreApplication::processEvents();
            EXPECT_TRUE(errors.isEmpty());
            continue;
        }
        ASSERT_TRUE(errors.wait(10'000));
        EXPECT_TRUE(errors.first().at(2).toBool()) << "from the source";
        EXPECT_FALSE(errors.first().at(4).toBool()) << "not a lost device";
        EXPECT_FALSE(errors.first().at(1).toString().isEmpty());
    }
}

// A pipeline that cannot start (its device cannot be opened) says so on the session's thread, after
// the change was tried off it; one stopped before the answer says nothing.
TEST(PreviewSessionTest, APipelineThatWillNotStartIsRefusedUnlessStoppedMeanwhile) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "running");
        PreviewSession session;
        ParsedPipeline parsed = parsePipeline(QStringLiteral("filesrc location=/nonexistent/device ! ") +
                                              PreviewSession::frameBranch());
        ASSERT_NE(parsed.pipeline, nullptr);
        session.own(std::move(parsed.pipeline));
        bool refused = false;
        session.play([&] { refused = true; });
        EXPECT_FALSE(refused) << "answered before the change was tried off this thread";
        if (stopped) {
            session.stop();
            waitForBackgroundStops();
            QCoreApplication::processEvents();
            EXPECT_FALSE(refused);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return refused; }, 10'000));
    }
}

// The picture a device settled on.
TEST(PreviewSessionTest, TellsThePictureThePipelineAgreedOn) {
    PreviewSession session;
    EXPECT_FALSE(session.negotiatedSize().isValid());
    ASSERT_TRUE(play(session, QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=200,"
                                             "height=100,framerate=15/1 ! videorate name=rate ! ") +
                                  PreviewSession::frameBranch()));
    QSignalSpy frames(&session, &PreviewSession::frameArrived);
    ASSERT_TRUE(frames.wait(10'000));
    EXPECT_EQ(session.negotiatedSize(), QSize(200, 100));
    EXPECT_EQ(session.negotiatedRate(), 15.0);
}

// A camera that sends JPEG pictures is decoded, whether its colour format is left to it or chosen.
TEST(PreviewSessionTest, JpegCamerasAreDecoded) {
    CaptureDevice camera;
    camera.sourceDescription = QStringLiteral("videotestsrc is-live=true ! jpegenc");
    camera.sizes = {QStringLiteral("default"), QStringLiteral("320x240")};
    camera.subtypes = {QStringLiteral("default"), QStringLiteral("image/jpeg")};
    for (const int subtype : {0, 1}) {
        SCOPED_TRACE(subtype);
        PreviewSession session;
        QSignalSpy frames(&session, &PreviewSession::frameArrived);
        QSignalSpy errors(&session, &PreviewSession::streamingError);
        VideoRequest request;
        request.sizeIndex = 1;
        request.subtypeIndex = subtype;
        ASSERT_TRUE(play(session, sourceAndCaps(camera, request) + QStringLiteral(" ! ") +
                                      PreviewSession::frameBranch()));
        ASSERT_TRUE(frames.wait(10'000))
            << (errors.isEmpty() ? std::string() : errors.first().at(1).toString().toStdString());
        EXPECT_EQ(frames.first().at(0).value<QImage>().size(), QSize(320, 240));
    }
}

} // namespace
