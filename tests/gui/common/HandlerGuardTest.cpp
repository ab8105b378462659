#include "HandlerGuard.h"
#include "ApplicationTitle.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(HandlerGuardTest, ShowsTheErrorsOwnTextAndStopsTheHandler) {
    ScriptedDialogsScope dialogs;
    setApplicationTitle(QStringLiteral("TabvoraV4.0"));
    bool reachedEnd = false;
    runGuarded([&] {
        throw std::runtime_error("no such table: PData");
        reachedEnd = true;
    });
    EXPECT_FALSE(reachedEnd);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("no such table: PData"));
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("TabvoraV4.0"));
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
}

TEST(HandlerGuardTest, QuietWhenNothingIsThrown) {
    ScriptedDialogsScope dialogs;
    runGuarded([] {});
    EXPECT_TRUE(dialogs->calls.empty());
}
