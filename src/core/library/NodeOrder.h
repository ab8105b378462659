#pragma once

#include <QCollatorSortKey>
#include <QString>

#include <optional>

// The text of a catalogue node as it is sorted. Sorting compares each node many times, so its key
// is made on the first comparison and kept until the text changes.
class NodeSortName {
public:
    NodeSortName() = default;
    explicit NodeSortName(QString text) : text_(std::move(text)) {}

    const QString &text() const { return text_; }
    void setText(QString text);

private:
    friend bool compareNodes(int kindA, const NodeSortName &a, int kindB, const NodeSortName &b);

    QString text_;
    // The locale's collation key, or the case-folded text where the locale has no collation (the
    // C locale).
    mutable std::optional<QCollatorSortKey> collationKey_;
    mutable QString foldedKey_;
};

// The order of the catalogue and bookmark lists: folders (locked or not) before pictures, then
// names without regard to case in the user's locale, the numbers in them by their values ("p2"
// before "p12", the page names of a PDF in page order). Kinds are NodeKind values.
bool compareNodes(int kindA, const NodeSortName &a, int kindB, const NodeSortName &b);
