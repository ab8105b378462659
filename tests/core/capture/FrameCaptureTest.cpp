/*
 * Tests frame capture to files and to pictures: how frameCaptureFileName turns a typed or empty
 * name into a path, and what the fixture's engine writes, refuses and reports through
 * CaptureFrameTo. Each capture is observed through OnFrameCaptureCompleted, whose arguments are
 * read by position: the frame data at 0, the file name at 2 and whether it was written at 3.
 * Relative typed names resolve against the process's current directory, so the tests that type one
 * switch it with CurrentDirectory for their scope.
 */
#include "FrameCapture.h"
#include "OverlayFixture.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <optional>

#include <gtest/gtest.h>

namespace {

// Sets the process's current directory for the scope.
class CurrentDirectory {
public:
    // The previous directory is read before the change, so the destructor puts back exactly what
    // was current when the scope began.
    explicit CurrentDirectory(const QString &path) : previous_(QDir::currentPath()) {
        QDir::setCurrent(path);
    }
    ~CurrentDirectory() { QDir::setCurrent(previous_); }
    // Copying is deleted so that only one object restores the directory, and only once.
    CurrentDirectory(const CurrentDirectory &) = delete;
    CurrentDirectory &operator=(const CurrentDirectory &) = delete;

private:
    QString previous_;
};

// A backslash becomes a slash, and any other extension, in any letter case, is replaced by the
// destination's, so "shots\a.jpg" as BMP gives shots/a.bmp; the destination's own extension is
// kept as typed ("a.JPG"). An empty name takes the next number for its extension: with
// vg000004.jpg present, a JPEG gets vg000005.jpg while a BMP starts at vg000001.bmp.
TEST(FrameCaptureNamesTest, TypedAndEngineMadeNames) {
    QTemporaryDir dir;
    const CurrentDirectory current(dir.path());
    const QString folder = dir.filePath(QStringLiteral("store"));
    QDir().mkpath(folder);
    // The file is left empty, since only its name has to be in the folder for the numbering to go
    // on from 4.
    QFile(QDir(folder).filePath(QStringLiteral("vg000004.jpg"))).open(QIODevice::WriteOnly);
    const struct {
        const char *typed;
        TFrameCaptureDest dest;
        QString expected;
    } cases[] = {
        {"shots\\a.jpg", fc_BmpFile, dir.filePath(QStringLiteral("shots/a.bmp"))},
        {"a", fc_JpegFile, dir.filePath(QStringLiteral("a.jpg"))},
        {"a.JPG", fc_JpegFile, dir.filePath(QStringLiteral("a.JPG"))},
        {"b.Bmp", fc_JpegFile, dir.filePath(QStringLiteral("b.jpg"))},
        {"c.", fc_BmpFile, dir.filePath(QStringLiteral("c.bmp"))},
        {"", fc_JpegFile, QDir(folder).filePath(QStringLiteral("vg000005.jpg"))},
        {"", fc_BmpFile, QDir(folder).filePath(QStringLiteral("vg000001.bmp"))},
    };
    // The typed name is printed with each failure so the failing case can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(frameCaptureFileName(QString::fromLatin1(c.typed), c.dest, folder, fn_Sequential, {}),
                  c.expected)
            << c.typed;
    // A date-and-time name is built from the given moment: two-digit year, month and day, an
    // underscore, hours, minutes and seconds, another underscore, then three digits of
    // milliseconds, in the capture folder.
    EXPECT_EQ(frameCaptureFileName({}, fc_BmpFile, folder, fn_DateTime,
                                   QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6))),
              QDir(folder).filePath(QStringLiteral("vg260102_030405_006.bmp")));
}

// The markers of a JPEG file's header, up to the start of its scan.
QList<int> jpegMarkers(const QByteArray &file, QByteArray *quantisation) {
    QList<int> markers;
    // Parsing starts at 2, past the start-of-image marker, and each step needs 4 bytes: the 0xFF,
    // the marker and its big-endian length. It stops at the first byte that is not 0xFF, so a
    // cut-short header ends the list early.
    for (qsizetype at = 2; at + 4 <= file.size() && uchar(file[at]) == 0xFF;) {
        const int marker = uchar(file[at + 1]);
        const int length = (uchar(file[at + 2]) << 8) | uchar(file[at + 3]);
        markers << marker;
        if (marker == 0xDB)
            *quantisation += file.mid(at + 4, length - 2);
        // The start-of-scan segment ends the header: after it comes compressed data, where 0xFF
        // bytes are not markers.
        if (marker == 0xDA)
            break;
        // Skips the two marker bytes and then the segment, whose length already includes its
        // length field.
        at += 2 + length;
    }
    return markers;
}

