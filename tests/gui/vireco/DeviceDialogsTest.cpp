/*
 * Covers the device dialogs of the recorder's main window against the DeviceWindowTest fixture's
 * engine: the video-quality and camera-control slider dialogs, the TV tuner and video-control
 * forms, and the device and format page dialogs. selectDevice(true) opens the device whose values
 * are stored under the "device:Virtual capture card" section of config.ini; selectDevice(false)
 * opens a test-pattern camera with no properties. Each property slider is inverted, showing
 * maximum + minimum − value, and is tagged with −(property index + 1). Dialog placement is checked
 * both through the pure placeBeside function and with real clicks on a shown window.
 */
#include "DevicePagesDialog.h"
#include "DeviceWindowFixture.h"
#include "IniFile.h"
#include "TForm_CameraControl.h"
#include "TForm_TVTuner.h"
#include "TForm_VideoControl.h"
#include "TForm_VideoQuality.h"
#include "UserInput.h"
#include "VideoArea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <functional>

namespace {

class DeviceDialogsTest : public DeviceWindowTest {
protected:
    // Reads a remembered value from the device's section; an empty string means nothing is kept,
    // which is what writing a default leaves.
    QString remembered(const QString &key) const {
        return IniFile(folder.file(QStringLiteral("config.ini")))
            .readString(QStringLiteral("device:Virtual capture card"), key);
    }
};

TEST_F(DeviceDialogsTest, InvertedSliderShowsAndWritesTheValue) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    // Hue runs from -10000 to 10000, so its inverted slider shows 10000 + (-10000) - 2500 = -2500.
    ASSERT_TRUE(engine().SetVideoQualityValue(vq_Hue, 2500)); // -10000 to 10000
    window->Button13->click();
    QSlider *hue = window->Form_VideoQuality->TrackBar3;
    ASSERT_TRUE(window->Form_VideoQuality->isVisible());
    EXPECT_EQ(hue->value(), -2500);
    EXPECT_EQ(PropertySliderDialog::tagOf(hue), -(vq_Hue + 1));
    EXPECT_TRUE(hue->isEnabled());
    // The user's keys: Up moves the thumb up, Home to the top, End to the bottom.
    const struct {
        int key;
        int written;
    } presses[] = {{Qt::Key_Up, 2510}, {Qt::Key_Down, 2500}, {Qt::Key_Home, 10000}, {Qt::Key_End, -10000}};
    for (const auto &press : presses) {
        pressKey(hue, press.key);
        EXPECT_EQ(engine().VideoQuality(vq_Hue).value, press.written) << press.key;
    }
    // Moving the slider to its minimum writes the property's maximum, which is the inversion at
    // work.
    hue->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(engine().VideoQuality(vq_Hue).value, 10000);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(DeviceDialogsTest, EachSliderStandsForItsProperty) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    const struct {
        PropertySliderDialog *dialog;
        QList<QSlider *> sliders;
        std::function<DeviceProperty(int)> property;
    } dialogs[] = {
        {window->Form_VideoQuality,
         {window->Form_VideoQuality->TrackBar1, window->Form_VideoQuality->TrackBar2,
          window->Form_VideoQuality->TrackBar3, window->Form_VideoQuality->TrackBar4,
          window->Form_VideoQuality->TrackBar5, window->Form_VideoQuality->TrackBar6,
          window->Form_VideoQuality->TrackBar7, window->Form_VideoQuality->TrackBar8},
         [this](int n) { return engine().VideoQuality(n); }},
        {window->Form_CameraControl,
         {window->Form_CameraControl->TrackBar1, window->Form_CameraControl->TrackBar2,
          window->Form_CameraControl->TrackBar3, window->Form_CameraControl->TrackBar4,
          window->Form_CameraControl->TrackBar5, window->Form_CameraControl->TrackBar6,
          window->Form_CameraControl->TrackBar7},
         [this](int n) { return engine().CameraControl(n); }},
    };
    for (const auto &d : dialogs) {
        d.dialog->show();
        for (int number = 0; number < d.sliders.size(); ++number) {
            SCOPED_TRACE(d.sliders[number]->objectName().toStdString() + " of " +
                         d.dialog->objectName().toStdString());
            const DeviceProperty p = d.property(number);
            QSlider *slider = d.sliders[number];
            // The tags follow slider order, so TrackBarN stands for property N-1. Range and ticks
            // come from the property, and the value is mirrored within that range.
            EXPECT_EQ(PropertySliderDialog::tagOf(slider), -(number + 1));
            EXPECT_EQ(slider->minimum(), p.minimum);
            EXPECT_EQ(slider->maximum(), p.maximum);
            EXPECT_EQ(slider->tickInterval(), p.step);
            EXPECT_EQ(slider->value(), p.maximum + p.minimum - p.value);
            // One step up is one step of the property.
            pressKey(slider, Qt::Key_Up);
            // One Up press adds one property step, capped at the maximum.
            EXPECT_EQ(d.property(number).value, std::min(p.maximum, p.value + p.step));
        }
    }
    // Zoom stands leftmost among the camera's sliders.
    EXPECT_LT(window->Form_CameraControl->TrackBar4->x(), window->Form_CameraControl->TrackBar1->x());
    // These fixed sizes are the same ones the placement cases below use.
    EXPECT_EQ(window->Form_VideoQuality->size(), QSize(463, 288));
    EXPECT_EQ(window->Form_CameraControl->size(), QSize(401, 313));
    EXPECT_EQ(window->Form_VideoQuality->windowTitle(), QStringLiteral("视频质量设置"));
    EXPECT_EQ(window->Form_CameraControl->windowTitle(), QStringLiteral("摄像头效果设置"));
}

