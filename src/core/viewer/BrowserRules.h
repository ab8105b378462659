#pragma once

#include <QString>

#include <optional>

// The metronome's beat interval in milliseconds: 60 / speed × 1000, rounded to the nearest.
int beatInterval(int beatsPerMinute);

// The speeds the metronome accepts: 2 to 219 beats per minute.
bool isValidSpeed(int beatsPerMinute);

// The speed typed into the speed box. Throws with a message when the text is not a whole number.
int parseSpeed(const QString &text);

// The tooltip of the picture in the full-screen browser.
QString browserHint(int width, int height);

// The file a metronome sound other than the built-in click is read from, relative to the working
// directory.
QString metronomeSoundPath(const QString &soundName);

// The format of a picture's stored bytes that the browser can show, told by their signature:
// "JPG", "GIF", "PNG", or nullptr.
const char *browsableFormat(const QByteArray &storedBytes);
