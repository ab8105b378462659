// The sound side of the recorder's window: the audio device, its format and input, rendering the
// captured sound, and the output volume and input level.
#include "TForm_MainDemo.h"

#include "HandlerGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

void TForm_MainDemo::connectAudioHandlers() {
    connect(CheckBox5, &QCheckBox::clicked, this, guardedSlot(this, &TForm_MainDemo::CheckBox5Click));
    connect(TrackBar3, &QSlider::valueChanged, this, guardedSlot(this, &TForm_MainDemo::TrackBar3Change));
    connect(TrackBar4, &QSlider::valueChanged, this, guardedSlot(this, &TForm_MainDemo::TrackBar4Change));
}

void TForm_MainDemo::ComboBox3Change() {
    // The engine ignores a negative index; a device change reloads the formats, inputs and levels.
    VideoGrabber1->setAudioDevice(ComboBox3->currentIndex());
}

void TForm_MainDemo::ComboBox4Change() {
    if (ComboBox4->currentIndex() >= 0)
        VideoGrabber1->setAudioFormat(static_cast<TAudioFormat>(ComboBox4->currentIndex()));
}

void TForm_MainDemo::ComboBox10Change() {
    VideoGrabber1->setAudioInput(ComboBox10->currentIndex());
}

void TForm_MainDemo::CheckBox5Click() {
    VideoGrabber1->setAudioRendering(CheckBox5->isChecked());
    // A change refused while recording leaves the box as the engine is.
    CheckBox5->setChecked(VideoGrabber1->AudioRendering);
    UpdateControls();
}

void TForm_MainDemo::TrackBar3Change() {
    VideoGrabber1->setAudioOutputVolume(TrackBar3->value());
}

void TForm_MainDemo::TrackBar4Change() {
    VideoGrabber1->setAudioInputLevel(TrackBar4->value());
}
