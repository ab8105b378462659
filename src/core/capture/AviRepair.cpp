/*
 * Repairs an AVI recording whose writer stopped before finishing it. readHeaders finds the main
 * header, each stream's header and index room, and the data list. If wholeFileEnd finds the file
 * complete, only what follows its last segment is cut off. Otherwise the data chunks are walked up
 * to the last whole one, and either a classic idx1 (one segment) or per-segment and super indexes
 * (several RIFF segments) are written, followed by the counts in the headers. RiffFile reads and
 * writes little-endian words at absolute offsets.
 */
#include "AviRepair.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <optional>
#include <vector>

namespace {

// Packs the characters little-endian so that a code equals the word read from the file:
// fourcc("RIFF") has 'R' in its low byte.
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

    // nullopt when the offset is past the end or fewer than four bytes remain, which callers treat
    // as the end of what can be read.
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
    // The first two characters are the stream number: "01wb" gives 1 and "12dc" gives 12.
    if (digit(first) && digit(second) && letter(third) && letter(fourth))
        return int(first - '0') * 10 + int(second - '0');
    return std::nullopt;
}

// A large file's partial index: "ix00", "ix01", ...
bool isOdmlIndex(quint32 id) {
    // Only the low two bytes, "ix", are compared, so any two characters after them match.
    return (id & 0xFFFF) == (fourcc("ix00") & 0xFFFF);
}

