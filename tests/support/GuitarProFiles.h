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

// A whole Guitar Pro 5.00 song, written from the published layout: the header above with every
// field of a 5.00 file after it (lyrics, page setup, tempo, key, the 64 MIDI channels, the
// directions), then the bars (4/4 from the first), the six-string guitar tracks in standard tuning,
// and in each bar of each track four quarter notes on changing strings and frets; the second voice
// of every bar is empty.
namespace gp5 {

inline QByteArray byte(int value) {
    return QByteArray(1, char(value & 0xff));
}
inline QByteArray int16(int value) {
    return byte(value) + byte(value >> 8);
}
// A text given as its size and its length byte, both counted.
inline QByteArray intByteText(const QByteArray &text) {
    return littleEndian32(std::uint32_t(text.size() + 1)) + char(text.size()) + text;
}
// A text in a field of fixed size after its length byte.
inline QByteArray fieldText(const QByteArray &text, int size) {
    return char(text.size()) + text.leftJustified(size, '\0', true);
}

} // namespace gp5

inline QByteArray guitarPro5Song(const QByteArray &title, const QByteArray &artist, const QByteArray &album,
                                 const QList<QByteArray> &trackNames, int bars) {
    using namespace gp5;
    QByteArray file = versionField("FICHIER GUITAR PRO v5.00");
    for (const QByteArray &text : QList<QByteArray>{title, "", artist, album, "", "", "", "", ""})
        file += sizedText(text);
    file += littleEndian32(0); // notice lines
    file += littleEndian32(0); // lyrics' track
    for (int line = 0; line < 5; ++line)
        file += littleEndian32(1) + littleEndian32(0);
    file += QByteArray(28, '\0') + int16(0); // page size, margins, proportion; header flags
    for (int text = 0; text < 10; ++text)
        file += intByteText("");
    file += intByteText("Moderate") + littleEndian32(100); // tempo
    file += littleEndian32(0) + byte(0);                   // key, octave
    for (int channel = 0; channel < 64; ++channel)
        file += littleEndian32(25) + byte(13) + byte(8) + QByteArray(6, '\0');
    for (int direction = 0; direction < 19; ++direction)
        file += int16(-1);
    file += littleEndian32(0); // master reverb
    file += littleEndian32(std::uint32_t(bars)) + littleEndian32(std::uint32_t(trackNames.size()));
    for (int bar = 0; bar < bars; ++bar) {
        if (bar == 0)
            file += byte(0x03) + byte(4) + byte(4) + QByteArray(4, '\0'); // 4/4 and its beaming
        else
            file += byte(0);
        file += byte(0) + byte(0) + byte(0); // alternate endings, triplet feel, unused
    }
    const int tuning[] = {64, 59, 55, 50, 45, 40, 0};
    for (int track = 0; track < trackNames.size(); ++track) {
        file += byte(0x08) + fieldText(trackNames[track], 40) + littleEndian32(6);
        for (int string : tuning)
            file += littleEndian32(std::uint32_t(string));
        file += littleEndian32(1) + littleEndian32(std::uint32_t(track + 1)) +
                littleEndian32(std::uint32_t(track + 1));
        file += littleEndian32(24) + littleEndian32(0) + QByteArray(4, '\0'); // frets, capo, colour
        file += byte(0x03) + byte(0) + byte(0) + byte(0) + byte(0);           // tab and notation shown
        file += littleEndian32(0) + littleEndian32(0) + littleEndian32(0) + QByteArray(10, '\0');
        file += byte(0) + byte(0) + QByteArray(16, '\0'); // RSE bank
    }
    for (int bar = 0; bar < bars; ++bar) {
        for (int track = 0; track < trackNames.size(); ++track) {
            file += byte(0) + littleEndian32(4);
            for (int beat = 0; beat < 4; ++beat) {
                const int string = (bar + beat + track) % 6;
                file += byte(0) + byte(0);       // no flags; a quarter
                file += byte(1 << (6 - string)); // the one string played, counted from the top
                file += byte(0x20) + byte(1);    // a normal note with its fret
                file += byte((bar * 3 + beat * 2 + track) % 13) + byte(0);
                file += int16(0);
            }
            file += littleEndian32(0); // the second voice
        }
    }
    return file;
}
