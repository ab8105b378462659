#pragma once

#include "NodeOrder.h"
#include "NodeRecord.h"

#include <QTreeWidgetItem>

#include <memory>

class QTreeWidget;

// An entry of the catalogue, bookmark or search list. It carries its node record, shared with the
// entries of other lists that stand for the same node, and sorts by compareNodes.
class NodeItem : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;

    // kind is the row's Folder value; withIcon false for lists that show no icons.
    NodeItem(std::shared_ptr<NodeRecord> record, int kind, bool withIcon = true);

    const std::shared_ptr<NodeRecord> &record() const { return record_; }
    int nodeId() const { return record_->ID; }
    // The icon index: 0 picture, 1 folder, 2 locked folder.
    int kind() const { return kind_; }
    void setKind(int kind);
    bool isFolder() const { return kind_ != PictureNode; }

    void setData(int column, int role, const QVariant &value) override;
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    std::shared_ptr<NodeRecord> record_;
    int kind_;
    bool withIcon_;
    // The shown text, as sorted.
    NodeSortName sortName_;
};

// The entry as a NodeItem, or nullptr.
NodeItem *asNode(QTreeWidgetItem *item);

// The node ID of an entry; 0 (the root) for no entry.
int nodeIdOf(QTreeWidgetItem *entry);

// The list's selected entry, the one every command acts on; nullptr when none is selected.
NodeItem *selectedNode(const QTreeWidget *list);
