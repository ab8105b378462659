/*
 * Holds small rules of the full-screen browser: metronome timing and speed input, the picture
 * tooltip, sound file paths, and which stored pictures it shows.
 */
#include "BrowserRules.h"

#include "PictureDecoding.h"

#include <QByteArray>

#include <cmath>
#include <stdexcept>

int beatInterval(int beatsPerMinute) {
    // 90 beats per minute gives 666.67 ms, rounded to 667; 60 gives 1000.
    return static_cast<int>(std::lround(60.0 / beatsPerMinute * 1000.0));
}

bool isValidSpeed(int beatsPerMinute) {
    return beatsPerMinute >= 2 && beatsPerMinute < 220;
}

int parseSpeed(const QString &text) {
    bool whole = false;
    // Surrounding spaces are allowed; text such as 12.5, or an empty box, fails the whole-number
    // check.
    const int speed = text.trimmed().toInt(&whole);
    if (!whole)
        throw std::runtime_error(QStringLiteral("\"%1\" 不是有效的整数").arg(text).toStdString());
    return speed;
}

QString browserHint(int width, int height) {
    return QStringLiteral("曲谱图片大小：%1 X %2     单击关闭").arg(width).arg(height);
}

QString metronomeSoundPath(const QString &soundName) {
    return QStringLiteral("sound/") + soundName + QStringLiteral(".WAV");
}

const char *browsableFormat(const QByteArray &storedBytes) {
    // Bitmaps stay out, as they always did.
    const QString extension = extensionBySignature(storedBytes);
    // An unknown signature gives an empty extension, for which pictureFormatFor returns nullptr.
    return extension == QLatin1String(".bmp") ? nullptr : pictureFormatFor(extension);
}
