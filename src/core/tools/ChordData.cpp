/*
 * Reads the guitar chord file into a ChordData and answers queries on it, and turns one
 * ChordVoicing into neck frets, MIDI notes, tab text and barre extents. load() parses the JSON,
 * checks the key and chord-type lists and the tuning, then parses every voicing under "chords",
 * stopping with a ChordDataError at the first fault. The query methods only read the tables load()
 * filled. The ChordVoicing methods start from frets counted from baseFret and go through
 * neckFret() to frets counted from the nut.
 */
#include "ChordData.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

// Muted (-1) and open (0) strings keep their value; a pressed fret is shifted so that 1 lands on
// baseFret: fret 3 with baseFret 8 is fret 10 of the neck.
int ChordVoicing::neckFret(int string) const {
    const int fret = frets.at(static_cast<std::size_t>(string));
    return fret > 0 ? baseFret + fret - 1 : fret;
}

// Adds each sounding string's neck fret to its open note and skips muted strings: x32010 gives 48,
// 52, 55, 60, 64.
QList<int> ChordVoicing::midiNotes() const {
    QList<int> notes;
    for (int string = 0; string < guitarStrings; ++string)
        if (const int fret = neckFret(string); fret >= 0)
            notes.append(standardTuning[static_cast<std::size_t>(string)] + fret);
    return notes;
}

// One fret above 9 makes the whole tab dash-separated, so 8,10,10,9,8,8 is not read as one run of
// digits.
QString ChordVoicing::tabText() const {
    QStringList parts;
    bool twoDigits = false;
    for (int string = 0; string < guitarStrings; ++string) {
        const int fret = neckFret(string);
        twoDigits = twoDigits || fret > 9;
        parts.append(fret < 0 ? QStringLiteral("x") : QString::number(fret));
    }
    return parts.join(twoDigits ? QStringLiteral("-") : QString());
}

// first starts past the last string and last before the first, so a barre on no string comes back
// as (6, -1). Without capo, the strings whose fret equals the barre count; with capo, every string
// that is not muted counts.
std::pair<int, int> ChordVoicing::barreStrings(int barre) const {
    int first = guitarStrings, last = -1;
    for (int string = 0; string < guitarStrings; ++string) {
        const int fret = frets.at(static_cast<std::size_t>(string));
        if (capo ? fret >= 0 : fret == barre) {
            first = std::min(first, string);
            last = string;
        }
    }
    return {first, last};
}

int ChordVoicing::highestFret() const {
    // When every string is muted or open, the result is 1.
    return std::max(1, *std::ranges::max_element(frets));
}

namespace {

// Marked noreturn, so code after a failed check in load() never runs, and an empty optional is
// never dereferenced.
[[noreturn]] void damaged(const QString &path, const QString &why) {
    throw ChordDataError(QStringLiteral("和弦数据文件已损坏：%1\n%2").arg(path, why).toStdString());
}

// Six characters, low E first; allowed: the digits of `digits` and, for frets, 'x' for a muted string.
std::optional<std::array<int, guitarStrings>> parseStrings(const QJsonValue &value, bool frets) {
    // A non-string becomes empty text and fails the length check; fingers allow only 0 to 4, frets
    // 0 to 9 or x, which is stored as -1.
    const QString text = value.toString();
    if (text.size() != guitarStrings)
        return std::nullopt;
    std::array<int, guitarStrings> result{};
    for (int string = 0; string < guitarStrings; ++string) {
        const QChar c = text.at(string);
        if (frets && c == QLatin1Char('x'))
            result[static_cast<std::size_t>(string)] = -1;
        else if (c >= QLatin1Char('0') && c <= (frets ? QLatin1Char('9') : QLatin1Char('4')))
            result[static_cast<std::size_t>(string)] = c.unicode() - '0';
        else
            return std::nullopt;
    }
    return result;
}

std::optional<ChordVoicing> parseVoicing(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    const auto frets = parseStrings(object.value(QLatin1String("frets")), true);
    const auto fingers = parseStrings(object.value(QLatin1String("fingers")), false);
    const int baseFret = object.value(QLatin1String("baseFret")).toInt(0);
    // A missing or non-number baseFret reads as 0 and so fails the 1 to 24 range.
    if (!frets || !fingers || baseFret < 1 || baseFret > 24)
        return std::nullopt;
    ChordVoicing voicing{*frets, *fingers, baseFret, {}, object.value(QLatin1String("capo")).toBool(false)};
    for (const QJsonValue barre : object.value(QLatin1String("barres")).toArray()) {
        const int fret = barre.toInt(0);
        // A non-number barre reads as 0 and fails, like any fret outside 1 to 9.
        if (fret < 1 || fret > 9)
            return std::nullopt;
        voicing.barres.append(fret);
    }
    return voicing;
}

// Keeps the array's strings in order and drops non-strings, empty strings and repeats; a non-array
// gives an empty list.
QStringList names(const QJsonValue &value) {
    QStringList result;
    for (const QJsonValue name : value.toArray())
        if (name.isString() && !name.toString().isEmpty() && !result.contains(name.toString()))
            result.append(name.toString());
    return result;
}

} // namespace

