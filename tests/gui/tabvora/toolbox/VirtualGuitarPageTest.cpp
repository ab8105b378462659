/*
 * Drives the virtual guitar page with synthetic mouse input on its fretboard widget. A click at a
 * cell's centre must mark that position, show the note name, the string and fret, and the
 * frequency on labels and on the accessibility bus, and start a voice in the page's mixer. The
 * helpers turn a FretPosition, whose string index counts from 0 for the low E and whose fret 0 is
 * the open string, into the centre of its cell. dragTo sends a move with the left button held.
 * Hiding the page must silence every voice, and a sound sink that cannot be opened is reported on
 * the status label.
 */
#include "VirtualGuitarPage.h"
#include "EnvironmentScope.h"

#include "ScriptedDialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Aims at the cell's centre, so presses land inside the intended cell whatever size the widget
// has.
QPoint centreOf(const VirtualGuitarPage &page, FretPosition position) {
    return page.fretboard->cellRect(position.string, position.fret).center();
}

void press(VirtualGuitarPage &page, FretPosition position) {
    QTest::mousePress(page.fretboard, Qt::LeftButton, {}, centreOf(page, position));
}

void release(VirtualGuitarPage &page, FretPosition position) {
    QTest::mouseRelease(page.fretboard, Qt::LeftButton, {}, centreOf(page, position));
}

// A move with the left button held, as the window system delivers it during a drag.
void dragTo(VirtualGuitarPage &page, FretPosition position) {
    const QPointF local = centreOf(page, position);
    // The event's own button is NoButton because a move changes no button; the buttons mask says
    // the left one is held, and sendEvent delivers it before returning.
    QMouseEvent move(QEvent::MouseMove, local, page.fretboard->mapToGlobal(local), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.fretboard, &move);
}

