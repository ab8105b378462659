// The song information of Guitar Pro files written by the test from the published layout, and of
// bytes that are no such file.
#include "GuitarProHeader.h"
#include "GuitarProFiles.h"

#include <QRandomGenerator>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

TEST(GuitarProHeaderTest, TitleArtistAndAlbumAreReadFromEachVersion) {
    // The Chinese title is stored in GB18030 bytes, not UTF-8.
    QStringEncoder toChinese("GB18030");
    const QByteArray chineseTitle = toChinese(QStringLiteral("月光"));
    // Each case builds a file of the given version and expects the tip text. Empty fields are left
    // out of the tip, so a file with all three empty gives an empty tip.
    const struct {
        const char *version;
        QByteArray title, artist, album;
        QString tip;
    } cases[] = {
        {"FICHIER GUITAR PRO v5.00", "Hotel California", "Eagles", "Hotel California",
         QStringLiteral("曲名：Hotel California\n艺术家：Eagles\n专辑：Hotel California")},
        {"FICHIER GUITAR PRO v5.10", "Tears", "", "", QStringLiteral("曲名：Tears")},
        {"FICHIER GUITAR PRO v4.06", "", "Band", "Live", QStringLiteral("艺术家：Band\n专辑：Live")},
        {"FICHIER GUITAR PRO v4.00", QByteArray(255, 'a'), "b", "c",
         QStringLiteral("曲名：") + QString(255, u'a') + QStringLiteral("\n艺术家：b\n专辑：c")},
        {"FICHIER GUITAR PRO v3.00", chineseTitle, "Beyonc\xe9", "\xe5\x90\x89\xe4\xbb\x96",
         QStringLiteral("曲名：月光\n艺术家：Beyoncé\n专辑：吉他")},
        {"FICHIER GUITAR PRO v5.00", "", "", "", QString()},
    };
    // In the v3.00 case the three fields carry three different encodings and each is read
    // correctly, so the encoding is chosen per field.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        const std::optional<SongInfo> info =
            readGuitarProHeader(guitarProFile(c.version, c.title, c.artist, c.album));
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(songInfoText(*info), c.tip);
    }
}

TEST(GuitarProHeaderTest, ATextIsCutAtItsLengthByteWithinItsField) {
    // The size counts the whole field; the length byte says how much of it is the text.
    QByteArray file = versionField("FICHIER GUITAR PRO v5.00");
    // A size of 9 covers the length byte plus eight bytes, and the length byte 3 keeps "Abc". The
    // reader then skips the rest of the field to reach the next size.
    file += littleEndian32(9) + char(3) + QByteArray("Abcdefgh");
    file += sizedText("") + sizedText("Artist") + sizedText("Album");
    const std::optional<SongInfo> info = readGuitarProHeader(file);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->title, QStringLiteral("Abc"));
    EXPECT_EQ(info->artist, QStringLiteral("Artist"));
}

TEST(GuitarProHeaderTest, AnythingElseHasNoInformation) {
    const QByteArray whole = guitarProFile("FICHIER GUITAR PRO v5.00", "Title", "Artist", "Album");
    // The version field takes 31 bytes, so afterVersion starts at the title's size.
    const QByteArray afterVersion = whole.mid(31);
    // A length byte of 31 cannot fit the 30 bytes its field leaves after it. 0xffffffff read as a
    // signed size is negative, and a zero size leaves no room even for the length byte.
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"text", "just some text, long enough to fill a version field and more"},
        {"Guitar Pro 6", "BCFZ" + QByteArray(200, '\0')},
        {"unknown version", versionField("FICHIER GUITAR PRO v6.00") + afterVersion},
        {"version longer than its field", char(31) + whole.mid(1)},
        {"negative size",
         versionField("FICHIER GUITAR PRO v5.00") + littleEndian32(0xffffffffu) + afterVersion},
        {"zero size", versionField("FICHIER GUITAR PRO v5.00") + littleEndian32(0) + afterVersion},
        {"size past the end",
         versionField("FICHIER GUITAR PRO v5.00") + littleEndian32(0x7fffffff) + "\x05Title"},
    };
    for (const auto &[what, bytes] : cases)
        EXPECT_EQ(readGuitarProHeader(bytes), std::nullopt) << what;
    // Cut anywhere before the album's end, the file has no information; nothing reads past the cut.
    const qsizetype albumEnd = 31 + sizedText("Title").size() + sizedText("").size() +
                               sizedText("Artist").size() + sizedText("Album").size();
    // Every cut before the album's end fails, and the exact end succeeds, so nothing after the
    // album is needed.
    for (qsizetype length = 0; length < albumEnd; ++length)
        EXPECT_EQ(readGuitarProHeader(whole.left(length)), std::nullopt) << length;
    EXPECT_TRUE(readGuitarProHeader(whole.left(albumEnd)).has_value());
}

TEST(GuitarProHeaderTest, RandomBytesAfterAValidVersionNeverFail) {
    // A fixed seed makes every run try the same 2000 inputs.
    QRandomGenerator random(20240607);
    for (int round = 0; round < 2000; ++round) {
        QByteArray noise(random.bounded(0, 80), Qt::Uninitialized);
        for (char &byte : noise)
            byte = char(random.bounded(0, 256));
        // Small sizes, so that the texts often fit and the reader goes on into the noise.
        for (int at = 0; at + 4 <= noise.size(); at += 9)
            noise[at + 1] = noise[at + 2] = noise[at + 3] = '\0';
        const std::optional<SongInfo> info =
            readGuitarProHeader(versionField("FICHIER GUITAR PRO v4.06") + noise);
        // Any text read must come from the noise, so together the texts cannot hold more
        // characters than the noise has bytes.
        if (info) {
            EXPECT_LE(info->title.size() + info->artist.size() + info->album.size(), noise.size());
        }
    }
}

} // namespace
