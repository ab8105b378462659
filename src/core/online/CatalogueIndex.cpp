/*
 * Writes and reads the two files a score server publishes: the tab-separated list of scores, and
 * its small INI-style index holding the list's byte size, SHA-256, entry count and publish time.
 * catalogueListText and readCatalogueList mirror each other, escaping and unescaping every field.
 * catalogueIndexOf measures a list's bytes, and catalogueIndexText renders them, optionally
 * followed by an ed25519 signature of that body. readCatalogueIndex splits the signature section
 * off and checks it against a public key when one is given; only after that does it parse the body
 * with parseIndex.
 */
#include "CatalogueIndex.h"

#include "UpgradeSigning.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QStringDecoder>

namespace {

const QByteArray listHeader = QByteArrayLiteral("# tabvora catalogue 1");
const QByteArray signatureHeader = QByteArrayLiteral("\n[signature]\n");
const QByteArray signatureKey = QByteArrayLiteral("ed25519=");
constexpr qsizetype signatureBytes = 64;

// Each backslash is doubled, so escapes never clash: a name holding a backslash followed by t is
// written \\t, and unescapedName turns that back into the same two characters, not a tab.
QString escapedName(const QString &name) {
    QString text;
    text.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
        case '\\':
            text += QLatin1String("\\\\");
            break;
        case '\t':
            text += QLatin1String("\\t");
            break;
        case '\n':
            text += QLatin1String("\\n");
            break;
        case '\r':
            text += QLatin1String("\\r");
            break;
        default:
            text += c;
        }
    }
    return text;
}

QString unescapedName(QStringView text) {
    QString name;
    name.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end is kept as it is, and an unknown escape such as \x
        // yields just x.
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            name += text[i];
            continue;
        }
        const QChar next = text[++i];
        name += next == QLatin1Char('t')   ? QChar(u'\t')
                : next == QLatin1Char('n') ? QChar(u'\n')
                : next == QLatin1Char('r') ? QChar(u'\r')
                                           : next;
    }
    return name;
}

// Only canonical non-negative decimals pass: the round trip through QString::number rejects texts
// such as "+5" or "007", whose value prints as "5".
std::optional<qint64> number(const QString &text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || text != QString::number(value))
        return std::nullopt;
    return value;
}

std::optional<CatalogueIndex> parseIndex(const QByteArray &body) {
    // The whole body is decoded at once, and any invalid UTF-8 makes the index unreadable.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    if (utf8.hasError())
        return std::nullopt;
    CatalogueIndex index;
    bool inCatalogue = false, sized = false, hashed = false, counted = false;
    // Lines are split on LF and a trailing CR is dropped, so CRLF files parse too.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        // Only keys under [catalogue] count. Each section header resets the flag, so keys in any
        // other section, such as [signature], are skipped.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inCatalogue = line == QLatin1String("[catalogue]");
            continue;
        }
        // A non-blank, non-comment line without '=' rejects the whole index, even outside
        // [catalogue].
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            return std::nullopt;
        if (!inCatalogue)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("size")) {
            const std::optional<qint64> size = number(value);
            if (!size)
                return std::nullopt;
            index.size = *size;
            sized = true;
        } else if (key == QLatin1String("sha256")) {
            // The decoded bytes are hexed again and compared with the lowercased value, so only a
            // clean hex string of exactly 64 digits, in either case, is accepted.
            index.sha256 = QByteArray::fromHex(value.toLatin1());
            if (index.sha256.size() != 32 || index.sha256.toHex() != value.toLatin1().toLower())
                return std::nullopt;
            hashed = true;
        } else if (key == QLatin1String("scores")) {
            const std::optional<qint64> scores = number(value);
            if (!scores)
                return std::nullopt;
            index.scores = *scores;
            counted = true;
        } else if (key == QLatin1String("published")) {
            index.published = value;
        }
    }
    // size, sha256 and scores are required; published may be missing and is then left empty.
    if (!sized || !hashed || !counted)
        return std::nullopt;
    return index;
}

} // namespace

