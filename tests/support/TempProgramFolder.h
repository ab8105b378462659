#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh program folder for one test, named by TABVORA_HOME while it lives.
class TempProgramFolder {
public:
    // withDatabases: lay the two empty database files into it, as the build does.
    explicit TempProgramFolder(bool withDatabases = true);
    ~TempProgramFolder();

    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    QString libraryPath() const;

    void writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;

private:
    QTemporaryDir dir_;
    QByteArray previousHome_;
};