TEST_F(DeviceDialogsTest, DefaultsAreWrittenOnlyWhereTheSliderMoves) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    ASSERT_TRUE(engine().SetVideoQualityValue(vq_Brightness, 50));
    EXPECT_EQ(remembered(QStringLiteral("quality0")), QStringLiteral("50"));
    // A stale note for contrast, which stands at its default: written again only if its slider moved.
    IniFile(folder.file(QStringLiteral("config.ini")))
        .writeString(QStringLiteral("device:Virtual capture card"), QStringLiteral("quality1"),
                     QStringLiteral("7"));
    TForm_VideoQuality &dialog = *window->Form_VideoQuality;
    dialog.show();
    // Button1 restores the defaults: brightness goes back to 128, and its slider shows 255 + 0 -
    // 128. Its remembered value is cleared because a default need not be kept. Contrast was
    // already at its default, so its slider did not move and the stale "7" stays.
    dialog.Button1->click();
    EXPECT_EQ(engine().VideoQuality(vq_Brightness).value, 128);
    EXPECT_EQ(dialog.TrackBar1->value(), 255 + 0 - 128);
    EXPECT_EQ(remembered(QStringLiteral("quality0")), QString()); // written: its default is nothing to keep
    EXPECT_EQ(remembered(QStringLiteral("quality1")), QStringLiteral("7"));
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(DeviceDialogsTest, AutomaticDisablesTheSlidersAndManualReloadsThem) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    for (PropertySliderDialog *dialog : std::initializer_list<PropertySliderDialog *>{
             window->Form_VideoQuality, window->Form_CameraControl}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        const bool quality = dialog == window->Form_VideoQuality;
        dialog->show();
        const QList<QSlider *> sliders = dialog->findChildren<QSlider *>();
        // CheckBox1 turns automatic mode on in the engine and disables Button1 and every slider of
        // the dialog.
        dialog->CheckBox1->click();
        EXPECT_TRUE(quality ? engine().VideoQualityAuto() : engine().CameraControlAuto());
        EXPECT_FALSE(dialog->Button1->isEnabled());
        for (const QSlider *slider : sliders)
            EXPECT_FALSE(slider->isEnabled()) << slider->objectName().toStdString();
        // The device moves meanwhile; turning "自动" off shows where it is.
        ASSERT_TRUE(quality ? engine().SetVideoQualityValue(vq_Gain, 40)
                            : engine().SetCameraControlValue(cc_Focus, 100));
        dialog->CheckBox1->click();
        EXPECT_FALSE(quality ? engine().VideoQualityAuto() : engine().CameraControlAuto());
        EXPECT_TRUE(dialog->Button1->isEnabled());
        for (const QSlider *slider : sliders)
            EXPECT_TRUE(slider->isEnabled()) << slider->objectName().toStdString();
        QSlider *moved =
            quality ? window->Form_VideoQuality->TrackBar8 : window->Form_CameraControl->TrackBar7;
        // Mirrored values: gain 40 in a range ending at 100 shows as 60, and focus 100 in a range
        // ending at 255 shows as 155.
        EXPECT_EQ(moved->value(), quality ? 100 - 40 : 255 - 100);
        // Shown again, the dialog reads the automatic flag.
        dialog->hide();
        // The flag is changed behind the hidden dialog; showing it again must read the flag into
        // CheckBox1 and disable the sliders.
        quality ? engine().setVideoQualityAuto(true) : engine().setCameraControlAuto(true);
        dialog->show();
        EXPECT_TRUE(dialog->CheckBox1->isChecked());
        EXPECT_FALSE(moved->isEnabled());
    }
}

