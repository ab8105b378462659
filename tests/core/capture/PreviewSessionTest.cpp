#include "PreviewSession.h"
#include "CaptureSource.h"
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

// A source error that is not a lost device says what it is, and only the pipeline that is still
// the session's is heard: one handed over says nothing more.
TEST(PreviewSessionTest, ErrorsBelongToTheirOwnPipeline) {
    // Sizes that cannot meet (nothing scales between them): the source fails as soon as it plays.
    const QString failing = QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240 ! "
                                           "videoconvert ! capsfilter name=limit ! videorate name=rate ! ") +
                            PreviewSession::frameBranch();
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "handed over" : "running");
        PreviewSession session;
        QSignalSpy errors(&session, &PreviewSession::streamingError);
        ParsedPipeline parsed = parsePipeline(failing);
        ASSERT_NE(parsed.pipeline, nullptr);
        GstPtr<GstCaps> small(gst_caps_from_string("video/x-raw,width=100,height=100"));
        g_object_set(elementByName(parsed.pipeline.get(), "limit").get(), "caps", small.get(), nullptr);
        ASSERT_TRUE(session.run(std::move(parsed.pipeline)));
        GstPtr<GstElement> handedOver = released ? session.release() : nullptr;
        const bool heard = errors.wait(released ? 1000 : 10'000);
        EXPECT_EQ(heard, !released);
        if (heard) {
            EXPECT_TRUE(errors.first().at(2).toBool()) << "from the source";
            EXPECT_FALSE(errors.first().at(4).toBool()) << "not a lost device";
            EXPECT_FALSE(errors.first().at(1).toString().isEmpty());
        }
        if (handedOver)
            gst_element_set_state(handedOver.get(), GST_STATE_NULL);
    }
}

// The picture a device settled on.
TEST(PreviewSessionTest, TellsThePictureThePipelineAgreedOn) {
    PreviewSession session;
    EXPECT_FALSE(session.negotiatedSize().isValid());
    ParsedPipeline parsed =
        parsePipeline(QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=200,"
                                     "height=100,framerate=15/1 ! videorate name=rate ! ") +
                      PreviewSession::frameBranch());
    ASSERT_TRUE(session.run(std::move(parsed.pipeline)));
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
        ParsedPipeline parsed = parsePipeline(sourceAndCaps(camera, request) + QStringLiteral(" ! ") +
                                              PreviewSession::frameBranch());
        ASSERT_NE(parsed.pipeline, nullptr) << parsed.error.toStdString();
        ASSERT_TRUE(session.run(std::move(parsed.pipeline)));
        ASSERT_TRUE(frames.wait(10'000))
            << (errors.isEmpty() ? std::string() : errors.first().at(1).toString().toStdString());
        EXPECT_EQ(frames.first().at(0).value<QImage>().size(), QSize(320, 240));
    }
}

} // namespace
