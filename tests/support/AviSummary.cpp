/*
 * Reads an AVI file's main header from its first 64 KiB, then walks the top-level chunks of the
 * first RIFF chunk on disk until it meets idx1. The summary's valid flag is set only once the
 * RIFF, AVI and avih checks have passed.
 */
#include "AviSummary.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

namespace {
// Reads four bytes at the offset as a little-endian unsigned value, so the bytes 01 00 00 00 give
// 1.
quint32 word(const QByteArray &bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    return value;
}
} // namespace

AviSummary readAviSummary(const QString &path) {
    QFile file(path);
    AviSummary summary;
    if (!file.open(QIODevice::ReadOnly))
        return summary;
    const QByteArray head = file.read(64 * 1024);
    if (head.size() < 88 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVI ")
        return summary;
    const qsizetype avih = head.indexOf("avih");
    if (avih < 0 || avih + 8 + 40 > head.size())
        return summary;
    const qsizetype data = avih + 8;
    // The frame duration, total frames and stream count sit at offsets 0, 16 and 24 of the avih
    // data, eight bytes past its tag.
    summary.microsecondsPerFrame = word(head, data);
    summary.totalFrames = word(head, data + 16);
    summary.streams = static_cast<int>(word(head, data + 24));
    // OpenDML files count all their frames in the extended header.
    const qsizetype dmlh = head.indexOf("dmlh");
    if (dmlh >= 0 && dmlh + 12 <= head.size()) {
        summary.openDml = true;
        summary.totalFrames = std::max<qint64>(summary.totalFrames, word(head, dmlh + 8));
    }
    // The chunks of the first RIFF chunk, one after another, up to its index.
    const qint64 riffEnd = std::min<qint64>(8 + qint64(word(head, 4)), file.size());
    for (qint64 at = 12; at + 8 <= riffEnd;) {
        if (!file.seek(at))
            break;
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            break;
        const qint64 size = word(chunk, 4);
        if (chunk.startsWith("idx1")) {
            summary.indexEntries = size / 16;
            break;
        }
        // Chunk data is padded to an even length, so a chunk of size 5 advances the walk by 8 + 5
        // + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    summary.valid = true;
    return summary;
}
