/*
 * Checks how a list of scores is turned. A fake loader records every index it is asked for and
 * refuses a chosen set, so the tests can see that neighbour and firstFrom step over scores that
 * cannot be shown and load nothing past the first score found. The place label and the key table
 * of turnStep are checked beside them.
 */
#include "ScoreTurning.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A list of five whose scores at the indexes given cannot be shown; it counts what it loads.
struct FakeScores {
    // Indexes for which the loader answers nothing; a test may change it between calls.
    std::set<int> unshowable;
    // Each index in the order it was asked for, with repeats kept.
    mutable std::vector<int> loaded;

    ScoreLoader loader() {
        return [this](int index) -> std::optional<TurnedScore> {
            loaded.push_back(index);
            if (unshowable.count(index))
                return std::nullopt;
            // A height of 10 plus the index tells which score came back: index 4 gives 14.
            return TurnedScore{QImage(10, 10 + index, QImage::Format_RGB32),
                               QStringLiteral("score %1").arg(index)};
        };
    }
};

TEST(ScoreTurningTest, NeighboursPassOverScoresThatCannotBeShown) {
    FakeScores scores{{1, 3}, {}};
    // Five scores, starting at index 2: neighbour(1) asks for 3, which is refused, then takes 4;
    // neighbour(-1) asks for 1, which is refused, then takes 0.
    ScoreList list(5, 2, scores.loader());
    const auto next = list.neighbour(1);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->first, 4);
    EXPECT_EQ(next->second.name, QStringLiteral("score 4"));
    EXPECT_EQ(next->second.picture.height(), 14);
    const auto previous = list.neighbour(-1);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->first, 0);

    // At either end nothing is loaded: the loaded list checked below holds no index from these two
    // calls.
    list.setCurrent(4);
    EXPECT_FALSE(list.neighbour(1));
    list.setCurrent(0);
    EXPECT_FALSE(list.neighbour(-1));
    // Only the scores on the way were loaded.
    EXPECT_EQ(scores.loaded, (std::vector<int>{3, 4, 1, 0}));

    EXPECT_EQ(list.firstFrom(1)->first, 2);
    // With every score refused, firstFrom answers nothing rather than any score.
    scores.unshowable = {0, 1, 2, 3, 4};
    EXPECT_FALSE(list.firstFrom(0));
    // No list: nothing before or after.
    EXPECT_FALSE(ScoreList().neighbour(1));
    EXPECT_FALSE(ScoreList().neighbour(-1));
}

TEST(ScoreTurningTest, PlaceIsCountedFromOne) {
    EXPECT_EQ(scorePlace(2, 12), QStringLiteral("3 / 12"));
    EXPECT_EQ(scorePlace(0, 1), QStringLiteral("1 / 1"));
}

TEST(ScoreTurningTest, KeysScrollThenTurnWholeOrByHalfPages) {
    const struct {
        bool forward, atEdge, onHalfPage, halfPageTurning;
        TurnStep expected;
    } cases[] = {
        {true, false, false, false, TurnStep::Scroll},
        {false, false, false, true, TurnStep::Scroll},
        {true, true, false, false, TurnStep::NextAtTop},
        {false, true, false, false, TurnStep::PreviousAtBottom},
        {true, true, false, true, TurnStep::HalfToNext},
        {false, true, false, true, TurnStep::HalfToPrevious},
        // On a half page either key finishes or undoes the turn, wherever it is scrolled.
        {true, false, true, true, TurnStep::LaterAtTop},
        {false, false, true, true, TurnStep::EarlierAtBottom},
        {true, true, true, false, TurnStep::LaterAtTop},
    };
    for (const auto &c : cases)
        EXPECT_EQ(turnStep(c.forward, c.atEdge, c.onHalfPage, c.halfPageTurning), c.expected)
            << c.forward << c.atEdge << c.onHalfPage << c.halfPageTurning;
}

} // namespace
