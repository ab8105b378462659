/*
 * Writes and reads the signed information file of an update. signedUpgradeInfo builds the INI text
 * from an UpgradeInfo, escaping the message, and appends a signature section over every byte
 * before it. readSignedUpgradeInfo finds the last signature section and verifies the body with the
 * public key. Only then does it hand the body to parse, which rebuilds the UpgradeInfo and refuses
 * incomplete or duplicated entries. safeUpgradeName is a separate check on listed names that parse
 * does not apply.
 */
#include "UpgradeInfo.h"

#include "UpgradeSigning.h"

#include <QSet>

#include <limits>
#include <optional>

namespace {

// The header is searched for with its leading line break, so only a line that is exactly
// "[signature]" splits the file, and that line break stays in the signed body.
const QByteArray signatureHeader = QByteArrayLiteral("\n[signature]\n");
const QByteArray signatureKey = QByteArrayLiteral("ed25519=");
constexpr qsizetype signatureBytes = 64;

// The backslash is doubled first so that the backslashes added for line breaks are not doubled in
// turn. "\r\n" goes before a lone '\n' or '\r', so one CRLF becomes a single "\n", not two.
QString escapedMessage(const QString &message) {
    QString text = message;
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    return text;
}

// "\n" becomes a line break, and a backslash before any other character yields that character, so
// "\\" gives one backslash; a backslash at the very end is kept as it is.
QString unescapedMessage(const QString &text) {
    QString message;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[++i];
            message += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
        } else {
            message += text[i];
        }
    }
    return message;
}

// Only the plain decimal form is taken: "007" or "+7" read as 7 by toLongLong but differ from
// QString::number(7), so they are refused, as is any negative value.
std::optional<qint64> number(const QString &text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || text != QString::number(value))
        return std::nullopt;
    return value;
}

std::optional<UpgradeInfo> parse(const QString &text) {
    UpgradeInfo info;
    bool inUpgrade = false;
    // This points into info.files only while the current section is that file's. It is reset at
    // every header and taken after push_back, so a reallocation never leaves it stale.
    UpgradeFile *file = nullptr;
    // Set once a file entry has its size and signature.
    std::vector<std::pair<bool, bool>> complete;
    QSet<QString> names;
    bool versionSeen = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString section = line.mid(1, line.size() - 2);
            inUpgrade = section == QLatin1String("upgrade");
            file = nullptr;
            if (section.startsWith(QLatin1String("file "))) {
                const QString name = section.mid(5);
                // A name listed twice makes the whole file unreadable rather than letting the
                // later entry win.
                if (name.isEmpty() || names.contains(name))
                    return std::nullopt;
                names.insert(name);
                info.files.push_back({name, 0, false, {}});
                complete.emplace_back(false, false);
                file = &info.files.back();
            }
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A non-comment line without '=' fails the whole parse, even inside a section that is
        // otherwise ignored.
        if (equals < 0)
            return std::nullopt;
        const QString key = line.left(equals).trimmed();
        // The value is not trimmed here: message keeps its spaces, while numbers, date and
        // executable are trimmed where they are read.
        const QString value = line.mid(equals + 1);
        if (inUpgrade) {
            if (key == QLatin1String("version")) {
                const std::optional<qint64> version = number(value.trimmed());
                // Version 0 is refused, as is anything beyond int's range, since info.version is
                // an int.
                if (!version || *version == 0 || *version > std::numeric_limits<int>::max())
                    return std::nullopt;
                info.version = int(*version);
                versionSeen = true;
            } else if (key == QLatin1String("date")) {
                info.date = value.trimmed();
            } else if (key == QLatin1String("message")) {
                info.message = unescapedMessage(value);
            }
        } else if (file) {
            if (key == QLatin1String("size")) {
                const std::optional<qint64> size = number(value.trimmed());
                if (!size)
                    return std::nullopt;
                file->size = *size;
                complete.back().first = true;
            } else if (key == QLatin1String("signature")) {
                file->signature = decodeBase64Exactly(value.toLatin1(), signatureBytes);
                if (file->signature.isEmpty())
                    return std::nullopt;
                complete.back().second = true;
            } else if (key == QLatin1String("executable")) {
                // Only the exact word "yes" marks an executable; any other value, or no such key,
                // leaves it false.
                file->executable = value.trimmed() == QLatin1String("yes");
            }
        }
    }
    if (!versionSeen)
        return std::nullopt;
    // This is checked after the loop because size and signature may come in either order. Example:
    // an entry with a size but no signature line leaves (true, false), and the file is unreadable.
    for (const auto &[sized, signed_] : complete)
        if (!sized || !signed_)
            return std::nullopt;
    return info;
}

} // namespace

QByteArray signedUpgradeInfo(const UpgradeInfo &info, const QByteArray &secretKey) {
    QString text = QStringLiteral("[upgrade]\nversion=%1\ndate=%2\nmessage=%3\n")
                       .arg(info.version)
                       .arg(info.date, escapedMessage(info.message));
    for (const UpgradeFile &file : info.files) {
        text += QStringLiteral("\n[file %1]\nsize=%2\n").arg(file.name).arg(file.size);
        if (file.executable)
            text += QStringLiteral("executable=yes\n");
        text += QStringLiteral("signature=%1\n").arg(QString::fromLatin1(file.signature.toBase64()));
    }
    // A blank line before the signature's section; the signed part ends with it.
    const QByteArray body = text.toUtf8() + '\n';
    // mid(1) drops the header's leading line break, which the body already ends with. The body
    // ends in "\n\n", so a reader's lastIndexOf lands on its final byte, and left(at + 1) recovers
    // exactly these signed bytes.
    return body + signatureHeader.mid(1) + signatureKey + signDetached(body, secretKey).toBase64() + '\n';
}

ReadUpgradeInfo readSignedUpgradeInfo(const QByteArray &text, const QByteArray &publicKey) {
    ReadUpgradeInfo read;
    read.check = ReadUpgradeInfo::Check::BadSignature;
    const qsizetype at = text.lastIndexOf(signatureHeader);
    if (at < 0)
        return read;
    const QByteArray body = text.left(at + 1);
    // Everything after the header, trimmed, must be the single "ed25519=" line; any further text
    // makes the exact base64 decode fail.
    const QByteArray line = text.mid(at + signatureHeader.size()).trimmed();
    if (!line.startsWith(signatureKey))
        return read;
    const QByteArray signature = decodeBase64Exactly(line.mid(signatureKey.size()), signatureBytes);
    // The signature is verified before parsing, so an unsigned or altered file stays BadSignature
    // and its text is never parsed.
    if (!signatureMatches(body, signature, publicKey))
        return read;
    std::optional<UpgradeInfo> info = parse(QString::fromUtf8(body));
    if (!info) {
        read.check = ReadUpgradeInfo::Check::Unreadable;
        return read;
    }
    read.check = ReadUpgradeInfo::Check::Valid;
    read.info = std::move(*info);
    return read;
}

// Example: "sound/click.wav" passes; "/x", "a\\b", "a//b", "a/./b", "sound/../x" and " a" fail.
// Control characters include line breaks, which would split a "[file …]" header.
bool safeUpgradeName(const QString &name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char(']'))
            return false;
    for (const QString &part : name.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.trimmed() != part)
            return false;
    return true;
}
