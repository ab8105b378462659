#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// One score of a list, ready for the browser: its picture and its name.
struct TurnedScore {
    QImage picture;
    QString name;
    int nodeId = 0; // the library's picture; 0 for one from elsewhere
};

// Gives the score at an index of the list; nullopt for one that cannot be shown (its row gone, a
// picture the browser does not show, bytes that do not decode), which turning passes over.
using ScoreLoader = std::function<std::optional<TurnedScore>(int index)>;

// The place of a score in its list as the browser's caption shows it: "3 / 12" for the third of
// twelve (index 2).
QString scorePlace(int index, int count);

// The list the browser turns through and the score shown of it. Without a list (a picture shown
// from no list) there is nothing before or after the one shown.
class ScoreList {
public:
    ScoreList() = default;
    ScoreList(int count, int current, ScoreLoader load);

    int count() const { return count_; }
    int current() const { return current_; }
    void setCurrent(int index) { current_ = index; }

    // The nearest score after (direction 1) or before (-1) the current one that can be shown, with
    // its index; nullopt when there is none up to the end of the list.
    std::optional<std::pair<int, TurnedScore>> neighbour(int direction) const;
    // The score at index or, when it cannot be shown, the nearest after it that can.
    std::optional<std::pair<int, TurnedScore>> firstFrom(int index) const;

private:
    std::optional<std::pair<int, TurnedScore>> seek(int from, int direction) const;

    int count_ = 0;
    int current_ = 0;
    ScoreLoader load_;
};

// What a page-turn key does. Forward is PageDown and the keys and pedals that act as it, back is
// PageUp and its like.
//
// While the picture is not at the edge the key goes in that direction scrolls a screen. At the
// edge it turns to the neighbouring score: forward shows the next one at its top, back the
// previous one at its bottom. With half-page turning the turn goes through a half page, the lower
// half of the earlier score above the upper half of the later one: forward at the end of a score
// shows it, and forward again shows the later score at its top; back at the top of a score shows
// the same half page with the previous score, and back again shows the previous score at its
// bottom. The other key on a half page goes back to where the turn began.
enum class TurnStep {
    Scroll,           // a screen in the key's direction
    NextAtTop,        // the next score, at its top
    PreviousAtBottom, // the previous score, at its bottom
    HalfToNext,       // the half page of this score and the next
    HalfToPrevious,   // the half page of the previous score and this one
    LaterAtTop,       // on a half page: the later score, at its top
    EarlierAtBottom,  // on a half page: the earlier score, at its bottom
};
TurnStep turnStep(bool forward, bool atEdge, bool onHalfPage, bool halfPageTurning);
