#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The about box: the program picture, its name and version, the authors, the home page, and the
// third-party parts of the score view with their licences.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    // Opens the home page in the desktop's browser.
    void Label3Click();

    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QPushButton *Label3;
    QLabel *ThirdParty;
    QPushButton *OKButton;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The box grows to the right by what a long configured address needs, once the skin's font is
    // known; the layout is otherwise the fixed one.
    void fitTheLink();
    QFrame *outer_;
    QFrame *inner_;
};
