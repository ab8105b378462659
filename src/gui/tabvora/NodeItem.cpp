#include "NodeItem.h"

#include "NodeIcons.h"

#include <QCollator>
#include <QTreeWidget>

namespace {
// The C locale has no collation rules, and Qt's keys for it would compare case-sensitively.
bool localeCollates() {
    static const bool collates = QLocale::system().language() != QLocale::C;
    return collates;
}

const QCollator &nameCollator() {
    static const QCollator collator = [] {
        QCollator c{QLocale::system()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}
} // namespace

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
    if (column == 0 && role == Qt::DisplayRole) {
        sortKey_.reset();
        foldedKey_.clear();
    }
    QTreeWidgetItem::setData(column, role, value);
}

bool NodeItem::operator<(const QTreeWidgetItem &other) const {
    if (other.type() != Type)
        return QTreeWidgetItem::operator<(other);
    return compareNodes(*this, static_cast<const NodeItem &>(other));
}

bool compareNodes(const NodeItem &a, const NodeItem &b) {
    if (a.isFolder() != b.isFolder())
        return a.isFolder();
    // Sorting compares each entry many times; the key is made once per text.
    if (!localeCollates()) {
        if (a.foldedKey_.isNull())
            a.foldedKey_ = a.text(0).toCaseFolded() + QChar(0); // never null, even for an empty name
        if (b.foldedKey_.isNull())
            b.foldedKey_ = b.text(0).toCaseFolded() + QChar(0);
        return a.foldedKey_ < b.foldedKey_;
    }
    if (!a.sortKey_)
        a.sortKey_ = nameCollator().sortKey(a.text(0));
    if (!b.sortKey_)
        b.sortKey_ = nameCollator().sortKey(b.text(0));
    return a.sortKey_->compare(*b.sortKey_) < 0;
}

NodeItem *asNode(QTreeWidgetItem *item) {
    return item && item->type() == NodeItem::Type ? static_cast<NodeItem *>(item) : nullptr;
}

int nodeIdOf(QTreeWidgetItem *entry) {
    const NodeItem *node = asNode(entry);
    return node ? node->nodeId() : 0;
}

NodeItem *selectedNode(const QTreeWidget *list) {
    QTreeWidgetItem *current = list->currentItem();
    return current && current->isSelected() ? asNode(current) : nullptr;
}
