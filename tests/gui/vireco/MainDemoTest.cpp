/*
 * Tests the recorder's main window, TForm_MainDemo, over its capture engine. The fixture sets or
 * clears VIRECO_VIRTUAL_DEVICES before the window is built and gives each test a temporary program
 * folder. openWindow waits for devicesListed, because the engine lists devices off the window's
 * thread. The tests cover names on the accessibility bus, every skin's captions and contrast,
 * fitting a small screen, and the lists and values set at start. They also check that controls are
 * enabled to match each device, how the frame-rate button handles its input, that engine errors
 * reach the log, and that the window keeps answering while a sound server hangs.
 */
#include "EnvironmentScope.h"
#include "SkinChecks.h"
#include "TCaptureEngine.h"
#include "TForm_CameraControl.h"
#include "TForm_DrawOverFrames.h"
#include "TForm_FrameCapture.h"
#include "TForm_MainDemo.h"
#include "TForm_TVTuner.h"
#include "TForm_VideoControl.h"
#include "TForm_VideoQuality.h"
#include "TempProgramFolder.h"
#include "VideoArea.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocalServer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class MainDemoTest : public ::testing::Test {
protected:
    // The variable is set here, before openWindow builds the window; the destructor clears it, so
    // a later test does not inherit it.
    explicit MainDemoTest(bool virtualDevices = true) {
        if (virtualDevices)
            qputenv("VIRECO_VIRTUAL_DEVICES", "1");
        else
            qunsetenv("VIRECO_VIRTUAL_DEVICES");
    }
    ~MainDemoTest() override { qunsetenv("VIRECO_VIRTUAL_DEVICES"); }

    // The window after the engine has listed its devices (off the window's thread) and opened the
    // first ones.
    TForm_MainDemo &openWindow() {
        window = std::make_unique<TForm_MainDemo>();
        QSignalSpy listed(window->VideoGrabber1, &TCaptureEngine::devicesListed);
        // EXPECT rather than ASSERT, so a listing that times out is reported and the window is
        // still returned.
        EXPECT_TRUE(listed.wait(10'000));
        return *window;
    }

    // The simulated card is the last entry, and the camera is the one before it: with 3 entries
    // the card is index 2 and the camera index 1.
    int virtualCard() const { return window->ComboBox2->count() - 1; }

    // Declared before window, so the window is destroyed first, while the folder it reads still
    // exists.
    TempProgramFolder folder{false};
    std::unique_ptr<TForm_MainDemo> window;
};

TEST_F(MainDemoTest, ReadsAsAWindowToScreenReaders) {
    TForm_MainDemo &form = openWindow();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&form);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Window);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Tabvora——录制程序"));
    // Its controls are still found inside it.
    EXPECT_GT(accessible->childCount(), 0);
}

TEST_F(MainDemoTest, VolumesAndThePositionBarHaveNamesOfTheirOwnOnTheAccessibilityBus) {
    TForm_MainDemo &form = openWindow();
    form.show();
    const struct {
        QSlider *slider;
        const char *name;
    } cases[] = {{form.TrackBar4, "输入音量"}, {form.TrackBar3, "输出音量"}, {form.TrackBar1, "播放位置"}};
    for (const auto &c : cases) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(c.slider);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.name));
        ASSERT_NE(accessible->valueInterface(), nullptr);
        // The slider's value must also reach the bus, not only its name.
        EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), c.slider->value()) << c.name;
    }
}

