// The guitar toolbox: its pages, the sound recorder driven by clicks with a test tone as the input,
// saved copies, the voice-room programs (stand-in scripts that record their start), the right mouse
// button, and the toolbox's entry in the main window.
#include "GuitarToolbox.h"
#include "LittleEndianField.h"
#include "MainWindowFixture.h"
#include "ProgramFolder.h"
#include "SoundRecorder.h"
#include "StrummingGuitarPage.h"
#include "TunerPage.h"
#include "VirtualGuitarPage.h"
#include "WaveTemplate.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

class GuitarToolboxTest : public MainWindowFixture {
protected:
    // SetUp saves the audio source and PATH before setting the source, so TearDown can put back
    // what the test found. Tests that change either variable later therefore don't carry those
    // changes into the next test.
    void SetUp() override {
        previousSource_ = qgetenv("TABVORA_AUDIO_SOURCE");
        previousPath_ = qgetenv("PATH");
        // A live test tone stands in for the recorder's input. It yields samples at real-time
        // rate, so byte counts grow with the clock.
        qputenv("TABVORA_AUDIO_SOURCE", "audiotestsrc is-live=true");
    }
    void TearDown() override {
        // The toolbox is destroyed first, while this test's settings are still in force. Only
        // after that are the saved variables restored.
        toolbox.reset();
        qputenv("TABVORA_AUDIO_SOURCE", previousSource_);
        qputenv("PATH", previousPath_);
    }

    // Each call replaces any toolbox opened before and destroys it. The returned reference stays
    // valid until the toolbox is reset, which happens in TearDown or inside a test.
    TForm4 &openToolbox() {
        toolbox = std::make_unique<TForm4>();
        toolbox->show();
        return *toolbox;
    }
    // Waits, on real time, until the recording holds at least that many sample bytes.
    bool recordAtLeast(qint64 bytes) {
        // The spy exists before the loop, and the byte count is checked again after every progress
        // signal. If ten seconds pass with no signal, the helper returns false, so a stalled
        // recording fails the assertion instead of hanging. For example, 4096 bytes at 44100 Hz
        // stereo 16-bit (176400 bytes per second) arrive in about 23 ms.
        QSignalSpy progress(toolbox->MediaPlayer1, &SoundRecorder::progress);
        while (toolbox->MediaPlayer1->recordedBytes() < bytes)
            if (!progress.wait(10000))
                return false;
        return true;
    }
    // Reads Temp.wav from the fixture folder, which is the file the recorder writes. Tests look at
    // its first 44 bytes as the WAVE header.
    QByteArray recording() const { return folder.readFile(QStringLiteral("Temp.wav")); }
    // The enabled states of 录制, 停止 and 保存.
    QList<bool> buttonStates() const {
        // The list is in record, stop, save order, so {false, true, true} means only Record is
        // disabled.
        return {toolbox->Button1->isEnabled(), toolbox->Button2->isEnabled(), toolbox->Button3->isEnabled()};
    }
    // Callers check the call count first, because back() needs at least one recorded call.
    const ScriptedDialogs::Call &lastCall() const { return dialogs->calls.back(); }

    std::unique_ptr<TForm4> toolbox;
    QByteArray previousSource_, previousPath_;
};

