#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The note dialog: the note in a memo, saved with "保存" or left with "取消".
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1;
    QPushButton *Button1;
    QPushButton *Button2;
};
