/*
 * Draws both program icons at every menu size and checks the tile: square, clear at the corners,
 * opaque in the middle, with the red dot only on virecoIcon.
 */
#include "ProgramIcons.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

constexpr int menuSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Counts as red only when opaque, with red above 180 and green and blue below 100.
bool isRecordRed(QColor colour) {
    return colour.alpha() == 255 && colour.red() > 180 && colour.green() < 100 && colour.blue() < 100;
}

TEST(ProgramIconsTest, EachSizeIsASquareOnATransparentBackground) {
    for (int size : menuSizes) {
        for (const QImage &icon : {tabvoraIcon(size), virecoIcon(size)}) {
            SCOPED_TRACE(size);
            ASSERT_EQ(icon.size(), QSize(size, size));
            ASSERT_TRUE(icon.hasAlphaChannel());
            // The rounded tile leaves the corners clear and covers the middle.
            EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
            EXPECT_EQ(icon.pixelColor(size - 1, size - 1).alpha(), 0);
            EXPECT_EQ(icon.pixelColor(size / 2, size / 2).alpha(), 255);
        }
    }
}

TEST(ProgramIconsTest, OnlyTheRecorderShowsTheRecordDot) {
    for (int size : menuSizes) {
        SCOPED_TRACE(size);
        // The dot's place scales from 64 pixels with fractions cut: at 16 it is (12, 3).
        const QPoint dot(size * 49 / 64, size * 14 / 64);
        EXPECT_TRUE(isRecordRed(virecoIcon(size).pixelColor(dot)));
        const QImage tabvora = tabvoraIcon(size);
        // Every pixel of tabvoraIcon is checked, so no red may appear anywhere in it.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_FALSE(isRecordRed(tabvora.pixelColor(x, y))) << x << "," << y;
    }
}

} // namespace