TEST_F(DeviceDialogsTest, UnsupportedPropertiesStayAtTheBottomAndNeverWrite) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(false)); // the test-pattern camera has no properties
    for (PropertySliderDialog *dialog : std::initializer_list<PropertySliderDialog *>{
             window->Form_VideoQuality, window->Form_CameraControl}) {
        dialog->show();
        // On a device with no properties, Button1 must write nothing: the log stays empty, and
        // every slider is parked, disabled, at 1 in a 0–1 range with no ticks.
        dialog->Button1->click();
        for (const QSlider *slider : dialog->findChildren<QSlider *>()) {
            SCOPED_TRACE(slider->objectName().toStdString());
            EXPECT_FALSE(slider->isEnabled());
            EXPECT_EQ(slider->minimum(), 0);
            EXPECT_EQ(slider->maximum(), 1);
            EXPECT_EQ(slider->value(), 1);
            EXPECT_EQ(slider->tickInterval(), 0);
        }
    }
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(DeviceDialogsTest, DialogsOpenBesideTheWindowOnItsScreenWithoutPilingUp) {
    // Where each goes: right of the window, else left of it, else at the screen's edge; below the
    // ones already open.
    const QRect screen(0, 0, 1366, 728);
    // The sizes match the two slider dialogs' fixed sizes checked earlier.
    const QSize quality(463, 288), camera(401, 313);
    // Worked cases on a 1366 × 728 screen. Right of a window 661 wide, a 463-wide dialog fits at x
    // 661, and the next dialog stacks below it at y 288. A window at x 700 leaves no room on the
    // right (1361 + 463 > 1366), so the dialog goes left at 700 - 463 = 237. A window from 300 to
    // 961 fits on neither side, so the dialog goes to the right edge at 1366 - 463 = 903. A window
    // partly off the screen has its y clamped to 0.
    const struct {
        QRect window;
        QSize dialog;
        QList<QRect> open;
        QPoint expected;
    } cases[] = {
        {{0, 0, 661, 738}, quality, {}, {661, 0}},
        {{0, 0, 661, 738}, camera, {QRect({661, 0}, quality)}, {661, 288}},
        {{700, 40, 661, 688}, quality, {}, {237, 40}},  // no room right: left of the window
        {{300, 0, 661, 728}, quality, {}, {903, 0}},    // room on neither side: at the right edge
        {{-100, -20, 661, 738}, quality, {}, {561, 0}}, // a window partly off the screen
        {{0, 0, 661, 738}, quality, {QRect(661, 0, 463, 300), QRect(661, 300, 463, 300)}, {601, 440}},
    };
    for (const auto &c : cases) {
        const QPoint at = TForm_MainDemo::placeBeside(c.window, c.dialog, screen, c.open);
        EXPECT_EQ(at, c.expected) << c.window.x() << "," << c.window.y();
        // Whatever rule applies, the dialog must lie wholly on the screen.
        EXPECT_TRUE(screen.contains(QRect(at, c.dialog)));
    }

    // Real clicks: each dialog on the window's screen, none left of or above the window where the
    // screen has room, and one already open stays where it is.
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    window->show();
    window->move(0, 0);
    ASSERT_TRUE(window->Button13->isEnabled() && window->Button11->isEnabled());
    // The available geometry leaves out areas the screen reserves, so the dialogs' top-left
    // corners are checked against the area they may really use.
    const QRect area = window->screen()->availableGeometry();
    QTest::mouseClick(window->Button13, Qt::LeftButton);
    QTest::mouseClick(window->Button11, Qt::LeftButton);
    for (QWidget *dialog : {static_cast<QWidget *>(window->Form_VideoQuality),
                            static_cast<QWidget *>(window->Form_CameraControl)}) {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(area.contains(dialog->frameGeometry().topLeft())) << dialog->objectName().toStdString();
        EXPECT_GE(dialog->x(), window->x());
        EXPECT_GE(dialog->y(), window->y());
    }
    const QPoint kept = window->Form_VideoQuality->pos();
    QTest::mouseClick(window->Button13, Qt::LeftButton);
    // A second click on an open dialog must not move it.
    EXPECT_EQ(window->Form_VideoQuality->pos(), kept);
    window->ShowDialogNearVideo(nullptr);
}

