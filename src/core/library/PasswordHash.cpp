/*
 * Turns a typed password into an Argon2id hash string with libsodium, and checks typed text
 * against a stored value that is empty, such a hash, or plain text. ensureSodium runs before each
 * libsodium call. A stored value counts as a hash only when it starts with "$argon2id$", which is
 * the prefix the Argon2id hashes made here carry.
 */
#include "PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace {
void ensureSodium() {
    // The function-local static runs sodium_init once, on the first call; a failure is remembered,
    // so every later call throws as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("cannot initialise libsodium");
}
} // namespace

bool isPasswordHash(const QString &stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

QString hashPassword(const QString &typed) {
    if (typed.isEmpty())
        return {};
    // The empty check comes first, so an empty password never touches libsodium and is kept as
    // empty text.
    ensureSodium();
    const QByteArray secret = typed.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // The interactive limits keep unlocking a folder quick (about a tenth of a second).
    if (crypto_pwhash_str_alg(hash, secret.constData(), static_cast<unsigned long long>(secret.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("not enough memory to protect the password");
    // The hash buffer holds NUL-terminated ASCII, so reading it as Latin-1 up to the NUL keeps it
    // whole.
    return QString::fromLatin1(hash);
}

bool passwordMatches(const QString &typed, const QString &stored) {
    if (stored.isEmpty())
        return typed.isEmpty();
    if (!isPasswordHash(stored))
        return typed == stored;
    // Only values carrying the Argon2id prefix reach libsodium; empty and plain stored values were
    // answered above.
    ensureSodium();
    const QByteArray secret = typed.toUtf8();
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_verify(hash.constData(), secret.constData(),
                                    static_cast<unsigned long long>(secret.size())) == 0;
}
