#pragma once

#include "Accessibility.h"
#include "Tuner.h"

#include <QByteArray>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QRadioButton;
class TuningGauge;

// The toolbox's page "吉他调音器": listens to the sound input and shows the note heard (the nearest
// open string of standard tuning, or the nearest note of the chromatic scale), its frequency and
// its deviation on a needle and in cents; plays a reference tone for each open string. Listening
// stops when the page is hidden or closed.
class TunerPage : public QWidget {
    Q_OBJECT
public:
    explicit TunerPage(QWidget *parent = nullptr);
    ~TunerPage() override;

    Tuner &tuner() { return tuner_; }

    // "开始调音" / "停止调音".
    void listenButtonClick();
    // The reference buttons, by string number (1 is the high E).
    void referenceButtonClick(int string);
    void modeChanged();

    // What the tuner reports.
    void showReading(const QString &note, int string, double frequency, double cents);
    void showSilence();
    void showInputFailure(const QString &message);

    QRadioButton *standardButton;
    QRadioButton *chromaticButton;
    QPushButton *listenButton;
    ReadingLabel *noteLabel;
    ReadingLabel *stringLabel;
    ReadingLabel *frequencyLabel;
    TuningGauge *gauge;
    ReadingLabel *centsLabel;
    ReadingLabel *statusLabel;
    std::array<QPushButton *, 6> referenceButtons; // string 6 (low E) first, as they stand on the page

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void stopListening();
    void clearReading();

    Tuner tuner_;
    std::array<QByteArray, 6> referenceTones_; // made on first use, by string number − 1
};

// "6弦 E": a string by its number and the letter of its open note.
QString stringCaption(int string);
