#include "NodeOrder.h"

#include "NodeRecord.h"

#include <QCollator>
#include <QLocale>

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

void NodeSortName::setText(QString text) {
    text_ = std::move(text);
    collationKey_.reset();
    foldedKey_.clear();
}

bool compareNodes(int kindA, const NodeSortName &a, int kindB, const NodeSortName &b) {
    const bool aIsFolder = kindA != PictureNode;
    if (aIsFolder != (kindB != PictureNode))
        return aIsFolder;
    if (!localeCollates()) {
        if (a.foldedKey_.isNull())
            a.foldedKey_ = a.text_.toCaseFolded() + QChar(0); // never null, even for an empty name
        if (b.foldedKey_.isNull())
            b.foldedKey_ = b.text_.toCaseFolded() + QChar(0);
        return a.foldedKey_ < b.foldedKey_;
    }
    if (!a.collationKey_)
        a.collationKey_ = nameCollator().sortKey(a.text_);
    if (!b.collationKey_)
        b.collationKey_ = nameCollator().sortKey(b.text_);
    return a.collationKey_->compare(*b.collationKey_) < 0;
}
