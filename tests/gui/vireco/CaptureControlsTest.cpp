/*
 * Drives the recorder's main window, built by the RecorderWindowTest fixture, through its capture
 * buttons and setting widgets. The tests check the log lines, the status fields, the capture
 * engine's properties and the files left in the storage folder. Answers to the start question are
 * queued in the scripted dialogs before the click that asks it, and the fixture's recordSomeFrames
 * and startRecording perform the actual recording. Closing the window during a recording is tested
 * both by destroying it and by closing it, and each way must leave a valid AVI with frames in it.
 */
#include "AviSummary.h"
#include "RecorderWindowFixture.h"
#include "ScriptedDialogs.h"
#include "TCaptureEngine.h"
#include "TForm_MainDemo.h"
#include "TempProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CaptureControlsTest : public RecorderWindowTest {};

// Button2 is the stop command; while idle it logs a refusal instead of failing silently.
TEST_F(CaptureControlsTest, StopWhileIdleLogsTheRefusal) {
    window->Button2->click();
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("[Error] not capturing")});
}

TEST_F(CaptureControlsTest, CancelAtTheQuestionRecordsNothing) {
    // The answer is queued before the click, because Button17 asks its question before starting.
    dialogs->answers.push_back(Dialogs::Answer::Cancel);
    window->Button17->click();
    // Exactly one question is asked, with OK and Cancel; Cancel leaves no capture, no log line and
    // no file.
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("按\"确定\"开始录制！"));
    EXPECT_EQ(dialogs->calls[0].buttons, Dialogs::Buttons::OkCancel);
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Information);
    EXPECT_FALSE(window->VideoGrabber1->IsCapturing());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(QDir(storage.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(CaptureControlsTest, ARecordingIsLoggedAndShownInTheStatusLine) {
    recordSomeFrames();
    const QStringList lines = logLines();
    // A plain recording logs exactly three lines: the capture size, the measured rate, and the
    // finished file, which is the first numbered name in the storage folder.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("capturing 320x240"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("current frame rate: ")) &&
                lines[1].endsWith(QStringLiteral(" fps.")));
    EXPECT_EQ(lines[2], QDir(storage.path()).filePath(QStringLiteral("vg000001.avi")) +
                            QStringLiteral(" successfully created."));
    EXPECT_TRUE(window->Edit4->text().startsWith(QStringLiteral("frame: ")));
    EXPECT_TRUE(window->Edit4->text().contains(QStringLiteral("dropped:")));
    // Edit10 is left holding its blank placeholder, padded with 21 spaces.
    EXPECT_EQ(window->Edit10->text(),
              QString(21, QLatin1Char(' ')) + QStringLiteral("- - : - - : - -   - -"));
}

TEST_F(CaptureControlsTest, PreallocationAndRecompressionAreLoggedInOrder) {
    window->CheckBox7->click();
    window->Edit3->setText(QStringLiteral("1"));
    window->RadioGroup3->setItemIndex(cm_CompressAfterCapture);
    recordSomeFrames();
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("creating prealloc file..."));
    EXPECT_EQ(lines[1], QStringLiteral("preallocated file successfully created."));
    EXPECT_EQ(lines[4], QStringLiteral("copying data from preallocated file..."));
    EXPECT_EQ(lines[5], QStringLiteral("preallocated file copy successful."));
    EXPECT_EQ(lines[6], QStringLiteral("recompressing..."));
    EXPECT_EQ(lines[7], QStringLiteral("recompression successful."));
    EXPECT_TRUE(lines[8].endsWith(QStringLiteral(" successfully created.")));
}

TEST_F(CaptureControlsTest, SettingsGoStraightIntoTheEngine) {
    TCaptureEngine &engine = *window->VideoGrabber1;
    // Edit3 feeds PreallocCapFileSizeInMB as the text changes. Unparsable or empty text leaves it
    // at 100, while "0" is taken as zero.
    const std::pair<const char *, int> sizes[] = {{"abc", 100}, {"", 100}, {"0", 0}, {"250", 250}};
    for (const auto &[text, megabytes] : sizes) {
        window->Edit3->setText(QString::fromUtf8(text));
        EXPECT_EQ(engine.PreallocCapFileSizeInMB, megabytes) << text;
    }
    // Button14 and Button1 stay disabled until CheckBox1 allows pausing.
    EXPECT_FALSE(window->Button14->isEnabled() || window->Button1->isEnabled());
    window->CheckBox1->click();
    EXPECT_TRUE(engine.AVICaptureCanPause);
    EXPECT_TRUE(window->Button14->isEnabled() && window->Button1->isEnabled());
    window->CheckBox8->click();
    EXPECT_FALSE(engine.AVIFormatOpenDML);
    // With frame grabbing disabled, Button5 is disabled as well.
    window->RadioGroup4->setItemIndex(fg_Disabled);
    EXPECT_EQ(engine.FrameGrabber, fg_Disabled);
    EXPECT_FALSE(window->Button5->isEnabled());
    window->CheckBox3->click();
    // With CheckBox3 clicked, the RadioGroup1 index goes straight to CompressionType.
    window->RadioGroup1->setItemIndex(ct_AudioVideo);
    EXPECT_EQ(engine.CompressionType, ct_AudioVideo);
}

