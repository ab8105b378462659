/*
 * Loads the chord data file named at build time and checks its keys, chord types, voicings, the
 * tab text and MIDI notes derived from a voicing, and the errors load throws. Every test loads
 * afresh through ChordData::load. The error test writes its own files into a temporary directory
 * and compares the ChordDataError::what() text.
 */
#include "ChordData.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString dataFile = QStringLiteral(CHORD_DATA_FILE);

// Builds a QStringList from UTF-8 literals so expected keys and suffixes can be written inline.
QStringList texts(std::initializer_list<const char *> items) {
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

TEST(ChordDataTest, TheConvertedFileHoldsEveryKeyAndTheCommonChordTypes) {
    const ChordData data = ChordData::load(dataFile);
    EXPECT_EQ(data.keys(), texts({"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"}));
    EXPECT_TRUE(data.source().startsWith(QStringLiteral("@tombatossals/chords-db ")))
        << data.source().toStdString();
    EXPECT_EQ(data.suffixes().mid(0, 2), texts({"major", "minor"}));
    // Each of the twelve keys must have a voicing for each of these eleven chord types, and must
    // list the type among its own suffixes.
    for (const QString &key : data.keys())
        for (const char *type :
             {"major", "minor", "7", "maj7", "m7", "sus2", "sus4", "dim", "aug", "add9", "9"}) {
            const QList<ChordVoicing> voicings = data.voicings(key, QLatin1String(type));
            EXPECT_FALSE(voicings.isEmpty()) << key.toStdString() << ' ' << type;
            EXPECT_TRUE(data.suffixes(key).contains(QLatin1String(type)));
        }
    // An unknown root gives an empty list rather than throwing.
    EXPECT_TRUE(data.voicings(QStringLiteral("H"), QStringLiteral("major")).isEmpty());
}

TEST(ChordDataTest, OpenCMajorIsX32010) {
    const ChordData data = ChordData::load(dataFile);
    // QList::value(0) yields a default voicing when the list is empty, so a missing chord fails
    // the checks below instead of crashing.
    const ChordVoicing open = data.voicings(QStringLiteral("C"), QStringLiteral("major")).value(0);
    EXPECT_EQ(open.frets, (std::array{-1, 3, 2, 0, 1, 0}));
    EXPECT_EQ(open.fingers, (std::array{0, 3, 2, 0, 1, 0}));
    EXPECT_EQ(open.baseFret, 1);
    EXPECT_TRUE(open.barres.isEmpty());
    // A fret of -1 is a muted string, written x in the tab and left out of midiNotes; with the
    // tuning 40 45 50 55 59 64, the others give 45+3=48, 50+2=52, 55+0=55, 59+1=60 and 64+0=64.
    EXPECT_EQ(open.tabText(), QStringLiteral("x32010"));
    // C3 E3 G3 C4 E4.
    EXPECT_EQ(open.midiNotes(), QList<int>({48, 52, 55, 60, 64}));
}

// Frets above the base fret: the data counts them from the base fret, 1 being the base fret itself.
TEST(ChordDataTest, BaseFretsShiftThePressedFrets) {
    const ChordData data = ChordData::load(dataFile);
    const QList<ChordVoicing> cMajor = data.voicings(QStringLiteral("C"), QStringLiteral("major"));
    // Index 3 is read below, so at least four voicings are needed.
    ASSERT_GE(cMajor.size(), 4);
    struct Case {
        int index;
        int baseFret;
        const char *tab;
        QList<int> notes;
    };
    // With base fret 3, absolute frets are data fret + 2, so 3 3 5 5 5 3 over the tuning give
    // 40+3=43 up to 64+3=67. With base fret 8 the expected tab separates frets with dashes once
    // one has two digits.
    for (const Case &c : {Case{1, 3, "335553", {43, 48, 55, 60, 64, 67}},
                          Case{3, 8, "8-10-10-9-8-8", {48, 55, 60, 64, 67, 72}}}) {
        const ChordVoicing &voicing = cMajor[c.index];
        EXPECT_EQ(voicing.baseFret, c.baseFret);
        EXPECT_EQ(voicing.tabText(), QLatin1String(c.tab));
        EXPECT_EQ(voicing.midiNotes(), c.notes);
        // The index finger lies across all six strings at the base fret.
        EXPECT_EQ(voicing.barres, QList<int>{1});
        EXPECT_EQ(voicing.barreStrings(1), std::pair(0, 5));
    }
}

TEST(ChordDataTest, AMissingOrDamagedFileIsReportedWithItsName) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guitar.json"));
    // Removes any earlier file so each case starts clean, and writes the content unless it is
    // null. Returns the error text, or "no error" when load succeeds, which then fails the checks.
    auto errorFor = [&](const QByteArray *content) -> std::string {
        QFile::remove(path);
        if (content) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*content);
        }
        try {
            ChordData::load(path);
        } catch (const ChordDataError &error) {
            return error.what();
        }
        return "no error";
    };
    const std::string name = path.toStdString();
    // Null content leaves no file, which must give the not-found message ending in the path.
    EXPECT_EQ(errorFor(nullptr), "找不到和弦数据文件：" + name);

    QFile original(dataFile);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray whole = original.readAll();
    const QByteArray header = R"("tuning":[40,45,50,55,59,64],"keys":["C"],"suffixes":["major"])";
    struct Case {
        QByteArray content;
        const char *why;
    };
    // Cases are a half-written file, a five-character frets string, baseFret 0, an unknown root, a
    // low string tuned 38 instead of 40, and a top-level array. Each error must start with the
    // damaged-file prefix, the path and a newline, and contain its fragment.
    for (const Case &c : {
             Case{whole.left(whole.size() / 2), "（第"},
             Case{"{" + header +
                      R"(,"chords":{"C":{"major":[{"frets":"x3201","fingers":"032010","baseFret":1}]}}})",
                  "C major 的第 1 个指法不对"},
             Case{"{" + header +
                      R"(,"chords":{"C":{"major":[{"frets":"x32010","fingers":"032010","baseFret":0}]}}})",
                  "C major 的第 1 个指法不对"},
             Case{"{" + header + R"(,"chords":{"H":{"major":[]}}})", "未知的根音 H"},
             Case{R"({"tuning":[38,45,50,55,59,64],"keys":["C"],"suffixes":["major"],"chords":{}})",
                  "不是标准调弦"},
             Case{"[]", "没有根音或和弦类型的列表"},
         }) {
        const std::string error = errorFor(&c.content);
        EXPECT_TRUE(error.starts_with("和弦数据文件已损坏：" + name + "\n")) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

} // namespace
