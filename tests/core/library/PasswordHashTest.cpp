/*
 * Checks that a stored password is a salted hash that never holds the text. Matching is
 * case-sensitive, an empty password is stored as empty and matches only empty, and a value kept as
 * typed still matches its text.
 */
#include "PasswordHash.h"

#include <gtest/gtest.h>

TEST(PasswordHashTest, StoredValueIsASaltedHashComparedExactly) {
    const QString stored = hashPassword(QStringLiteral("Secret"));
    EXPECT_TRUE(isPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Secret")));
    // The salt makes two hashes of the same password differ.
    EXPECT_NE(stored, hashPassword(QStringLiteral("Secret")));
    EXPECT_TRUE(passwordMatches(QStringLiteral("Secret"), stored));
    EXPECT_FALSE(passwordMatches(QStringLiteral("secret"), stored));
    EXPECT_FALSE(passwordMatches(QString(), stored));
    EXPECT_TRUE(hashPassword(QString()).isEmpty());
    EXPECT_TRUE(passwordMatches(QString(), QString()));
    EXPECT_FALSE(passwordMatches(QStringLiteral("x"), QString()));
    // A value an older library kept as typed still opens.
    EXPECT_TRUE(passwordMatches(QStringLiteral("plain"), QStringLiteral("plain")));
}
