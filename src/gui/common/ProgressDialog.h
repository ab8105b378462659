#pragma once

#include "BusyAnimation.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The progress dialog of long library operations. The busy state shows it modelessly while the work
// runs and closes it when the work ends; the work hears a cancel through cancelRequested.
class TAviForm : public QDialog {
    Q_OBJECT
public:
    explicit TAviForm(QWidget *parent = nullptr);

    BusyAnimation *Animate1;
    QLabel *Label1;
    QPushButton *Button1;

    bool Cancelled = false;

    void Button1Click();

signals:
    void cancelRequested();

protected:
    // Esc presses the cancel button instead of closing the dialog under the running operation.
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
};
