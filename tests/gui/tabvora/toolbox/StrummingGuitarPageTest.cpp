#include "StrummingGuitarPage.h"

#include "ScriptedDialogs.h"
#include "TempProgramFolder.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class StrummingGuitarPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile file(QStringLiteral(CHORD_DATA_FILE));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        chords = file.readAll();
    }

    // The first voicing's notes, as the chord data has them.
    QList<int> notesOf(const char *key, const char *suffix) const {
        const ChordData data = ChordData::load(folder.file(QStringLiteral("chords/guitar.json")));
        return data.voicings(QLatin1String(key), QLatin1String(suffix)).value(0).midiNotes();
    }

    static bool highlighted(const StrummingGuitarPage &page, int slot) {
        return page.chordSlots[static_cast<std::size_t>(slot - 1)].frame->property("current").toBool();
    }

    TempProgramFolder folder{false};
    ScriptedDialogsScope dialogs;
    QByteArray chords;
};

TEST_F(StrummingGuitarPageTest, StrumsTheChosenChordInTheRhythmAndKeysSwitchChords) {
    folder.writeFile(QStringLiteral("chords/guitar.json"), chords);
    StrummingGuitarPage page;
    page.resize(600, 440);
    page.show();

    QStringList names;
    for (int slot = 1; slot <= StrummingGuitarPage::slotCount; ++slot)
        names << page.chordName(slot);
    EXPECT_EQ(names.join(u' '), QStringLiteral("C Am F G Em Dm D E"));
    EXPECT_EQ(page.chordLabel->text(), QStringLiteral("C"));
    EXPECT_TRUE(highlighted(page, 1));
    EXPECT_EQ(page.patternBox->currentText(), QStringLiteral("下"));
    EXPECT_EQ(page.tempoBox->value(), 90);
    EXPECT_FALSE(page.stopButton->isEnabled());
    EXPECT_TRUE(page.messageLabel->isHidden());

    // The folk rhythm at 90 beats a minute: a tick every eighth.
    QTest::keyClick(page.patternBox, Qt::Key_Down);
    QTest::keyClick(page.patternBox, Qt::Key_Down);
    ASSERT_EQ(page.patternBox->currentText(), QStringLiteral("民谣 下 下上 上下上"));
    EXPECT_EQ(page.strumTimer->interval(), 333);

    SoundMixer &mixer = page.mixer();
    QSignalSpy started(&mixer, &SoundMixer::voiceStarted);
    QTest::mouseClick(page.playButton, Qt::LeftButton);
    ASSERT_TRUE(page.isPlaying());
    EXPECT_FALSE(page.playButton->isEnabled());
    // The first stroke sounds at once: a down stroke over C's strings from the bass up.
    const QList<int> c = notesOf("C", "major");
    EXPECT_EQ(page.lastStroke(), Stroke::Down);
    EXPECT_EQ(page.lastStrokeNotes(), c);
    EXPECT_EQ(mixer.activeVoiceCount(), 1);
    ASSERT_TRUE(started.wait(5000));

    // The rest of the bar, tick by tick; up strokes take the top four strings from the top.
    const QList<int> cUp{c[4], c[3], c[2], c[1]};
    QString strokes = QStringLiteral("D");
    for (int tick = 1; tick < 8; ++tick) {
        page.strumTimerTimer();
        const Stroke stroke = page.lastStroke();
        strokes += stroke == Stroke::Down ? u'D' : stroke == Stroke::Up ? u'U' : u'-';
        if (stroke == Stroke::Up)
            EXPECT_EQ(page.lastStrokeNotes(), cUp) << tick;
        else if (stroke == Stroke::Down)
            EXPECT_EQ(page.lastStrokeNotes(), c) << tick;
        else
            EXPECT_TRUE(page.lastStrokeNotes().isEmpty()) << tick;
    }
    EXPECT_EQ(strokes, QStringLiteral("D-DU-UDU"));
    EXPECT_GE(mixer.activeVoiceCount(), 1);

    // "3" on the focused button switches to F; the next stroke (the next bar's first) strums F.
    QTest::keyClick(page.stopButton, Qt::Key_3);
    EXPECT_EQ(page.currentSlot(), 3);
    EXPECT_EQ(page.chordLabel->text(), QStringLiteral("F"));
    EXPECT_TRUE(highlighted(page, 3));
    EXPECT_FALSE(highlighted(page, 1));
    page.strumTimerTimer();
    EXPECT_EQ(page.lastStroke(), Stroke::Down);
    EXPECT_EQ(page.lastStrokeNotes(), notesOf("F", "major"));

    // A digit in a chord box chooses the chord slot, not a chord type named like "7".
    QComboBox *amType = page.chordSlots[1].typeBox;
    QTest::keyClick(amType, Qt::Key_7);
    EXPECT_EQ(page.currentSlot(), 7);
    EXPECT_EQ(amType->currentText(), QStringLiteral("Am"));
    // The slot's chord changed by its boxes is what that slot plays.
    QTest::keyClick(page.chordSlots[6].typeBox, Qt::Key_Down);
    EXPECT_EQ(page.chordLabel->text(), QStringLiteral("Dm"));
    page.strumTimerTimer();
    page.strumTimerTimer();
    EXPECT_EQ(page.lastStroke(), Stroke::Down);
    EXPECT_EQ(page.lastStrokeNotes(), notesOf("D", "minor"));
    // A click on a slot's frame chooses it too.
    QTest::mouseClick(page.chordSlots[3].frame, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(page.chordLabel->text(), QStringLiteral("G"));

    // The tempo sets the timer's interval, typed while it plays.
    QTest::keyClick(page.tempoBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(page.tempoBox, QStringLiteral("120"));
    EXPECT_EQ(page.strumTimer->interval(), 250);
    QTest::keyClick(page.patternBox, Qt::Key_Home);
    EXPECT_EQ(page.strumTimer->interval(), 500);

    QTest::mouseClick(page.stopButton, Qt::LeftButton);
    EXPECT_FALSE(page.isPlaying());
    EXPECT_EQ(mixer.activeVoiceCount(), 0);
    EXPECT_TRUE(page.playButton->isEnabled());
    EXPECT_FALSE(page.stopButton->isEnabled());
    // Keys choose chords while nothing plays, too; the page takes them when it has the focus.
    QTest::keyClick(&page, Qt::Key_2);
    EXPECT_EQ(page.chordLabel->text(), QStringLiteral("Am"));
    QTest::keyClick(&page, Qt::Key_9);
    EXPECT_EQ(page.currentSlot(), 2);

    // Hiding the page ends the playing.
    QTest::mouseClick(page.playButton, Qt::LeftButton);
    EXPECT_EQ(page.lastStrokeNotes(), notesOf("A", "minor"));
    EXPECT_GE(mixer.activeVoiceCount(), 1);
    page.hide();
    EXPECT_FALSE(page.isPlaying());
    EXPECT_EQ(mixer.activeVoiceCount(), 0);
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(StrummingGuitarPageTest, AMissingChordFileIsSaidAndNothingPlays) {
    StrummingGuitarPage page;
    page.show();
    EXPECT_FALSE(page.messageLabel->isHidden());
    EXPECT_EQ(page.messageLabel->text(),
              QStringLiteral("找不到和弦数据文件：") + folder.file(QStringLiteral("chords/guitar.json")));
    EXPECT_FALSE(page.playButton->isEnabled());
    EXPECT_FALSE(page.chordSlots[0].keyBox->isEnabled());
    page.playButtonClick();
    EXPECT_FALSE(page.isPlaying());
    EXPECT_EQ(page.mixer().activeVoiceCount(), 0);
    EXPECT_TRUE(dialogs->calls.empty());
}

} // namespace
