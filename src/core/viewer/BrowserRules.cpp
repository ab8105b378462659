#include "BrowserRules.h"

#include <QByteArray>

#include <cmath>
#include <stdexcept>

int beatInterval(int beatsPerMinute) {
    return static_cast<int>(std::lround(60.0 / beatsPerMinute * 1000.0));
}

bool isValidSpeed(int beatsPerMinute) {
    return beatsPerMinute >= 2 && beatsPerMinute < 220;
}

int parseSpeed(const QString &text) {
    bool whole = false;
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
    if (storedBytes.startsWith("\xff\xd8"))
        return "JPG";
    if (storedBytes.startsWith("GI"))
        return "GIF";
    return nullptr;
}
