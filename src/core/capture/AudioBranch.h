#pragma once

#include "DeviceCatalog.h"

#include <QString>

typedef struct _GstElement GstElement;

// The sound side of the capture pipelines. Every pipeline that reads the sound device passes it,
// right after its conversion, through the volume element "inputlevel"; every pipeline that plays
// sound ends in the volume element "outputvolume" and the sound output. Both are set live.

// The audio input level (-10000 to 0) as the mixer level the input element applies, 0 to 1.
double inputLevelFactor(int level);
// The audio output volume in hundredths of a decibel (-10000 silent to 0 full) as a linear gain.
double outputVolumeFactor(int volume);

// The sound device's source, named "audiosource", at the input chosen, converted and through the
// input level: the start of a pipeline's sound.
QString audioCaptureChain(const CaptureDevice &device, int input, int level);
// Where played sound goes: a thread of its own that drops rather than holds up the capture,
// conversion for the output, the output volume and the sound output.
QString audioRenderingChain(int volume);

// Switches the running pipeline's source to the input; nothing to do for a device whose source
// does not choose among its inputs.
void applyAudioInput(GstElement *pipeline, const CaptureDevice &device, int input);
// Sets the running pipeline's input level, if it reads the sound device.
void applyInputLevel(GstElement *pipeline, int level);
