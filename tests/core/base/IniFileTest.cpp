/*
 * Tests IniFile against files whose raw bytes are set up front: write() puts exact bytes at
 * path(), an IniFile is built on that path, and read() fetches the bytes afterwards for an exact
 * comparison. The cases cover lookups in Windows text with CRLF line ends, comments and mixed
 * case, a missing file, replacing a value in place, adding keys and sections, and creating a new
 * file.
 */
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("config.ini")); }
    // An ASSERT in this void helper ends only the helper, not the test, so a failed open still
    // lets the test run on whatever file exists.
    void write(const QByteArray &bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read() const {
        QFile file(path());
        // An absent or unreadable file reads as empty bytes, so the byte comparison fails rather
        // than the test crashing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Each test gets its own temporary folder, removed with the fixture, so no file carries over
    // between tests.
    QTemporaryDir dir;
};

TEST_F(IniFileTest, ReadsWindowsTextAsItStands) {
    // The earlier [other] section also holds a path key, so reading "wrong" would mean the section
    // was ignored; the expected result shows that section and key match regardless of case and
    // that spaces around the key, the '=' and the value are dropped.
    write("; settings\r\n[other]\r\npath=wrong\r\n[Skin]\r\nPATH = .\\Skin\\gtpskin.skn \r\n");
    const IniFile ini(path());
    EXPECT_EQ(ini.readString(QStringLiteral("skin"), QStringLiteral("path")),
              QStringLiteral(".\\Skin\\gtpskin.skn"));
    EXPECT_EQ(ini.readString(QStringLiteral("skin"), QStringLiteral("missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    // An unknown section with no default yields an empty QString.
    EXPECT_EQ(ini.readString(QStringLiteral("nosection"), QStringLiteral("path")), QString());
}

TEST_F(IniFileTest, MissingFileGivesTheDefault) {
    EXPECT_EQ(IniFile(path()).readString(QStringLiteral("skin"), QStringLiteral("path"), QStringLiteral("x")),
              QStringLiteral("x"));
}

TEST_F(IniFileTest, WritingChangesOnlyTheValue) {
    // Everything but the value must survive byte for byte: the comment line, the blank line, the
    // next section and every CRLF.
    write("; keep me\r\n[skin]\r\npath=.\\Skin\\old.skn\r\nother=1\r\n\r\n[next]\r\na=b\r\n");
    IniFile(path()).writeString(QStringLiteral("skin"), QStringLiteral("path"),
                                QStringLiteral(".\\Skin\\mxskin.skn"));
    EXPECT_EQ(
        read(),
        QByteArray("; keep me\r\n[skin]\r\npath=.\\Skin\\mxskin.skn\r\nother=1\r\n\r\n[next]\r\na=b\r\n"));
}

TEST_F(IniFileTest, WritingAddsMissingKeyAndSectionWithCrLf) {
    write("[skin]\r\nother=1\r\n\r\n[next]\r\na=b\r\n");
    IniFile ini(path());
    ini.writeString(QStringLiteral("skin"), QStringLiteral("path"), QStringLiteral(".\\Skin\\plexm.skn"));
    ini.writeString(QStringLiteral("new"), QStringLiteral("k"), QStringLiteral("v"));
    // The expected bytes show the new key going after the section's last key line and before its
    // blank line, and the new section being appended at the end, both with CRLF.
    EXPECT_EQ(
        read(),
        QByteArray("[skin]\r\nother=1\r\npath=.\\Skin\\plexm.skn\r\n\r\n[next]\r\na=b\r\n[new]\r\nk=v\r\n"));
}

TEST_F(IniFileTest, WritingCreatesTheFileAsWindowsWould) {
    IniFile(path()).writeString(QStringLiteral("skin"), QStringLiteral("path"),
                                QStringLiteral(".\\Skin\\dnskin.skn"));
    // Starting with no file, the result holds only the section header and the key line, each
    // ending in CRLF.
    EXPECT_EQ(read(), QByteArray("[skin]\r\npath=.\\Skin\\dnskin.skn\r\n"));
}

} // namespace
