#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Reads and writes Windows INI text as it stands: backslashes are ordinary characters, sections and
// keys match without regard to case, and every line the program does not change is written back
// byte for byte, with the file's own line ending (CR LF for new files, as Windows writes them).
class IniFile {
public:
    explicit IniFile(QString path);

    const QString &fileName() const { return path_; }

    // The value of key in section, or defaultValue when the file, section or key is missing.
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;

    // Sets key in section, adding the section or key when missing. Throws std::runtime_error with
    // the text "写 <path> 失败" when the file cannot be written.
    void writeString(const QString &section, const QString &key, const QString &value);

private:
    struct Lines {
        QList<QByteArray> lines; // without their line endings
        QByteArray lineEnding;
        bool endsWithNewline = true;
    };
    Lines load() const;

    QString path_;
};