TEST_F(GuitarToolboxTest, TheVoicePageOpensFirstWithTheRecorderReadyAndItsTexts) {
    TForm4 &w = openToolbox();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("吉他工具箱"));
    EXPECT_EQ(w.size(), QSize(615, 500));
    EXPECT_TRUE(w.PageControl1->tabBar()->isVisible());
    // Tab index i must hold pages[i], both the widget and its tab text.
    const std::pair<QWidget *, const char *> pages[] = {{w.TabSheet1, "虚拟吉他"},
                                                        {w.TabSheet7, "赖人吉他"},
                                                        {w.TabSheet3, "吉他调音器"},
                                                        {w.TabSheet4, "多人语音"}};
    ASSERT_EQ(w.PageControl1->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w.PageControl1->widget(i), pages[i].first);
        EXPECT_EQ(w.PageControl1->tabText(i), QString::fromUtf8(pages[i].second));
    }
    // The voice page is current when the toolbox opens, even though it is the last tab.
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet4);
    EXPECT_EQ(w.virtualGuitarPage->parentWidget(), w.TabSheet1);
    EXPECT_EQ(w.strummingGuitarPage->parentWidget(), w.TabSheet7);
    EXPECT_EQ(w.tunerPage->parentWidget(), w.TabSheet3);

    EXPECT_EQ(w.GroupBox1->title(), QStringLiteral("录音机"));
    EXPECT_EQ(w.Button1->text(), QStringLiteral("录制"));
    EXPECT_EQ(w.Button2->text(), QStringLiteral("停止"));
    EXPECT_EQ(w.Button3->text(), QStringLiteral("保存"));
    // All three buttons start enabled, Stop included. StopBeforeAnyRecordingIsAnError checks what
    // Stop does in that state.
    EXPECT_EQ(buttonStates(), (QList<bool>{true, true, true}));
    EXPECT_EQ(w.spl->title(), QStringLiteral("质量"));
    EXPECT_EQ(w.spl->items(), (QStringList{QStringLiteral("11025 Hz"), QStringLiteral("22050 Hz"),
                                           QStringLiteral("44100 Hz")}));
    // Index 2 is 44100 Hz. Together with stereo and 16-bit, it gives the header that
    // waveTemplate(2, 16, 44100) is compared with later in this file.
    EXPECT_EQ(w.spl->itemIndex(), 2);
    EXPECT_TRUE(w.spl->isVisible());
    EXPECT_EQ(w.ssd->title(), QStringLiteral("声道"));
    EXPECT_EQ(w.ssd->items(), (QStringList{QStringLiteral("单声道"), QStringLiteral("立体声")}));
    EXPECT_EQ(w.ssd->itemIndex(), 1);
    EXPECT_EQ(w.syz->title(), QStringLiteral("音质"));
    EXPECT_EQ(w.syz->items(), (QStringList{QStringLiteral("8位"), QStringLiteral("16位")}));
    EXPECT_EQ(w.syz->itemIndex(), 1);
    // The channel and bit-depth groups are hidden but keep their indexes, and those indexes still
    // set the format (see RecordCase).
    EXPECT_TRUE(w.ssd->isHidden());
    EXPECT_TRUE(w.syz->isHidden());
    EXPECT_EQ(w.GroupBox2->title(), QStringLiteral("语音室"));
    EXPECT_EQ(w.SpeedButton1->text(), QStringLiteral("客户端"));
    EXPECT_EQ(w.SpeedButton2->text(), QStringLiteral("服务端"));

    QStringList texts;
    int pictures = 0;
    // Collects the text of every label on the voice page, skipping empty ones, and counts the
    // labels that show a picture. Both lists are sorted before the comparison, so child order
    // doesn't matter, but repeated lines such as the two TCP/IP ones must appear exactly twice.
    for (const QLabel *label : w.TabSheet4->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
        if (!label->pixmap().isNull())
            ++pictures;
    }
    QStringList expected{
        QStringLiteral("简单三步轻松搭建你的语音演奏室：  "),
        QStringLiteral("1.启动服务端点击\"本机IP\"获取IP地址  "),
        QStringLiteral("2.再点\"用户\"增加客户端用户和密码  "),
        QStringLiteral("3.将你的本机IP和用户帐号发给对方  "),
        QStringLiteral("注意事项：  "),
        QStringLiteral("如果你是在局域网中请先设置好路由器  "),
        QStringLiteral("在路由器中启动DMZ主机并设成你的IP  "),
        QStringLiteral("最后别忘了你自已也要登陆客户端  "),
        QStringLiteral(
            "语音室允许你通过服务端发起多人语音，只需要将本机IP和设好的用户名、密码给客户端连接。"),
        QStringLiteral("语音服务端"),
        QStringLiteral("↓"),
        QStringLiteral("虚拟代理连接"),
        QStringLiteral("网络连接(TCP/IP)"),
        QStringLiteral("网络连接(TCP/IP)"),
        QStringLiteral("P2P语音客户端"),
        QStringLiteral("P2P语音客户端"),
        QStringLiteral("00:00"), // the recorder's running time
    };
    std::sort(texts.begin(), texts.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(pictures, 4);
}

// Each row holds the three group indexes to set and the channel, rate and bit values the header
// must then show.
struct RecordCase {
    int spl, ssd, syz;
    quint32 channels, samplesPerSecond, bitsPerSample;
};

