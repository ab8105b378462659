/*
 * Finds the nearest showable score in a list by asking a loader index by index, and chooses what a
 * page-turn key does from where the picture stands.
 */
#include "ScoreTurning.h"

QString scorePlace(int index, int count) {
    return QStringLiteral("%1 / %2").arg(index + 1).arg(count);
}

ScoreList::ScoreList(int count, int current, ScoreLoader load)
    : count_(count), current_(current), load_(std::move(load)) {}

std::optional<std::pair<int, TurnedScore>> ScoreList::neighbour(int direction) const {
    // Only the sign of direction counts: 0 turns forward like any positive value.
    return seek(current_ + (direction < 0 ? -1 : 1), direction < 0 ? -1 : 1);
}

std::optional<std::pair<int, TurnedScore>> ScoreList::firstFrom(int index) const {
    return seek(index, 1);
}

std::optional<std::pair<int, TurnedScore>> ScoreList::seek(int from, int direction) const {
    if (!load_)
        return std::nullopt;
    // The loader is called for each index in turn until one succeeds, and the walk stops at either
    // end; a start outside 0 to count-1 finds nothing.
    for (int index = from; index >= 0 && index < count_; index += direction)
        if (std::optional<TurnedScore> score = load_(index))
            return std::pair{index, std::move(*score)};
    return std::nullopt;
}

TurnStep turnStep(bool forward, bool atEdge, bool onHalfPage, bool halfPageTurning) {
    // The half-page check comes first, so on a half page the key always leaves it, whatever atEdge
    // says.
    if (onHalfPage)
        return forward ? TurnStep::LaterAtTop : TurnStep::EarlierAtBottom;
    if (!atEdge)
        return TurnStep::Scroll;
    if (halfPageTurning)
        return forward ? TurnStep::HalfToNext : TurnStep::HalfToPrevious;
    return forward ? TurnStep::NextAtTop : TurnStep::PreviousAtBottom;
}