class FrameCaptureTest : public OverlayFixture {};

TEST_F(FrameCaptureTest, TypedBmpNameCreatesItsFolder) {
    const CurrentDirectory current(dir.path());
    // The spy exists before the capture, so a completion that arrives through the event loop is
    // not missed.
    QSignalSpy completed(engine.get(), &TCaptureEngine::OnFrameCaptureCompleted);
    ASSERT_TRUE(engine->CaptureFrameTo(fc_BmpFile, QStringLiteral("shots\\a.jpg")));
    ASSERT_TRUE(completed.wait(5000));
    const QString file = dir.filePath(QStringLiteral("shots/a.bmp"));
    EXPECT_EQ(completed.first().at(2).toString(), file);
    EXPECT_TRUE(completed.first().at(3).toBool());
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), QByteArray("bmp"));
    // The written BMP must have the size of the frame the completion reports.
    EXPECT_EQ(reader.size(), completed.first().at(0).value<TFrameData>().picture.size());
}

TEST_F(FrameCaptureTest, EngineNamedJpegIsZoomedBaselineAtFullQuality) {
    // A zoom of 50 halves each side of the picture written.
    engine->FrameCaptureZoomSize = 50;
    QSignalSpy completed(engine.get(), &TCaptureEngine::OnFrameCaptureCompleted);
    ASSERT_TRUE(engine->CaptureFrameTo(fc_JpegFile));
    ASSERT_TRUE(completed.wait(5000));
    // With no typed name the engine names the file in its storage path; a fresh folder starts the
    // numbering at vg000001.
    const QString file = QDir(engine->StoragePath()).filePath(QStringLiteral("vg000001.jpg"));
    EXPECT_EQ(completed.first().at(2).toString(), file);
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(160, 120)); // the virtual camera's 320 × 240 at 50 %
    QFile jpeg(file);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    QByteArray quantisation;
    const QList<int> markers = jpegMarkers(jpeg.readAll(), &quantisation);
    EXPECT_TRUE(markers.contains(0xC0));  // baseline
    EXPECT_FALSE(markers.contains(0xC2)); // not progressive
    // Quality 100: every step of every table is 1 (each table: its id, then 64 steps).
    ASSERT_FALSE(quantisation.isEmpty());
    // Steps through the tables 65 bytes at a time, skipping each table's id byte; the inner bound
    // guards a last table cut short.
    for (qsizetype at = 0; at < quantisation.size(); at += 65)
        for (qsizetype step = at + 1; step < at + 65 && step < quantisation.size(); ++step)
            EXPECT_EQ(int(uchar(quantisation[step])), 1);
}

TEST_F(FrameCaptureTest, FailuresAndRefusals) {
    QSignalSpy completed(engine.get(), &TCaptureEngine::OnFrameCaptureCompleted);
    // A folder that cannot be made, then a file that cannot be written.
    ASSERT_TRUE(engine->CaptureFrameTo(fc_BmpFile, QStringLiteral("/proc/no-such-folder/a")));
    // wait returns at the next emission, so each wait pairs with the capture just before it.
    ASSERT_TRUE(completed.wait(5000));
    EXPECT_FALSE(completed.last().at(3).toBool());
    EXPECT_TRUE(errors.contains(QStringLiteral("Error cannot create directory: /proc/no-such-folder")))
        << errors.join(QLatin1Char('\n')).toStdString();
    // /proc exists but takes no new file; the name still gets its .jpg extension and is reported
    // with the failure.
    ASSERT_TRUE(engine->CaptureFrameTo(fc_JpegFile, QStringLiteral("/proc/a")));
    ASSERT_TRUE(completed.wait(5000));
    EXPECT_EQ(completed.last().at(2).toString(), QStringLiteral("/proc/a.jpg"));
    EXPECT_FALSE(completed.last().at(3).toBool());

    // One frame asked for at a time; none while the grabber is disabled.
    ASSERT_TRUE(engine->CaptureFrameTo(fc_TBitmap));
    // Refused while the first request still waits for its frame; the wait below lets that one
    // complete before the grabber is switched off.
    EXPECT_FALSE(engine->CaptureFrameTo(fc_TBitmap));
    ASSERT_TRUE(completed.wait(5000));
    engine->setFrameGrabber(fg_Disabled);
    EXPECT_FALSE(engine->CaptureFrameTo(fc_TBitmap));
}