TEST_F(MainDemoTest, EverySkinKeepsCaptionsWholeAndTextReadable) {
    QStringList sheets{QString()};
    for (const QString &file : skinchecks::skinFiles())
        sheets << skinchecks::readSkin(file);
    ASSERT_EQ(sheets.size(), 5);
    for (const QString &sheet : sheets) {
        // The trace shows each sheet's first line, so a failure names the skin.
        SCOPED_TRACE(sheet.section(QLatin1Char('\n'), 0, 0).toStdString());
        // Set for the whole application before the window is built, so the window opens already
        // skinned.
        qApp->setStyleSheet(sheet);
        TForm_MainDemo &form = openWindow();
        form.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(skinchecks::clippedCaptions(&form).isEmpty())
            << skinchecks::listed(skinchecks::clippedCaptions(&form));
        for (QWidget *dialog : std::initializer_list<QWidget *>{
                 form.Form_VideoQuality, form.Form_CameraControl, form.Form_TVTuner, form.Form_VideoControl,
                 form.Form_DrawOverFrames, form.Form_FrameCapture}) {
            // Each dialog is shown as the window shows it, checked, then hidden before the next
            // one.
            form.ShowDialogNearVideo(dialog);
            QCoreApplication::processEvents();
            EXPECT_TRUE(skinchecks::clippedCaptions(dialog).isEmpty())
                << skinchecks::listed(skinchecks::clippedCaptions(dialog))
                << dialog->objectName().toStdString();
            dialog->hide();
        }
        // Room made for a caption never covers a neighbour.
        for (QWidget *parent : form.findChildren<QWidget *>()) {
            QList<QAbstractButton *> buttons;
            for (QObject *child : parent->children())
                if (auto *button = qobject_cast<QAbstractButton *>(child);
                    button && button->isVisibleTo(&form))
                    buttons << button;
            for (qsizetype i = 0; i < buttons.size(); ++i)
                for (qsizetype j = i + 1; j < buttons.size(); ++j)
                    EXPECT_FALSE(buttons[i]->geometry().intersects(buttons[j]->geometry()))
                        << buttons[i]->objectName().toStdString() << " covers "
                        << buttons[j]->objectName().toStdString();
        }
        // The empty sheet sets no colours, so there are no colour pairs to check.
        if (!sheet.isEmpty()) {
            EXPECT_TRUE(skinchecks::unreadablePairs(sheet).isEmpty())
                << skinchecks::listed(skinchecks::unreadablePairs(sheet));
            EXPECT_TRUE(skinchecks::disabledLooksDiffer(sheet));
        }
        // The 质量 choices and the status line, coloured by the window itself, on the skin's ground.
        for (QWidget *text : form.RadioGroup4->findChildren<QRadioButton *>()) {
            const QPalette &colours = text->palette();
            // 4.5 is the minimum contrast ratio between a choice's text and the window's ground.
            EXPECT_GE(skinchecks::contrast(colours.color(text->foregroundRole()),
                                           form.palette().color(QPalette::Window)),
                      4.5)
                << text->objectName().toStdString();
        }
        EXPECT_GE(skinchecks::contrast(form.Edit4->palette().color(QPalette::Text),
                                       form.Edit4->palette().color(QPalette::Base)),
                  4.5);
        window.reset();
    }
    qApp->setStyleSheet({});
}

TEST_F(MainDemoTest, TheWindowFitsA1366x768ScreenWithATaskBarTheLogShorter) {
    // A screen 1366 x 768 with a 40-pixel task bar; a title bar and frame take what is allowed.
    const QSize fitted = TForm_MainDemo::sizeFor(QRect(0, 0, 1366, 728));
    // 728 is 768 less the 40-pixel task bar; 34 pixels are left for the title bar and frame.
    EXPECT_LE(fitted.height() + 34, 728);
    // A large screen gives the same size as an empty rectangle, which is the window's default
    // size.
    EXPECT_EQ(TForm_MainDemo::sizeFor(QRect(0, 0, 1920, 1040)), TForm_MainDemo::sizeFor(QRect()));

    TForm_MainDemo &form = openWindow();
    form.resize(fitted);
    form.show();
    // ASSERT, because the geometry checks below rely on the window having exactly this size.
    ASSERT_EQ(form.size(), fitted);
    const QRect log = form.Memo1->geometry();
    EXPECT_TRUE(form.Memo1->isVisible());
    EXPECT_TRUE(form.rect().contains(log));
    EXPECT_GE(log.height(), 50);
    // Nothing above the log is covered by it.
    for (QWidget *control :
         std::initializer_list<QWidget *>{form.Edit4, form.Button5, form.Edit11, form.Button18})
        EXPECT_LT(control->geometry().bottom(), log.top()) << control->objectName().toStdString();
}

TEST_F(MainDemoTest, StartFillsTheListsAndSelectsTheEnginesIndexes) {
    TForm_MainDemo &form = openWindow();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabvora——录制程序"));
    // Devices come as one string separated by "\r\n"; "A\r\nB" has 1 separator, so 2 entries.
    EXPECT_EQ(form.ComboBox2->count(), form.VideoGrabber1->VideoDevices().count(QStringLiteral("\r\n")) + 1);
    EXPECT_EQ(form.ComboBox2->currentIndex(), form.VideoGrabber1->VideoDevice());
    EXPECT_EQ(form.ComboBox3->currentText(), QStringLiteral("Virtual test-tone microphone"));
    EXPECT_EQ(form.ComboBox1->itemText(0), QStringLiteral("default"));
    EXPECT_EQ(form.ComboBox4->count(), 17);
    EXPECT_EQ(form.ComboBox4->currentIndex(), 0);
    EXPECT_EQ(form.ComboBox6->currentText(), QStringLiteral("MJPEG"));
    EXPECT_TRUE(form.CheckBox8->isChecked());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.Edit3->text(), QStringLiteral("100"));
    EXPECT_EQ(form.Edit8->text(), QStringLiteral("1"));
    EXPECT_EQ(form.RadioGroup4->itemIndex(), int(fg_BothStreams));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("30.00"));
    EXPECT_TRUE(form.AutoRefreshPreview1->isChecked());
}

