#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The inputs (ports) of a sound server source, such as "Microphone" and "Line In" on one analog
// input, asked of PulseAudio (or a server speaking its protocol) directly: GStreamer's device
// monitor does not tell them. Each call makes its own short connection and gives up after the
// timeout, so a missing or hung server costs at most that.
struct SoundServerPort {
    QByteArray name;     // the server's name for it, "analog-input-mic"
    QString description; // what the user reads, "Microphone"
};

struct SoundServerSource {
    QList<SoundServerPort> ports;
    QByteArray activePort;
};

// Empty ports when there is no server, no such source, or the source has no choice of input.
SoundServerSource soundServerSource(const QByteArray &sourceName, int timeoutMs = 1500);
// Makes the port the source's active input; false when the server refused or did not answer.
bool setSoundServerPort(const QByteArray &sourceName, const QByteArray &port, int timeoutMs = 1500);
