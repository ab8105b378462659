/*
 * Checks the capture type helpers: audioFormatNames is indexed by the af_ enumerators and has
 * audioFormatCount entries, audioFormatSpec splits a format into rate, bits and channels, and
 * string lists round-trip as CRLF-joined text.
 */
#include "CaptureTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureTypesTest, AudioFormatsInOrdinalOrder) {
    const QStringList names = audioFormatNames();
    ASSERT_EQ(names.size(), audioFormatCount);
    EXPECT_EQ(names[af_default], QStringLiteral("default"));
    EXPECT_EQ(names[af_8000_8b_1ch], QStringLiteral("8000 Hz, 8-bit Mono"));
    EXPECT_EQ(names[af_8000_16b_2ch], QStringLiteral("8000 Hz, 16-bit Stereo"));
    EXPECT_EQ(names[af_11025_8b_2ch], QStringLiteral("11025 Hz, 8-bit Stereo"));
    EXPECT_EQ(names[af_44100_16b_2ch], QStringLiteral("44100 Hz, 16-bit Stereo"));
    const AudioFormatSpec spec = audioFormatSpec(af_22050_16b_1ch);
    EXPECT_EQ(spec.rate, 22050);
    EXPECT_EQ(spec.bits, 16);
    EXPECT_EQ(spec.channels, 1);
}

TEST(CaptureTypesTest, ListsTravelAsCrLfText) {
    EXPECT_EQ(listText({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a\r\nb"));
    EXPECT_EQ(linesOf(QStringLiteral("a\r\nb")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A null string yields an empty list, not a list holding one empty line.
    EXPECT_TRUE(linesOf(QString()).isEmpty());
    // Pins the numeric values of these enumerators, so reordering them fails here.
    EXPECT_EQ(int(fg_Disabled), 3);
    EXPECT_EQ(int(cm_CompressAfterCapture), 2);
    EXPECT_EQ(int(fc_JpegFile), 2);
}

} // namespace
