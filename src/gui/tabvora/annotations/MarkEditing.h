#pragma once

#include "AnnotationLayer.h"

#include <utility>
#include <vector>

// The layer of the picture shown and the user's changes to it, each undone and redone whole: a
// mark added, or the marks one sweep of the eraser took. The history belongs to the picture while
// it stays shown; another picture starts a new one.
class MarkEditing {
public:
    void reset(annotations::Layer layer = {});
    const annotations::Layer &layer() const { return layer_; }

    void add(annotations::Mark mark);
    // Removes the marks at the indices as one change; answers whether there were any.
    bool erase(std::vector<int> indices);
    bool undo();
    bool redo();
    bool canUndo() const { return !done_.empty(); }
    bool canRedo() const { return !undone_.empty(); }

private:
    struct Change {
        std::vector<std::pair<int, annotations::Mark>> removed; // ascending indices
        bool added = false;                                     // the last mark, when true
        annotations::Mark mark;
    };
    void apply(const Change &change);
    void revert(const Change &change);

    annotations::Layer layer_;
    std::vector<Change> done_, undone_;
};

// The marks a round tip of that radius touches as it moves from one point to the next, all in
// picture coordinates: the bounds first, then the distance to the line (a stroke) or the box (a
// text or a stamp).
std::vector<int> marksTouched(const annotations::Layer &layer, QPointF from, QPointF to, qreal radius);