// Pictures each whole in themselves: raw ones, JPEG and DV. Other codecs may refer to earlier
// pictures, and without their own flags only the first can be trusted as a key frame.
bool isIntraOnly(quint32 codec) {
    // A compression word of 0 is uncompressed RGB in the bitmap format.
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
    qint64 indexSpace = -1;    // the room its header keeps for a super index ("JUNK" or "indx")
    // Counts the chunk's 8-byte header as well as its data.
    qint64 indexSpaceBytes = 0;
    quint32 sampleSize = 0;
    qint64 chunks = 0;
    qint64 bytes = 0;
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
    // Each step skips the chunk's header, its data and a pad byte when the size is odd; e.g. a
    // size of 5 advances 14 bytes.
    while (layout.moviList < 0) {
        const auto chunk = file.header(at);
        // Reaching the end of the file before any data list means there is nothing to repair.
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
                        // The strh header sits at inner+12, so its data starts at inner+20: the
                        // type word first, the codec at +4, the length at +32 and the sample size
                        // at +44.
                        stream.strhData = inner + 20;
                        stream.video = file.word(stream.strhData) == kVids;
                        stream.sampleSize = file.word(stream.strhData + 44).value_or(0);
                        // The strf after the strh tells the picture's compression.
                        const qint64 strf = stream.strhData + 56;
                        // The picture compression lies 16 bytes into the strf data, after the
                        // size, width, height, planes and bit count; without an strf there, it
                        // stays unknown.
                        const auto compression =
                            file.header(strf).value_or(ChunkHeader{}).id == fourcc("strf")
                                ? file.word(strf + 8 + 16)
                                : std::nullopt;
                        // value_or(1) keeps a missing compression from matching the 0 entry of
                        // isIntraOnly.
                        stream.everyFrameKey = !stream.video ||
                                               isIntraOnly(file.word(stream.strhData + 4).value_or(0)) ||
                                               isIntraOnly(compression.value_or(1));
                        // The first JUNK or indx after the strh is the room a super index may
                        // later fill, header included.
                        for (qint64 field = inner + 12; field + 8 <= inner + 8 + part->size;) {
                            const auto header = file.header(field);
                            if (!header)
                                break;
                            if (header->id == kJunk || header->id == fourcc("indx")) {
                                stream.indexSpace = field;
                                stream.indexSpaceBytes = 8 + qint64(header->size);
                                break;
                            }
                            field += 8 + header->size + (header->size & 1);
                        }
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
    // The file counts as whole only when an idx1 follows the data list and fits inside the file.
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
    // The end of the last complete segment; the caller cuts the file there.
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

struct Segment {
    qint64 riff; // its "RIFF"
    qint64 movi; // the "LIST" of its data
    qint64 idx1; // its classic index, when it has one; -1: none
};

// position is the offset of the chunk's header; segment is the index in the segments list of the
// segment that holds it.
struct DataChunk {
    quint32 id;
    int stream;
    qint64 position;
    quint32 size;
    bool key;
    int segment;
};

// One data list and an "idx1" after it: what every reader knows. Only within 4 GB.
bool writeClassicIndex(RiffFile &file, const Layout &layout, const std::vector<Stream> &streams,
                       const std::vector<DataChunk> &chunks, qint64 end, QString &error) {
    const qint64 moviData = layout.moviList + 8; // offsets count from the "movi" word
    // Each idx1 entry is 16 bytes (id, flags, offset, size); e.g. 1000 chunks add 8 + 16000 bytes
    // after end.
    const qint64 fileEnd = end + 8 + qint64(chunks.size()) * 16;
    // The RIFF size and the data list size are 32-bit fields; if either would overflow, the file
    // is left unchanged.
    if (fileEnd - 8 > qint64(0xFFFFFFFF) || end - moviData > qint64(0xFFFFFFFF)) {
        error = QStringLiteral("larger than 4 GB: kept as it was written");
        return false;
    }
    QByteArray idx1 = littleEndianWords({kIdx1, quint32(chunks.size() * 16)});
    idx1.reserve(idx1.size() + qsizetype(chunks.size()) * 16);
    qint64 firstVideoFrames = 0;
    for (const DataChunk &chunk : chunks) {
        idx1 += littleEndianWords(
            {chunk.id, chunk.key ? kKeyFrame : 0u, quint32(chunk.position - moviData), chunk.size});
        firstVideoFrames += streams[size_t(chunk.stream)].video ? 1 : 0;
    }
    const auto flags = file.word(layout.avihData + 12);
    // The file is cut at the last whole chunk and the index is appended, then the RIFF size, the
    // data list size, the has-index flag and the total frames are set; && stops at the first step
    // that fails.
    const bool written = flags && file.truncate(end) && file.append(end, idx1) &&
                         file.writeWord(4, quint32(fileEnd - 8)) &&
                         file.writeWord(layout.moviList + 4, quint32(end - moviData)) &&
                         file.writeWord(layout.avihData + 12, *flags | kHasIndex) &&
                         file.writeWord(layout.avihData + 16, quint32(firstVideoFrames));
    if (!written)
        error = file.errorString();
    return written;
}

// The large format: every segment keeps its place and gets its sizes; each stream gets an index of
// its chunks for each segment, appended to the last segment, and a super index of those in the
// space its header keeps for it.
bool writeSegmentIndexes(RiffFile &file, const Layout &layout, const std::vector<Stream> &streams,
                         std::vector<Segment> &segments, const std::vector<DataChunk> &chunks, qint64 end,
                         QString &error) {
    struct SuperEntry {
        qint64 position;
        quint32 size;
        quint32 duration;
    };
    std::vector<std::vector<SuperEntry>> superEntries(streams.size());
    std::vector<quint32> chunkIds(streams.size(), 0);
    QByteArray appended;
    // For each segment and stream, an index of that stream's chunks in that segment is built and
    // queued to be appended at end.
    for (size_t segment = 0; segment < segments.size(); ++segment) {
        for (size_t stream = 0; stream < streams.size(); ++stream) {
            QByteArray entries;
            quint32 count = 0;
            qint64 units = 0;
            for (const DataChunk &chunk : chunks) {
                if (chunk.segment != int(segment) || chunk.stream != int(stream))
                    continue;
                chunkIds[stream] = chunk.id;
                // Offsets point at the chunk's data (header + 8), relative to the segment's RIFF,
                // which the index header holds as its base; the top bit of the size marks a chunk
                // that is not a key frame.
                entries += littleEndianWords({quint32(chunk.position + 8 - segments[segment].riff),
                                              chunk.size | (chunk.key ? 0u : 0x80000000u)});
                ++count;
                // Duration in the stream's units: one per video frame, or per chunk when there is
                // no sample size, else bytes over sample size; e.g. 4096 bytes at 4 bytes a sample
                // give 1024.
                units += streams[stream].video || streams[stream].sampleSize == 0
                             ? 1
                             : chunk.size / streams[stream].sampleSize;
            }
            if (count == 0)
                continue;
            const quint32 id = fourcc("ix00") & 0xFFFF;
            // The stream's two digits replace the "00" of ix00: stream 1 gives ix01, and stream 12
            // gives ix12.
            const quint32 digits = quint32('0' + stream / 10) << 16 | quint32('0' + stream % 10) << 24;
            QByteArray index = littleEndianWords(
                {id | digits, quint32(24 + entries.size()), 2u | (1u << 24), count, chunkIds[stream]});
            const qint64 base = segments[segment].riff;
            index += littleEndianWords({quint32(base & 0xFFFFFFFF), quint32(base >> 32), 0u});
            index += entries;
            // Each index's position is where it will land once appended, so the super index can
            // point at it before anything is written.
            superEntries[stream].push_back({end + appended.size(), quint32(index.size()), quint32(units)});
            appended += index;
        }
    }
    // The super indexes go where the headers keep room for them.
    std::vector<QByteArray> superIndexes(streams.size());
    for (size_t stream = 0; stream < streams.size(); ++stream) {
        const Stream &owner = streams[stream];
        // A super index needs its 8-byte header, 24 bytes of fields and 16 bytes per segment
        // index; e.g. 3 segments need 80 bytes of room.
        const qint64 needed = 8 + 24 + qint64(superEntries[stream].size()) * 16;
        if (owner.indexSpace < 0 || needed > owner.indexSpaceBytes) {
            error = QStringLiteral("too many segments for the file's headers: kept as it was written");
            return false;
        }
        QByteArray index =
            littleEndianWords({fourcc("indx"), quint32(owner.indexSpaceBytes - 8), 4u,
                               quint32(superEntries[stream].size()), chunkIds[stream], 0u, 0u, 0u});
        for (const SuperEntry &entry : superEntries[stream])
            index += littleEndianWords({quint32(entry.position & 0xFFFFFFFF), quint32(entry.position >> 32),
                                        entry.size, entry.duration});
        index += QByteArray(int(owner.indexSpaceBytes - index.size()), '\0');
        superIndexes[stream] = index;
    }
    // Nothing has been written before this point, so a stream without room leaves the file as it
    // was.
    const qint64 fileEnd = end + appended.size();
    bool written = file.truncate(end) && file.append(end, appended);
    for (size_t segment = 0; written && segment < segments.size(); ++segment) {
        const Segment &part = segments[segment];
        const bool last = segment + 1 == segments.size();
        // Each segment except the last ends where the next RIFF starts, and its data list ends at
        // its idx1 when it has one; the last segment's RIFF and data list both take in the
        // appended indexes.
        const qint64 segmentEnd = last ? fileEnd : segments[segment + 1].riff;
        const qint64 dataEnd = last ? fileEnd : (part.idx1 >= 0 ? part.idx1 : segmentEnd);
        written = file.writeWord(part.riff + 4, quint32(segmentEnd - part.riff - 8)) &&
                  file.writeWord(part.movi + 4, quint32(dataEnd - part.movi - 8));
    }
    qint64 firstVideoFrames = 0;
    for (const DataChunk &chunk : chunks)
        firstVideoFrames += chunk.segment == 0 && streams[size_t(chunk.stream)].video ? 1 : 0;
    const auto flags = file.word(layout.avihData + 12);
    written = written && flags && file.writeWord(layout.avihData + 12, *flags | kHasIndex) &&
              file.writeWord(layout.avihData + 16, quint32(firstVideoFrames));
    for (size_t stream = 0; written && stream < streams.size(); ++stream)
        written = file.append(streams[stream].indexSpace, superIndexes[stream]);
    if (!written)
        error = file.errorString();
    return written;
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
    // A whole file only loses what follows its last segment.
    if (const auto end = wholeFileEnd(file, *layout)) {
        result.ok = file.truncate(*end);
        if (!result.ok)
            result.error = file.errorString();
        return result;
    }

    // Walk the data as it was written, up to the last whole chunk. Nothing is changed until the
    // walk shows the file can be made whole.
    std::vector<Stream> streams = layout->streams;
    std::vector<DataChunk> chunks;
    std::vector<Segment> segments{{0, layout->moviList, -1}};
    qint64 at = layout->moviList + 12;
    qint64 end = at;
    const qint64 fileSize = file.size();
    while (at + 8 <= fileSize) {
        const auto chunk = file.header(at);
        if (!chunk)
            break;
        const qint64 next = at + 8 + chunk->size + (chunk->size & 1);
        // An AVIX segment's data list starts 12 bytes in, so its kind word lies at +20 and its
        // first chunk at +24.
        if (chunk->id == kRiff && file.word(at + 8) == kAvix && file.word(at + 20) == kMovi) {
            // A further segment of a large file, its sizes not yet written.
            segments.push_back({at, at + 12, -1});
            at += 24;
            end = at;
            continue;
        }
        if (chunk->id == kIdx1 && next <= fileSize && segments.back().idx1 < 0) {
            // The first segment's own index, written when a large file moved on to the next one.
            segments.back().idx1 = at;
            at = next;
            end = next;
            continue;
        }
        const std::optional<int> stream = streamOf(chunk->id);
        const bool known =
            chunk->id == kJunk || isOdmlIndex(chunk->id) || (stream && *stream < int(streams.size()));
        // The walk stops at an unknown id, at a chunk that runs past the end of the file, or at a
        // stream number with no header; end stays right after the last whole chunk.
        if (!known || next > fileSize || chunk->size > fileSize)
            break;
        if (stream && !isOdmlIndex(chunk->id)) {
            Stream &owner = streams[size_t(*stream)];
            // A stream whose frames may depend on earlier ones has only its first chunk marked as
            // a key frame.
            const bool key = owner.everyFrameKey || owner.chunks == 0;
            ++owner.chunks;
            owner.bytes += chunk->size;
            chunks.push_back({chunk->id, *stream, at, chunk->size, key, int(segments.size()) - 1});
        }
        at = next;
        end = next;
    }
    // Cut the end of the walk back to the data: a segment header with nothing after it goes.
    if (segments.size() > 1 && end == segments.back().movi + 12) {
        end = segments.back().riff;
        segments.pop_back();
    }
    if (chunks.empty()) {
        result.error = QStringLiteral("nothing was recorded");
        result.nothingRecorded = true;
        return result;
    }
    // The first video stream's chunk count is the frame count that goes into the result and into
    // dmlh.
    qint64 videoFrames = 0;
    for (const Stream &stream : streams)
        if (stream.video) {
            videoFrames = stream.chunks;
            break;
        }
    result.videoFrames = videoFrames;
    // A large file keeps its segments and gets the large format's indexes; a small one becomes a
    // single list with the classic index.
    const bool segmented = segments.size() > 1;
    const bool written =
        segmented ? writeSegmentIndexes(file, *layout, streams, segments, chunks, end, result.error)
                  : writeClassicIndex(file, *layout, streams, chunks, end, result.error);
    if (!written)
        return result;
    for (const Stream &stream : streams) {
        // The stream length is its chunk count for video or when there is no sample size, else
        // bytes over sample size; e.g. 44100 bytes at 4 bytes a sample give 11025.
        const qint64 length =
            stream.video || stream.sampleSize == 0 ? stream.chunks : stream.bytes / stream.sampleSize;
        if (!file.writeWord(stream.strhData + 32, quint32(length))) {
            result.error = file.errorString();
            return result;
        }
    }
    if (layout->dmlhData >= 0 && !file.writeWord(layout->dmlhData, quint32(videoFrames))) {
        result.error = file.errorString();
        return result;
    }
    // ok needs the final flush, while rebuilt is set even when the flush failed, since the indexes
    // were already written.
    result.ok = file.flush();
    result.rebuilt = true;
    if (!result.ok)
        result.error = file.errorString();
    return result;
}
