#pragma once

#include "Database.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The favourites: whole score files kept in table Office of the catalogue file, each with a name, a
// category and a remark. Every text is bound as a value, so an apostrophe is stored and looked for
// as typed. Rows are known by their rowid: nothing makes names unique.
struct PictureFile;

struct Favourite {
    std::int64_t rowId = 0;
    QString name;     // 名称
    QString category; // 分类
    QString remark;   // 备注
};

// A stored file: its extension with the dot (".gp5") and its bytes.
struct FavouriteFile {
    QString extension;
    QByteArray bytes;
};

// Every favourite, in the table's order.
std::vector<Favourite> listFavourites(db::Connection &catalogue);
// The favourites of one category, compared as the catalogue always compared texts: regardless of the
// case of Latin letters.
std::vector<Favourite> favouritesInCategory(db::Connection &catalogue, const QString &category);
// The favourites whose name holds the text; "%" and "_" in it keep their wildcard meaning, and an
// empty text finds them all.
std::vector<Favourite> findFavourites(db::Connection &catalogue, const QString &text);

// Stores a file as a new favourite and answers its rowid.
std::int64_t addFavourite(db::Connection &catalogue, const Favourite &favourite, const FavouriteFile &file);
// Told how far a file has been streamed (bytes done of the total) after each piece; answers false to
// give up.
using FavouriteProgress = std::function<bool(qint64 done, qint64 total)>;

// Stores a file as a new favourite, its bytes streamed from the file into the row a piece at a time,
// so that the file is never held whole (nor twice). Answers the new rowid, or nullopt when progress
// gave up, which stores nothing. Throws, storing nothing, when the file cannot be read (see
// RegularFile), changed its size while it was read, or the row cannot be written.
std::optional<std::int64_t> addFavouriteFile(db::Connection &catalogue, const Favourite &favourite,
                                             const QString &extension, const PictureFile &file,
                                             const FavouriteProgress &progress = {});
// The extension of a favourite's file; nullopt when the row is gone.
std::optional<QString> favouriteExtension(db::Connection &catalogue, std::int64_t rowId);
// Writes a favourite's file to path, streamed from the row a piece at a time; the file takes that
// name only once it is whole, as writeWholeFile does. False, writing nothing, when the row is gone or
// progress gave up. Throws when the file cannot be written.
bool writeFavouriteFile(db::Connection &catalogue, std::int64_t rowId, const QString &path,
                        const FavouriteProgress &progress = {});

// The stored file of a favourite; nullopt when the row is gone.
std::optional<FavouriteFile> readFavouriteFile(db::Connection &catalogue, std::int64_t rowId);
// The first bytes of a favourite's file (enough for a header), without its whole content.
QByteArray favouriteFileHead(db::Connection &catalogue, std::int64_t rowId, int bytes);
// Deletes one favourite; false when the row was gone already.
bool deleteFavourite(db::Connection &catalogue, std::int64_t rowId);