TEST_F(MainDemoTest, ControlsFollowTheDevicesCapabilities) {
    TForm_MainDemo &form = openWindow();
    struct Expectation {
        QWidget *control;
        bool onCamera, onCard;
    };
    const Expectation table[] = {
        {form.Edit1, true, false},      {form.Button12, true, false},   {form.CheckBox9, false, true},
        {form.CheckBox12, false, true}, {form.CheckBox14, false, true}, {form.CheckBox15, false, true},
        {form.Button3, true, false},    {form.Button11, false, true},   {form.Button13, false, true},
        {form.Button26, false, true},   {form.Button27, false, true},   {form.ComboBox8, false, true},
        {form.ComboBox9, false, true},
    };
    // The camera first, then the card; activated is emitted because setCurrentIndex alone does not
    // emit it.
    for (int device : {virtualCard() - 1, virtualCard()}) {
        form.ComboBox2->setCurrentIndex(device);
        emit form.ComboBox2->activated(device);
        const bool card = device == virtualCard();
        for (const Expectation &row : table)
            EXPECT_EQ(row.control->isEnabled(), card ? row.onCard : row.onCamera)
                << row.control->objectName().toStdString() << (card ? " on the card" : " on the camera");
        // Edit5, the VCR menu, is enabled only for the card.
        EXPECT_EQ(form.Edit5->isEnabled(), card);
    }
    EXPECT_FALSE(form.RadioGroup1->isEnabled());
    EXPECT_EQ(form.RadioGroup1->itemIndex(), 0);

    // Engine fields are set directly, then UpdateControls recomputes which controls are enabled
    // from them.
    form.VideoGrabber1->AVICaptureCanPause = true;
    form.VideoGrabber1->FrameGrabber = fg_Disabled;
    form.UpdateControls();
    EXPECT_TRUE(form.Button1->isEnabled() && form.Button14->isEnabled());
    EXPECT_FALSE(form.Button5->isEnabled() || form.Button25->isEnabled());
    form.VideoGrabber1->AudioCapture = true;
    form.UpdateControls();
    // RadioGroup1 is enabled only once audio capture is on.
    EXPECT_TRUE(form.RadioGroup1->isEnabled());
}

TEST_F(MainDemoTest, FrameRateButton) {
    TForm_MainDemo &form = openWindow();
    const struct {
        const char *text;
        double expected;
    } cases[] = {{"25", 25.0}, {"-5", 25.0}, {"abc", 0.0}, {"12.5", 12.5}};
    for (const auto &c : cases) {
        form.Edit1->setText(QString::fromUtf8(c.text));
        form.Button12->click();
        EXPECT_EQ(form.VideoGrabber1->FrameRate(), c.expected) << c.text;
    }
    // The restarted preview has counted no frame yet: the line tells the rate it was given.
    const QStringList logged = form.Memo1->toPlainText().split(QLatin1Char('\n'));
    // One log line for each of the four clicks.
    ASSERT_EQ(logged.size(), 4);
    EXPECT_EQ(logged.first(), QStringLiteral("current frame rate: 25.00 fps."));
    EXPECT_EQ(logged.last(), QStringLiteral("current frame rate: 12.50 fps."));
    const int lines = form.Memo1->blockCount();
    form.VideoGrabber1->StopPreview();
    // With the preview stopped, the button adds no line.
    form.Button12->click();
    EXPECT_EQ(form.Memo1->blockCount(), lines);
}

TEST_F(MainDemoTest, TypedTextInAListChangesNothing) {
    TForm_MainDemo &form = openWindow();
    const int device = form.VideoGrabber1->VideoDevice();
    // Typed text is not a pick: only activation changes the device or the size.
    form.ComboBox2->setEditText(QStringLiteral("no such device"));
    form.ComboBox1->setEditText(QStringLiteral("999x999"));
    EXPECT_EQ(form.VideoGrabber1->VideoDevice(), device);
    EXPECT_EQ(form.VideoGrabber1->VideoSize(), 0);
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
}

