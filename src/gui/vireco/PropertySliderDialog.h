#pragma once

#include "DeviceControls.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QPushButton;
class QSlider;
class TCaptureEngine;

// The pattern the video-quality and camera-control dialogs share: one vertical slider per
// property of a kind, "自动" for the kind's automatic flag, "默认" and "关闭". Every slider is
// inverted (its top shows the property's maximum) and carries its property number in its tag.
class PropertySliderDialog : public QDialog {
    Q_OBJECT
public:
    PropertySliderDialog(TCaptureEngine *engine, PropertyKind kind, QWidget *parent);

    void LoadSlider(QSlider *slider, int number, bool inverted, bool useDefaults);
    void LoadSliders(bool useDefaults);
    void FormShow();
    void OnTrackBarClick(QSlider *slider);
    void CheckBox1Click();
    void Button1Click();
    void Button2Click();

    // -(number + 1) for an inverted slider, number + 1 otherwise.
    static int tagOf(const QSlider *slider);

    QCheckBox *CheckBox1;
    QPushButton *Button1, *Button2;

protected:
    // A slider for the next property number, with its caption above it.
    QSlider *addSlider(const QString &caption, int left, int top, int width, int height);
    void showEvent(QShowEvent *event) override;

private:
    DeviceProperty property(int number) const;

    TCaptureEngine *engine_;
    PropertyKind kind_;
    QList<QSlider *> sliders_; // in property order
    // Off while sliders are loaded from the device: setting a range or position from code raises
    // the change event, which would write every value back.
    bool sliderGuard_ = true;
};
