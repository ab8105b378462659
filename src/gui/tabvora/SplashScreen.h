#pragma once

#include <QWidget>

class QLabel;

// The borderless window shown while the main window is being created.
class TsplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TsplashForm(QWidget *parent = nullptr);

    QLabel *Label1;

protected:
    void paintEvent(QPaintEvent *event) override;
};
