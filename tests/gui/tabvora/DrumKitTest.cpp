#include "DrumKit.h"
#include "MainWindowFixture.h"
#include "WaveFile.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

namespace {

class DrumKitTest : public MainWindowFixture {
protected:
    // The main window shown, active, with the drum kit page in front.
    DrumKit &showKit() {
        TForm1 &window = openWindow();
        window.show();
        window.PageControl1->setCurrentWidget(window.TabSheet5);
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        DrumKit *kit = window.TabSheet5->findChild<DrumKit *>();
        EXPECT_TRUE(kit);
        return *kit;
    }
};

TEST_F(DrumKitTest, APadForEachPieceNamedAndKeyed) {
    DrumKit &kit = showKit();
    const struct {
        Drum drum;
        QString name;
        QString key;
    } pads[] = {
        {Drum::Kick, QStringLiteral("底鼓"), QStringLiteral("空格 / B")},
        {Drum::Snare, QStringLiteral("军鼓"), QStringLiteral("F")},
        {Drum::ClosedHiHat, QStringLiteral("闭镲"), QStringLiteral("D")},
        {Drum::OpenHiHat, QStringLiteral("开镲"), QStringLiteral("S")},
        {Drum::HighTom, QStringLiteral("高音嗵鼓"), QStringLiteral("J")},
        {Drum::MiddleTom, QStringLiteral("中音嗵鼓"), QStringLiteral("K")},
        {Drum::FloorTom, QStringLiteral("落地嗵鼓"), QStringLiteral("L")},
        {Drum::Crash, QStringLiteral("吊镲"), QStringLiteral("A")},
        {Drum::Ride, QStringLiteral("叮叮镲"), QStringLiteral(";")},
    };
    for (const auto &pad : pads) {
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(kit.pad(pad.drum));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->role(), QAccessible::Button);
        EXPECT_EQ(reader->text(QAccessible::Name), pad.name);
        EXPECT_EQ(reader->text(QAccessible::Description), QStringLiteral("按键：") + pad.key);
        EXPECT_TRUE(kit.pad(pad.drum)->isVisible());
    }
    // From the drummer's seat: hi-hat left of the snare, snare left of the kick, floor tom right of it,
    // crash and ride above on either side.
    auto centre = [&kit](Drum drum) { return kit.pad(drum)->geometry().center(); };
    EXPECT_LT(centre(Drum::ClosedHiHat).x(), centre(Drum::Snare).x());
    EXPECT_LT(centre(Drum::Snare).x(), centre(Drum::Kick).x());
    EXPECT_LT(centre(Drum::Kick).x(), centre(Drum::FloorTom).x());
    EXPECT_LT(centre(Drum::Crash).y(), centre(Drum::Snare).y());
    EXPECT_LT(centre(Drum::Ride).y(), centre(Drum::FloorTom).y());
    EXPECT_GT(centre(Drum::Ride).x(), centre(Drum::Kick).x());
    // The back button stays at the top right, above the kit.
    EXPECT_LE(form->BitBtn17->geometry().bottom(), kit.geometry().top());
    EXPECT_GT(form->BitBtn17->geometry().left(), form->TabSheet5->width() / 2);
}

TEST_F(DrumKitTest, KeysAndPadPressesPlayOverlappingVoices) {
    DrumKit &kit = showKit();
    SoundMixer &mixer = kit.mixer();
    QSignalSpy started(&mixer, &SoundMixer::voiceStarted);

    // A key pressed anywhere on the page: the snare sounds and its pad lights.
    QTest::keyClick(form->TabSheet5, Qt::Key_F);
    EXPECT_EQ(mixer.activeVoiceCount(), 1);
    EXPECT_EQ(kit.flashOf(Drum::Snare), 1.0);
    ASSERT_TRUE(started.wait(5000));
    QTest::keyClick(form->BitBtn17, Qt::Key_Space); // the back button has the focus: still the kick
    EXPECT_EQ(kit.flashOf(Drum::Kick), 1.0);

    // The crash sounds as the pad is pressed, before the button is let go.
    QAbstractButton *crash = kit.pad(Drum::Crash);
    QTest::mousePress(crash, Qt::LeftButton, {}, crash->rect().center());
    EXPECT_EQ(kit.flashOf(Drum::Crash), 1.0);
    while (started.count() < 3)
        ASSERT_TRUE(started.wait(5000));
    QTest::mouseRelease(crash, Qt::LeftButton, {}, crash->rect().center());
    EXPECT_GE(mixer.activeVoiceCount(), 1);

    // The light fades with the timer, which stops when every pad is dark.
    int ticks = 0;
    while (kit.FlashTimer->isActive() && ticks < 100) {
        kit.FlashTimerTimer();
        ++ticks;
    }
    EXPECT_GT(ticks, 3);
    EXPECT_FALSE(kit.FlashTimer->isActive());
    EXPECT_EQ(kit.flashOf(Drum::Crash), 0.0);

    // Off the page, the keys play nothing and what rang is silenced.
    form->PageControl1->setCurrentWidget(form->TabSheet1);
    EXPECT_EQ(mixer.activeVoiceCount(), 0);
    QTest::keyClick(form.get(), Qt::Key_F);
    EXPECT_EQ(mixer.activeVoiceCount(), 0);
    EXPECT_EQ(kit.flashOf(Drum::Snare), 0.0);
}

TEST_F(DrumKitTest, SoundsComeFromTheSoundFolderOrAreMadeAfresh) {
    // A crash of our own in the folder, a kick file spoilt, the rest missing.
    folder.writeFile(QStringLiteral("sound/drum-crash.wav"),
                     makeWaveFile({1, 44100, 16}, QByteArray(882, '\x10')));
    folder.writeFile(QStringLiteral("sound/drum-kick.wav"), "RIFF, but no sound");
    DrumKit &kit = showKit();
    ASSERT_TRUE(kit.soundOf(Drum::Crash));
    EXPECT_EQ(kit.soundOf(Drum::Crash)->size(), 441u * 2);
    EXPECT_EQ(*kit.soundOf(Drum::Kick), *SoundMixer::decode(drumSound(Drum::Kick)));
    EXPECT_EQ(*kit.soundOf(Drum::Ride), *SoundMixer::decode(drumSound(Drum::Ride)));

    QSignalSpy started(&kit.mixer(), &SoundMixer::voiceStarted);
    QTest::keyClick(form->TabSheet5, Qt::Key_Semicolon);
    EXPECT_TRUE(started.wait(5000));
}

} // namespace
