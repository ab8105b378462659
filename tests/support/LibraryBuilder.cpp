/*
 * Adds rows to the PData table of a library opened through openLibrary, each insert taking the
 * next free ID from nextId. It also makes picture bytes for those rows.
 */
#include "LibraryBuilder.h"

#include "LibraryFiles.h"

#include <QBuffer>
#include <QImage>

LibraryBuilder::LibraryBuilder(const QString &libraryPath) : library_(openLibrary(libraryPath)) {}

int LibraryBuilder::nextId() {
    // One past the largest ID in PData; in an empty table coalesce turns the missing maximum into
    // 0, so the first ID is 1.
    db::Statement query = library_.prepare("SELECT coalesce(max(ID), 0) + 1 FROM PData");
    query.step();
    return static_cast<int>(query.integer(0));
}

int LibraryBuilder::folder(int pid, const QString &name, bool locked) {
    const int id = nextId();
    // The name fills both FName and Note, and Folder holds 2 for a locked folder and 1 for an open
    // one.
    library_.prepare("INSERT INTO PData(ID, PID, FName, Ext, Folder, Note) VALUES(?1, ?2, ?3, '', ?4, ?3)")
        .bind(1, id)
        .bind(2, pid)
        .bind(3, name)
        .bind(4, locked ? 2 : 1)
        .run();
    return id;
}

int LibraryBuilder::picture(int pid, const QString &name, const QString &extension, const QByteArray &bytes,
                            const QString &note) {
    const int id = nextId();
    // Pictures carry Folder 0 and their bytes as a blob in Pic. Only a null note is replaced by
    // the name; an empty non-null note is stored as given.
    library_
        .prepare(
            "INSERT INTO PData(ID, PID, FName, Ext, Pic, Folder, Note) VALUES(?1, ?2, ?3, ?4, ?5, 0, ?6)")
        .bind(1, id)
        .bind(2, pid)
        .bind(3, name)
        .bind(4, extension)
        .bindBlob(5, bytes)
        .bind(6, note.isNull() ? name : note)
        .run();
    return id;
}

void LibraryBuilder::bookmark(int id) {
    library_.prepare("UPDATE PData SET BMark = 1 WHERE ID = ?1").bind(1, id).run();
}

QByteArray encodedPicture(QSize size, const char *format) {
    QImage image(size, QImage::Format_RGB32);
    // The single fill colour makes every picture of one size and format encode to the same bytes.
    image.fill(QColor(0x40, 0x80, 0xc0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray tinyGif() {
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                        0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                                        0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    // The bytes are copied out of the static table, sizeof giving its full length.
    return QByteArray(reinterpret_cast<const char *>(gif), sizeof gif);
}