TEST_F(CaptureControlsTest, DeviceArrivalReloadsOnlyThatKindsList) {
    window->ComboBox2->addItem(QStringLiteral("stale entry"));
    const int videoItems = window->ComboBox2->count();
    // An audio-only arrival logs two lines and must not reload the video list, so the stale entry
    // added above stays.
    emit window->VideoGrabber1->OnDeviceArrivalOrRemoval(true, false, QStringLiteral("USB microphone"), 1);
    EXPECT_EQ(logLines(),
              (QStringList{QStringLiteral("audio device arrival:"), QStringLiteral("USB microphone")}));
    EXPECT_EQ(window->ComboBox2->count(), videoItems);
    emit window->VideoGrabber1->OnDeviceLost();
    EXPECT_EQ(logLines().last(), QStringLiteral("DEVICE LOST!"));
    // A lost device reloads the video list, which drops the stale entry.
    EXPECT_EQ(window->ComboBox2->count(), videoItems - 1);
    emit window->VideoGrabber1->OnDiskFull();
    EXPECT_EQ(logLines().last(), QStringLiteral("DISK FULL!"));
}

TEST_F(CaptureControlsTest, ClosingTheWindowWhileRecordingLeavesAWholeFile) {
    ASSERT_NO_FATAL_FAILURE(startRecording());
    // Destroying the window in the middle of a recording must still leave a valid AVI with at
    // least 5 frames.
    window.reset();
    const AviSummary file = readAviSummary(QDir(storage.path()).filePath(QStringLiteral("vg000001.avi")));
    EXPECT_TRUE(file.valid);
    EXPECT_GE(file.totalFrames, 5);
}

TEST_F(CaptureControlsTest, ClosingTheWindowWhileRecordingFinishesTheFile) {
    ASSERT_NO_FATAL_FAILURE(startRecording());
    QSignalSpy completed(window->VideoGrabber1, &TCaptureEngine::OnCaptureCompleted);
    // Closing stops the capture at once, and completion is then reported with a true second
    // argument.
    window->close();
    EXPECT_FALSE(window->VideoGrabber1->IsCapturing());
    ASSERT_TRUE(completed.wait(30'000));
    EXPECT_TRUE(completed.first().at(1).toBool());
    const AviSummary file = readAviSummary(QDir(storage.path()).filePath(QStringLiteral("vg000001.avi")));
    EXPECT_TRUE(file.valid);
    EXPECT_GE(file.totalFrames, 5);
}

TEST_F(CaptureControlsTest, AFormatChangeWhileRecordingIsRefusedAndTheListsShowWhatIsKept) {
    dialogs->answers.push_back(Dialogs::Answer::Ok);
    QSignalSpy progress(window->VideoGrabber1, &TCaptureEngine::OnFrameProgress);
    window->Button17->click();
    ASSERT_TRUE(window->VideoGrabber1->IsCapturing());
    const int size = window->ComboBox1->currentIndex();
    // setCurrentIndex alone does not emit activated, so the signal is sent by hand, as a user's
    // choice would send it. The window must put the old index back and log a refusal.
    window->ComboBox1->setCurrentIndex(size + 1);
    emit window->ComboBox1->activated(size + 1);
    EXPECT_EQ(window->ComboBox1->currentIndex(), size);
    EXPECT_EQ(logLines().last(), QStringLiteral("[Error] already capturing"));
    EXPECT_TRUE(window->VideoGrabber1->IsCapturing());
    // Waits for 5 frames and then stops, so the recording ends cleanly before teardown.
    while (progress.size() < 5)
        ASSERT_TRUE(progress.wait(5000));
    window->Button2->click();
}

} // namespace
