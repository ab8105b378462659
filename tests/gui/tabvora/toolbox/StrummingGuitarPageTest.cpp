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

    // The folk rhythm: a step every eighth, a third of a second at 90 beats a minute.
    QTest::keyClick(page.patternBox, Qt::Key_Down);
    QTest::keyClick(page.patternBox, Qt::Key_Down);
    ASSERT_EQ(page.patternBox->currentText(), QStringLiteral("民谣 下 下上 上下上"));
    EXPECT_DOUBLE_EQ(page.stepSeconds(), 1.0 / 3);
    page.tempoBox->setValue(200);
    EXPECT_DOUBLE_EQ(page.stepSeconds(), 0.15);

    // Every step the stream plays, with what the page says it sounded.
    struct Played {
        BeatEvent event;
        Stroke stroke;
        QList<int> notes;
    };
    std::vector<Played> played;
    QObject::connect(&page.clock(), &BeatClock::beat, &page, [&](const BeatEvent &event) {
        played.push_back({event, page.lastStroke(), page.lastStrokeNotes()});
    });
    auto playedUntil = [&](std::size_t count) {
        return QTest::qWaitFor([&] { return played.size() >= count; }, 10000);
    };

    QTest::mouseClick(page.playButton, Qt::LeftButton);
    ASSERT_TRUE(page.isPlaying());
    EXPECT_FALSE(page.playButton->isEnabled());
    ASSERT_TRUE(playedUntil(8));
    // The first stroke at once: a down stroke over C's strings from the bass up; then a step every
    // 0.15 s of the stream, up strokes over the top four strings from the top, rests silent.
    const QList<int> c = notesOf("C", "major");
    const QList<int> cUp{c[4], c[3], c[2], c[1]};
    QString strokes;
    for (std::size_t step = 0; step < 8; ++step) {
        const Played &at = played[step];
        EXPECT_EQ(at.event.frame, qint64(step) * 6615) << step;
        EXPECT_EQ(at.event.step, int(step));
        EXPECT_EQ(at.event.sounded, at.stroke != Stroke::Rest) << step;
        strokes += at.stroke == Stroke::Down ? u'D' : at.stroke == Stroke::Up ? u'U' : u'-';
        EXPECT_EQ(at.notes, at.stroke == Stroke::Up     ? cUp
                            : at.stroke == Stroke::Down ? c
                                                        : QList<int>{})
            << step;
    }
    EXPECT_EQ(strokes, QStringLiteral("D-DU-UDU"));

    // "3" on the focused button switches to F, heard from the next stroke not yet in the stream.
    QTest::keyClick(page.stopButton, Qt::Key_3);
    EXPECT_EQ(page.currentSlot(), 3);
    EXPECT_EQ(page.chordLabel->text(), QStringLiteral("F"));
    EXPECT_TRUE(highlighted(page, 3));
    EXPECT_FALSE(highlighted(page, 1));
    const QList<int> f = notesOf("F", "major");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page.lastStroke() == Stroke::Down && page.lastStrokeNotes() == f; }, 10000));
    // The bar goes on where it was.
    const std::size_t fAt = played.size() - 1;
    EXPECT_EQ(played[fAt].event.step, (played[fAt - 1].event.step + 1) % 8);

    // A digit in a chord box chooses the chord slot, not a chord type named like "7".
    QComboBox *amType = page.chordSlots[1].typeBox;
    QTest::keyClick(amType, Qt::Key_7);
    EXPECT_EQ(page.currentSlot(), 7);
    EXPECT_EQ(amType->currentText(), QStringLiteral("Am"));
    // The slot's chord changed by its boxes is what that slot plays.
    QTest::keyClick(page.chordSlots[6].typeBox, Qt::Key_Down);
    EXPECT_EQ(page.chordLabel->text(), QStringLiteral("Dm"));
    const QList<int> dm = notesOf("D", "minor");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page.lastStroke() == Stroke::Down && page.lastStrokeNotes() == dm; }, 10000));
    // A click on a slot's frame chooses it too.
    QTest::mouseClick(page.chordSlots[3].frame, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(page.chordLabel->text(), QStringLiteral("G"));

    // The tempo, typed while it plays, and another rhythm, which starts from its first step.
    QTest::keyClick(page.tempoBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(page.tempoBox, QStringLiteral("120"));
    EXPECT_DOUBLE_EQ(page.stepSeconds(), 0.25);
    QTest::keyClick(page.patternBox, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(page.stepSeconds(), 0.5);
    const std::size_t before = played.size();
    // Half a second of the stream between the new rhythm's steps, counted from its first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return played.size() >= before + 2 && played.back().event.step >= 1 &&
                   played.back().event.frame - played[played.size() - 2].event.frame == 22050;
        },
        10000));
    EXPECT_TRUE(std::any_of(played.begin() + qsizetype(before), played.end(),
                            [](const Played &at) { return at.event.step == 0; }));

    QTest::mouseClick(page.stopButton, Qt::LeftButton);
    EXPECT_FALSE(page.isPlaying());
    EXPECT_EQ(page.clock().output(), nullptr);
    EXPECT_TRUE(page.playButton->isEnabled());
    EXPECT_FALSE(page.stopButton->isEnabled());
    // Keys choose chords while nothing plays, too; the page takes them when it has the focus.
    QTest::keyClick(&page, Qt::Key_2);
    EXPECT_EQ(page.chordLabel->text(), QStringLiteral("Am"));
    QTest::keyClick(&page, Qt::Key_9);
    EXPECT_EQ(page.currentSlot(), 2);

    // Hiding the page ends the playing.
    QTest::mouseClick(page.playButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.lastStrokeNotes() == notesOf("A", "minor"); }, 10000));
    page.hide();
    EXPECT_FALSE(page.isPlaying());
    EXPECT_EQ(page.clock().output(), nullptr);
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
    EXPECT_EQ(page.clock().output(), nullptr);
    EXPECT_TRUE(dialogs->calls.empty());
}

} // namespace
