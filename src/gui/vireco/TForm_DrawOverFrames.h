#pragma once

#include <QDialog>
#include <QImage>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class TCaptureEngine;
class TRadioGroup;

// The rounded, hatched rectangle the dialog shows as the shape drawn over the frames; its bounds
// are what the shape fields say, in frame coordinates.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget *parent);
    QRect bounds;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// "录制帧": what is drawn over the frames — caption, shape, picture copy, mouse strokes — and the
// colour inversion. The caption, shape and inversion are the engine's; the picture copy and the
// strokes are the main window's, which it draws from what this dialog says.
class TForm_DrawOverFrames : public QDialog {
    Q_OBJECT
public:
    TForm_DrawOverFrames(TCaptureEngine *engine, QWidget *parent);

    void FormCreate();
    void CheckBox4Click();
    void CheckBox6Click();
    void CheckBox10Click();
    void RadioGroup2Click();
    void Memo2Change();
    void Edit7Change();
    void Edit14Change();
    void Edit15Change();
    void CheckBox11Click();
    void Edit19Change();
    void Edit18Change();
    void Edit16Change();
    void Edit17Change();
    void TrackBar1Change();
    void Button18Click();
    void CheckBox3Click();

    // The caption and shape controls work only while the engine grabs frames.
    void enableFor(bool frameGrabberOn);
    // The picture copied over the frames, as shipped with the dialog.
    QImage picture() const { return picture_; }

    // 字幕
    QCheckBox *CheckBox6, *CheckBox10;
    TRadioGroup *RadioGroup2;
    QPlainTextEdit *Memo2;
    QLineEdit *Edit7, *Edit14, *Edit15;
    // 形状绘图
    QCheckBox *CheckBox11;
    TShape *Shape1;
    QLineEdit *Edit19, *Edit18, *Edit16, *Edit17;
    // 拷贝位图
    QLabel *Image1;
    QCheckBox *CheckBox1;
    QSlider *TrackBar1;
    QLineEdit *Edit11;
    QPushButton *Button18;
    // 鼠标绘图
    QCheckBox *CheckBox2, *CheckBox3;
    // 黑白
    QCheckBox *CheckBox4;

signals:
    // The picture copy was switched or resized: the main window's drawing changes.
    void pictureChanged();
    // "撒消绘图": the strokes go.
    void strokesUndone();

private:
    void applyShape();
    TCaptureEngine *engine_;
    QImage picture_;
};
