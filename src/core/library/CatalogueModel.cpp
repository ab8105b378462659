/*
 * Mirrors the catalogue tree in memory: an invisible root holds the top level, each node owns its
 * children through unique_ptrs, and byId_ maps each ID to its node. load rebuilds everything from
 * rows through a stack of parents by depth. append, remove and move keep byId_ and the parent
 * pointers in step with that ownership, and top-level nodes hold a null parent, not the root.
 * node() throws for an unknown ID, and parentNode maps 0 to the root. searchCatalogue walks the
 * tree in order and compares ASCII-folded text.
 */
#include "CatalogueModel.h"

#include "TextBytes.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Only the letters A to Z fold; every other character must match exactly.
QString foldAsciiLetters(QString text) {
    // Works on UTF-16 code units: "ABc" becomes "abc", while "Ä" and "Σ" stay as they are.
    for (QChar &c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

// Preorder: each node is visited before its descendants and siblings in their stored order; the
// parent itself is not visited.
template <typename Visit> void walk(const CatalogueNode &parent, const Visit &visit) {
    for (const auto &child : parent.children()) {
        visit(*child);
        walk(*child, visit);
    }
}

} // namespace

CatalogueNode::CatalogueNode(std::shared_ptr<NodeRecord> record, int kind, CatalogueNode *parent)
    : record_(std::move(record)), kind_(kind), name_(record_ ? record_->FName : QString()), parent_(parent) {}

CatalogueModel::CatalogueModel() : root_(new CatalogueNode(nullptr, FolderNode, nullptr)) {}

CatalogueModel::~CatalogueModel() = default;

std::vector<CatalogueModel::LoadedRow> CatalogueModel::load(const std::vector<TreeRow> &rows) {
    clear();
    byId_.reserve(static_cast<qsizetype>(rows.size()));
    std::vector<LoadedRow> loaded;
    loaded.reserve(rows.size());
    // parentAtDepth[d] is the node that rows at depth d attach to; index 0 is the root, so rows at
    // depth 0 go to the top level.
    std::vector<CatalogueNode *> parentAtDepth{root_.get()};
    for (const PlacedRow &placed : reachableRows(rows)) {
        const TreeRow &row = *placed.row;
        // Cutting the stack drops the levels of the previous branch: after a row at depth 2, a row
        // at depth 1 resizes the stack to 2 and attaches below the last depth-0 node, then pushes
        // itself as the parent for depth 2.
        parentAtDepth.resize(placed.depth + 1);
        CatalogueNode &node = appendTo(
            *parentAtDepth.back(),
            std::make_shared<NodeRecord>(NodeRecord{row.ID, cutToBytes(row.FName, nodeNameBytes), row.Pass}),
            row.Folder);
        // The node pointers stay valid through sort, which only reorders the unique_ptrs; row
        // points into the caller's vector.
        loaded.push_back({&row, &node});
        parentAtDepth.push_back(&node);
    }
    // Sorted once after every append, so loaded keeps the order the rows were reached in, not the
    // sorted order.
    sort();
    return loaded;
}

void CatalogueModel::clear() {
    root_->children_.clear();
    byId_.clear();
}

const CatalogueNode &CatalogueModel::append(int parentId, std::shared_ptr<NodeRecord> record, int kind) {
    return appendTo(parentNode(parentId), std::move(record), kind);
}

CatalogueNode &CatalogueModel::appendTo(CatalogueNode &parent, std::shared_ptr<NodeRecord> record, int kind) {
    const int id = record->ID;
    // 0 is refused because parentNode takes it for the root; a duplicate would leave byId_
    // pointing at only one of the two nodes.
    if (id == 0 || byId_.contains(id))
        throw std::logic_error(QStringLiteral("目录中已有节点 %1").arg(id).toStdString());
    auto &siblings = parent.children_;
    siblings.push_back(std::unique_ptr<CatalogueNode>(
        new CatalogueNode(std::move(record), kind, &parent == root_.get() ? nullptr : &parent)));
    byId_.insert(id, siblings.back().get());
    return *siblings.back();
}

void CatalogueModel::forget(const CatalogueNode &node) {
    // Recursive over the whole subtree, so none of its IDs is left pointing at a node that is
    // about to be freed.
    byId_.remove(node.id());
    for (const auto &child : node.children_)
        forget(*child);
}

void CatalogueModel::remove(int id) {
    CatalogueNode &removed = node(id);
    // The list that owns the node is reached through its parent's ID, the root for a top-level
    // node.
    auto &siblings = parentNode(removed.parent_ ? removed.parent_->id() : 0).children_;
    const auto at =
        std::find_if(siblings.begin(), siblings.end(),
                     [&](const std::unique_ptr<CatalogueNode> &n) { return n.get() == &removed; });
    // forget runs before erase, because erasing destroys the subtree that forget walks.
    forget(removed);
    siblings.erase(at);
}

void CatalogueModel::move(int id, int newParentId) {
    CatalogueNode &moved = node(id);
    CatalogueNode &newParent = parentNode(newParentId);
    // Walks from the new parent up to the top level; meeting the moved node means it would become
    // its own ancestor. Moving a node under its current parent passes and makes it the last child
    // there.
    for (const CatalogueNode *above = &newParent; above; above = above->parent_)
        if (above == &moved)
            throw std::logic_error(QStringLiteral("节点 %1 不能移到它自己下面").arg(id).toStdString());
    auto &siblings = parentNode(moved.parent_ ? moved.parent_->id() : 0).children_;
    const auto at = std::find_if(siblings.begin(), siblings.end(),
                                 [&](const std::unique_ptr<CatalogueNode> &n) { return n.get() == &moved; });
    // The unique_ptr is taken out before erase, so the subtree survives; byId_ needs no change
    // because the node objects stay where they are.
    std::unique_ptr<CatalogueNode> taken = std::move(*at);
    siblings.erase(at);
    // The moved node is not re-sorted here: it stays last until sort() runs.
    taken->parent_ = newParentId == 0 ? nullptr : &newParent;
    newParent.children_.push_back(std::move(taken));
}

void CatalogueModel::setText(int id, const QString &text) {
    // Only the shown text changes; record_->FName keeps the old name, and the level is not
    // re-sorted.
    node(id).name_.setText(text);
}

void CatalogueModel::setKind(int id, int kind) {
    node(id).kind_ = kind;
}

void CatalogueModel::sort() {
    // A generic lambda cannot name itself, so it is handed itself as self to recurse.
    auto sortBelow = [](auto &self, CatalogueNode &parent) -> void {
        std::stable_sort(
            parent.children_.begin(), parent.children_.end(),
            [](const std::unique_ptr<CatalogueNode> &a, const std::unique_ptr<CatalogueNode> &b) {
                return compareNodes(a->kind_, a->name_, b->kind_, b->name_);
            });
        for (const auto &child : parent.children_)
            self(self, *child);
    };
    sortBelow(sortBelow, *root_);
}

const CatalogueNode *CatalogueModel::find(int id) const {
    return byId_.value(id, nullptr);
}

const std::vector<std::unique_ptr<CatalogueNode>> &CatalogueModel::topLevel() const {
    return root_->children_;
}

std::vector<const CatalogueNode *> CatalogueModel::inTreeOrder() const {
    std::vector<const CatalogueNode *> nodes;
    nodes.reserve(byId_.size());
    walk(*root_, [&](const CatalogueNode &node) { nodes.push_back(&node); });
    return nodes;
}

std::vector<int> CatalogueModel::idsBelow(int id) const {
    std::vector<int> ids;
    // Postorder: for A with child B with child C, idsBelow(A) gives C then B, and A itself is
    // never included.
    auto collect = [&](auto &self, const CatalogueNode &parent) -> void {
        for (const auto &child : parent.children_) {
            self(self, *child);
            ids.push_back(child->id());
        }
    };
    collect(collect, node(id));
    return ids;
}

CatalogueNode &CatalogueModel::node(int id) const {
    CatalogueNode *found = byId_.value(id, nullptr);
    if (!found)
        throw std::logic_error(QStringLiteral("目录中没有节点 %1").arg(id).toStdString());
    return *found;
}

CatalogueNode &CatalogueModel::parentNode(int id) const {
    // appendTo refuses ID 0, so 0 can never name a real node and can stand for the root.
    return id == 0 ? *root_ : node(id);
}

std::vector<const CatalogueNode *> searchCatalogue(const CatalogueModel &catalogue, const QString &typed) {
    // The typed text is folded once; each node's text is folded again on every search.
    const QString wanted = foldAsciiLetters(typed);
    std::vector<const CatalogueNode *> found;
    for (const CatalogueNode *node : catalogue.inTreeOrder())
        if (!node->isFolder() && foldAsciiLetters(node->text()).contains(wanted))
            found.push_back(node);
    return found;
}
