#pragma once

#include "OnlineCatalogue.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The catalogue a score server publishes beside its score files, so that the program can take its
// list from the server instead of carrying it:
//
//   gtso/catalogue.txt   the list: UTF-8, LF line ends, a first line "# tabvora catalogue 1", then
//                        one entry a line: name TAB format TAB address (a backslash, tab, line feed
//                        or carriage return in the name is written \\, \t, \n, \r)
//   gtso/catalogue.ini   its index, small, read first:
//                          [catalogue]
//                          size=<bytes of the list>
//                          sha256=<hex of the list's SHA-256>
//                          scores=<entries in the list>
//                          published=<UTC time, ISO 8601>
//                        and, when the publisher signs it, a last section
//                          [signature]
//                          ed25519=<base64 of the signature of every byte before "[signature]">
inline constexpr const char *catalogueListPath = "gtso/catalogue.txt";
inline constexpr const char *catalogueIndexPath = "gtso/catalogue.ini";
// No index is larger; a larger answer is no index.
inline constexpr qint64 maximumCatalogueIndexBytes = 64 * 1024;

QByteArray catalogueListText(const std::vector<OnlineScore> &scores);
// The entries of a list; nullopt when the text is no such list (a line without its three fields,
// an empty format or address, a text that is not UTF-8).
std::optional<std::vector<OnlineScore>> readCatalogueList(const QByteArray &text);

struct CatalogueIndex {
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    qint64 scores = 0;
    QString published;
};
// The index of the list's bytes, now.
CatalogueIndex catalogueIndexOf(const QByteArray &listText, qint64 scores);
// The index file; signed with the secret key when one is given.
QByteArray catalogueIndexText(const CatalogueIndex &index, const QByteArray &secretKey = {});

struct ReadCatalogueIndex {
    enum class Check {
        Valid,        // readable, and signed by the key when one was asked for
        Unsigned,     // a key was asked for and the index carries no signature
        BadSignature, // a key was asked for and the signature is not its signature of these bytes
        Unreadable,   // no index
    } check = Check::Unreadable;
    CatalogueIndex index; // only when valid
};
// Reads an index. With a public key, only an index signed with it is valid; without one the
// signature section, if any, is not looked at.
ReadCatalogueIndex readCatalogueIndex(const QByteArray &text, const QByteArray &publicKey = {});
