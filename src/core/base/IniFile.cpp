/*
 * Edits INI files through their raw lines. load reads the whole file, notes its line ending and
 * whether it ends in a newline, and splits it into lines without their endings. readString and
 * writeString each load the file afresh. writeString changes or inserts one line and writes
 * everything back through writeWholeFile, joined with the noted ending.
 */
#include "IniFile.h"

#include "WholeFile.h"

#include <QFile>

#include <optional>
#include <stdexcept>

namespace {

std::optional<QString> sectionName(const QByteArray &line) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return std::nullopt;
    return QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)).trimmed();
}

struct KeyLine {
    QString key;
    QString value;
};

std::optional<KeyLine> keyLine(const QByteArray &line) {
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0 || line.trimmed().startsWith(';'))
        return std::nullopt;
    QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
    // Windows drops one pair of quotes around a value.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return KeyLine{QString::fromUtf8(line.left(equals)).trimmed(), value};
}

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

IniFile::Lines IniFile::load() const {
    Lines result;
    result.lineEnding = "\r\n";
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray text = file.readAll();
    if (text.isEmpty())
        return result;
    const qsizetype firstNewline = text.indexOf('\n');
    // Only the first line decides: a first line ending in CR LF keeps CR LF, one ending in a bare
    // LF switches to LF, and a file without any newline keeps CR LF.
    if (firstNewline >= 0 && (firstNewline == 0 || text.at(firstNewline - 1) != '\r'))
        result.lineEnding = "\n";
    result.endsWithNewline = text.endsWith('\n');
    result.lines = text.split('\n');
    // split leaves an empty item after a final newline; it is dropped here, and the newline comes
    // back when the file is written.
    if (result.endsWithNewline)
        result.lines.removeLast();
    for (QByteArray &line : result.lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return result;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const {
    bool inSection = false;
    for (const QByteArray &line : load().lines) {
        if (auto name = sectionName(line)) {
            // inSection is reassigned at each header, so a key in a later section of the same name
            // is also found; the first match in the file wins.
            inSection = sameName(*name, section);
        } else if (inSection) {
            if (auto entry = keyLine(line); entry && sameName(entry->key, key))
                return entry->value;
        }
    }
    return defaultValue;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value) {
    Lines file = load();
    QList<QByteArray> &lines = file.lines;
    const QByteArray newEntry = key.toUtf8() + '=' + value.toUtf8();

    qsizetype sectionStart = -1;
    qsizetype lastContentInSection = -1;
    bool written = false;
    // Only the first section of that name is edited: the next header after it stops the loop.
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        if (auto name = sectionName(lines[i])) {
            if (sectionStart >= 0)
                break;
            if (sameName(*name, section))
                sectionStart = lastContentInSection = i;
        } else if (sectionStart >= 0) {
            if (auto entry = keyLine(lines[i]); entry && sameName(entry->key, key)) {
                // Keeps every byte up to and including '=', so the key's spelling and spacing
                // stay; e.g. "Skin = a" becomes "Skin =b" for the value b.
                lines[i] = lines[i].left(lines[i].indexOf('=') + 1) + value.toUtf8();
                written = true;
            } else if (!lines[i].trimmed().isEmpty()) {
                lastContentInSection = i;
            }
        }
    }
    if (!written) {
        if (sectionStart >= 0) {
            lines.insert(lastContentInSection + 1, newEntry);
        } else {
            lines.append('[' + section.toUtf8() + ']');
            lines.append(newEntry);
        }
    }

    QByteArray text = lines.join(file.lineEnding);
    if (file.endsWithNewline || !written)
        text += file.lineEnding;
    try {
        writeWholeFile(path_, text);
    } catch (const std::runtime_error &) {
        throw std::runtime_error(QStringLiteral("写 %1 失败").arg(path_).toStdString());
    }
}