TEST_F(DeviceDialogsTest, TuningLinesAreWrittenIntoTheTunersMemo) {
    TForm_TVTuner &tuner = *window->Form_TVTuner;
    EXPECT_EQ(tuner.Memo1->toPlainText(), QStringLiteral("channels:"));
    const struct {
        bool weakChannels;
        int channel;
        bool success, isWeak;
        const char *line;
    } cases[] = {
        {true, 21, true, false, "21(+): 471 Mhz"}, {true, 23, true, true, "23(-): 487 Mhz"},
        {false, 21, true, false, "21: 471 Mhz"},   {false, 23, true, true, "23: 487 Mhz"},
        {true, 22, false, false, "22..."},         {false, 22, false, false, "22..."},
    };
    for (const auto &c : cases) {
        engine().TVAutoTuneWeakChannels = c.weakChannels;
        // Channel 21 is reported at 471.25 MHz and shown truncated as 471 Mhz; channel 23 at
        // 487.25 MHz shows as 487.
        const qint64 frequency = c.channel == 21 ? 471'250'000 : 487'250'000;
        window->VideoGrabber1TVTuningChannel(c.channel, c.success, c.isWeak, frequency,
                                             frequency + 5'500'000);
        // When weak channels are searched, each found channel is marked (+) if strong or (-) if
        // weak; otherwise no mark is shown. A failed step shows just the channel and "...". Each
        // call appends one memo line.
        EXPECT_EQ(tuner.Memo1->toPlainText().split(QLatin1Char('\n')).last(), QString::fromUtf8(c.line));
    }
    window->VideoGrabber1TVTuningCompleted(true);
    EXPECT_EQ(tuner.Memo1->toPlainText().split(QLatin1Char('\n')).last(), QStringLiteral("done."));
    window->VideoGrabber1TVTuningCompleted(false);
    EXPECT_EQ(tuner.Memo1->toPlainText().split(QLatin1Char('\n')).last(), QStringLiteral("cancelled."));
}

TEST_F(DeviceDialogsTest, AutoTuneRunsAndRefusesCommandsMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    TForm_TVTuner &tuner = *window->Form_TVTuner;
    // Button27 comes before Button1 starts the automatic tuning, which restarts the memo with
    // "tuning...".
    window->Button27->click();
    QSignalSpy completed(window->VideoGrabber1, &TCaptureEngine::OnTVTuningCompleted);
    tuner.Button1->click();
    const QStringList first = tuner.Memo1->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(first.first(), QStringLiteral("tuning..."));
    tuner.Edit1->setText(QStringLiteral("22"));
    // The three tuner commands issued during the tuning are each refused with the same logged
    // error: Button4 for the channel, Button3 for the country code, and RadioButton2 for the input
    // type.
    tuner.Button4->click();
    tuner.Button3->click();
    tuner.RadioButton2->click();
    EXPECT_EQ(logLines(),
              QStringList(3, QStringLiteral("[Error] tv commands not allowed during tv auto tuning")));
    ASSERT_TRUE(completed.wait(20000));
    QStringList lines = tuner.Memo1->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.last(), QStringLiteral("done."));
    EXPECT_TRUE(lines.contains(QStringLiteral("21: 471 Mhz")));
    EXPECT_TRUE(lines.contains(QStringLiteral("22...")));

    // Cancelled at the next channel step.
    tuner.Button1->click();
    // Button2 cancels a running tune; it ends at the next channel step with "cancelled." as the
    // last line.
    tuner.Button2->click();
    ASSERT_TRUE(completed.wait(20000));
    lines = tuner.Memo1->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("tuning..."));
    EXPECT_EQ(lines.last(), QStringLiteral("cancelled."));
}

