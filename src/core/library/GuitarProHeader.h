#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The song information at the start of a Guitar Pro 3, 4 or 5 file: a version string in a field of
// 30 bytes after its length byte ("FICHIER GUITAR PRO v5.00"), then texts that each take a 32-bit
// little-endian size followed by a length byte and the text's bytes, the first four being the
// title, the subtitle, the artist and the album.
struct SongInfo {
    QString title;
    QString artist;
    QString album;
};

// How many bytes from the start of a file the header can need; longer texts are not read.
inline constexpr int guitarProHeaderBytes = 4096;

// The song information from the first bytes of a file; nullopt for anything that is not a readable
// Guitar Pro 3, 4 or 5 header (other formats, damaged or cut files). Never throws.
std::optional<SongInfo> readGuitarProHeader(const QByteArray &head);

// The information as a tooltip: one line for each text that is not empty; empty when none is.
QString songInfoText(const SongInfo &info);
