#include "ViewMode.h"
#include "TempProgramFolder.h"
#include "ViewSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewModeTest, FittedSizesKeepTheProportionsAndLeaveRoomForTheScrollBar) {
    const QSize area(800, 600);
    const int bar = 15;
    const struct {
        const char *name;
        QSize picture;
        ViewMode mode;
        QSize expected;
    } cases[] = {
        // An A4 scan: fitting the width makes it taller than the area, so the bar takes its room.
        {"A4 scan by width", {2480, 3508}, ViewMode::FitWidth, {785, 785 * 3508 / 2480}},
        {"A4 scan whole", {2480, 3508}, ViewMode::FitPage, {2480 * 600 / 3508, 600}},
        // A wide strip fits by width in both modes and needs no bar.
        {"wide strip by width", {1600, 400}, ViewMode::FitWidth, {800, 200}},
        {"wide strip whole", {1600, 400}, ViewMode::FitPage, {800, 200}},
        // Small pictures grow to fit.
        {"small by width", {200, 100}, ViewMode::FitWidth, {800, 400}},
        {"small whole", {200, 300}, ViewMode::FitPage, {400, 600}},
        // Exactly the area's proportions: the whole area.
        {"same proportions", {1600, 1200}, ViewMode::FitPage, {800, 600}},
        // A hair-thin picture keeps at least a pixel.
        {"thin", {10000, 1}, ViewMode::FitPage, {800, 1}},
        {"natural", {2480, 3508}, ViewMode::Natural, {2480, 3508}},
        {"free", {2480, 3508}, ViewMode::Free, {2480, 3508}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shownPictureSize(c.picture, area, bar, c.mode), c.expected) << c.name;
    // Without a picture or an area nothing is fitted.
    EXPECT_EQ(shownPictureSize({}, area, bar, ViewMode::FitPage), QSize());
    EXPECT_EQ(shownPictureSize({30, 40}, {}, bar, ViewMode::FitWidth), QSize(30, 40));
}

TEST(ViewModeTest, PicturesSitCentredWhereTheyAreSmaller) {
    EXPECT_EQ(centredPosition({200, 100}, {800, 600}), QPoint(300, 250));
    EXPECT_EQ(centredPosition({1000, 100}, {800, 600}), QPoint(0, 250));
    EXPECT_EQ(centredPosition({200, 3000}, {800, 600}), QPoint(300, 0));
}

TEST(ViewModeTest, TheChosenModeAndHalfPageTurningAreKeptInTheSettingsFile) {
    TempProgramFolder folder(false);
    EXPECT_EQ(storedViewMode(), ViewMode::Natural);
    EXPECT_FALSE(storedHalfPageTurning());

    storeViewMode(ViewMode::FitWidth);
    storeHalfPageTurning(true);
    // Free leaves the mode chosen before it.
    storeViewMode(ViewMode::Free);
    const QString written = QString::fromUtf8(folder.readFile(QStringLiteral("config.ini")));
    EXPECT_TRUE(written.contains(QStringLiteral("[view]"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("mode=width"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("halfpage=1"))) << written.toStdString();
    EXPECT_EQ(storedViewMode(), ViewMode::FitWidth);
    EXPECT_TRUE(storedHalfPageTurning());

    for (ViewMode mode : {ViewMode::Natural, ViewMode::FitWidth, ViewMode::FitPage})
        EXPECT_EQ(viewModeFromKey(viewModeKey(mode)), mode);
    EXPECT_EQ(viewModeFromKey(QStringLiteral("PAGE")), ViewMode::FitPage);
    EXPECT_EQ(viewModeFromKey(QStringLiteral("sideways")), ViewMode::Natural);
}

} // namespace