TEST_F(DeviceDialogsTest, TunerFieldsAreReadAsNumbersAndRefreshedWithTheDevice) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    TForm_TVTuner &tuner = *window->Form_TVTuner;
    EXPECT_EQ(tuner.Edit1->text(), QStringLiteral("21"));
    EXPECT_TRUE(tuner.RadioButton1->isChecked());
    const struct {
        QLineEdit *field;
        QPushButton *ok;
        const char *text;
        int channel, countryCode;
        const char *logged;
    } cases[] = {
        {tuner.Edit1, tuner.Button4, "22", 22, 0, nullptr},
        {tuner.Edit7, tuner.Button3, "44", 22, 44, nullptr},
        {tuner.Edit7, tuner.Button3, "uk", 22, 0, nullptr},
        {tuner.Edit1, tuner.Button4, "abc", 22, 0, "[Error] tv channel not set"}, // read as channel 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The log is cleared for each case, so logLines shows only that case's output.
        window->Memo1->clear();
        c.field->setText(QString::fromUtf8(c.text));
        c.ok->click();
        EXPECT_EQ(engine().TVChannel(), c.channel);
        EXPECT_EQ(engine().TVCountryCode(), c.countryCode);
        EXPECT_EQ(logLines(), c.logged ? QStringList{QString::fromUtf8(c.logged)} : QStringList());
    }
    tuner.RadioButton2->click();
    EXPECT_EQ(engine().TVInputType(), int(tv_Antenna));
    tuner.CheckBox1->click();
    EXPECT_TRUE(engine().TVAutoTuneWeakChannels);

    // The fields follow the device when it is opened again.
    tuner.Edit1->setText(QStringLiteral("5"));
    tuner.RadioButton1->setChecked(true);
    // Opening the other device and then the card again must overwrite the typed "5" and the radio
    // choice with the device's own settings: channel 22, country 0 and the antenna input chosen
    // earlier.
    ASSERT_NO_FATAL_FAILURE(selectDevice(false));
    EXPECT_EQ(tuner.Edit1->text(), QStringLiteral("0"));
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    EXPECT_EQ(tuner.Edit1->text(), QStringLiteral("22"));
    EXPECT_EQ(tuner.Edit7->text(), QStringLiteral("0"));
    EXPECT_TRUE(tuner.RadioButton2->isChecked());
}

TEST_F(DeviceDialogsTest, VideoControlBoxesMapToTheModeBits) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    TForm_VideoControl &control = *window->Form_VideoControl;
    const struct {
        QCheckBox *box;
        const char *caption;
        int bit;
    } cases[] = {{control.CheckBox1, "垂直翻转", 1},
                 {control.CheckBox2, "水平翻转", 2},
                 {control.CheckBox3, "external trigger", 4},
                 {control.CheckBox4, "simulates trigger (enable external trigger first)", 8}};
    // Each box maps to one mode bit: 1, 2, 4, 8. A box alone, applied by Button1, gives its bit,
    // and is unchecked again before the next case.
    window->Button26->click();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.caption));
        EXPECT_TRUE(c.box->isEnabled());
        EXPECT_FALSE(c.box->isChecked());
        c.box->click();
        control.Button1->click();
        EXPECT_EQ(engine().VideoControlMode(), c.bit);
        c.box->click();
    }
    control.CheckBox1->click();
    control.CheckBox3->click();
    control.Button1->click();
    // The boxes combine as bits: flip (1) and external trigger (4) give 5.
    EXPECT_EQ(engine().VideoControlMode(), 5);
    ASSERT_NO_FATAL_FAILURE(selectDevice(false));
    for (const auto &c : cases)
        EXPECT_FALSE(c.box->isEnabled()) << c.caption;
    // The boxes keep what the user set.
    EXPECT_TRUE(control.CheckBox1->isChecked() && control.CheckBox3->isChecked());
}

