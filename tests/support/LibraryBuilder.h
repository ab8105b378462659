#pragma once

#include "Database.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// Writes library rows directly, for tests that need a catalogue to start from.
class LibraryBuilder {
public:
    explicit LibraryBuilder(const QString &libraryPath);

    // Each answers the new row's ID.
    int folder(int pid, const QString &name, bool locked = false);
    int picture(int pid, const QString &name, const QString &extension, const QByteArray &bytes,
                const QString &note = {});
    void bookmark(int id);

    db::Connection &connection() { return library_; }

private:
    int nextId();
    db::Connection library_;
};

// A picture of the given size encoded in a format Qt can write ("BMP", "JPG", "PNG").
QByteArray encodedPicture(QSize size, const char *format);
// A valid 1 x 1 GIF, which Qt can read but not write.
QByteArray tinyGif();
