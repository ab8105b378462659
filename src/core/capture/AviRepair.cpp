#include "AviRepair.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <optional>
#include <vector>

namespace {

constexpr quint32 fourcc(const char (&text)[5]) {
    return quint32(quint8(text[0])) | quint32(quint8(text[1])) << 8 | quint32(quint8(text[2])) << 16 |
           quint32(quint8(text[3])) << 24;
}

constexpr quint32 kRiff = fourcc("RIFF"), kList = fourcc("LIST"), kAvi = fourcc("AVI "),
                  kAvix = fourcc("AVIX"), kHdrl = fourcc("hdrl"), kMovi = fourcc("movi"),
                  kAvih = fourcc("avih"), kStrl = fourcc("strl"), kStrh = fourcc("strh"),
                  kOdml = fourcc("odml"), kDmlh = fourcc("dmlh"), kIdx1 = fourcc("idx1"),
                  kJunk = fourcc("JUNK"), kVids = fourcc("vids");
constexpr quint32 kHasIndex = 0x10, kKeyFrame = 0x10;
// Offsets in the index are 32 bits wide, counted from the data list.
constexpr qint64 kIndexReach = 0xFFFF0000LL;

struct ChunkHeader {
    quint32 id = 0;
    quint32 size = 0;
};

class RiffFile {
public:
    explicit RiffFile(const QString &path) : file_(path) {}
    bool open() { return file_.open(QIODevice::ReadWrite); }
    qint64 size() const { return file_.size(); }
    QString errorString() const { return file_.errorString(); }