TEST_F(GuitarToolboxTest, RecordAndStopWriteTempWavInTheChosenFormat) {
    // Row {0, 0, 0} expects mono 8-bit at 11025 Hz. Row {-1, ...} sets no quality item and still
    // expects 11025 Hz, the same rate as index 0.
    const RecordCase cases[] = {
        {2, 1, 1, 2, 44100, 16}, {1, 1, 1, 2, 22050, 16}, {0, 0, 0, 1, 11025, 8}, {-1, 1, 1, 2, 11025, 16}};
    TForm4 &w = openToolbox();
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.samplesPerSecond);
        // Cleared each round, so the dialog counts below refer only to this round.
        dialogs->calls.clear();
        w.spl->setItemIndex(c.spl);
        w.ssd->setItemIndex(c.ssd);
        w.syz->setItemIndex(c.syz);

        // The click must start recording silently, leaving only Record disabled.
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        EXPECT_TRUE(dialogs->calls.empty());
        EXPECT_EQ(buttonStates(), (QList<bool>{false, true, true}));
        // The header is read right after the click, before any waiting, so it must already be on
        // disk when recording starts. Offsets 22, 24 and 34 are the WAVE fmt fields for channels,
        // sample rate and bits per sample.
        const QByteArray header = recording().left(44);
        ASSERT_EQ(header.size(), 44);
        EXPECT_EQ(field(header, 22, 2), c.channels);
        EXPECT_EQ(field(header, 24, 4), c.samplesPerSecond);
        EXPECT_EQ(field(header, 34, 2), c.bitsPerSample);
        // Waits for some sample data so that Stop has a real recording to finish.
        ASSERT_TRUE(recordAtLeast(4096));

        QTest::mouseClick(w.Button2, Qt::LeftButton);
        ASSERT_EQ(dialogs->calls.size(), 1u);
        EXPECT_EQ(lastCall().caption, QStringLiteral("信息"));
        EXPECT_EQ(lastCall().text, QStringLiteral("声音录制完毕!"));
        EXPECT_EQ(lastCall().icon, Dialogs::Icon::Information);
        EXPECT_EQ(buttonStates(), (QList<bool>{true, false, true}));
        const QByteArray file = recording();
        // After Stop, offset 40 holds the data size, which is at least the 4096 bytes waited for.
        // Offset 4 holds the RIFF size: the file length minus the 8 bytes before it. A 44-byte
        // header plus 4096 data bytes gives 4132 at offset 4.
        EXPECT_GE(field(file, 40, 4), 4096u);
        EXPECT_EQ(field(file, 4, 4), static_cast<quint32>(file.size() - 8));
    }
}

TEST_F(GuitarToolboxTest, TheTunerListensOnlyWhileItsPageIsShown) {
    TForm4 &w = openToolbox();
    QTabBar *tabs = w.PageControl1->tabBar();
    // Clicks the centre of a tab's rectangle, so the page change goes through the tab bar's own
    // mouse handling.
    const auto clickTab = [tabs](int index) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    };
    clickTab(2);
    ASSERT_TRUE(w.tunerPage->isVisible());
    QTest::mouseClick(w.tunerPage->listenButton, Qt::LeftButton);
    EXPECT_TRUE(w.tunerPage->tuner().listening());
    clickTab(3);
    EXPECT_FALSE(w.tunerPage->tuner().listening());
    EXPECT_TRUE(dialogs->calls.empty());
}

// Stopping with nothing recorded shows an error. Stop ends up disabled, the same state as after a
// normal stop.
TEST_F(GuitarToolboxTest, StopBeforeAnyRecordingIsAnError) {
    TForm4 &w = openToolbox();
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(lastCall().caption, QStringLiteral("错误"));
    EXPECT_EQ(lastCall().text, QStringLiteral("保存声音文件出错!"));
    EXPECT_EQ(lastCall().icon, Dialogs::Icon::Error);
    EXPECT_EQ(buttonStates(), (QList<bool>{true, false, true}));
}

