/*
 * Exercises the tuner page through its widgets. Synthetic plucked strings and silence are fed
 * straight into the page's tuner, and the test checks the note, string, frequency and cents
 * labels, the gauge's in-tune state and what the accessibility interface reports for each. The
 * other tests listen through an audio source chosen by the TABVORA_AUDIO_SOURCE environment
 * variable, and also cover a source that cannot be opened and a reference-tone button that must
 * start a clip on the shared audio service. Each test holds a scripted-dialogs scope and ends by
 * checking that no dialog was raised.
 */
#include "TunerPage.h"
#include "EnvironmentScope.h"

#include "AudioService.h"
#include "ScriptedDialogs.h"
#include "TestTones.h"
#include "TuningGauge.h"
#include "TuningNote.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Hands samples to the page's tuner directly, with no microphone; the label checks that follow
// each call expect the reading to be on screen as soon as the call returns.
void feed(TunerPage &page, const std::vector<float> &samples) {
    page.tuner().feed(samples);
}

TEST(TunerPageTest, ShowsWhatItHears) {
    ScriptedDialogsScope dialogs;
    TunerPage page;
    page.resize(600, 440);
    page.show();
    EXPECT_EQ(page.listenButton->text(), QStringLiteral("开始调音"));
    EXPECT_TRUE(page.standardButton->isChecked());
    QStringList captions;
    for (QPushButton *button : page.referenceButtons)
        captions << button->text();
    EXPECT_EQ(captions.join(u'|'), QStringLiteral("6弦 E|5弦 A|4弦 D|3弦 G|2弦 B|1弦 E"));

    // A D string 4 cents sharp: the string, its note and the deviation, the needle off to the right.
    const double sharpD = testtones::detuned(noteFrequency(50), 4);
    feed(page, testtones::pluckedString(sharpD, 0.3));
    EXPECT_EQ(page.noteLabel->text(), QStringLiteral("D3"));
    EXPECT_EQ(page.stringLabel->text(), QStringLiteral("4弦 D"));
    EXPECT_EQ(page.centsLabel->text(), QStringLiteral("+4 音分"));
    const QString frequency = page.frequencyLabel->text();
    ASSERT_TRUE(frequency.endsWith(QStringLiteral(" Hz"))) << frequency.toStdString();
    // chopped(3) removes the " Hz" suffix; the number must match the fed frequency to within 0.02
    // Hz.
    EXPECT_NEAR(frequency.chopped(3).toDouble(), sharpD, 0.02);
    EXPECT_FALSE(page.gauge->inTune());
    // A screen reader reads each reading with what it is.
    const auto spoken = [](QLabel *label, QAccessible::Text kind) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
        return accessible ? accessible->text(kind) : QStringLiteral("(no interface)");
    };
    EXPECT_EQ(spoken(page.noteLabel, QAccessible::Name), QStringLiteral("音名：D3"));
    EXPECT_EQ(spoken(page.noteLabel, QAccessible::Value), QStringLiteral("D3"));
    EXPECT_EQ(spoken(page.stringLabel, QAccessible::Name), QStringLiteral("琴弦：4弦 D"));
    EXPECT_EQ(spoken(page.frequencyLabel, QAccessible::Name), QStringLiteral("频率：") + frequency);
    EXPECT_EQ(spoken(page.centsLabel, QAccessible::Name), QStringLiteral("音分偏差：+4 音分"));
    // The high E at the 12th fret is that string in tune, an octave up, not 1200 cents sharp.
    feed(page, testtones::silence(0.3));
    // Note 76 lies twelve semitones above the open high E (64); the page must report that string
    // in tune rather than a 1200-cent deviation.
    feed(page, testtones::pluckedString(noteFrequency(76), 0.3));
    EXPECT_EQ(page.noteLabel->text(), QStringLiteral("E4"));
    EXPECT_EQ(page.stringLabel->text(), QStringLiteral("1弦 E"));
    EXPECT_TRUE(page.gauge->inTune()) << page.centsLabel->text().toStdString();
    // Silence clears the reading once the string has stopped ringing.
    feed(page, testtones::silence(0.3));
    EXPECT_EQ(page.noteLabel->text(), QStringLiteral("--"));
    EXPECT_TRUE(page.centsLabel->text().isEmpty());
    EXPECT_FALSE(page.gauge->cents());
    // With no reading, the frequency label's accessible name is its bare caption, with no colon
    // and no value.
    EXPECT_EQ(spoken(page.frequencyLabel, QAccessible::Name), QStringLiteral("频率"));

    // The chromatic scale names the note, and the string only when it is an open one.
    page.chromaticButton->click();
    feed(page, testtones::pluckedString(testtones::detuned(noteFrequency(61), -12), 0.3));
    EXPECT_EQ(page.noteLabel->text(), QStringLiteral("C#4"));
    EXPECT_TRUE(page.stringLabel->text().isEmpty());
    EXPECT_EQ(page.centsLabel->text(), QStringLiteral("-12 音分"));

    // Within 3 cents the needle is green; screen readers get the deviation as the gauge's value.
    struct Case {
        double cents;
        bool inTune;
        const char *text;
    };
    // Cents are shown rounded, with a sign except at zero: 2.6 shows "+3" and 0.2 shows "0". Being
    // in tune depends on the unrounded value with an inclusive 3-cent bound, so -3.0 is green
    // while -3.4, also shown as "-3", is not.
    const Case cases[] = {{2.6, true, "+3 音分"}, {-3.0, true, "-3 音分"},   {-3.4, false, "-3 音分"},
                          {0.2, true, "0 音分"},  {47.0, false, "+47 音分"}, {-120.0, false, "-120 音分"}};
    for (const Case &c : cases) {
        // Sets a reading directly for the sixth string at 82 Hz, bypassing pitch detection so that
        // only the display rules are tested.
        page.showReading(QStringLiteral("E2"), 6, 82.0, c.cents);
        EXPECT_EQ(page.gauge->inTune(), c.inTune) << c.cents;
        EXPECT_EQ(page.centsLabel->text(), QString::fromUtf8(c.text)) << c.cents;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(page.gauge);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("音准指针"));
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST(TunerPageTest, ListensUntilHidden) {
    ScriptedDialogsScope dialogs;
    // A live 110 Hz test tone stands in for the microphone while the scope lasts; 110 Hz is A2,
    // the open fifth string.
    const EnvironmentScope source("TABVORA_AUDIO_SOURCE", "audiotestsrc freq=110 is-live=true");
    TunerPage page;
    page.show();
    page.listenButton->click();
    EXPECT_TRUE(page.tuner().listening());
    EXPECT_EQ(page.listenButton->text(), QStringLiteral("停止调音"));
    // The spy is created after listening starts and waits for the next reading from the live
    // source.
    QSignalSpy readings(&page.tuner(), &Tuner::reading);
    ASSERT_TRUE(readings.wait(10000));
    EXPECT_EQ(page.noteLabel->text(), QStringLiteral("A2"));
    EXPECT_EQ(page.stringLabel->text(), QStringLiteral("5弦 A"));

    // A second click on the same button stops listening and restores its caption.
    page.listenButton->click();
    EXPECT_FALSE(page.tuner().listening());
    EXPECT_EQ(page.listenButton->text(), QStringLiteral("开始调音"));

    page.listenButton->click();
    ASSERT_TRUE(page.tuner().listening());
    // Hiding the page must stop listening and reset the button, just as a click does.
    page.hide();
    EXPECT_FALSE(page.tuner().listening());
    EXPECT_EQ(page.listenButton->text(), QStringLiteral("开始调音"));
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST(TunerPageTest, SaysWhenThereIsNoMicrophone) {
    ScriptedDialogsScope dialogs;
    // A file source at a path that does not exist, so opening the input has to fail.
    const EnvironmentScope source("TABVORA_AUDIO_SOURCE", "filesrc location=/nonexistent/microphone");
    TunerPage page;
    page.show();
    page.listenButton->click();
    // The failure may show at once, with listening already false after the click, or later through
    // inputFailed; the test accepts both before checking the status text.
    if (page.tuner().listening()) {
        ASSERT_TRUE(QSignalSpy(&page.tuner(), &Tuner::inputFailed).wait(10000));
    }
    EXPECT_FALSE(page.tuner().listening());
    EXPECT_TRUE(page.statusLabel->text().startsWith(QStringLiteral("无法打开录音设备")));
    EXPECT_EQ(page.listenButton->text(), QStringLiteral("开始调音"));
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST(TunerPageTest, PlaysAReferenceTone) {
    ScriptedDialogsScope dialogs;
    TunerPage page;
    page.show();
    QSignalSpy started(&audioService(), &AudioService::clipStarted);
    QSignalSpy failed(&audioService(), &AudioService::playbackError);
    // Index 3 of the caption order checked above is the third string, G.
    page.referenceButtons[3]->click(); // 3弦 G
    ASSERT_TRUE(started.wait(5000));
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(dialogs->calls.empty());
}

} // namespace