// Fills a small disk so a capture fails, checks that no partial file is left, then frees the room
// and checks that the next capture takes the same name and succeeds, for BMP and then JPEG.
TEST_F(FrameCaptureTest, AFullDiskLeavesNoHalfPictureAndTheNextFrameTakesTheName) {
    // Held in an optional so it can be released after the engine, which a plain local, destroyed
    // before the fixture's engine, would not allow.
    std::optional<SmallDisk> disk(std::in_place, dir.filePath(QStringLiteral("small disk")),
                                  QStringLiteral("256k"));
    if (!disk->mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    engine->setStoragePath(disk->path());
    // The JPEG writer never tells a refused write itself, so it is tried as well as BMP.
    for (const TFrameCaptureDest dest : {fc_BmpFile, fc_JpegFile}) {
        SCOPED_TRACE(frameCaptureExtension(dest).toStdString());
        // Leaves less room than the 320 × 240 picture needs.
        QFile filler(QDir(disk->path()).filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        // 256k less 200k leaves 56k for the BMP; 256k less 252k leaves 4k for the smaller
        // compressed JPEG, so each write runs out of room.
        filler.write(QByteArray(dest == fc_BmpFile ? 200 * 1024 : 252 * 1024, 'x'));
        filler.close();

        QSignalSpy completed(engine.get(), &TCaptureEngine::OnFrameCaptureCompleted);
        ASSERT_TRUE(engine->CaptureFrameTo(dest));
        ASSERT_TRUE(completed.wait(5000));
        const QString file =
            QDir(disk->path()).filePath(QStringLiteral("vg000001.") + frameCaptureExtension(dest));
        EXPECT_EQ(completed.last().at(2).toString(), file);
        EXPECT_FALSE(completed.last().at(3).toBool());
        // Hidden files are listed too, so a temporary left by the failed write would also show.
        EXPECT_EQ(QDir(disk->path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(',')),
                  QStringLiteral("filler"));

        ASSERT_TRUE(filler.remove());
        ASSERT_TRUE(engine->CaptureFrameTo(dest));
        ASSERT_TRUE(completed.wait(5000));
        // The failed capture took no number: the same vg000001 name is used again and this time
        // written.
        EXPECT_EQ(completed.last().at(2).toString(), file);
        EXPECT_TRUE(completed.last().at(3).toBool());
        EXPECT_EQ(QImageReader(file).size(), QSize(320, 240));
        // Removing the picture leaves only the filler, which the next pass's listing check
        // expects.
        ASSERT_TRUE(QFile::remove(file));
    }
    engine.reset(); // the disk is let go last
    disk.reset();
}

TEST_F(FrameCaptureTest, SeriesOfThreeCompletesThreeTimes) {
    QSignalSpy completed(engine.get(), &TCaptureEngine::OnFrameCaptureCompleted);
    QList<bool> seriesOnWhenCompleted;
    // Records BurstMode at each completion, to show it is cleared only after the third completion
    // has been reported.
    QObject::connect(engine.get(), &TCaptureEngine::OnFrameCaptureCompleted, engine.get(),
                     [&] { seriesOnWhenCompleted << engine->BurstMode; });
    engine->BurstType = fc_JpegFile;
    // Three captures, named in sequence as JPEG files; with an interval of 1, successive captured
    // frame numbers differ by at least 2.
    engine->BurstCount = 3;
    engine->BurstInterval = 1;
    engine->setBurstMode(true);
    EXPECT_TRUE(engine->BurstMode);
    // Loops because each wait returns at a single completion.
    while (completed.size() < 3)
        ASSERT_TRUE(completed.wait(5000));
    EXPECT_FALSE(engine->BurstMode);
    // The last frame's completion still belongs to the series.
    EXPECT_EQ(seriesOnWhenCompleted, (QList<bool>{true, true, true}));
    QStringList names;
    qint32 previous = 0;
    for (const QList<QVariant> &capture : completed) {
        names << QFileInfo(capture.at(2).toString()).fileName();
        const qint32 frame = capture.at(0).value<TFrameData>().frameNumber;
        // previous is 0 only before the first capture, which has nothing to compare with.
        EXPECT_EQ(frame - previous >= 2 || previous == 0, true) << frame; // one frame skipped between
        previous = frame;
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("vg000001.jpg"), QStringLiteral("vg000002.jpg"),
                                  QStringLiteral("vg000003.jpg")}));
}

} // namespace
