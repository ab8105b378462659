#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class TCaptureEngine;

// "捕获帧": takes one frame or a series of frames from the engine's frame grabber into a picture
// window or BMP/JPEG files, at a zoom; its log tells what was taken.
class TForm_FrameCapture : public QDialog {
    Q_OBJECT
public:
    TForm_FrameCapture(TCaptureEngine *engine, QWidget *parent);

    void FormCreate();
    void Button23Click();
    void Button21Click();
    void Button24Click();
    void CheckBox1Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button19Click();
    void Edit6Change();
    void Edit9Change();
    void TrackBar1Change();
    void Button18Click();
    void Button2Click();

    // The capture controls work only while the engine grabs frames.
    void enableFor(bool frameGrabberOn);

    // 画面捕捉 (一帧)
    QPushButton *Button23, *Button21, *Button24;
    QCheckBox *CheckBox1;
    QLineEdit *Edit12;
    // 画面捕捉(连续)
    QPushButton *Button5, *Button6, *Button7, *Button19;
    QLineEdit *Edit6, *Edit9;
    // 放大
    QSlider *TrackBar1;
    QLineEdit *Edit11;
    QPushButton *Button18;

    QPlainTextEdit *Memo1;
    QPushButton *Button2;

private:
    void captureFrame(int dest);
    void startSeries(int dest);
    TCaptureEngine *engine_;
};
