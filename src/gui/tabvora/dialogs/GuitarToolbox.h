#pragma once

#include <QDialog>
#include <QGroupBox>

class QButtonGroup;
class QEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class SoundRecorder;
class StrummingGuitarPage;
class TunerPage;
class VirtualGuitarPage;

// A group of radio buttons standing for one setting, read and set by item index (-1: none).
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString &caption, const QStringList &items, QWidget *parent);
    int itemIndex() const;
    void setItemIndex(int index);
    QStringList items() const;

private:
    QButtonGroup *buttons_;
};

// The guitar toolbox: the virtual guitar, the strumming guitar, the tuner, and the page of the sound
// recorder and the voice-room programs. While it exists, right-button presses anywhere in the
// program are discarded.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);
    ~TForm4() override;
    void done(int result) override;

    // Records into Temp.wav in the program folder, in the format the settings choose.
    void BtstartClick();
    // Ends the recording and makes Temp.wav whole.
    void BtstopClick();
    // Saves a copy of Temp.wav under a name the user chooses, never replacing a file.
    void Button1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // The recording under way has reached the file: its running time and the input's level.
    void MediaPlayer1Progress();
    // The recording broke off (no microphone, the disk is full): the user is told at once.
    void MediaPlayer1Failed(const QString &reason);
    // Closing abandons a recording under way.
    void FormClose();
    // Sees every event of the program first; true discards it.
    bool ApplicationEvents1Message(QObject *receiver, QEvent *event);

    // The recording file.
    static QString recordingFile();

    QTabWidget *PageControl1;
    // The tool pages, each holding its tool in a vertical layout.
    QWidget *TabSheet1, *TabSheet7, *TabSheet3, *TabSheet4;
    VirtualGuitarPage *virtualGuitarPage;
    StrummingGuitarPage *strummingGuitarPage;
    TunerPage *tunerPage;
    QGroupBox *GroupBox1, *GroupBox2;
    QPushButton *Button1, *Button2, *Button3;
    RadioGroup *spl, *ssd, *syz;
    // What the recorder shows while it records: the running time and the input's level.
    QLabel *recordingTime;
    QProgressBar *recordingLevel;
    QToolButton *SpeedButton1, *SpeedButton2;
    SoundRecorder *MediaPlayer1;
};
