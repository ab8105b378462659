/*
 * Tests how the main window opens the picture browser (TForm3) and how the browser behaves: which
 * picture types open, the metronome switch with its speed check and click timing in the audio
 * output, the beat light, auto-scrolling, wheel scrolling, zoom, dragging and keys. openBrowser
 * wraps a plain white picture of a given size in a 400x300 window. It runs pending events so that
 * layout and scroll ranges are in place before a test reads them. BrowserKeysTest uses a picture
 * 6000 pixels tall so that page moves have room on both sides.
 */
#include "FullScreenBrowser.h"
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "PictureControl.h"
#include "UserInput.h"

#include "Metronome.h"
#include "PipelineOwner.h"
#include "Sounds.h"

#include <QTest>

#include <mutex>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace {

class BrowserTest : public MainWindowFixture {
protected:
    // The default 300x2000 picture is taller than the window, so vertical scrolling has a range.
    std::unique_ptr<TForm3> openBrowser(QSize size = {300, 2000}) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        auto browser = std::make_unique<TForm3>(picture);
        browser->resize(400, 300);
        browser->show();
        QCoreApplication::processEvents();
        return browser;
    }
};

// Clicking with no picture shown gives one message. Button3 on the BMP adds no dialog, so the
// count stays at 1. The JPG opens the browser modally, and the handler reads its caption, tooltip
// and picture size before rejecting it.
TEST_F(BrowserTest, OpensOnlyForJpegAndGifPictures) {
    LibraryBuilder library(folder.libraryPath());
    const int bitmap =
        library.picture(0, QStringLiteral("bmp"), QStringLiteral(".bmp"), encodedPicture({4, 3}, "BMP"));
    const int jpeg =
        library.picture(0, QStringLiteral("jpg"), QStringLiteral(".jpg"), encodedPicture({40, 30}, "JPG"));
    TForm1 &window = openWindow();

    window.Image1Click();
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("请选择一个有效的曲谱")});

    window.ShowNode(bitmap);
    window.Button3->click();
    EXPECT_EQ(dialogs->calls.size(), 1u);

    QString caption, hint;
    QSize shown;
    dialogs->modals.push_back([&](QDialog &dialog) {
        auto &browser = static_cast<TForm3 &>(dialog);
        caption = browser.windowTitle();
        hint = browser.Image1->toolTip();
        shown = browser.Image1->size();
        return int(QDialog::Rejected);
    });
    window.ShowNode(jpeg);
    window.Button3->click();
    EXPECT_EQ(caption, QStringLiteral("浏览曲谱"));
    EXPECT_EQ(hint, QStringLiteral("曲谱图片大小：40 X 30     单击关闭"));
    // The picture opens at its own 40x30 size.
    EXPECT_EQ(shown, QSize(40, 30));
}

TEST_F(BrowserTest, RefusedSpeedsShowTheMessageAndSoundNothing) {
    auto browser = openBrowser();
    // Empty, zero and negative values are refused along with the others. The handler is called
    // directly after setChecked, so the switch stays checked after a refusal, and the loop
    // unchecks it before trying the next value.
    for (const char *speed : {"1", "220", "0", "-3", ""}) {
        dialogs->calls.clear();
        browser->Edit1->setText(QString::fromUtf8(speed));
        browser->SpeedButton4->setChecked(true);
        browser->SpeedButton4Click();
        EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("请输入一个有效的数值，在1到220之间")})
            << speed;
        EXPECT_FALSE(browser->Timer2->isRunning()) << speed;
        EXPECT_TRUE(browser->SpeedButton4->isChecked()) << speed;
        browser->SpeedButton4->setChecked(false);
    }
}

TEST_F(BrowserTest, MetronomeStartsWithTheIntervalAndStopsWhenReleased) {
    auto browser = openBrowser();
    browser->Edit1->setText(QStringLiteral("160"));
    browser->SpeedButton4->click();
    // 60000 / 160 = 375 ms per beat. The same value is shown in Label1 and used as the timer
    // interval.
    EXPECT_EQ(browser->Label1->text(), QStringLiteral("375"));
    EXPECT_EQ(browser->Timer2->interval(), 375);
    EXPECT_TRUE(browser->Timer2->isRunning());

    // A new speed waits for the switch to be pressed again.
    browser->Edit1->setText(QStringLiteral("60"));
    // The speed is read only when the switch is pressed, so a tick with 60 in the box keeps 375.
    browser->Timer2Timer();
    EXPECT_EQ(browser->Timer2->interval(), 375);

    browser->SpeedButton4->click();
    EXPECT_FALSE(browser->Timer2->isRunning());
}

