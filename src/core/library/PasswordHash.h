#pragma once

#include <QString>

// Passwords are kept as salted Argon2id hashes, never as typed. An empty password means none and
// is kept as empty text.
QString hashPassword(const QString &typed);

// Whether the typed text is the password kept as stored (empty matches only empty). A value that
// is not a hash, left by an older library, is compared as it stands.
bool passwordMatches(const QString &typed, const QString &stored);

bool isPasswordHash(const QString &stored);
