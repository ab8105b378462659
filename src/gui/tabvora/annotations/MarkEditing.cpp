/*
 * Keeps the shown picture's layer with an undo and redo history of whole changes, and finds the
 * marks an eraser sweep touches. add() and erase() build a Change, apply it to layer_ and push it
 * on done_, clearing undone_; undo() and redo() move one Change between the two stacks, reverting
 * or applying it. apply() and revert() rely on changes being undone in reverse order, so the
 * indices a Change stores match the layer at that point. marksTouched() tests each mark's bounds
 * against the swept tip's box before the exact distance test.
 */
#include "MarkEditing.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

using annotations::Layer;
using annotations::Mark;
using annotations::MarkKind;

// Drops both histories, as their indices refer to the previous layer.
void MarkEditing::reset(Layer layer) {
    layer_ = std::move(layer);
    done_.clear();
    undone_.clear();
}

void MarkEditing::add(Mark mark) {
    Change change;
    change.added = true;
    change.mark = std::move(mark);
    apply(change);
    done_.push_back(std::move(change));
    // A new change makes the undone ones unreachable.
    undone_.clear();
}

bool MarkEditing::erase(std::vector<int> indices) {
    // Sorted and deduplicated so removed is ascending with no index twice; out-of-range indices
    // are dropped, and when none is left no change is recorded.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    Change change;
    for (const int index : indices)
        if (index >= 0 && index < static_cast<int>(layer_.marks.size()))
            change.removed.emplace_back(index, layer_.marks[index]);
    if (change.removed.empty())
        return false;
    apply(change);
    done_.push_back(std::move(change));
    undone_.clear();
    return true;
}

bool MarkEditing::undo() {
    if (done_.empty())
        return false;
    revert(done_.back());
    undone_.push_back(std::move(done_.back()));
    done_.pop_back();
    return true;
}

bool MarkEditing::redo() {
    if (undone_.empty())
        return false;
    apply(undone_.back());
    done_.push_back(std::move(undone_.back()));
    undone_.pop_back();
    return true;
}

void MarkEditing::apply(const Change &change) {
    // Erased from the highest index down so the lower indices stay valid: removing 1 and 3 from A
    // B C D erases D, then B, leaving A C.
    for (auto removed = change.removed.rbegin(); removed != change.removed.rend(); ++removed)
        layer_.marks.erase(layer_.marks.begin() + removed->first);
    if (change.added)
        layer_.marks.push_back(change.mark);
}

void MarkEditing::revert(const Change &change) {
    // Changes are undone last first, so an added mark is the last one now.
    if (change.added)
        layer_.marks.pop_back();
    // Reinserted lowest first, so each lands back at its own index: B at 1 gives A B C, then D at
    // 3 gives A B C D.
    for (const auto &[index, mark] : change.removed)
        layer_.marks.insert(layer_.marks.begin() + index, mark);
}

namespace {

// Projects p onto the segment, clamps to its ends and measures to that point; for p (5,5), a
// (0,0), b (10,0), t is 0.5 and the distance 5. A zero-length segment measures to a.
qreal distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const qreal length2 = QPointF::dotProduct(ab, ab);
    const qreal t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    return QLineF(p, a + t * ab).length();
}

qreal distanceBetween(QPointF a, QPointF b, QPointF c, QPointF d) {
    // Crossing segments touch; otherwise the nearest pair of points includes an end of one of
    // them, so the four end-to-segment distances find it.
    if (QLineF(a, b).intersects(QLineF(c, d), nullptr) == QLineF::BoundedIntersection)
        return 0;
    return std::min({distanceToSegment(a, c, d), distanceToSegment(b, c, d), distanceToSegment(c, a, b),
                     distanceToSegment(d, a, b)});
}

bool touches(const Mark &mark, QPointF from, QPointF to, qreal radius) {
    if (mark.kind == MarkKind::Text || mark.kind == MarkKind::Stamp)
        return true; // its box, which the bounds test has passed
    // The tip reaches a line when it is within its radius plus half the line's width.
    const qreal reach = radius + mark.width / 2;
    // A single point is measured against the tip's path; a stroke with no points touches nothing.
    if (mark.points.size() == 1)
        return distanceToSegment(mark.points.front(), from, to) <= reach;
    for (size_t i = 1; i < mark.points.size(); ++i)
        if (distanceBetween(from, to, mark.points[i - 1], mark.points[i]) <= reach)
            return true;
    return false;
}

} // namespace

std::vector<int> marksTouched(const Layer &layer, QPointF from, QPointF to, qreal radius) {
    // The sweep's box grown by the radius, so the bounds test never rejects a mark the exact test
    // would accept.
    const QRectF tip = QRectF(from, to).normalized().adjusted(-radius, -radius, radius, radius);
    std::vector<int> touched;
    for (size_t i = 0; i < layer.marks.size(); ++i) {
        const Mark &mark = layer.marks[i];
        if (annotations::markBounds(mark).intersects(tip) && touches(mark, from, to, radius))
            touched.push_back(static_cast<int>(i));
    }
    return touched;
}
