#pragma once

#include "NodeOrder.h"
#include "NodeRecord.h"
#include "TreeRows.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

// One node of the catalogue: its record, shared with the list entries that stand for it, its kind
// (a NodeKind) and the text the catalogue shows for it, which is the record's name until a rename
// shows the new name as typed.
class CatalogueNode {
public:
    const std::shared_ptr<NodeRecord> &record() const { return record_; }
    int id() const { return record_->ID; }
    int kind() const { return kind_; }
    bool isFolder() const { return kind_ != PictureNode; }
    const QString &text() const { return name_.text(); }
    // nullptr at the top level.
    const CatalogueNode *parent() const { return parent_; }
    const std::vector<std::unique_ptr<CatalogueNode>> &children() const { return children_; }

private:
    friend class CatalogueModel;
    CatalogueNode(std::shared_ptr<NodeRecord> record, int kind, CatalogueNode *parent);

    std::shared_ptr<NodeRecord> record_;
    int kind_;
    NodeSortName name_;
    CatalogueNode *parent_;
    std::vector<std::unique_ptr<CatalogueNode>> children_;
};

// The catalogue as its tree holds it: every node in the tree's order (each node before its
// children, siblings in the order the tree shows them), found by ID, which the library keeps unique.
// The main window changes it wherever it changes the catalogue tree, so the two stay alike and
// whatever needs the catalogue without its widgets reads this.
class CatalogueModel {
public:
    CatalogueModel();
    ~CatalogueModel();
    CatalogueModel(const CatalogueModel &) = delete;
    CatalogueModel &operator=(const CatalogueModel &) = delete;

    // Replaces everything by the rows reachable from the root (reachableRows), names cut to the
    // byte limit, every level sorted. Answers each of those rows with its node, in the order the
    // rows were reached.
    struct LoadedRow {
        const TreeRow *row;
        const CatalogueNode *node;
    };
    std::vector<LoadedRow> load(const std::vector<TreeRow> &rows);
    void clear();

    // A new last child of the node parentId (0: the top level), showing the record's name.
    const CatalogueNode &append(int parentId, std::shared_ptr<NodeRecord> record, int kind);
    // Removes the node with everything below it.
    void remove(int id);
    // Makes the node, with everything below it, the last child of newParentId (0: the top level).
    // Throws when the new parent is the node itself or below it.
    void move(int id, int newParentId);
    void setText(int id, const QString &text);
    void setKind(int id, int kind);
    // Sorts every level by compareNodes; nodes that compare equal keep their order.
    void sort();

    // nullptr when no node has that ID.
    const CatalogueNode *find(int id) const;
    const std::vector<std::unique_ptr<CatalogueNode>> &topLevel() const;
    // Every node in the tree's order.
    std::vector<const CatalogueNode *> inTreeOrder() const;
    // The IDs of every node below the node, each node's children (in order) before the node itself.
    std::vector<int> idsBelow(int id) const;
    int size() const { return static_cast<int>(byId_.size()); }

private:
    CatalogueNode &node(int id) const;
    // The node, or the invisible root above the top level for 0.
    CatalogueNode &parentNode(int id) const;
    CatalogueNode &appendTo(CatalogueNode &parent, std::shared_ptr<NodeRecord> record, int kind);
    void forget(const CatalogueNode &node);

    std::unique_ptr<CatalogueNode> root_;
    QHash<int, CatalogueNode *> byId_;
};

// The pictures whose shown text contains the typed text, in the tree's order. Only the letters A
// to Z fold to lower case; every other character must match exactly. Folders never match.
std::vector<const CatalogueNode *> searchCatalogue(const CatalogueModel &catalogue, const QString &typed);