TEST_F(GuitarToolboxTest, AnInputOrFileThatCannotRecordLeavesTheRecorderReady) {
    TForm4 &w = openToolbox();
    // An input GStreamer does not know; then a folder in Temp.wav's place.
    qputenv("TABVORA_AUDIO_SOURCE", "no_such_audio_source");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    // After that failure Temp.wav holds only the default header, so the header was written before
    // the input failed and no samples followed.
    EXPECT_EQ(recording(), waveTemplate(2, 16, 44100));
    qputenv("TABVORA_AUDIO_SOURCE", "audiotestsrc is-live=true");
    // Removes the header left by the first try, so mkpath can create a folder under that name. The
    // second click then can't open the file.
    QFile::remove(folder.file(QStringLiteral("Temp.wav")));
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("Temp.wav"))));
    QTest::mouseClick(w.Button1, Qt::LeftButton);

    ASSERT_EQ(dialogs->calls.size(), 2u);
    for (const ScriptedDialogs::Call &call : dialogs->calls) {
        EXPECT_EQ(call.caption, QStringLiteral("错误"));
        EXPECT_EQ(call.text, QStringLiteral("媒体设备初始化失败！"));
        EXPECT_EQ(call.icon, Dialogs::Icon::Error);
    }
    // Both failures leave the buttons as they are after a stop, and the recorder is no longer
    // recording.
    EXPECT_EQ(buttonStates(), (QList<bool>{true, false, true}));
    EXPECT_FALSE(w.MediaPlayer1->isRecording());
}

TEST_F(GuitarToolboxTest, WhileRecordingTheRunningTimeAndTheInputLevelAreShown) {
    // A full-scale square wave: the meter must stand near its top.
    qputenv("TABVORA_AUDIO_SOURCE", "audiotestsrc is-live=true wave=square volume=1.0");
    TForm4 &w = openToolbox();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(w.recordingTime->text(), QStringLiteral("00:00"));
    // Two seconds of 44100 Hz stereo 16-bit samples.
    ASSERT_TRUE(recordAtLeast(2 * 44100 * 4));
    // The byte count can reach two seconds before the time label changes, so the label is polled
    // for up to ten seconds. It is printed if the wait fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.recordingTime->text() == QStringLiteral("00:02"); }, 10000))
        << w.recordingTime->text().toStdString();
    EXPECT_GE(w.recordingLevel->value(), 90);
    EXPECT_TRUE(w.recordingLevel->isVisible());
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    // Only the completion message appears, so nothing went wrong while the level was shown.
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("声音录制完毕!")});
}

TEST_F(GuitarToolboxTest, AnInputThatBreaksOffIsToldAtOnceNotAtStop) {
    // Starts like a microphone, then fails as one that is unplugged.
    qputenv("TABVORA_AUDIO_SOURCE", "audiotestsrc is-live=true ! identity error-after=5");
    TForm4 &w = openToolbox();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    // No click follows the start. Waiting on the event loop is what lets the error arrive and show
    // its dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->calls.empty(); }, 10000));
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(lastCall().caption, QStringLiteral("错误"));
    // Only the prefix is fixed. The rest of the text must mention the microphone.
    EXPECT_TRUE(lastCall().text.startsWith(QStringLiteral("录音中断："))) << lastCall().text.toStdString();
    EXPECT_TRUE(lastCall().text.contains(QStringLiteral("麦克风")));
    EXPECT_EQ(buttonStates(), (QList<bool>{true, false, true}));
    EXPECT_FALSE(w.MediaPlayer1->isRecording());
}

TEST_F(GuitarToolboxTest, TheStrummingPagesChordAndFingeringAreOnTheAccessibilityBus) {
    QFile chords(QStringLiteral(CHORD_DATA_FILE));
    ASSERT_TRUE(chords.open(QIODevice::ReadOnly));
    // The chord data goes into the fixture folder before the toolbox exists, because the page
    // reads it when first shown.
    folder.writeFile(QStringLiteral("chords/guitar.json"), chords.readAll());
    TForm4 &w = openToolbox();
    // The page reads its chords as it is first shown.
    w.PageControl1->setCurrentWidget(w.TabSheet7);
    QLabel *chord = w.strummingGuitarPage->chordLabel;
    QLabel *fingering = w.strummingGuitarPage->fingeringLabel;
    ASSERT_EQ(chord->text(), QStringLiteral("C"));
    ASSERT_FALSE(fingering->text().isEmpty());
    // These are the interfaces assistive tools would read. Name joins a prefix with the label
    // text, and Value is the bare chord.
    QAccessibleInterface *chordOnBus = QAccessible::queryAccessibleInterface(chord);
    QAccessibleInterface *fingeringOnBus = QAccessible::queryAccessibleInterface(fingering);
    ASSERT_TRUE(chordOnBus && fingeringOnBus);
    EXPECT_EQ(chordOnBus->text(QAccessible::Name), QStringLiteral("当前和弦：C"));
    EXPECT_EQ(chordOnBus->text(QAccessible::Value), QStringLiteral("C"));
    EXPECT_EQ(fingeringOnBus->text(QAccessible::Name), QStringLiteral("指法：") + fingering->text());
    // A real key press changes the chord; the bus reads the new one. (Qt drops the change event
    // itself while no assistive technology listens, as on this platform.)
    QTest::keyClick(w.strummingGuitarPage->stopButton, Qt::Key_2);
    // The same interface object is read again, so the new name comes from the label's current
    // state.
    EXPECT_EQ(chordOnBus->text(QAccessible::Name), QStringLiteral("当前和弦：Am"));
}

