/*
 * Wraps libsodium's Ed25519 calls for making keys, signing and verifying, and handles the secret
 * key file and the public key that updates are checked with. Every entry point calls ensureSodium
 * first. The public key is looked up in the environment, then config.ini, then the maker's
 * built-in key, and is decoded and length-checked by decodeBase64Exactly.
 */
#include "UpgradeSigning.h"

#include "IniFile.h"
#include "ProgramFolder.h"

#include <QFile>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

void ensureSodium() {
    // The static runs sodium_init once; 1 (already initialised) counts as ready, and a failure is
    // remembered, so every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("cannot initialise libsodium");
}

const unsigned char *bytesOf(const QByteArray &bytes) {
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

[[noreturn]] void fail(const QString &what) {
    throw std::runtime_error(what.toStdString());
}

} // namespace

SigningKeyPair newSigningKeyPair() {
    ensureSodium();
    SigningKeyPair keys;
    keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char *>(keys.secretKey.data()));
    return keys;
}

QByteArray signDetached(const QByteArray &bytes, const QByteArray &secretKey) {
    ensureSodium();
    // A key of the wrong length throws instead of being used.
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        throw std::invalid_argument("not an Ed25519 secret key");
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, bytesOf(bytes),
                         static_cast<unsigned long long>(bytes.size()), bytesOf(secretKey));
    return signature;
}

bool signatureMatches(const QByteArray &bytes, const QByteArray &signature, const QByteArray &publicKey) {
    ensureSodium();
    // Wrong lengths return false before verification, which expects exactly these sizes.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(bytesOf(signature), bytesOf(bytes),
                                       static_cast<unsigned long long>(bytes.size()),
                                       bytesOf(publicKey)) == 0;
}

QByteArray decodeBase64Exactly(const QByteArray &text, qsizetype length) {
    // Example: a 32-byte key is 44 base64 characters; a result of 31 or 33 bytes, or any character
    // outside base64, gives empty.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != length)
        return {};
    return decoded.decoded;
}

void writeSecretKeyFile(const QString &path, const SigningKeyPair &keys) {
    const QByteArray name = QFile::encodeName(path);
    // Created private from the start: the key is never readable by others, not even for a moment.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const QByteArray line = keys.secretKey.toBase64() + '\n';
    // fchmod sets 0600 even where the umask took bits from the mode given to open. A short write
    // counts as a failure.
    const bool written = ::fchmod(fd, 0600) == 0 &&
                         ::write(fd, line.constData(), size_t(line.size())) == line.size() &&
                         ::fsync(fd) == 0;
    // errno is saved before close, which could change it.
    const int error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(name.constData());
        fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
}

SigningKeyPair readSecretKeyFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    SigningKeyPair keys;
    // At most 1024 bytes are read; the key line is 88 base64 characters and a line break.
    keys.secretKey = decodeBase64Exactly(file.read(1024), crypto_sign_SECRETKEYBYTES);
    if (keys.secretKey.isEmpty())
        fail(QStringLiteral("%1 holds no secret key").arg(path));
    ensureSodium();
    keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char *>(keys.publicKey.data()),
                                 bytesOf(keys.secretKey));
    // The public half is kept inside the secret key; a damaged file would sign with a key that
    // verifies nothing.
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    crypto_sign_ed25519_sk_to_seed(reinterpret_cast<unsigned char *>(seed.data()), bytesOf(keys.secretKey));
    QByteArray derived(crypto_sign_PUBLICKEYBYTES, '\0'), unused(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(derived.data()),
                             reinterpret_cast<unsigned char *>(unused.data()), bytesOf(seed));
    sodium_memzero(seed.data(), size_t(seed.size()));
    sodium_memzero(unused.data(), size_t(unused.size()));
    // Example: a file whose second half was altered yields, from sk_to_pk, a public key unlike the
    // one derived from the seed, and is refused.
    if (derived != keys.publicKey)
        fail(QStringLiteral("%1 holds a damaged secret key").arg(path));
    return keys;
}

namespace {

QByteArray upgradeKeySetting() {
    QByteArray text = qgetenv("TABVORA_UPGRADE_KEY").trimmed();
    // An empty or blank variable counts as unset, and config.ini is read instead.
    if (text.isEmpty())
        text = IniFile(programFolder() + QStringLiteral("config.ini"))
                   .readString(QStringLiteral("upgrade"), QStringLiteral("key"))
                   .trimmed()
                   .toLatin1();
    return text;
}

} // namespace

QByteArray upgradePublicKey() {
    QByteArray text = upgradeKeySetting();
    // The maker's key is used only when nothing is set; a set value that is no key yields empty,
    // not the maker's key.
    if (text.isEmpty())
        text = makerUpgradeKey;
    return decodeBase64Exactly(text, crypto_sign_PUBLICKEYBYTES);
}

// nullopt means nothing is set; empty means a setting that does not decode to 32 bytes.
std::optional<QByteArray> configuredUpgradeKey() {
    const QByteArray text = upgradeKeySetting();
    if (text.isEmpty())
        return std::nullopt;
    return decodeBase64Exactly(text, crypto_sign_PUBLICKEYBYTES);
}
