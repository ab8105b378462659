#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A library protected by the program password is encrypted with a key derived from that password
// (Argon2id). What the derivation needs besides the password, the salt and its limits, is kept in a
// small file beside the library; it holds no secret, and the key itself is never stored. A library
// without that file is encrypted with the shared key (libraryPassword()).
struct KeyDerivation {
    QByteArray salt;
    quint64 opsLimit = 0;
    quint64 memLimit = 0;
};

// "PicData.key" beside the library, and the one written while the key changes.
QString keyFilePath(const QString &libraryPath);
QString pendingKeyFilePath(const QString &libraryPath);

// A fresh random salt with the moderate limits.
KeyDerivation newKeyDerivation();
// The file's contents; nullopt when there is no file. Throws when it cannot be read or is damaged
// (a checksum of the salt and limits is kept with them).
std::optional<KeyDerivation> readKeyFile(const QString &path);
// Written whole or not at all. Throws when it cannot be written.
void writeKeyFile(const QString &path, const KeyDerivation &derivation);

// The SQLCipher key derived from the password, as a raw key ("x'…'"), so opening skips SQLCipher's
// own slow derivation.
QByteArray deriveLibraryKey(const QString &password, const KeyDerivation &derivation);

// What the user is told when a library with no key file beside it does not open with the shared
// key: it was encrypted with the program password and its key file is missing (or it is damaged).
// Names both files and says that the key file must be kept, and backed up, with the library.
QString missingKeyFileMessage(const QString &libraryPath);

// Whether opening the library needs the program password first.
bool libraryNeedsPassword(const QString &libraryPath);

// The key that opens the library, from the password typed at start; nullopt when none does. A
// change of key cut short (the program killed while re-keying) is settled here: the key file that
// matches the library is kept, a stale one removed.
std::optional<QByteArray> unlockLibrary(const QString &libraryPath, const QString &typed);
