#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The information file of an update, "gtpup/AutoUpgraderPro.inf" on the server: UTF-8 text with LF
// line ends, INI-like, signed whole:
//
//   [upgrade]
//   version=5001
//   date=2025-01-31
//   message=first release
//
//   [file tabvora]
//   size=2345678
//   executable=yes
//   signature=<base64 of the file's Ed25519 signature>
//
//   [file sound/click.wav]
//   size=1024
//   signature=...
//
//   [signature]
//   ed25519=<base64 of the Ed25519 signature of every byte before the line "[signature]">
//
// The signature's section comes last, so the file is signed and published in one piece. Blank lines
// and lines starting with ';' or '#' are comments; unknown sections and keys are left alone. In the
// message, "\n" stands for a line break and "\\" for a backslash.

struct UpgradeFile {
    QString name; // relative to the program folder, '/' between folders
    qint64 size = 0;
    bool executable = false;
    QByteArray signature; // of the file's bytes, 64 bytes
};

struct UpgradeInfo {
    int version = 0;
    QString date;
    QString message;
    std::vector<UpgradeFile> files;
};

// The whole information file, signed with the secret key.
QByteArray signedUpgradeInfo(const UpgradeInfo &info, const QByteArray &secretKey);

struct ReadUpgradeInfo {
    enum class Check { Valid, BadSignature, Unreadable } check = Check::Unreadable;
    UpgradeInfo info; // only when valid
};
// Reads an information file once its signature is the key's: an unsigned or tampered file is not
// looked at further. A signed file without a positive version, a file entry without its size or
// signature, or a name listed twice is unreadable.
ReadUpgradeInfo readSignedUpgradeInfo(const QByteArray &text, const QByteArray &publicKey);

// Whether a listed name can be a place inside the program folder: a relative path of plain names
// separated by '/', with no "." or ".." part, no backslash, ']' or control character. Which of those
// places an update may write is shippedFile's to say (ShippedFiles.h).
bool safeUpgradeName(const QString &name);