TEST_F(BrowserTest, TheSwitchPutsClicksIntoTheStreamAndTheLightShowsThem) {
    auto browser = openBrowser();
    browser->Edit1->setText(QStringLiteral("219"));
    browser->SpeedButton4->click();
    ASSERT_TRUE(browser->Timer2->isRunning());
    // 60000 / 219 = 273.97, shown as 274.
    EXPECT_EQ(browser->Label1->text(), QStringLiteral("274"));

    // Where sound starts after silence in what reaches the output, by the stream's frames.
    struct Onsets {
        std::mutex lock;
        std::vector<qint64> frames;
        qint64 silentFrames = 441;
    };
    auto onsets = std::make_shared<Onsets>();
    PipelineOwner *output = browser->Timer2->clock().output();
    ASSERT_TRUE(output);
    const GstPtr<GstElement> sink = elementByName(output->get(), "output");
    const GstPtr<GstPad> pad = staticPad(sink.get(), "sink");
    output->addProbe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            Onsets &onsets = PipelineOwner::dataOf<Onsets>(data);
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            GstMapInfo map;
            // A buffer that cannot be mapped is passed on without being counted.
            if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
                return GST_PAD_PROBE_OK;
            const auto *samples = reinterpret_cast<const qint16 *>(map.data);
            // Frame index of the buffer's first frame, from its timestamp scaled to the sample
            // rate.
            const auto first =
                qint64(gst_util_uint64_scale(GST_BUFFER_PTS(buffer), BeatRenderer::sampleRate, GST_SECOND));
            const std::lock_guard guard(onsets.lock);
            // Samples are interleaved, so stepping by the channel count reads only each frame's
            // first sample.
            for (gsize i = 0; i < map.size / sizeof(qint16); i += BeatRenderer::channels) {
                // Sound after 10 ms of silence: a click's own zero crossings are no onsets.
                if (samples[i] == 0) {
                    ++onsets.silentFrames;
                    continue;
                }
                if (onsets.silentFrames >= 441)
                    onsets.frames.push_back(first + qint64(i / BeatRenderer::channels));
                onsets.silentFrames = 0;
            }
            gst_buffer_unmap(buffer, &map);
            return GST_PAD_PROBE_OK;
        },
        onsets);
    // Waits up to 10 s for two onsets to reach the sink.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard guard(onsets->lock);
            return onsets->frames.size() >= 2;
        },
        10000));
    {
        // The click's first sound sits on the beat: 274 ms apart, the first one interval after the press.
        const MixerSamples click = SoundMixer::decode(builtInClick());
        // Counts the click's own leading silent frames, stepping two samples at a time. The heard
        // onset is the beat frame plus this lead.
        qint64 lead = 0;
        while ((*click)[static_cast<std::size_t>(lead * 2)] == 0)
            ++lead;
        const std::lock_guard guard(onsets->lock);
        // 12083 and 24167 are one and two 274 ms intervals in frames, counted from the press; they
        // fit 44100 frames per second.
        EXPECT_EQ(onsets->frames[0], 12083 + lead);
        EXPECT_EQ(onsets->frames[1], 24167 + lead);
    }

    // The light: on when the output reaches a beat, off a moment later.
    browser->BeatLightOff();
    browser->ShowBeat(0);
    EXPECT_TRUE(browser->isBeatLit());
    browser->BeatLightOff();
    EXPECT_FALSE(browser->isBeatLit());
    // A beat far past the current output position leaves the light dark and arms BeatLightTimer
    // with a long wait. BeatHeard then lights it as the timer would.
    browser->ShowBeat(browser->Timer2->clock().outputPosition() + 60'000'000'000);
    EXPECT_FALSE(browser->isBeatLit());
    ASSERT_TRUE(browser->BeatLightTimer->isActive());
    EXPECT_GT(browser->BeatLightTimer->interval(), 50'000);
    browser->BeatHeard();
    EXPECT_TRUE(browser->isBeatLit());

    browser->SpeedButton4->click();
    EXPECT_FALSE(browser->Timer2->isRunning());
    // Stopping the metronome also releases its output.
    EXPECT_EQ(browser->Timer2->clock().output(), nullptr);
}

// Pressing either switch unchecks the other. The metronome is not stopped at once but at its next
// tick, and the scroll ticks move nothing once the metronome is back on.
TEST_F(BrowserTest, TheTwoSwitchesExcludeEachOther) {
    auto browser = openBrowser();
    browser->SpeedButton4->click();
    EXPECT_TRUE(browser->Timer2->isRunning());
    browser->SpeedButton5->click();
    EXPECT_FALSE(browser->SpeedButton4->isChecked());
    EXPECT_TRUE(browser->Timer1->isActive());
    // The metronome falls silent at its next tick.
    browser->Timer2Timer();
    EXPECT_FALSE(browser->Timer2->isRunning());

    browser->SpeedButton4->click();
    EXPECT_FALSE(browser->SpeedButton5->isChecked());
    const int before = browser->ScrollBox1->verticalScrollBar()->value();
    browser->Timer1Timer();
    EXPECT_EQ(browser->ScrollBox1->verticalScrollBar()->value(), before);
}

TEST_F(BrowserTest, ScrollingAddsTheSliderPositionEachTick) {
    auto browser = openBrowser();
    QScrollBar *bar = browser->ScrollBox1->verticalScrollBar();
    browser->SpeedButton5->click();
    const struct {
        int speed;
        int expected;
    } steps[] = {{0, 0}, {10, 10}, {10, 20}, {2, 22}};
    for (const auto &step : steps) {
        browser->TrackBar1->setValue(step.speed);
        browser->Timer1Timer();
        EXPECT_EQ(bar->value(), step.expected) << step.speed;
    }
    // At the maximum the scroll stays clamped there.
    bar->setValue(bar->maximum());
    browser->Timer1Timer();
    EXPECT_EQ(bar->value(), bar->maximum());

    // A 50x50 picture fits inside the window, so there is no range and a tick leaves the value at
    // 0.
    auto small = openBrowser({50, 50});
    small->SpeedButton5->click();
    small->TrackBar1->setValue(10);
    small->Timer1Timer();
    EXPECT_EQ(small->ScrollBox1->verticalScrollBar()->value(), 0);
}

TEST_F(BrowserTest, WheelZoomAndDragging) {
    auto browser = openBrowser({300, 2000});
    browser->FormMouseWheel(-120);
    // One notch down (-120) scrolls 8 pixels, and one notch up brings it back.
    EXPECT_EQ(browser->ScrollBox1->verticalScrollBar()->value(), 8);
    browser->FormMouseWheel(120);
    EXPECT_EQ(browser->ScrollBox1->verticalScrollBar()->value(), 0);

    browser->SpeedButton1Click();
    // Zooming in scales by 1.25: 300 x 2000 becomes 375 x 2500. Zooming out returns to 300 x 2000,
    // and SpeedButton3 goes back to automatic size.
    EXPECT_EQ(browser->Image1->size(), QSize(375, 2500));
    browser->SpeedButton2Click();
    EXPECT_EQ(browser->Image1->size(), QSize(300, 2000));
    browser->SpeedButton3Click();
    EXPECT_TRUE(browser->Image1->autoSize());

    const QPoint start = browser->Image1->pos();
    browser->Image1DragOver(200, 300);
    // The picture moves by x - width/2 and y - height/12: 200 - 150 = 50 and 300 - 166 = 134,
    // using integer division.
    EXPECT_EQ(browser->Image1->pos(), start + QPoint(200 - 300 / 2, 300 - 2000 / 12));
}

TEST_F(BrowserTest, OneWheelNotchAnywhereScrollsOneLine) {
    auto browser = openBrowser({300, 2000});
    QScrollBar *bar = browser->ScrollBox1->verticalScrollBar();
    QWidget *canvas = browser->Image1->parentWidget();
    // The picture must start more than three pixels in, so that point (2, 2) on the canvas lies
    // beside it.
    ASSERT_GT(browser->Image1->x(), 3);
    const struct {
        const char *place;
        QPoint at;
        QWidget *under;
    } places[] = {{"picture", browser->Image1->mapTo(browser.get(), QPoint(150, 20)), browser->Image1},
                  {"beside the picture", canvas->mapTo(browser.get(), QPoint(2, 2)), canvas},
                  {"scroll bar", centreOf(browser.get(), bar), bar}};
    for (const Delivery delivery : {Delivery::Sent, Delivery::FromSystem})
        for (const auto &place : places) {
            SCOPED_TRACE(testing::Message()
                         << place.place << (delivery == Delivery::Sent ? ", sent" : ", from the system"));
            bar->setValue(0);
            // turnWheel returns the widget under the point, which confirms the notch landed on the
            // intended place. Every place and both deliveries must give the same 8-pixel step.
            EXPECT_EQ(turnWheel(browser.get(), place.at, -120, delivery), place.under);
            EXPECT_EQ(bar->value(), 8);
            turnWheel(browser.get(), place.at, -120, delivery);
            EXPECT_EQ(bar->value(), 16);
            turnWheel(browser.get(), place.at, 120, delivery);
            EXPECT_EQ(bar->value(), 8);
        }
}

class BrowserKeysTest : public BrowserTest {
protected:
    void SetUp() override {
        browser = openBrowser({300, 6000});
        bar = browser->ScrollBox1->verticalScrollBar();
        // A page move is nine tenths of the viewport's height, truncated to whole pixels.
        screen = browser->ScrollBox1->viewport()->height() * 9 / 10;
        // More than three screens of range, so no move in the table below is clamped unless the
        // table says so.
        ASSERT_GT(bar->maximum(), 3 * screen);
    }

    std::unique_ptr<TForm3> browser;
    QScrollBar *bar = nullptr;
    int screen = 0;
};

TEST_F(BrowserKeysTest, PageTurnKeysMoveAScreenAndStopAtTheEnds) {
    const int end = bar->maximum();
    const struct {
        const char *name;
        int key;
        QString text;
        int from;
        int to;
    } presses[] = {
        {"PageDown", Qt::Key_PageDown, {}, 0, screen},
        {"Space", Qt::Key_Space, QStringLiteral(" "), 0, screen},
        {"Right", Qt::Key_Right, {}, screen, 2 * screen},
        {"Down", Qt::Key_Down, {}, 5, screen + 5},
        {"PageDown near the end", Qt::Key_PageDown, {}, end - 3, end},
        {"Space at the end", Qt::Key_Space, QStringLiteral(" "), end, end},
        {"PageUp", Qt::Key_PageUp, {}, end, end - screen},
        {"Left", Qt::Key_Left, {}, 2 * screen, screen},
        {"Up near the top", Qt::Key_Up, {}, 5, 0},
        {"PageUp at the top", Qt::Key_PageUp, {}, 0, 0},
        {"Home", Qt::Key_Home, {}, end - 7, 0},
        {"End", Qt::Key_End, {}, 7, end},
    };
    // Wherever the focus is: the picture, a switch, the speed slider, the window.
    QWidget *receivers[] = {browser->ScrollBox1, browser->SpeedButton4, browser->SpeedButton5,
                            browser->TrackBar1, browser.get()};
    // Each key is tried on each receiver, starting from its own position, so one press cannot
    // affect the next.
    for (QWidget *receiver : receivers)
        for (const auto &press : presses) {
            SCOPED_TRACE(testing::Message() << press.name << " on " << receiver->objectName().toStdString());
            bar->setValue(press.from);
            pressKey(receiver, press.key, press.text);
            EXPECT_EQ(bar->value(), press.to);
        }
}

TEST_F(BrowserKeysTest, PlusAndMinusZoomAsTheButtonsDo) {
    pressKey(browser->ScrollBox1, Qt::Key_Plus, QStringLiteral("+"));
    // Plus scales by 1.25, so 6000 becomes 7500. Minus undoes it, and the keypad minus scales by
    // 0.8 again, to 240 x 4800.
    EXPECT_EQ(browser->Image1->size(), QSize(375, 7500));
    pressKey(browser->ScrollBox1, Qt::Key_Minus, QStringLiteral("-"));
    EXPECT_EQ(browser->Image1->size(), QSize(300, 6000));
    // The keypad's keys too.
    pressKey(browser->ScrollBox1, Qt::Key_Minus, QStringLiteral("-"), Qt::KeypadModifier);
    EXPECT_EQ(browser->Image1->size(), QSize(240, 4800));
}

TEST_F(BrowserKeysTest, KeysLeaveTheMetronomeAndTheScrollingAsTheyWere) {
    const int keys[] = {Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Right, Qt::Key_Down,
                        Qt::Key_PageUp,   Qt::Key_Left,  Qt::Key_Up,    Qt::Key_Home,
                        Qt::Key_End,      Qt::Key_Plus,  Qt::Key_Minus};
    // Presses every key on both switches, the slider and the picture, to check that Space does not
    // toggle a switch and arrows do not move the slider.
    auto pressAll = [&] {
        for (QWidget *receiver :
             {static_cast<QWidget *>(browser->SpeedButton4), static_cast<QWidget *>(browser->SpeedButton5),
              static_cast<QWidget *>(browser->TrackBar1), static_cast<QWidget *>(browser->ScrollBox1)})
            for (int key : keys)
                pressKey(receiver, key, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    };

    browser->SpeedButton4->click();
    ASSERT_TRUE(browser->Timer2->isRunning());
    pressAll();
    EXPECT_TRUE(browser->SpeedButton4->isChecked());
    EXPECT_FALSE(browser->SpeedButton5->isChecked());
    EXPECT_TRUE(browser->Timer2->isRunning());
    // 1000 ms is 60000 / 60, the box's starting speed. The slider keeps its starting value of 2,
    // and the combo box keeps its first entry.
    EXPECT_EQ(browser->Timer2->interval(), 1000);
    EXPECT_EQ(browser->TrackBar1->value(), 2);
    EXPECT_EQ(browser->ComboBox1->currentIndex(), 0);

    browser->SpeedButton5->click();
    browser->TrackBar1->setValue(4);
    pressAll();
    EXPECT_TRUE(browser->SpeedButton5->isChecked());
    EXPECT_FALSE(browser->SpeedButton4->isChecked());
    EXPECT_TRUE(browser->Timer1->isActive());
    EXPECT_EQ(browser->TrackBar1->value(), 4);
    const int before = bar->value();
    browser->Timer1Timer();
    // std::min because the scroll clamps at the maximum.
    EXPECT_EQ(bar->value(), std::min(before + 4, bar->maximum()));
}

TEST_F(BrowserKeysTest, TextBoxesKeepTheirEditingKeys) {
    browser->Edit1->setFocus();
    pressKey(browser->Edit1, Qt::Key_Minus, QStringLiteral("-"));
    pressKey(browser->Edit1, Qt::Key_Home);
    pressKey(browser->Edit1, Qt::Key_Space, QStringLiteral(" "));
    // The box starts with "60". The minus sign is typed at the end, Home moves the caret to the
    // start and Space inserts there, giving " 60-". Nothing is zoomed or scrolled.
    EXPECT_EQ(browser->Edit1->text(), QStringLiteral(" 60-"));
    EXPECT_EQ(browser->Image1->size(), QSize(300, 6000));
    EXPECT_EQ(bar->value(), 0);
    // The pedals' page keys turn the page from the speed box as well; the sound stays.
    pressKey(browser->Edit1, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), screen);
    // Down from the combo box's text field turns the page but leaves the selected entry alone.
    pressKey(browser->ComboBox1->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(bar->value(), 2 * screen);
    EXPECT_EQ(browser->ComboBox1->currentIndex(), 0);
}

TEST_F(BrowserKeysTest, EscapeCloses) {
    browser->SpeedButton4->click();
    // Escape rejects the dialog, hides it and stops the running metronome.
    pressKey(browser->ScrollBox1, Qt::Key_Escape);
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(browser->result(), int(QDialog::Rejected));
    EXPECT_FALSE(browser->Timer2->isRunning());
}

} // namespace
