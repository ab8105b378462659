/*
 * Turns the program password into the library's SQLCipher key, and keeps the salt and limits that
 * derivation needs in a small text file beside the library. newKeyDerivation makes fresh
 * parameters, writeKeyFile stores them with a checksum line, readKeyFile parses and checks them,
 * and deriveLibraryKey runs Argon2id to a raw "x'…'" key. unlockLibrary ties these together at
 * start: it tries the pending key file, then the current one, then the shared key, each by really
 * opening the library, and then removes or renames key files to match the one that opened it. Each
 * libsodium use calls ensureSodium first.
 */
#include "LibraryKey.h"

#include "LibraryFiles.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

// sodium_init answers 1 when it has already run, so only a negative result is a failure, and
// calling it before each use costs nothing.
void ensureSodium() {
    if (sodium_init() < 0)
        fail(QStringLiteral("cannot initialise libsodium"));
}

constexpr const char *formatLine = "tabvora library key 1";

// What the file says before its check line.
QByteArray keyFileText(const KeyDerivation &derivation) {
    // This exact text is what keyFileCheck hashes, so any change to its wording or order makes the
    // check line of every existing file mismatch and be reported as damaged.
    return QByteArray(formatLine) + "\nkdf=argon2id13\nsalt=" + derivation.salt.toBase64() +
           "\nopslimit=" + QByteArray::number(derivation.opsLimit) +
           "\nmemlimit=" + QByteArray::number(derivation.memLimit) + '\n';
}

// A checksum of the derivation: a salt or a limit changed by damage would derive another key, which
// opens nothing, and the start would end as if the password were wrong.
QByteArray keyFileCheck(const KeyDerivation &derivation) {
    ensureSodium();
    const QByteArray text = keyFileText(derivation);
    // An unkeyed 16-byte crypto_generichash (BLAKE2b), written as 32 hex characters.
    unsigned char check[16];
    crypto_generichash(check, sizeof check, reinterpret_cast<const unsigned char *>(text.constData()),
                       static_cast<unsigned long long>(text.size()), nullptr, 0);
    return QByteArray(reinterpret_cast<const char *>(check), sizeof check).toHex();
}

[[noreturn]] void failDamaged(const QString &path) {
    fail(QStringLiteral(
             "曲谱库的密钥文件已损坏: %1\n没有完好的密钥文件, 曲谱库无法打开。请用备份的密钥文件替换它。")
             .arg(QDir::toNativeSeparators(path)));
}

