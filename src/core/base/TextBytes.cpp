#include "TextBytes.h"

#include <QList>
#include <QStringEncoder>

namespace {

int codePointLength(char32_t codePoint) {
    if (codePoint < 0x80)
        return 1;
    if (codePoint > 0xFFFF)
        return 4;
    // Characters outside the two-byte GBK set take four bytes; ask the encoder only for these.
    thread_local QStringEncoder encoder("GB18030");
    const char16_t unit = static_cast<char16_t>(codePoint);
    const QByteArray bytes = encoder.encode(QStringView(&unit, 1));
    return static_cast<int>(bytes.size());
}

} // namespace

int gb18030Length(const QString &text) {
    int bytes = 0;
    for (char32_t codePoint : text.toUcs4())
        bytes += codePointLength(codePoint);
    return bytes;
}

QString cutToBytes(const QString &text, int maxBytes) {
    // No UTF-16 unit encodes to more than four bytes, so short texts need no counting.
    if (text.size() * 4 <= maxBytes)
        return text;
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair =
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(text[end], text[end + 1]) : text[end].unicode();
        bytes += codePointLength(codePoint);
        if (bytes > maxBytes)
            break;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}
