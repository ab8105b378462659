#include "OutsideNames.h"

namespace {

// The embeddings, overrides and isolates that turn the text after them around.
bool reordersText(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString nameFromOutside(const QString &name) {
    const qsizetype end = name.indexOf(QChar(0));
    QString kept;
    kept.reserve(end < 0 ? name.size() : end);
    for (const QChar c : QStringView(name).left(end < 0 ? name.size() : end))
        if (c.category() != QChar::Other_Control && c.category() != QChar::Separator_Line &&
            c.category() != QChar::Separator_Paragraph && !reordersText(c.unicode()))
            kept += c;
    return kept;
}