QByteArray catalogueListText(const std::vector<OnlineScore> &scores) {
    QString text = QString::fromLatin1(listHeader) + QLatin1Char('\n');
    for (const OnlineScore &score : scores)
        text += escapedName(score.name) + QLatin1Char('\t') + escapedName(score.format) + QLatin1Char('\t') +
                escapedName(score.address) + QLatin1Char('\n');
    return text.toUtf8();
}

std::optional<std::vector<OnlineScore>> readCatalogueList(const QByteArray &text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString whole = utf8(text);
    if (utf8.hasError())
        return std::nullopt;
    // The first line must be exactly the header; every later line is one entry.
    const QList<QStringView> lines = QStringView(whole).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first() != QLatin1String(listHeader))
        return std::nullopt;
    std::vector<OnlineScore> scores;
    scores.reserve(size_t(lines.size()));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        // The text ends with its last line's line feed.
        if (line.isEmpty() && i == lines.size() - 1)
            break;
        const QList<QStringView> fields = line.split(QLatin1Char('\t'));
        // A tab inside a field must have been escaped, or the field count differs from three. The
        // name alone may be empty.
        if (fields.size() != 3 || fields[1].isEmpty() || fields[2].isEmpty())
            return std::nullopt;
        scores.push_back({unescapedName(fields[0]), unescapedName(fields[1]), unescapedName(fields[2])});
    }
    return scores;
}

CatalogueIndex catalogueIndexOf(const QByteArray &listText, qint64 scores) {
    // The size is the list's byte count, not its character count, and published is the current UTC
    // time in ISO 8601.
    return {listText.size(), QCryptographicHash::hash(listText, QCryptographicHash::Sha256), scores,
            QDateTime::currentDateTimeUtc().toString(Qt::ISODate)};
}

QByteArray catalogueIndexText(const CatalogueIndex &index, const QByteArray &secretKey) {
    // The body ends in a blank line, and the signature covers every byte of it.
    const QByteArray body =
        "[catalogue]\nsize=" + QByteArray::number(index.size) + "\nsha256=" + index.sha256.toHex() +
        "\nscores=" + QByteArray::number(index.scores) + "\npublished=" + index.published.toUtf8() + "\n\n";
    if (secretKey.isEmpty())
        return body;
    // signatureHeader begins with a line feed that the body already ends with, so mid(1) drops it.
    // The file then reads body, "[signature]", and the key line.
    return body + signatureHeader.mid(1) + signatureKey + signDetached(body, secretKey).toBase64() + '\n';
}

ReadCatalogueIndex readCatalogueIndex(const QByteArray &text, const QByteArray &publicKey) {
    ReadCatalogueIndex read;
    // The last header counts, so a body cannot hide a later section behind an earlier one.
    const qsizetype at = text.lastIndexOf(signatureHeader);
    // at points at the body's final line feed, so left(at + 1) gives back exactly the signed
    // bytes. For example, a body of 100 bytes ending in two line feeds puts at at 99 and keeps all
    // 100.
    const QByteArray body = at < 0 ? text : text.left(at + 1);
    if (publicKey.isEmpty()) {
        // Unsigned catalogues are taken as they are; a signature nobody asked for is not looked at.
    } else if (at < 0) {
        read.check = ReadCatalogueIndex::Check::Unsigned;
        return read;
    } else {
        // Everything after the header, trimmed, must be one ed25519= line whose base64 decodes to
        // exactly 64 bytes. Anything else leaves the signature empty before it is checked.
        const QByteArray line = text.mid(at + signatureHeader.size()).trimmed();
        const QByteArray signature = line.startsWith(signatureKey)
                                         ? decodeBase64Exactly(line.mid(signatureKey.size()), signatureBytes)
                                         : QByteArray();
        if (!signatureMatches(body, signature, publicKey)) {
            read.check = ReadCatalogueIndex::Check::BadSignature;
            return read;
        }
    }
    std::optional<CatalogueIndex> index = parseIndex(body);
    // An unparsable body leaves check at Unreadable.
    if (!index)
        return read;
    read.check = ReadCatalogueIndex::Check::Valid;
    read.index = std::move(*index);
    return read;
}