TEST_F(DeviceDialogsTest, DevicePageSetsControlsAndTheStandard) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    // The scripted modal picks standard index 2 and emits activated by hand, because
    // setCurrentIndex does not emit it. It then sets the spin box named "Hue" to -300 and accepts,
    // so both must reach the engine and ComboBox8.
    dialogs->modals.push_back([](QDialog &page) {
        auto *standards = page.findChild<QComboBox *>(QStringLiteral("standards"));
        EXPECT_NE(standards, nullptr);
        if (standards) {
            standards->setCurrentIndex(2);
            emit standards->activated(2);
        }
        for (QSpinBox *editor : page.findChildren<QSpinBox *>())
            if (editor->accessibleName() == QLatin1String("Hue"))
                editor->setValue(-300);
        return int(QDialog::Accepted);
    });
    window->Button10->click();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("modal"));
    EXPECT_EQ(engine().VideoQuality(vq_Hue).value, -300);
    EXPECT_EQ(engine().AnalogVideoStandard(), 2);
    EXPECT_EQ(window->ComboBox8->currentIndex(), 2);
}

TEST_F(DeviceDialogsTest, ADevicePageWithNothingToSetIsExplainedNotShownEmpty) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(false));
    // The test-pattern camera has neither controls nor analog standards.
    ASSERT_TRUE(DevicePagesDialog(&engine(), window.get()).empty());
    QTest::mouseClick(window->Button10, Qt::LeftButton);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("message"));
    EXPECT_TRUE(dialogs->calls[0].text.contains(QStringLiteral("没有可在这里调整的属性")));
    EXPECT_TRUE(dialogs->calls[0].text.contains(QStringLiteral("v4l-utils")));
}

TEST_F(DeviceDialogsTest, FormatPageOnTheCameraNotOnTheDVCard) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    // Called directly because the button is disabled for this device; the engine refuses with a
    // logged reason and no dialog opens.
    window->Button3Click(); // disabled on the card; the engine says why
    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("[Error] format dialog not available for a DV source")});

    ASSERT_NO_FATAL_FAILURE(selectDevice(false));
    dialogs->modals.push_back([](QDialog &page) {
        auto &format = dynamic_cast<FormatPagesDialog &>(page);
        // Accepted choices reach the engine, and the main window's fields follow: Edit1 shows the
        // rate with two decimals, and ComboBox1 and ComboBox7 show the new indexes.
        format.sizes->setCurrentIndex(2);
        format.subtypes->setCurrentIndex(1);
        format.frameRate->setValue(15);
        return int(QDialog::Accepted);
    });
    window->Button3->click();
    EXPECT_EQ(engine().VideoSize(), 2);
    EXPECT_EQ(engine().VideoSubtype(), 1);
    EXPECT_EQ(window->Edit1->text(), QStringLiteral("15.00"));
    EXPECT_EQ(window->ComboBox1->currentIndex(), 2);
    EXPECT_EQ(window->ComboBox7->currentIndex(), 1);
    // Cancelled, nothing changes.
    dialogs->modals.push_back([](QDialog &page) {
        dynamic_cast<FormatPagesDialog &>(page).sizes->setCurrentIndex(4);
        return int(QDialog::Rejected);
    });
    window->Button3->click();
    EXPECT_EQ(engine().VideoSize(), 2);
}

TEST_F(DeviceDialogsTest, ValuesAreRestoredWhenTheDeviceIsOpenedAgain) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    window->Button13->click();
    // Moving the hue slider to its minimum stores the property's maximum, 10000.
    window->Form_VideoQuality->TrackBar3->triggerAction(QAbstractSlider::SliderToMinimum);
    window->Button11->click();
    pressKey(window->Form_CameraControl->TrackBar4, Qt::Key_Up); // zoom 100 → 110
    window.reset();

    window = std::make_unique<TForm_MainDemo>();
    // The new window opens a device by itself; the test waits for that before selecting the card,
    // so the two openings do not overlap.
    QSignalSpy opened(window->VideoGrabber1, &TCaptureEngine::OnChangeVideoDevice);
    ASSERT_TRUE(opened.wait(5000));
    ASSERT_NO_FATAL_FAILURE(selectDevice(true));
    window->Button13->click();
    EXPECT_EQ(window->Form_VideoQuality->TrackBar3->value(), -10000);
    EXPECT_EQ(engine().VideoQuality(vq_Hue).value, 10000);
    window->Button11->click();
    EXPECT_EQ(engine().CameraControl(cc_Zoom).value, 110);
    // The restored zoom of 110 shows mirrored in its 100–400 range: 400 + 100 - 110 = 390.
    EXPECT_EQ(window->Form_CameraControl->TrackBar4->value(), 400 + 100 - 110);
}

} // namespace
