#pragma once

#include <QString>

// Where vireco's sound goes (the captured sound while it is rendered, a clip's sound while it
// plays): a GStreamer sink description from VIRECO_AUDIO_SINK, the desktop's default output
// ("autoaudiosink") when it is not set. Tests use "fakesink".
inline QString soundOutputDescription() {
    const QString configured = qEnvironmentVariable("VIRECO_AUDIO_SINK");
    return configured.isEmpty() ? QStringLiteral("autoaudiosink") : configured;
}