ChordData ChordData::load(const QString &path) {
    QFile file(path);
    if (!file.exists())
        throw ChordDataError(QStringLiteral("找不到和弦数据文件：%1").arg(path).toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw ChordDataError(
            QStringLiteral("和弦数据文件读不出来：%1\n%2").arg(path, file.errorString()).toStdString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        damaged(path,
                QStringLiteral("%1（第 %2 字节）").arg(parseError.errorString()).arg(parseError.offset));
    // A top level that is not an object gives an empty object here, which then fails the key list
    // check.
    const QJsonObject root = document.object();

    ChordData data;
    data.source_ = root.value(QLatin1String("source")).toString();
    data.keys_ = names(root.value(QLatin1String("keys")));
    data.suffixes_ = names(root.value(QLatin1String("suffixes")));
    if (data.keys_.isEmpty() || data.suffixes_.isEmpty())
        damaged(path, QStringLiteral("没有根音或和弦类型的列表"));
    const QJsonArray tuning = root.value(QLatin1String("tuning")).toArray();
    // The projection reads each tuning entry as a number, or -1 when it is not one; equal also
    // needs exactly six entries.
    if (!std::ranges::equal(tuning, standardTuning, {}, [](const QJsonValue &v) { return v.toInt(-1); }))
        damaged(path, QStringLiteral("不是标准调弦 E2 A2 D3 G3 B3 E4"));

    const QJsonObject chords = root.value(QLatin1String("chords")).toObject();
    for (auto key = chords.begin(); key != chords.end(); ++key) {
        if (!data.keys_.contains(key.key()))
            damaged(path, QStringLiteral("未知的根音 %1").arg(key.key()));
        const QJsonObject types = key.value().toObject();
        for (auto type = types.begin(); type != types.end(); ++type) {
            if (!data.suffixes_.contains(type.key()))
                damaged(path, QStringLiteral("未知的和弦类型 %1").arg(type.key()));
            // operator[] creates the entry even for an empty voicing array, which is why
            // suffixes(key) skips empty lists.
            QList<ChordVoicing> &voicings = data.chords_[key.key()][type.key()];
            for (const QJsonValue value : type.value().toArray()) {
                const std::optional<ChordVoicing> voicing = parseVoicing(value);
                if (!voicing)
                    damaged(path, QStringLiteral("%1 %2 的第 %3 个指法不对")
                                      .arg(key.key(), type.key())
                                      .arg(voicings.size() + 1));
                voicings.append(*voicing);
            }
        }
    }
    // Only a chord-type entry adds to chords_, so keys whose objects hold no types leave it empty.
    if (data.chords_.isEmpty())
        damaged(path, QStringLiteral("没有和弦"));
    return data;
}

// Walks suffixes_ rather than the hash, so the result keeps the file's order; an unknown key gives
// an empty list.
QStringList ChordData::suffixes(const QString &key) const {
    const auto types = chords_.constFind(key);
    if (types == chords_.cend())
        return {};
    QStringList result;
    for (const QString &suffix : suffixes_)
        if (!types->value(suffix).isEmpty())
            result.append(suffix);
    return result;
}

QList<ChordVoicing> ChordData::voicings(const QString &key, const QString &suffix) const {
    // Both value() calls fall back to empty containers, so an unknown key or type gives an empty
    // list.
    return chords_.value(key).value(suffix);
}

// Only major and minor are renamed; any other suffix is appended as it stands, so C with 7 gives
// C7.
QString ChordData::chordName(const QString &key, const QString &suffix) {
    if (suffix == QLatin1String("major"))
        return key;
    if (suffix == QLatin1String("minor"))
        return key + QLatin1Char('m');
    return key + suffix;
}
