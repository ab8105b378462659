#include "NodeOrder.h"

#include "NodeRecord.h"
#include "PdfPages.h"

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

// The text as it is collated: a PDF's page names with their numbers widened to one width, so that
// the pages of a folder keep their order ("第2页" before "第10页") in every locale.
QString sortedText(const QString &text) {
    if (const std::optional<int> page = pdfPageNumber(text))
        return pdfPageName(*page, 10);
    return text;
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
            a.foldedKey_ =
                sortedText(a.text_).toCaseFolded() + QChar(0); // never null, even for an empty name
        if (b.foldedKey_.isNull())
            b.foldedKey_ = sortedText(b.text_).toCaseFolded() + QChar(0);
        return a.foldedKey_ < b.foldedKey_;
    }
    if (!a.collationKey_)
        a.collationKey_ = nameCollator().sortKey(sortedText(a.text_));
    if (!b.collationKey_)
        b.collationKey_ = nameCollator().sortKey(sortedText(b.text_));
    return a.collationKey_->compare(*b.collationKey_) < 0;
}
