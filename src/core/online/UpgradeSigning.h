#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Ed25519 signatures (libsodium) of the program's updates. Keys and signatures are written as
// base64 text.

struct SigningKeyPair {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes, as libsodium keeps it: the seed, then the public key
};

SigningKeyPair newSigningKeyPair();
// The detached signature (64 bytes) of the bytes.
QByteArray signDetached(const QByteArray &bytes, const QByteArray &secretKey);
// Whether signature is the key's signature of exactly these bytes; false for a key or a signature
// of the wrong length.
bool signatureMatches(const QByteArray &bytes, const QByteArray &signature, const QByteArray &publicKey);

// The bytes written as base64 in the text (blanks around it allowed) when they are exactly length
// bytes long; empty otherwise.
QByteArray decodeBase64Exactly(const QByteArray &text, qsizetype length);

// The secret key file holds one line, the base64 of the 64-byte secret key. It is created with mode
// 0600 and never written over an existing file. Both throw with the reason.
void writeSecretKeyFile(const QString &path, const SigningKeyPair &keys);
SigningKeyPair readSecretKeyFile(const QString &path);

// The key every update must be signed with: TABVORA_UPGRADE_KEY when set, else "key" in section
// "upgrade" of config.ini in the program folder, else the maker's own; each the base64 of the 32-byte
// public key. Empty when the setting is no such key, so that nothing verifies.
QByteArray upgradePublicKey();
// The key the user has set (TABVORA_UPGRADE_KEY or config.ini), nullopt when none is set; empty when
// the setting is no such key.
std::optional<QByteArray> configuredUpgradeKey();

// The maker signs the versions it publishes with the secret half of this key.
constexpr const char *makerUpgradeKey = "2fTj/dhMlVoCSmDVHdXu8xSfK3ENlcxHjxRZ3eXaWMQ=";