// Whether the key opens the library as a library.
bool opens(const QString &libraryPath, const QByteArray &key) {
    try {
        // openLibrary prepares a query on PData, so a wrong key or a file that is not a library
        // throws; any exception counts as "does not open", and the connection is dropped at once.
        openLibrary(libraryPath, key);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

QString keyFilePath(const QString &libraryPath) {
    const QFileInfo library(libraryPath);
    // completeBaseName drops only the last suffix: "PicData.pdb" gives "PicData.key" and "a.b.pdb"
    // gives "a.b.key", in the library's own directory.
    return library.dir().filePath(library.completeBaseName() + QStringLiteral(".key"));
}

QString pendingKeyFilePath(const QString &libraryPath) {
    // For example "PicData.key.new".
    return keyFilePath(libraryPath) + QStringLiteral(".new");
}

KeyDerivation newKeyDerivation() {
    ensureSodium();
    KeyDerivation derivation;
    derivation.salt.resize(crypto_pwhash_SALTBYTES);
    randombytes_buf(derivation.salt.data(), static_cast<size_t>(derivation.salt.size()));
    derivation.opsLimit = crypto_pwhash_OPSLIMIT_MODERATE;
    derivation.memLimit = crypto_pwhash_MEMLIMIT_MODERATE;
    return derivation;
}

std::optional<KeyDerivation> readKeyFile(const QString &path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("无法读取密钥文件: %1").arg(path));
    // Lines are trimmed and read in any order; a later duplicate name overwrites an earlier one,
    // and unknown names such as kdf are ignored.
    const QList<QByteArray> lines = file.readAll().split('\n');
    KeyDerivation derivation;
    bool format = false;
    QByteArray check;
    for (const QByteArray &line : lines) {
        const QByteArray text = line.trimmed();
        if (text == formatLine)
            format = true;
        // Splitting at the first "=" keeps base64 padding in the value: "salt=QUJD==" gives name
        // "salt" and value "QUJD==".
        const qsizetype equals = text.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray name = text.left(equals);
        const QByteArray value = text.mid(equals + 1);
        if (name == "salt")
            derivation.salt = QByteArray::fromBase64(value);
        else if (name == "opslimit")
            derivation.opsLimit = value.toULongLong();
        else if (name == "memlimit")
            derivation.memLimit = value.toULongLong();
        else if (name == "check")
            check = value;
    }
    // Limits far beyond the moderate ones would make every start hang or run out of memory.
    if (!format || derivation.salt.size() != crypto_pwhash_SALTBYTES ||
        derivation.opsLimit < crypto_pwhash_OPSLIMIT_MIN || derivation.opsLimit > 64 ||
        derivation.memLimit < crypto_pwhash_MEMLIMIT_MIN || derivation.memLimit > (quint64(4) << 30))
        failDamaged(path);
    // Files written before the check line was added have none.
    if (!check.isEmpty() && check != keyFileCheck(derivation))
        failDamaged(path);
    // A missing salt or limit leaves its empty or zero default, which the bounds above reject as
    // damage.
    return derivation;
}

void writeKeyFile(const QString &path, const KeyDerivation &derivation) {
    // The check line goes last so the hash covers exactly the text written before it.
    const QByteArray text = keyFileText(derivation) + "check=" + keyFileCheck(derivation) + '\n';
    try {
        writeWholeFile(path, text);
    } catch (const std::exception &error) {
        fail(QStringLiteral("无法写入密钥文件: %1\n%2").arg(path, QString::fromUtf8(error.what())));
    }
}

QByteArray deriveLibraryKey(const QString &password, const KeyDerivation &derivation) {
    ensureSodium();
    // The password is hashed as UTF-8 bytes.
    const QByteArray secret = password.toUtf8();
    unsigned char key[32];
    // crypto_pwhash fails mainly when it cannot get memLimit bytes of memory.
    if (crypto_pwhash(key, sizeof key, secret.constData(), static_cast<unsigned long long>(secret.size()),
                      reinterpret_cast<const unsigned char *>(derivation.salt.constData()),
                      derivation.opsLimit, static_cast<size_t>(derivation.memLimit),
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        fail(QStringLiteral("没有足够的内存来计算曲谱库的密钥"));
    // 32 bytes become 64 hex digits inside x'…', the form SQLCipher takes as a raw key.
    const QByteArray raw =
        QByteArray("x'") + QByteArray(reinterpret_cast<const char *>(key), sizeof key).toHex() + "'";
    // Only the stack buffer is wiped; the returned QByteArray still holds the key.
    sodium_memzero(key, sizeof key);
    return raw;
}

QString missingKeyFileMessage(const QString &libraryPath) {
    return QStringLiteral("曲谱库无法打开: %1\n\n它已用程序密码加密, 而它的密钥文件不见了: "
                          "%2\n(或者曲谱库文件已损坏。)\n\n"
                          "密钥文件必须和曲谱库放在同一个文件夹里; 复制或备份 %3 时, 一定要连同 %4 一起。"
                          "请把备份的 %4 放回原处。")
        .arg(QDir::toNativeSeparators(libraryPath), QDir::toNativeSeparators(keyFilePath(libraryPath)),
             QFileInfo(libraryPath).fileName(), QFileInfo(keyFilePath(libraryPath)).fileName());
}

bool libraryNeedsPassword(const QString &libraryPath) {
    // A pending file alone is enough, since a change of key can be cut short after writing it but
    // before the current file exists.
    return QFileInfo::exists(keyFilePath(libraryPath)) || QFileInfo::exists(pendingKeyFilePath(libraryPath));
}

std::optional<QByteArray> unlockLibrary(const QString &libraryPath, const QString &typed) {
    const QString current = keyFilePath(libraryPath);
    const QString pending = pendingKeyFilePath(libraryPath);
    // A key being set when the program was cut short: the library may already carry it.
    if (const std::optional<KeyDerivation> next = readKeyFile(pending)) {
        const QByteArray key = deriveLibraryKey(typed, *next);
        if (opens(libraryPath, key)) {
            // QFile::rename does not replace an existing target, so the old file must go first.
            QFile::remove(current);
            if (!QFile::rename(pending, current))
                fail(QStringLiteral("无法写入密钥文件: %1").arg(current));
            return key;
        }
    }
    if (const std::optional<KeyDerivation> derivation = readKeyFile(current)) {
        const QByteArray key = deriveLibraryKey(typed, *derivation);
        if (opens(libraryPath, key)) {
            // The current key opened it, so the re-key never reached the library and the pending
            // file is stale.
            QFile::remove(pending);
            return key;
        }
    }
    // The library went back to the shared key (the password removed) before its key file went.
    if (opens(libraryPath, libraryPassword())) {
        // Both files are stale once the shared key opens the library.
        QFile::remove(pending);
        QFile::remove(current);
        return libraryPassword();
    }
    // No key opens it: a wrong password, or a library that none of these keys fits.
    return std::nullopt;
}
