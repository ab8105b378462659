/*
 * Builds the text of GStreamer pipeline pieces for sound, and adjusts running pipelines by looking
 * up the elements those pieces name, "audiosource" and "inputlevel". audioCaptureChain and
 * applyInputLevel share inputLevelFactor, so a pipeline's start and a later change of level give
 * the same gain.
 */
#include "AudioBranch.h"

#include "GstPtr.h"
#include "SoundOutputSetting.h"

#include <cmath>

double inputLevelFactor(int level) {
    // Linear: -10000 gives 0, -5000 gives 0.5, and 0 gives 1.
    return (level + 10000) / 10000.0;
}

double outputVolumeFactor(int volume) {
    // The bottom of the scale is silence, not -100 dB.
    return volume <= -10000 ? 0.0 : std::pow(10.0, volume / 2000.0);
}

QString audioCaptureChain(const CaptureDevice &device, int input, int level) {
    const QString setting = device.audioInputSettings.value(input);
    return device.sourceDescription + QStringLiteral(" name=audiosource ") + setting +
           QStringLiteral(" ! audioconvert ! audioresample ! volume name=inputlevel volume=") +
           QString::number(inputLevelFactor(level));
}

QString audioRenderingChain(int volume) {
    return QStringLiteral(
               "queue leaky=downstream max-size-time=500000000 max-size-buffers=0 max-size-bytes=0 "
               "! audioconvert ! audioresample ! volume name=outputvolume volume=") +
           QString::number(outputVolumeFactor(volume), 'g', 12) + QStringLiteral(" ! ") +
           soundOutputDescription();
}

void applyAudioInput(GstElement *pipeline, const CaptureDevice &device, int input) {
    const QString setting = device.audioInputSettings.value(input);
    const GstPtr<GstElement> source = pipeline ? elementByName(pipeline, "audiosource") : nullptr;
    // A setting without '=' names no property, so nothing changes; the split is at the first '=',
    // so "a=b=c" sets property a to "b=c".
    if (!source || !setting.contains(QLatin1Char('=')))
        return;
    gst_util_set_object_arg(G_OBJECT(source.get()),
                            setting.section(QLatin1Char('='), 0, 0).toUtf8().constData(),
                            setting.section(QLatin1Char('='), 1).toUtf8().constData());
}

void applyInputLevel(GstElement *pipeline, int level) {
    if (const GstPtr<GstElement> volume = pipeline ? elementByName(pipeline, "inputlevel") : nullptr)
        g_object_set(volume.get(), "volume", inputLevelFactor(level), nullptr);
}
