/*
 * Tests repairUnfinishedAvi, which returns an AviRepairResult with ok, rebuilt and an error text.
 * muxedFile makes a real AVI, and each test then alters it: it adds trailing zeros, appends a
 * second RIFF AVIX segment, builds an unfinished file larger than 4 GB, or writes broken bytes.
 * Results are checked on the returned flags, on the file's bytes and, after a rebuild, on the
 * frame count read by readAviStreamDurations.
 */
#include "AviRepair.h"
#include "AviStreams.h"
#include "PipelineParsing.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A whole AVI file written by GStreamer's own muxer.
QByteArray muxedFile(const QString &path) {
    // Twenty 64×48 JPEG frames keep the file small and its frame count known.
    ParsedPipeline parsed = parsePipeline(
        QStringLiteral("videotestsrc num-buffers=20 ! video/x-raw,width=64,height=48 ! jpegenc ! avimux ! "
                       "filesink location=\"%1\"")
            .arg(path));
    GstElement *pipeline = parsed.pipeline.get();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Waits up to 10 seconds for end of stream or an error; the message is not inspected, since
    // callers check that the file is not empty.
    const GstPtr<GstMessage> end(gst_bus_timed_pop_filtered(
        busOf(pipeline).get(), 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    // Stopping the pipeline makes filesink close the file before it is read back.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AviRepairTest, AWholeFileOnlyLosesWhatLiesPastItsEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whole.avi"));
    const QByteArray whole = muxedFile(path);
    ASSERT_FALSE(whole.isEmpty());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(100'000, '\0')); // the unused part of a reserved file
    }
    // The expected result is no rebuild and bytes equal to the muxed file, so the 100,000 trailing
    // zero bytes must be cut off.
    const AviRepairResult result = repairUnfinishedAvi(path);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_FALSE(result.rebuilt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
}

// A large file whose first segment was finished when the recorder moved on to the next one, and
// was killed there: the frames of both segments are kept.
TEST(AviRepairTest, ALargeFileKilledInItsSecondSegmentKeepsBothSegments) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.avi"));
    const QByteArray whole = muxedFile(path);
    // The first chunk after "movi" is a frame of stream 0, tagged "00dc" when compressed or "00db"
    // when not.
    const qsizetype movi = whole.indexOf("movi");
    qsizetype first = whole.indexOf("00dc", movi);
    if (first < 0)
        first = whole.indexOf("00db", movi);
    ASSERT_GT(first, movi);
    // The chunk size follows the 4-byte tag in little-endian; the whole chunk is the 8-byte
    // header, the data and one pad byte when the size is odd, e.g. size 1001 gives 1010 bytes.
    const quint32 size = qFromLittleEndian<quint32>(whole.constData() + first + 4);
    const QByteArray frame = whole.mid(first, 8 + size + (size & 1));
    // 24 bytes: "RIFF", a zero size, "AVIX", "LIST", a zero size and "movi"; both sizes stay zero
    // because the segment was never finished.
    QByteArray secondSegment("RIFF\0\0\0\0AVIXLIST\0\0\0\0movi", 24);
    for (int i = 0; i < 3; ++i)
        secondSegment += frame;
    secondSegment += frame.left(frame.size() / 2); // cut off by the kill
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(secondSegment);
    }
    const AviRepairResult result = repairUnfinishedAvi(path);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(result.rebuilt);
    const std::optional<AviStreamDurations> streams = readAviStreamDurations(path);
    ASSERT_TRUE(streams.has_value());
    // 20 frames from the first segment plus the 3 whole ones from the second; the half frame is
    // not counted.
    EXPECT_EQ(streams->videoFrames, 23);
}

// Data past the reach of one index (4 GB) is never cut off: such a file is left as it was written.
TEST(AviRepairTest, AnUnfinishedFileBeyondFourGigabytesIsLeftWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.avi"));
    const QByteArray whole = muxedFile(path);
    const qsizetype movi = whole.indexOf("movi");
    ASSERT_GT(movi, 0);
    // The headers of a recording still running, then about 4 GB of padding (sparse on disk) and a
    // frame after it.
    QByteArray unfinished = whole.left(movi + 4);
    // The field just before "movi" is the list's size; 4 makes the list hold only its own "movi"
    // type, as in a recording still being written.
    qToLittleEndian<quint32>(4, unfinished.data() + movi - 4);
    // 16 bytes short of 4 GiB, so together with the headers the frame written after the padding
    // lies past the 4 GiB offset.
    const quint32 paddingBytes = 0xFFFFFFF0u;
    unfinished += "JUNK";
    unfinished += QByteArray(4, '\0');
    qToLittleEndian<quint32>(paddingBytes, unfinished.data() + unfinished.size() - 4);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(unfinished);
        // resize extends the file with zeros without writing them.
        ASSERT_TRUE(file.resize(file.size() + paddingBytes));
        ASSERT_TRUE(file.seek(file.size()));
        file.write(QByteArray("00dc\x04\0\0\0abcd", 12));
    }
    const qint64 sizeBefore = QFileInfo(path).size();
    const AviRepairResult result = repairUnfinishedAvi(path);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String("4 GB"))) << result.error.toStdString();
    // A refused file must keep both its size and its headers.
    EXPECT_EQ(QFileInfo(path).size(), sizeBefore);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(unfinished.size()), unfinished);
}

TEST(AviRepairTest, FilesThatCannotBeMadeWholeAreLeftAsTheyAre) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whole.avi"));
    const QByteArray whole = muxedFile(path);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"not an AVI file", QByteArray("this is text, not a recording")},
        {"empty", QByteArray()},
        {"headers cut off", whole.left(200)},
    };
    // Every case overwrites the same file with truncation, so no bytes are left over from the
    // previous case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString broken = dir.filePath(QStringLiteral("broken.avi"));
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        const AviRepairResult result = repairUnfinishedAvi(broken);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        // The same QFile is reopened after close to read the file back after the repair attempt.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.bytes);
    }
}

} // namespace
