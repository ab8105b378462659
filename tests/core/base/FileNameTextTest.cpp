/*
 * Checks that file-name bytes decode as UTF-8 first, then as GB18030, and otherwise not at all;
 * that paths decode component by component; and that readable paths escape what cannot be decoded.
 */
#include "FileNameText.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNameTextTest, NamesAreUtf8ElseGb18030ElseNothing) {
    const struct {
        QByteArray bytes;
        std::optional<QString> text;
    } cases[] = {
        {"plain.jpg", QStringLiteral("plain.jpg")},
        {"\xe4\xb8\xad\xe6\x96\x87.jpg", QStringLiteral("中文.jpg")}, // UTF-8
        {"\xd6\xd0\xce\xc4.jpg", QStringLiteral("中文.jpg")},         // GBK from a Windows archive
        {"\x81\x30\x81\x30.bmp",
         QString(QChar(0x80)) + QStringLiteral(".bmp")}, // a four-byte GB18030 character
        {"\xff\xfe.jpg", std::nullopt},                  // neither
        {"", QString()},
    };
    // Empty bytes give an empty string, not nullopt.
    for (const auto &c : cases)
        EXPECT_EQ(decodeFileName(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(FileNameTextTest, PathsAreDecodedComponentByComponent) {
    EXPECT_EQ(decodeFilePath("/home/\xe4\xb8\xad/\xd6\xd0.jpg"), QStringLiteral("/home/中/中.jpg"));
    // One component that cannot be decoded makes the whole path nullopt.
    EXPECT_EQ(decodeFilePath("/home/\xff/a.jpg"), std::nullopt);
    // Components that can be decoded are decoded; in the one that cannot, the non-ASCII bytes and
    // the backslash become uppercase \xHH escapes, while ".jpg" stays.
    EXPECT_EQ(readableFilePath("/home/\xe4\xb8\xad/\xff\xfe\\.jpg"),
              QStringLiteral("/home/中/\\xFF\\xFE\\x5C.jpg"));
}

} // namespace
