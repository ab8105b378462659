/*
 * Serves as the shared base for the property slider dialogs. Subclasses call addSlider once per
 * property in number order, and the base loads each slider from the engine's video-quality or
 * camera-control property according to kind_. A slider's tag stores its number, signed for
 * inversion, and OnTrackBarClick decodes the tag and turns the position back into a value before
 * writing it. sliderGuard_ holds back writes while current values are loaded, but not while
 * defaults are. That is how "默认" reaches the device.
 */
#include "PropertySliderDialog.h"

#include "HandlerGuard.h"
#include "TCaptureEngine.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>

#include <cstdlib>

namespace {
const char tagProperty[] = "tag";
}

PropertySliderDialog::PropertySliderDialog(TCaptureEngine *engine, PropertyKind kind, QWidget *parent)
    : QDialog(parent), engine_(engine), kind_(kind) {
    // The same font as the owning window, so captions and fixed geometry match it.
    setFont(parent->font()); // a window of its own does not take its owner's font by itself
    CheckBox1 = new QCheckBox(QStringLiteral("自动"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Button1 = new QPushButton(QStringLiteral("默认"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("关闭"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(CheckBox1, &QCheckBox::clicked, this, guardedSlot(this, &PropertySliderDialog::CheckBox1Click));
    connect(Button1, &QPushButton::clicked, this, guardedSlot(this, &PropertySliderDialog::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guardedSlot(this, &PropertySliderDialog::Button2Click));
}

QSlider *PropertySliderDialog::addSlider(const QString &caption, int left, int top, int width, int height) {
    auto *title = new QLabel(caption, this);
    title->move(left, top - 18);
    title->adjustSize();
    auto *slider = new QSlider(Qt::Vertical, this);
    // Named TrackBar1, TrackBar2 and so on in the order sliders are added, which is also their
    // property number.
    slider->setObjectName(QStringLiteral("TrackBar%1").arg(sliders_.size() + 1));
    slider->setGeometry(left, top, width, height);
    slider->setTickPosition(QSlider::TicksBothSides);
    // The minimum at the top, as the recorder's sliders always were: an inverted position then
    // reads the property's maximum there; Up moves the thumb up.
    slider->setInvertedAppearance(true);
    slider->setInvertedControls(true);
    slider->setAccessibleName(caption.trimmed());
    sliders_.append(slider);
    // Every position change, including those made from code, goes through OnTrackBarClick;
    // sliderGuard_ decides whether it writes.
    connect(slider, &QSlider::valueChanged, this,
            [this, slider] { runGuarded([&] { OnTrackBarClick(slider); }); });
    return slider;
}

DeviceProperty PropertySliderDialog::property(int number) const {
    return kind_ == PropertyKind::VideoQuality ? engine_->VideoQuality(number)
                                               : engine_->CameraControl(number);
}

int PropertySliderDialog::tagOf(const QSlider *slider) {
    return slider->property(tagProperty).toInt();
}

void PropertySliderDialog::LoadSlider(QSlider *slider, int number, bool inverted, bool useDefaults) {
    // The +1 keeps property 0 signed, so inversion stays readable. Number 2 inverted gives tag -3,
    // and number 0 gives -1.
    slider->setProperty(tagProperty, inverted ? -(number + 1) : number + 1);
    const DeviceProperty p = property(number);
    if (p.supported) {
        // With defaults the guard stays on, so the range and position changes below write each
        // default to the device through OnTrackBarClick.
        if (!useDefaults)
            sliderGuard_ = false;
        slider->setEnabled(true);
        slider->setMinimum(p.minimum);
        slider->setMaximum(p.maximum);
        slider->setTickInterval(p.step);
        slider->setSingleStep(std::max(1, p.step));
        const int value = useDefaults ? p.defaultValue : p.value;
        // Inverted position is maximum + minimum - value. With range 0–255 and value 200 the
        // slider sits at 55, and OnTrackBarClick turns 55 back into 200.
        slider->setValue(inverted ? p.maximum + p.minimum - value : value);
        // Kept disabled while the kind is automatic.
        slider->setEnabled(!CheckBox1->isChecked());
    } else {
        // An unsupported property is never written, even while defaults are loaded.
        const QSignalBlocker quiet(slider);
        slider->setEnabled(false);
        slider->setTickInterval(0);
        slider->setMinimum(0);
        slider->setMaximum(1);
        // Placed at the inverted minimum, with the blocker keeping even this change from reaching
        // OnTrackBarClick.
        slider->setValue(inverted ? 1 : 0);
    }
    // The guard is restored on both paths, so user moves write again.
    sliderGuard_ = true;
}

void PropertySliderDialog::LoadSliders(bool useDefaults) {
    for (int number = 0; number < sliders_.size(); ++number)
        LoadSlider(sliders_[number], number, true, useDefaults);
}

void PropertySliderDialog::FormShow() {
    // The box is read before the sliders load, because LoadSlider enables each slider from it.
    CheckBox1->setChecked(kind_ == PropertyKind::VideoQuality ? engine_->VideoQualityAuto()
                                                              : engine_->CameraControlAuto());
    Button1->setEnabled(!CheckBox1->isChecked());
    LoadSliders(false);
}

void PropertySliderDialog::OnTrackBarClick(QSlider *slider) {
    if (!sliderGuard_)
        return;
    const int tag = tagOf(slider);
    // Undoes the inversion from LoadSlider using the slider's current range.
    const int value = tag < 0 ? slider->maximum() + slider->minimum() - slider->value() : slider->value();
    // A value the device refuses is not reported here; the slider stays where the user put it.
    if (kind_ == PropertyKind::VideoQuality)
        engine_->SetVideoQualityValue(std::abs(tag) - 1, value);
    else
        engine_->SetCameraControlValue(std::abs(tag) - 1, value);
}

void PropertySliderDialog::CheckBox1Click() {
    const bool automatic = CheckBox1->isChecked();
    Button1->setEnabled(!automatic);
    if (kind_ == PropertyKind::VideoQuality)
        engine_->setVideoQualityAuto(automatic);
    else
        engine_->setCameraControlAuto(automatic);
    // Reloads so the sliders' enabled state and positions follow what the device reports after the
    // change.
    LoadSliders(false);
}

void PropertySliderDialog::Button1Click() {
    // Loading defaults leaves the guard on, so each default is also written to the device.
    LoadSliders(true);
}

void PropertySliderDialog::Button2Click() {
    close();
}

void PropertySliderDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Restoring a minimized dialog is no new showing.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}
