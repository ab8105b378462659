/*
 * Maps the audio format enumeration to rate, bits and channels, names every format, and converts
 * between string lists and one CR LF joined text.
 */
#include "CaptureTypes.h"

AudioFormatSpec audioFormatSpec(TAudioFormat format) {
    if (format == af_default)
        return {};
    // This relies on the enum order: four entries per rate, the 8-bit pair before the 16-bit pair,
    // mono before stereo. For example, af_22050_16b_2ch is 12, so index 11 gives rates[2] = 22050,
    // 11 % 4 = 3 gives 16 bits, and an odd index gives 2 channels.
    const int index = format - 1;
    static constexpr int rates[] = {8000, 11025, 22050, 44100};
    return {rates[index / 4], index % 4 < 2 ? 8 : 16, index % 2 == 0 ? 1 : 2};
}

QStringList audioFormatNames() {
    QStringList names{QStringLiteral("default")};
    for (int format = af_8000_8b_1ch; format < audioFormatCount; ++format) {
        const AudioFormatSpec spec = audioFormatSpec(static_cast<TAudioFormat>(format));
        names << QStringLiteral("%1 Hz, %2-bit %3")
                     .arg(spec.rate)
                     .arg(spec.bits)
                     .arg(spec.channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"));
    }
    return names;
}

QString listText(const QStringList &lines) {
    return lines.join(QStringLiteral("\r\n"));
}

QStringList linesOf(const QString &text) {
    // An empty text gives an empty list rather than one empty line, so an empty list survives
    // listText and back.
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}
