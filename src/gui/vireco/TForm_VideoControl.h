#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class TCaptureEngine;

// "视频控制": flips and the external trigger, applied to the device as one mode. The boxes keep what
// the user last set; they do not read the device's mode.
class TForm_VideoControl : public QDialog {
    Q_OBJECT
public:
    TForm_VideoControl(TCaptureEngine *engine, QWidget *parent);

    // Each box enabled only when the device's capability mask has the bit it asks for.
    void enableFor(int capabilityMask);
    // The mode the checked boxes ask for.
    int mode() const;
    void Button1Click();
    void Button2Click();

    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QPushButton *Button1, *Button2;

private:
    TCaptureEngine *engine_;
};
