#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TCaptureEngine;

// "调谐器": the TV tuner's country code, input type, channel and auto-tune. The main window writes
// the auto-tune's progress into Memo1.
class TForm_TVTuner : public QDialog {
    Q_OBJECT
public:
    TForm_TVTuner(TCaptureEngine *engine, QWidget *parent);

    void FormCreate();
    // The engine's channel, country code and input type into the fields.
    void RefreshTuner();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void CheckBox1Click();
    void Button5Click();

    QLineEdit *Edit1, *Edit7;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;
    QRadioButton *RadioButton1, *RadioButton2;
    QCheckBox *CheckBox1;
    QPlainTextEdit *Memo1;

private:
    TCaptureEngine *engine_;
};
