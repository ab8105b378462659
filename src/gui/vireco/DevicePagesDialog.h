#pragma once

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class TCaptureEngine;

// The video device's own settings page (device dialog 0): every control the device has, each with
// an editor that sets it at once, and its analog video standard where it has one.
class DevicePagesDialog : public QDialog {
    Q_OBJECT
public:
    DevicePagesDialog(TCaptureEngine *engine, QWidget *parent);

    QComboBox *standards = nullptr; // null when the device has no analog standards
    // Whether the device has nothing to set here: no controls and no analog standards.
    bool empty() const { return empty_; }

private:
    void addControls(QFormLayout *form);
    TCaptureEngine *engine_;
    bool empty_ = true;
};

// The capture output's format page (device dialog 3): size, colour format and frame rate from the
// engine's lists. apply() hands the choice to the engine.
class FormatPagesDialog : public QDialog {
    Q_OBJECT
public:
    FormatPagesDialog(TCaptureEngine *engine, QWidget *parent);
    void apply();

    QComboBox *sizes, *subtypes;
    QDoubleSpinBox *frameRate;
    QDialogButtonBox *buttons;

private:
    TCaptureEngine *engine_;
    double frameRate_; // as the dialog opened
};
