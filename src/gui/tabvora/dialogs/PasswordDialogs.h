#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for one password; the caller sets the caption, and may say above the field what the password
// opens (setPrompt).
class TLogonForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogonForm(QWidget *parent = nullptr);

    void setPrompt(const QString &text);

    QLabel *Image1;
    QLabel *Label2; // what is asked for; hidden while there is no text
    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *Button1;
    QPushButton *Button2;
};

// Sets a password: the old one, the new one and its confirmation.
class TPassForm : public QDialog {
    Q_OBJECT
public:
    explicit TPassForm(QWidget *parent = nullptr);

    QLabel *Image1;
    QLineEdit *Edit1; // old
    QLineEdit *Edit2; // new
    QLineEdit *Edit3; // confirmation
    QPushButton *Button1;
    QPushButton *Button2;
};
