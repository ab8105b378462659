#include "GuitarProHeader.h"

#include "FileNameText.h"

#include <QStringList>

#include <array>
#include <cstdint>

namespace {

constexpr int versionField = 30;

// Reads forward through the bytes; any read past their end makes the whole header unreadable.
class HeaderReader {
public:
    explicit HeaderReader(const QByteArray &bytes) : bytes_(bytes) {}

    std::optional<QByteArray> take(qsizetype count) {
        if (count < 0 || count > bytes_.size() - position_)
            return std::nullopt;
        QByteArray taken = bytes_.mid(position_, count);
        position_ += count;
        return taken;
    }
    std::optional<int> byte() {
        const std::optional<QByteArray> one = take(1);
        return one ? std::optional<int>(static_cast<unsigned char>(one->at(0))) : std::nullopt;
    }
    std::optional<std::int32_t> int32() {
        const std::optional<QByteArray> four = take(4);
        if (!four)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(four->at(i));
        return static_cast<std::int32_t>(value);
    }
    // A text of the information block: its size counts the length byte and every byte after it that
    // belongs to the field, of which the length byte says how many are the text.
    std::optional<QByteArray> sizedText() {
        const std::optional<std::int32_t> size = int32();
        if (!size || *size < 1)
            return std::nullopt;
        const std::optional<int> length = byte();
        const std::optional<QByteArray> field = take(*size - 1);
        if (!length || !field)
            return std::nullopt;
        return field->left(*length);
    }

private:
    const QByteArray &bytes_;
    qsizetype position_ = 0;
};

bool knownVersion(const QByteArray &version) {
    for (const char *prefix : {"FICHIER GUITAR PRO v3.", "FICHIER GUITAR PRO v4.", "FICHIER GUITAR PRO v5."})
        if (version.startsWith(prefix))
            return true;
    return false;
}

// Texts are in the writer's code page: UTF-8 or the Chinese one where they are valid as such, else
// the Western one, which every byte is.
QString decodedText(const QByteArray &bytes) {
    return decodeFileName(bytes).value_or(QString::fromLatin1(bytes));
}

} // namespace

std::optional<SongInfo> readGuitarProHeader(const QByteArray &head) {
    HeaderReader reader(head);
    const std::optional<int> versionLength = reader.byte();
    const std::optional<QByteArray> versionBytes = reader.take(versionField);
    if (!versionLength || !versionBytes || *versionLength > versionField)
        return std::nullopt;
    if (!knownVersion(versionBytes->left(*versionLength)))
        return std::nullopt;
    std::array<QByteArray, 4> texts; // title, subtitle, artist, album
    for (QByteArray &text : texts) {
        std::optional<QByteArray> read = reader.sizedText();
        if (!read)
            return std::nullopt;
        text = std::move(*read);
    }
    return SongInfo{decodedText(texts[0]), decodedText(texts[2]), decodedText(texts[3])};
}

QString songInfoText(const SongInfo &info) {
    QStringList lines;
    const std::pair<const char *, const QString *> fields[] = {
        {"曲名：", &info.title}, {"艺术家：", &info.artist}, {"专辑：", &info.album}};
    for (const auto &[label, text] : fields)
        if (!text->isEmpty())
            lines << QString::fromUtf8(label) + *text;
    return lines.join(QLatin1Char('\n'));
}
