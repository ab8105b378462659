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

// Runs of digits are widened to this many, which no number in a name reaches in practice.
constexpr qsizetype numberWidth = 20;

// The text as it is collated: every run of digits widened with leading zeros to one width, so that
// names that hold numbers sort by them ("练习2" before "练习10", a PDF's "第2页" before "第10页") in
// every locale. A run wider than that stays as it is.
QString sortedText(const QString &text) {
    QString sorted;
    sorted.reserve(text.size() + numberWidth);
    for (qsizetype i = 0; i < text.size();) {
        if (!text[i].isDigit()) {
            sorted += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end].isDigit())
            ++end;
        // Zeros in front say nothing of the number: "p02" sorts as "p2".
        qsizetype first = i;
        while (first + 1 < end && text[first].digitValue() == 0)
            ++first;
        const QStringView digits = QStringView(text).sliced(first, end - first);
        if (digits.size() < numberWidth)
            sorted += QString(numberWidth - digits.size(), QLatin1Char('0'));
        sorted += digits;
        i = end;
    }
    return sorted;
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
