#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// The start of a Guitar Pro file, written from the published layout: the version string in a field of
// 30 bytes after its length byte, then the information texts, each a little-endian 32-bit size (its
// length byte and its text), the length byte and the text. Guitar Pro 5 lists title, subtitle, artist,
// album, words, music, copyright, tab and instructions; 3 and 4 list title, subtitle, artist, album,
// author, copyright, tab and instructions. A count of notice lines (none) and a little of what
// follows end it.

inline QByteArray littleEndian32(std::uint32_t value) {
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
    return bytes;
}

inline QByteArray versionField(const QByteArray &version) {
    return char(version.size()) + version.leftJustified(30, '\0', true);
}

inline QByteArray sizedText(const QByteArray &text) {
    return littleEndian32(std::uint32_t(text.size() + 1)) + char(text.size()) + text;
}

inline QByteArray guitarProFile(const QByteArray &version, const QByteArray &title, const QByteArray &artist,
                                const QByteArray &album) {
    QByteArray file = versionField(version);
    const bool fifth = version.contains("v5.");
    const QList<QByteArray> texts =
        fifth ? QList<QByteArray>{title,   "",          artist, album,         "words",
                                  "music", "copyright", "tab",  "instructions"}
              : QList<QByteArray>{title, "", artist, album, "author", "copyright", "tab", "instructions"};
    for (const QByteArray &text : texts)
        file += sizedText(text);
    file += littleEndian32(0);
    file += QByteArray(64, '\x01');
    return file;
}
