#pragma once

#include "Zoom.h"

#include <QDialog>
#include <QImage>

class AutoScroll;
class Metronome;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QTimer;
class QToolButton;
class TImage;

// The full-screen score browser: the picture alone, zoom, moving it by dragging, automatic
// scrolling and a metronome.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(const QImage &picture, QWidget *parent = nullptr);
    ~TForm3() override;

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void FormMouseWheel(int wheelDelta);
    // Page-turn keys and pedals: a screen down or up, the top and the bottom, zoom and closing.
    // Answers whether the key was one of them.
    bool FormKeyDown(int key);
    void Image1DragOver(int x, int y);
    // Automatic scrolling and the metronome live in AutoScroll and Metronome, which follow the
    // switches, the speed slider and the sound choice; the scroller's tick and each beat of the
    // metronome's stream run the handlers below.
    void SpeedButton5Click();
    void Timer1Timer();
    void SpeedButton4Click();
    // Each beat of the metronome's audio stream: the metronome stops there once its switch is up.
    void Timer2Timer();
    // The beat indicator: a beat put into the stream lights it when the output reaches the beat
    // (BeatLightTimer then runs BeatHeard), and it goes dark a moment later (BeatLightOff).
    void ShowBeat(qint64 streamTimeNs);
    void BeatHeard();
    void BeatLightOff();
    bool isBeatLit() const;
    void FormClose();

    QScrollArea *ScrollBox1;
    TImage *Image1;
    QWidget *Panel1;
    QComboBox *ComboBox1;
    QLabel *Label2;
    QLineEdit *Edit1;
    QToolButton *SpeedButton4;
    QLabel *Label3;
    QSlider *TrackBar1;
    QToolButton *SpeedButton5;
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3;
    QLabel *Label1;
    QLabel *BeatLight; // lights at each beat heard
    QTimer *Timer1;    // the scroller's clock
    // The metronome: its beats are kept by the audio stream, not by a timer of the window.
    Metronome *Timer2;
    QTimer *BeatLightTimer; // until the output reaches the beat

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePicture();
    void scrollScreens(int screens);
    void fitCanvas();
    // Pressing one switch of the group releases the other without running its click handling.
    void releaseOther(QToolButton *pressed);

    QWidget *canvas_;
    AutoScroll *scroller_;
    QTimer *beatLightOff_; // how long the light stays
    ZoomLimits zoomLimits_;
    bool dragging_ = false;
};
