/*
 * Tests gb18030Length, which counts the bytes a string takes in GB18030, and cutToBytes, which
 * shortens a string to at most a given number of those bytes. Every cut is also checked against
 * its limit with gb18030Length, so the two functions must agree.
 */
#include "TextBytes.h"

#include <gtest/gtest.h>

namespace {

TEST(TextBytesTest, CountsNationalEncodingBytes) {
    EXPECT_EQ(gb18030Length(QStringLiteral("abc")), 3);
    EXPECT_EQ(gb18030Length(QStringLiteral("吉他谱")), 6);
    // ASCII takes 1 byte, the Chinese character and the euro sign 2 each, the emoji 4: 9 in all.
    EXPECT_EQ(gb18030Length(QStringLiteral("中a€😀")), 2 + 1 + 2 + 4);
}

TEST(TextBytesTest, CutsWithoutSplittingACharacter) {
    const QString sixtyAscii(60, QLatin1Char('x'));
    const QString twentySixChinese = QString(26, QChar(0x8C31));               // 52 bytes
    // 1 + 25 × 2 = 51 bytes; a 50-byte cut cannot keep half of the last character, so it drops it
    // and leaves 49 bytes.
    const QString oddStart = QStringLiteral("a") + QString(25, QChar(0x8C31)); // 51 bytes
    const struct {
        QString text;
        int maxBytes;
        QString expected;
    } cases[] = {
        {QStringLiteral("Blue Bossa"), 50, QStringLiteral("Blue Bossa")},
        {sixtyAscii, 50, QString(50, QLatin1Char('x'))},
        {twentySixChinese, 50, QString(25, QChar(0x8C31))},
        {oddStart, 50, QStringLiteral("a") + QString(24, QChar(0x8C31))},
        {QString(9, QLatin1Char('p')) + QStringLiteral("😀"), 12, QString(9, QLatin1Char('p'))},
        {QStringLiteral("secretpassword123456789"), 20, QStringLiteral("secretpassword123456")},
        {QString(), 50, QString()},
    };
    for (const auto &c : cases) {
        const QString cut = cutToBytes(c.text, c.maxBytes);
        EXPECT_EQ(cut, c.expected) << c.text.toStdString();
        // Checked in every case, including cuts that come out shorter than the limit.
        EXPECT_LE(gb18030Length(cut), c.maxBytes);
    }
}

} // namespace