TEST(VirtualGuitarPageTest, APressPlaysAndNamesTheNoteAtThatFret) {
    ScriptedDialogsScope dialogs;
    VirtualGuitarPage page;
    page.resize(600, 440);
    page.show();
    EXPECT_EQ(page.noteLabel->text(), QStringLiteral("--"));

    struct Case {
        FretPosition position;
        int midiNote;
        const char *name;
        const char *place;
        const char *frequency;
    };
    // The note is the open string's note plus the fret, as the cases show: string 1 (A, 45) at
    // fret 5 gives 50, D3 at 146.83 Hz; string 3 (G, 55) at fret 15 gives 70, A#4 at 466.16 Hz.
    // Fret 0 is shown as "空弦".
    const Case cases[] = {
        {{0, 0}, 40, "E2", "6弦 空弦", "82.41 Hz"},   {{1, 5}, 50, "D3", "5弦 5品", "146.83 Hz"},
        {{5, 12}, 76, "E5", "1弦 12品", "659.26 Hz"}, {{3, 15}, 70, "A#4", "3弦 15品", "466.16 Hz"},
        {{4, 1}, 60, "C4", "2弦 1品", "261.63 Hz"},   {{2, 7}, 57, "A3", "4弦 7品", "220.00 Hz"},
        {{5, 0}, 64, "E4", "1弦 空弦", "329.63 Hz"},
    };
    for (const Case &c : cases) {
        QTest::mouseClick(page.fretboard, Qt::LeftButton, {}, centreOf(page, c.position));
        EXPECT_EQ(page.fretboard->marked(), c.position) << c.name;
        EXPECT_EQ(Fretboard::midiNote(c.position), c.midiNote) << c.name;
        EXPECT_EQ(page.noteLabel->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(page.placeLabel->text(), QString::fromUtf8(c.place));
        EXPECT_EQ(page.frequencyLabel->text(), QString::fromUtf8(c.frequency));
        // The same readings on the accessibility bus, each with what it is.
        for (const auto &[label, what, shown] :
             {std::tuple{page.noteLabel, "音名", c.name}, std::tuple{page.placeLabel, "位置", c.place},
              std::tuple{page.frequencyLabel, "频率", c.frequency}}) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
            ASSERT_TRUE(accessible);
            EXPECT_EQ(accessible->text(QAccessible::Name),
                      QString::fromUtf8(what) + QStringLiteral("：") + QString::fromUtf8(shown));
            EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromUtf8(shown));
        }
    }

    // Beside the board (the open-note names) and below it (the fret numbers) nothing plays.
    const int voices = page.mixer().activeVoiceCount();
    const QRect lowOpen = page.fretboard->cellRect(0, 0);
    for (QPoint off : {QPoint(lowOpen.left() - 4, lowOpen.center().y()),
                       QPoint(lowOpen.center().x(), lowOpen.bottom() + 8)})
        QTest::mouseClick(page.fretboard, Qt::LeftButton, {}, off);
    EXPECT_EQ(page.mixer().activeVoiceCount(), voices);
    EXPECT_EQ(page.noteLabel->text(), QStringLiteral("E4"));

    // Each note is made once.
    EXPECT_EQ(page.soundOf(40), page.soundOf(40));
    EXPECT_EQ(page.soundOf(40)->size(),
              static_cast<std::size_t>(VirtualGuitarPage::ringSeconds * SoundMixer::sampleRate *
                                       SoundMixer::channels));
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST(VirtualGuitarPageTest, StringsRingTogetherUntilThePageIsHidden) {
    ScriptedDialogsScope dialogs;
    VirtualGuitarPage page;
    page.resize(600, 440);
    page.show();
    SoundMixer &mixer = page.mixer();
    QSignalSpy started(&mixer, &SoundMixer::voiceStarted);

    QTest::mouseClick(page.fretboard, Qt::LeftButton, {}, centreOf(page, {1, 0}));
    QTest::mouseClick(page.fretboard, Qt::LeftButton, {}, centreOf(page, {3, 2}));
    // Both clicks count as active voices at once; the loop then waits for both voiceStarted
    // signals and checks that the first note was not cut off by the second.
    EXPECT_EQ(mixer.activeVoiceCount(), 2);
    while (started.count() < 2)
        ASSERT_TRUE(started.wait(5000));
    EXPECT_EQ(mixer.activeVoiceCount(), 2);

    // A strum: pressed on the low E and dragged to the high e in one quick move, every string sounds.
    page.hide();
    EXPECT_EQ(mixer.activeVoiceCount(), 0);
    page.show();
    // Pressing on the low E at fret 3 and dragging across to the high e at the same fret plucks
    // each string crossed, six voices in all; the label shows the last one, 64 + 3 = 67, G4.
    press(page, {0, 3});
    dragTo(page, {5, 3});
    release(page, {5, 3});
    EXPECT_EQ(mixer.activeVoiceCount(), 6);
    EXPECT_EQ(page.noteLabel->text(), QStringLiteral("G4"));
    // Dragging along one string plucks nothing more.
    press(page, {2, 0});
    // Moving along a single string crosses no other string, so only the press itself adds a voice:
    // 6 becomes 7.
    dragTo(page, {2, 9});
    release(page, {2, 9});
    EXPECT_EQ(mixer.activeVoiceCount(), 7);

    page.hide();
    EXPECT_EQ(mixer.activeVoiceCount(), 0);
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST(VirtualGuitarPageTest, SaysOnThePageWhenThereIsNoSoundOutput) {
    ScriptedDialogsScope dialogs;
    {
        // An unknown sink name makes playback fail; the notes are still named (40 + 5 = 45, A2),
        // the status label explains, and no voice stays active.
        const EnvironmentScope sink("TABVORA_AUDIO_SINK", "nosuchaudiosink");
        VirtualGuitarPage page;
        page.show();
        for (int fret : {0, 5})
            QTest::mouseClick(page.fretboard, Qt::LeftButton, {}, centreOf(page, {0, fret}));
        EXPECT_EQ(page.noteLabel->text(), QStringLiteral("A2"));
        EXPECT_EQ(page.statusLabel->text(), QStringLiteral("无法播放声音，请检查音频输出设备。"));
        EXPECT_EQ(page.mixer().activeVoiceCount(), 0);
    }
    EXPECT_TRUE(dialogs->calls.empty());
}

} // namespace
