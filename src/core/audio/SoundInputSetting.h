#pragma once

#include <QString>

// The sound input the recorder and the tuner listen to: a GStreamer element description taken from
// TABVORA_AUDIO_SOURCE, "autoaudiosrc" (the desktop's default input) when it is not set.
inline QString soundInputDescription() {
    const QString configured = qEnvironmentVariable("TABVORA_AUDIO_SOURCE");
    return configured.isEmpty() ? QStringLiteral("autoaudiosrc") : configured;
}