    std::optional<quint32> word(qint64 at) {
        std::array<char, 4> bytes{};
        if (!file_.seek(at) || file_.read(bytes.data(), 4) != 4)
            return std::nullopt;
        return qFromLittleEndian<quint32>(bytes.data());
    }
    std::optional<ChunkHeader> header(qint64 at) {
        const auto id = word(at);
        const auto size = word(at + 4);
        if (!id || !size)
            return std::nullopt;
        return ChunkHeader{*id, *size};
    }
    bool writeWord(qint64 at, quint32 value) {
        std::array<char, 4> bytes{};
        qToLittleEndian(value, bytes.data());
        return file_.seek(at) && file_.write(bytes.data(), 4) == 4;
    }
    bool append(qint64 at, const QByteArray &bytes) {
        return file_.seek(at) && file_.write(bytes) == bytes.size();
    }
    bool truncate(qint64 length) { return file_.resize(length); }
    bool flush() { return file_.flush(); }

private:
    QFile file_;
};

// A chunk of the data list: "00db", "01wb" and the like.
std::optional<int> streamOf(quint32 id) {
    const auto digit = [](quint32 c) { return c >= '0' && c <= '9'; };
    const quint32 first = id & 0xFF, second = (id >> 8) & 0xFF;
    const quint32 third = (id >> 16) & 0xFF, fourth = id >> 24;
    const auto letter = [](quint32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (digit(first) && digit(second) && letter(third) && letter(fourth))
        return int(first - '0') * 10 + int(second - '0');
    return std::nullopt;
}

// A large file's partial index: "ix00", "ix01", ...
bool isOdmlIndex(quint32 id) {
    return (id & 0xFFFF) == (fourcc("ix00") & 0xFFFF);
}

// Pictures each whole in themselves: raw ones, JPEG and DV. Other codecs may refer to earlier
// pictures, and without their own flags only the first can be trusted as a key frame.
bool isIntraOnly(quint32 codec) {
    for (const quint32 known :
         {0u, fourcc("MJPG"), fourcc("mjpg"), fourcc("I420"), fourcc("IYUV"), fourcc("YV12"), fourcc("YUY2"),
          fourcc("UYVY"), fourcc("dvsd"), fourcc("DIB "), fourcc("RGB ")})
        if (codec == known)
            return true;
    return false;
}

struct Stream {
    qint64 strhData = -1;
    bool video = false;
    bool everyFrameKey = true; // false: frames may depend on earlier ones
    quint32 sampleSize = 0;
    qint64 chunks = 0;
    qint64 bytes = 0;
};

struct IndexEntry {
    quint32 id;
    quint32 flags;
    quint32 offset;
    quint32 size;
};

struct Layout {
    qint64 avihData = -1;
    qint64 dmlhData = -1;
    qint64 moviList = -1; // the "LIST" of the data list
    std::vector<Stream> streams;
};

std::optional<Layout> readHeaders(RiffFile &file, QString &error) {
    const auto riff = file.header(0);
    if (!riff || riff->id != kRiff || file.word(8) != kAvi) {
        error = QStringLiteral("not an AVI file");
        return std::nullopt;
    }
    Layout layout;
    qint64 at = 12;
    while (layout.moviList < 0) {
        const auto chunk = file.header(at);
        if (!chunk) {
            error = QStringLiteral("no recorded data");
            return std::nullopt;
        }
        const auto kind = chunk->id == kList ? file.word(at + 8) : std::nullopt;
        if (kind == kMovi) {
            layout.moviList = at;
        } else if (kind == kHdrl) {
            const qint64 end = at + 8 + chunk->size;
            for (qint64 inner = at + 12; inner + 8 <= end;) {
                const auto part = file.header(inner);
                if (!part)
                    break;
                const auto partKind = part->id == kList ? file.word(inner + 8) : std::nullopt;
                if (part->id == kAvih) {
                    layout.avihData = inner + 8;
                } else if (partKind == kStrl) {
                    const auto strh = file.header(inner + 12);
                    if (strh && strh->id == kStrh) {
                        Stream stream;
                        stream.strhData = inner + 20;
                        stream.video = file.word(stream.strhData) == kVids;
                        stream.sampleSize = file.word(stream.strhData + 44).value_or(0);
                        // The strf after the strh tells the picture's compression.
                        const qint64 strf = stream.strhData + 56;
                        const auto compression =
                            file.header(strf).value_or(ChunkHeader{}).id == fourcc("strf")
                                ? file.word(strf + 8 + 16)
                                : std::nullopt;
                        stream.everyFrameKey = !stream.video ||
                                               isIntraOnly(file.word(stream.strhData + 4).value_or(0)) ||
                                               isIntraOnly(compression.value_or(1));
                        layout.streams.push_back(stream);
                    }
                } else if (partKind == kOdml) {
                    const auto dmlh = file.header(inner + 12);
                    if (dmlh && dmlh->id == kDmlh)
                        layout.dmlhData = inner + 20;
                }
                inner += 8 + part->size + (part->size & 1);
            }
        }
        at += 8 + chunk->size + (chunk->size & 1);
    }
    if (layout.avihData < 0 || layout.streams.empty()) {
        error = QStringLiteral("the file's headers are incomplete");
        return std::nullopt;
    }
    return layout;
}

// A whole file: the data list has its size and the index follows it.
std::optional<qint64> wholeFileEnd(RiffFile &file, const Layout &layout) {
    const auto movi = file.header(layout.moviList);
    const auto riff = file.header(0);
    if (!movi || !riff || movi->size <= 4)
        return std::nullopt;
    const qint64 afterMovi = layout.moviList + 8 + movi->size + (movi->size & 1);
    const auto next = file.header(afterMovi);
    if (!next || next->id != kIdx1 || afterMovi + 8 + qint64(next->size) > file.size())
        return std::nullopt;
    // Further RIFF segments of a large file follow the first one.
    qint64 end = 8 + qint64(riff->size);
    while (const auto segment = file.header(end)) {
        if (segment->id != kRiff || file.word(end + 8) != kAvix ||
            end + 8 + qint64(segment->size) > file.size())
            break;
        end += 8 + segment->size;
    }
    // Anything but zeros past the end (a segment still being written, its sizes not yet set)
    // means the file is not whole after all.
    if (const auto after = file.word(end); after && *after != 0)
        return std::nullopt;
    return end;
}

QByteArray littleEndianWords(std::initializer_list<quint32> words) {
    QByteArray bytes(int(words.size() * 4), Qt::Uninitialized);
    char *out = bytes.data();
    for (const quint32 value : words) {
        qToLittleEndian(value, out);
        out += 4;
    }
    return bytes;
}

} // namespace

AviRepairResult repairUnfinishedAvi(const QString &path) {
    AviRepairResult result;
    RiffFile file(path);
    if (!file.open()) {
        result.error = file.errorString();
        return result;
    }
    const std::optional<Layout> layout = readHeaders(file, result.error);
    if (!layout)
        return result;
    if (const auto end = wholeFileEnd(file, *layout)) {
        result.ok = file.truncate(*end);
        if (!result.ok)
            result.error = file.errorString();
        return result;
    }

    // Walk the data as it was written, up to the last whole chunk. Nothing is changed until the
    // walk shows the file can be made whole.
    std::vector<Stream> streams = layout->streams;
    std::vector<IndexEntry> index;
    std::vector<std::pair<qint64, QByteArray>> padding; // what becomes padding, where
    const qint64 moviData = layout->moviList + 8;       // index offsets count from the "movi" word
    qint64 at = layout->moviList + 12;
    qint64 end = at;
    const qint64 fileSize = file.size();
    bool beyondReach = false;
    while (at + 8 <= fileSize) {
        if (at - moviData >= kIndexReach) {
            beyondReach = true;
            break;
        }
        const auto chunk = file.header(at);
        if (!chunk)
            break;
        const qint64 next = at + 8 + chunk->size + (chunk->size & 1);
        if (chunk->id == kRiff && file.word(at + 8) == kAvix && file.word(at + 20) == kMovi) {
            // A further segment of a large file: its headers become padding inside one data list.
            padding.emplace_back(at, littleEndianWords({kJunk, 16}));
            at += 24;
            end = at;
            continue;
        }
        if (chunk->id == kIdx1 && next <= fileSize) {
            // The first segment's own index, written when a large file moved on to the next one.
            padding.emplace_back(at, littleEndianWords({kJunk}));
            at = next;
            end = next;
            continue;
        }
        const std::optional<int> stream = streamOf(chunk->id);
        const bool known =
            chunk->id == kJunk || isOdmlIndex(chunk->id) || (stream && *stream < int(streams.size()));
        if (!known || next > fileSize || chunk->size > fileSize)
            break;
        if (stream && !isOdmlIndex(chunk->id)) {
            Stream &owner = streams[size_t(*stream)];
            const bool key = owner.everyFrameKey || owner.chunks == 0;
            ++owner.chunks;
            owner.bytes += chunk->size;
            index.push_back({chunk->id, key ? kKeyFrame : 0u, quint32(at - moviData), chunk->size});
        }
        at = next;
        end = next;
    }
    // One index reaches 4 GB; a larger file is kept as it is rather than cut short.
    const qint64 indexBytes = 8 + qint64(index.size()) * 16;
    if (beyondReach || end + indexBytes - 8 > qint64(0xFFFFFFFF)) {
        result.error = QStringLiteral("larger than 4 GB: kept as it was written");
        return result;
    }
    if (index.empty()) {
        result.error = QStringLiteral("nothing was recorded");
        result.nothingRecorded = true;
        return result;
    }
    for (const auto &[where, bytes] : padding)
        if (!file.append(where, bytes)) {
            result.error = file.errorString();
            return result;
        }

    QByteArray idx1 = littleEndianWords({kIdx1, quint32(index.size() * 16)});
    idx1.reserve(idx1.size() + qsizetype(index.size()) * 16);
    for (const IndexEntry &entry : index)
        idx1 += littleEndianWords({entry.id, entry.flags, entry.offset, entry.size});

    qint64 videoFrames = 0;
    for (const Stream &stream : streams)
        if (stream.video) {
            videoFrames = stream.chunks;
            break;
        }
    const qint64 fileEnd = end + idx1.size();
    bool written = file.truncate(end) && file.append(end, idx1) && file.writeWord(4, quint32(fileEnd - 8)) &&
                   file.writeWord(layout->moviList + 4, quint32(end - moviData));
    const auto flags = file.word(layout->avihData + 12);
    written = written && flags && file.writeWord(layout->avihData + 12, *flags | kHasIndex) &&
              file.writeWord(layout->avihData + 16, quint32(videoFrames));
    if (layout->dmlhData >= 0)
        written = written && file.writeWord(layout->dmlhData, quint32(videoFrames));
    for (const Stream &stream : streams) {
        const qint64 length =
            stream.video || stream.sampleSize == 0 ? stream.chunks : stream.bytes / stream.sampleSize;
        written = written && file.writeWord(stream.strhData + 32, quint32(length));
    }
    written = written && file.flush();
    result.ok = written;
    result.rebuilt = true;
    result.videoFrames = videoFrames;
    if (!written)
        result.error = file.errorString();
    return result;
}