TEST_F(GuitarToolboxTest, ClosingWhileRecordingLosesTheRecording) {
    TForm4 &w = openToolbox();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    ASSERT_TRUE(recordAtLeast(4096));
    // Closing during a recording stops it and leaves only the header in Temp.wav. No dialog
    // appears, not even the completion message.
    w.close();
    EXPECT_FALSE(w.MediaPlayer1->isRecording());
    EXPECT_EQ(recording(), waveTemplate(2, 16, 44100));
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(GuitarToolboxTest, SavedCopiesAlwaysGetWavAppendedAndNeverReplaceAFile) {
    TForm4 &w = openToolbox();
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("songs"))));
    const QString take = folder.file(QStringLiteral("songs/take"));
    folder.writeFile(QStringLiteral("Temp.wav"), "first take");
    // The save dialog gives these answers one per click, in order. The fourth answer is the
    // cancelled save.
    dialogs->savedNames = {take, take + QStringLiteral(".wav"), take, QString(), take};
    // The copy runs on a worker; the next click waits for it.
    const auto save = [&] {
        QTest::mouseClick(w.Button3, Qt::LeftButton);
        // The next save must not start until the worker copy has finished. If it is still busy
        // when qWaitFor times out, the assertion fails.
        return QTest::qWaitFor([&] { return !BusyState::of(&w).running(); });
    };
    // Trace of the five saves. "take" becomes take.wav. "take.wav" becomes take.wav.wav, because
    // .wav is appended even when present. "take" again, with take.wav already there, becomes "take
    // (2).wav" rather than overwriting. The fourth save is cancelled. The fifth finds no Temp.wav.
    ASSERT_TRUE(save()); // songs/take.wav
    ASSERT_TRUE(save()); // songs/take.wav.wav
    folder.writeFile(QStringLiteral("Temp.wav"), "second take");
    ASSERT_TRUE(save()); // songs/take.wav exists: songs/take (2).wav
    ASSERT_TRUE(save()); // cancelled
    QFile::remove(folder.file(QStringLiteral("Temp.wav")));
    ASSERT_TRUE(save()); // nothing to copy

    EXPECT_EQ(folder.readFile(QStringLiteral("songs/take.wav")), "first take");
    EXPECT_EQ(folder.readFile(QStringLiteral("songs/take.wav.wav")), "first take");
    EXPECT_EQ(folder.readFile(QStringLiteral("songs/take (2).wav")), "second take");
    // Exactly three files, hidden ones included, so neither the cancelled nor the failed save left
    // anything in the folder.
    EXPECT_EQ(QDir(folder.file(QStringLiteral("songs"))).entryList(QDir::Files | QDir::Hidden).size(), 3);

    QStringList shown;
    for (const ScriptedDialogs::Call &call : dialogs->calls) {
        // Save-dialog calls are checked for their caption and filter. Every other call is a
        // message box with a Yes button.
        if (call.kind == QLatin1String("save")) {
            EXPECT_EQ(call.caption, QStringLiteral("选择保存路径和文件名"));
            EXPECT_EQ(call.text, QStringLiteral("音频文件(*.wav)|*.wav"));
            continue;
        }
        EXPECT_EQ(call.buttons, Dialogs::Buttons::Yes);
        shown << QStringLiteral("%1|%2|%3").arg(call.caption, call.text).arg(static_cast<int>(call.icon));
    }
    const QString saved =
        QStringLiteral("信息|\r\n 文件保存成功！|%1").arg(static_cast<int>(Dialogs::Icon::Information));
    const QString failed =
        QStringLiteral("警告|\r\n 文件保存失败！|%1").arg(static_cast<int>(Dialogs::Icon::Warning));
    // Three success messages and one failure. The cancelled save shows no message box.
    EXPECT_EQ(shown, (QStringList{saved, saved, saved, failed}));
}