TEST_F(MainDemoTest, OnePickInTheDeviceListOpensTheDeviceOnce) {
    TForm_MainDemo &form = openWindow();
    ASSERT_GE(form.ComboBox2->count(), 2);
    form.ComboBox2->setCurrentIndex(0);
    QSignalSpy opened(form.VideoGrabber1, &TCaptureEngine::OnChangeVideoDevice);
    form.ComboBox2->setFocus();
    // A Down key on the focused list moves to the next entry; one open proves the change is
    // handled once, not once per signal.
    QTest::keyClick(form.ComboBox2, Qt::Key_Down);
    EXPECT_EQ(form.VideoGrabber1->VideoDevice(), 1);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(MainDemoTest, PreviewFramesAreDrawnOnTheWindowThread) {
    TForm_MainDemo &form = openWindow();
    QSignalSpy frames(form.VideoGrabber1, &TCaptureEngine::frameReady);
    ASSERT_TRUE(frames.wait(5000));
    EXPECT_FALSE(form.VideoGrabber1Area->frame().isNull());
    // The frame came over from the engine and is drawn by a widget that lives on this thread.
    EXPECT_EQ(form.VideoGrabber1Area->thread(), QThread::currentThread());
}

TEST_F(MainDemoTest, EngineErrorsBecomeLogLines) {
    TForm_MainDemo &form = openWindow();
    // 99 is past the list's end; the engine's error appears as the log's only line.
    form.VideoGrabber1->setVideoDevice(99);
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("[Error] video device index out of range"));
}

TEST_F(MainDemoTest, MissingSkinDoesNotStopTheProgram) {
    // A skin path that does not exist leaves the skin file empty instead of stopping the window.
    folder.writeFile(QStringLiteral("config.ini"), "[skin]\r\npath=.\\Skin\\missing.skn\r\n");
    TForm_MainDemo &form = openWindow();
    EXPECT_TRUE(form.SkinData1.skinFile().isEmpty());
}

class NoDevicesTest : public MainDemoTest {
protected:
    // Clears the variable, so only real hardware can be listed.
    NoDevicesTest() : MainDemoTest(false) {}
};

TEST_F(NoDevicesTest, WindowOpensWithEmptyLists) {
    TForm_MainDemo &form = openWindow();
    QCoreApplication::processEvents();
    // Real hardware, where a machine has it, is listed; nothing virtual is.
    for (int i = 0; i < form.ComboBox2->count(); ++i)
        EXPECT_FALSE(form.ComboBox2->itemText(i).startsWith(QStringLiteral("Virtual")));
    // Only without hardware: the index is -1, and neither the button nor typed text starts a
    // preview.
    if (form.ComboBox2->count() == 0) {
        EXPECT_EQ(form.ComboBox2->currentIndex(), -1);
        form.Button12->click();
        form.ComboBox2->setEditText(QStringLiteral("x"));
        EXPECT_FALSE(form.VideoGrabber1->IsPreviewStarted());
    }
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returns false so that every paint still reaches the widget.
        return false;
    }
};

// A sound server that takes the connection and never answers holds GStreamer's sound server
// provider and the questions about its sources up for half a minute each: the devices are listed
// off the window's thread meanwhile, and the window goes on answering.
TEST_F(MainDemoTest, TheWindowAnswersWhileTheSoundServerDoesNot) {
    QTemporaryDir dir;
    // It listens but never accepts, so a client's connection stays pending and is never answered.
    auto silent = std::make_unique<QLocalServer>();
    ASSERT_TRUE(silent->listen(dir.filePath(QStringLiteral("silent"))));
    const EnvironmentScope server("PULSE_SERVER",
                                  (QStringLiteral("unix:") + silent->fullServerName()).toUtf8());

    QElapsedTimer opening;
    opening.start();
    window = std::make_unique<TForm_MainDemo>();
    // The window must be built quickly even though the sound server does not answer.
    EXPECT_LT(opening.elapsed(), 5000) << "the window waited for the sound server as it opened";
    QSignalSpy listed(window->VideoGrabber1, &TCaptureEngine::devicesListed);
    PaintCounter painted;
    window->installEventFilter(&painted);
    window->show();
    // The devices are being listed: the server has been asked, and has not answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent->hasPendingConnections(); }, 10'000));
    // In each of three turns, a queued call and a repaint must each arrive within 100 ms, showing
    // the window's event loop is not blocked.
    for (int turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        bool handled = false;
        QMetaObject::invokeMethod(
            window.get(), [&handled] { handled = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, 100));
        const int paints = painted.paints;
        window->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return painted.paints > paints; }, 100));
    }
    // Still no list: the listing is waiting on the server.
    EXPECT_TRUE(listed.isEmpty());
    EXPECT_EQ(window->ComboBox2->count(), 0);

    // Once the server has gone, the list comes (the virtual devices, and no sound server's).
    silent.reset();
    ASSERT_TRUE(listed.wait(30'000));
    EXPECT_GE(window->ComboBox2->count(), 2);
}

} // namespace
