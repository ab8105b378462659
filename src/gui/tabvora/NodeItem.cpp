/*
 * Wraps a shared NodeRecord in a tree item of its own Type, showing the record's FName in column 0
 * and, when asked, the icon of its kind. Sorting uses the kind and a sort key that is kept in step
 * with the column-0 text. The free helpers recover the NodeItem from a plain tree item.
 */
#include "NodeItem.h"

#include "NodeIcons.h"

#include <QTreeWidget>

NodeItem::NodeItem(std::shared_ptr<NodeRecord> record, int kind, bool withIcon)
    : QTreeWidgetItem(Type), record_(std::move(record)), kind_(kind), withIcon_(withIcon) {
    setText(0, record_->FName);
    if (withIcon_)
        setIcon(0, nodeIcon(kind_));
}

void NodeItem::setKind(int kind) {
    kind_ = kind;
    if (withIcon_)
        setIcon(0, nodeIcon(kind_));
}

void NodeItem::setData(int column, int role, const QVariant &value) {
    // Before the view hears of the change, in case it sorts.
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
        sortName_.setText(value.toString());
    QTreeWidgetItem::setData(column, role, value);
}

bool NodeItem::operator<(const QTreeWidgetItem &other) const {
    // Items of another type are compared by the base class's text comparison.
    if (other.type() != Type)
        return QTreeWidgetItem::operator<(other);
    const auto &node = static_cast<const NodeItem &>(other);
    return compareNodes(kind_, sortName_, node.kind_, node.sortName_);
}

NodeItem *asNode(QTreeWidgetItem *item) {
    return item && item->type() == NodeItem::Type ? static_cast<NodeItem *>(item) : nullptr;
}

int nodeIdOf(QTreeWidgetItem *entry) {
    const NodeItem *node = asNode(entry);
    // A null item or one that is not a node answers 0.
    return node ? node->nodeId() : 0;
}

NodeItem *selectedNode(const QTreeWidget *list) {
    QTreeWidgetItem *current = list->currentItem();
    // The current item counts only while it is also selected.
    return current && current->isSelected() ? asNode(current) : nullptr;
}