TEST_F(GuitarToolboxTest, TheVoiceRoomButtonsStartTheirProgramsAndMissingOnesAreNamed) {
    const QString bin = folder.file(QStringLiteral("standins"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // PATH points only at an empty folder, so neither program can be found. Each message names the
    // program, and the server message also names the executable's folder.
    qputenv("PATH", QFile::encodeName(bin));
    TForm4 &w = openToolbox();
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
    const QStringList missing = dialogs->messages();
    ASSERT_EQ(missing.size(), 2);
    EXPECT_TRUE(missing[0].startsWith(QStringLiteral("找不到语音室的客户端程序 Client.dll。")));
    EXPECT_TRUE(missing[1].startsWith(QStringLiteral("找不到语音室的服务端程序 Server.dll。")));
    EXPECT_TRUE(missing[1].contains(QDir::toNativeSeparators(executableFolder())));
    dialogs->calls.clear();

    for (const char *program : {"Client.dll", "Server.dll"}) {
        QFile script(bin + QLatin1Char('/') + QLatin1String(program));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each script writes a marker file named after itself into the fixture folder. The
        // owner-only execute permission set below lets it run.
        script.write("#!/bin/sh\necho started > \"" + folder.file(QLatin1String(program)).toUtf8() +
                     ".started\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Each click is expected to start its script with no dialog. The marker files are polled
    // because the scripts run asynchronously.
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
    // Each stand-in runs as its own process; its marker appears when it has run.
    for (const char *marker : {"Client.dll.started", "Server.dll.started"})
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.file(QLatin1String(marker))); }, 10000))
            << marker;
    EXPECT_TRUE(dialogs->calls.empty());
}

// Counts the mouse presses and releases that reach a widget.
class PressCounter : public QObject {
public:
    int count = 0;
    // Returns false, so counted events continue on to the widget. The filter only sees events that
    // no earlier filter has discarded.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            ++count;
        return false;
    }
};

// The event is sent straight to the widget, so it passes through application event filters without
// a real pointer. A press carries its button in the button state; a release carries none.
void press(QWidget *widget, QEvent::Type type, Qt::MouseButton button) {
    const QPointF at(2, 2);
    QMouseEvent event(type, at, widget->mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_F(GuitarToolboxTest, RightButtonPressesAnywhereAreDiscardedWhileTheToolboxExists) {
    // This widget has nothing to do with the toolbox and is never shown. Right presses sent to it
    // are still dropped, which shows the discarding reaches the whole application.
    QWidget elsewhere;
    PressCounter reachedElsewhere, reachedPage;
    elsewhere.installEventFilter(&reachedElsewhere);
    TForm4 &w = openToolbox();
    w.TabSheet4->installEventFilter(&reachedPage);

    for (QWidget *target : {static_cast<QWidget *>(w.TabSheet4), &elsewhere}) {
        press(target, QEvent::MouseButtonPress, Qt::RightButton);
        press(target, QEvent::MouseButtonRelease, Qt::RightButton);
    }
    EXPECT_EQ(reachedPage.count, 0);
    EXPECT_EQ(reachedElsewhere.count, 0);
    // Left presses still pass: one press and one release give a count of 2.
    press(w.TabSheet4, QEvent::MouseButtonPress, Qt::LeftButton);
    press(w.TabSheet4, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(reachedPage.count, 2);

    // Once the toolbox is destroyed, right presses reach widgets again, so the discarding ends
    // with the toolbox.
    toolbox.reset();
    press(&elsewhere, QEvent::MouseButtonPress, Qt::RightButton);
    press(&elsewhere, QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(reachedElsewhere.count, 2);
}

TEST_F(GuitarToolboxTest, TheToolsMenuOpensTheToolboxModally) {
    TForm1 &window = openWindow();
    EXPECT_TRUE(window.N40->isVisible());
    EXPECT_TRUE(window.BitBtn10->isHidden());
    bool seen = false;
    // The scripted dialog layer runs this lambda while the box is open. It checks the box's start
    // page and parent, then returns Rejected to close it.
    dialogs->modals.push_back([&](QDialog &box) {
        auto *opened = dynamic_cast<TForm4 *>(&box);
        EXPECT_NE(opened, nullptr);
        if (opened)
            seen = opened->PageControl1->currentWidget() == opened->TabSheet4 && opened->parent() == &window;
        return int(QDialog::Rejected);
    });
    window.N40->trigger();
    EXPECT_TRUE(seen);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("modal"));
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("吉他工具箱"));
    // After the modal returns, no toolbox remains under the main window.
    EXPECT_TRUE(window.findChildren<TForm4 *>().isEmpty());
}

} // namespace
