/*
 * Stores files as rows of the Office table, with name, category, remark, extension and the bytes
 * in blobMedia, and reads them back. Small values move whole through bound parameters; large files
 * are streamed in 1 MiB pieces through incremental blob handles, with a FavouriteProgress callback
 * told after each piece and able to stop the copy. Rows are addressed by rowid, which addFavourite
 * and addFavouriteFile return and the readers, writer and deleteFavourite take.
 */
#include "Favourites.h"

#include "PictureFiles.h"

#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace {

// The piece streamed at a time between a file and a row.
constexpr qint64 pieceBytes = 1 << 20;

// An empty callback never stops; otherwise a false return cancels.
bool goOn(const FavouriteProgress &progress, qint64 done, qint64 total) {
    return !progress || progress(done, total);
}

// The trailing space lets a WHERE or ORDER BY clause be appended directly; the columns come in the
// index order readFavourites reads.
constexpr const char *favouriteColumns = "SELECT rowid, 名称, 分类, 备注 FROM Office ";

std::vector<Favourite> readFavourites(db::Statement &query) {
    std::vector<Favourite> found;
    while (query.step())
        found.push_back({query.integer(0), query.text(1), query.text(2), query.text(3)});
    return found;
}

std::vector<Favourite> selectFavourites(db::Connection &catalogue, const char *condition,
                                        const QString *value) {
    db::Statement query = catalogue.prepare((std::string(favouriteColumns) + condition).c_str());
    // A condition given with a value refers to it as ?1.
    if (value)
        query.bind(1, *value);
    return readFavourites(query);
}

} // namespace

std::vector<Favourite> listFavourites(db::Connection &catalogue) {
    return selectFavourites(catalogue, "ORDER BY rowid", nullptr);
}

std::vector<Favourite> favouritesInCategory(db::Connection &catalogue, const QString &category) {
    // NOCASE folds only ASCII letters, so categories differing in the case of other letters stay
    // distinct.
    return selectFavourites(catalogue, "WHERE 分类 = ?1 COLLATE NOCASE ORDER BY rowid", &category);
}

std::vector<Favourite> findFavourites(db::Connection &catalogue, const QString &text) {
    // The text is matched anywhere in the name; % and _ in it act as wildcards, and ASCII letters
    // match regardless of case.
    return selectFavourites(catalogue, "WHERE 名称 LIKE '%' || ?1 || '%' ORDER BY rowid", &text);
}

std::int64_t addFavourite(db::Connection &catalogue, const Favourite &favourite, const FavouriteFile &file) {
    db::Statement insert = catalogue.prepare(
        "INSERT INTO Office(备注, 分类, 名称, 扩展名, blobMedia) VALUES(?1, ?2, ?3, ?4, ?5)");
    // Needs the whole file in file.bytes, which stays alive until run ends as the blob binding
    // requires.
    insert.bind(1, favourite.remark)
        .bind(2, favourite.category)
        .bind(3, favourite.name)
        .bind(4, file.extension)
        .bindBlob(5, file.bytes)
        .run();
    return catalogue.lastInsertRowId();
}

std::optional<std::int64_t> addFavouriteFile(db::Connection &catalogue, const Favourite &favourite,
                                             const QString &extension, const PictureFile &file,
                                             const FavouriteProgress &progress) {
    // total is the size taken once before writing; the checks below throw if the file turns out
    // shorter or longer while it is copied.
    RegularFile source(file.nativePath, file.path, catalogue.maxLength());
    const qint64 total = source.size();
    // Everything happens in one transaction: a throw or a cancel leaves the scope without commit,
    // rolling back the reserved row.
    db::Transaction transaction(catalogue);
    // The row is written with room for the file, which then fills it in place.
    catalogue
        .prepare(
            "INSERT INTO Office(备注, 分类, 名称, 扩展名, blobMedia) VALUES(?1, ?2, ?3, ?4, zeroblob(?5))")
        .bind(1, favourite.remark)
        .bind(2, favourite.category)
        .bind(3, favourite.name)
        .bind(4, extension)
        .bind(5, std::int64_t{total})
        .run();
    const std::int64_t rowId = catalogue.lastInsertRowId();
    const auto changed = [&file] {
        return std::runtime_error(
            QStringLiteral("文件 \"%1\" 在保存时被改变了, 没有保存").arg(file.path).toStdString());
    };
    if (total > 0) {
        db::Blob blob(catalogue, "Office", "blobMedia", rowId, true);
        QByteArray piece(static_cast<qsizetype>(std::min(pieceBytes, total)), Qt::Uninitialized);
        for (qint64 done = 0; done < total;) {
            const qint64 got = source.read(piece.data(), std::min<qint64>(piece.size(), total - done));
            // A read giving nothing before total means the file shrank. Example: a total of 2.5
            // MiB is written as pieces of 1, 1 and 0.5 MiB.
            if (got == 0)
                throw changed();
            blob.write(done, piece.constData(), static_cast<int>(got));
            done += got;
            if (!goOn(progress, done, total))
                return std::nullopt;
        }
    }
    char beyond = 0;
    // One more byte available after total means the file grew, and the copy is rolled back rather
    // than kept short.
    if (source.read(&beyond, 1) != 0)
        throw changed();
    transaction.commit();
    return rowId;
}

std::optional<QString> favouriteExtension(db::Connection &catalogue, std::int64_t rowId) {
    db::Statement query = catalogue.prepare("SELECT 扩展名 FROM Office WHERE rowid = ?1");
    query.bind(1, rowId);
    // No row gives nothing; a NULL extension reads as empty text.
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

bool writeFavouriteFile(db::Connection &catalogue, std::int64_t rowId, const QString &path,
                        const FavouriteProgress &progress) {
    {
        db::Statement query = catalogue.prepare("SELECT 1 FROM Office WHERE rowid = ?1");
        query.bind(1, rowId);
        if (!query.step())
            return false;
    }
    // The open handle keeps the row as it is until the copy is made.
    std::optional<db::Blob> blob;
    try {
        blob.emplace(catalogue, "Office", "blobMedia", rowId, false);
    } catch (const db::Error &) {
        // A value that is not a blob (NULL, say) is an empty file.
    }
    QSaveFile file(path);
    // Unbuffered, so that a full disk is reported by the write that meets it.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const qint64 total = blob ? blob->size() : 0;
    QByteArray piece(static_cast<qsizetype>(std::min(pieceBytes, total)), Qt::Uninitialized);
    for (qint64 done = 0; written && done < total;) {
        const int length = static_cast<int>(std::min<qint64>(piece.size(), total - done));
        blob->read(done, piece.data(), length);
        // A write may take only part of the piece; the rest is retried, and a write returning 0 or
        // -1 counts as failure.
        for (qint64 put = 0; written && put < length;) {
            const qint64 step = file.write(piece.constData() + put, length - put);
            written = step > 0;
            put += std::max<qint64>(step, 0);
        }
        done += length;
        if (written && !goOn(progress, done, total))
            return false;
    }
    if (!written || !file.commit())
        throw std::runtime_error(
            QStringLiteral("无法写入文件 \"%1\": %2").arg(path, file.errorString()).toStdString());
    return true;
}

std::optional<FavouriteFile> readFavouriteFile(db::Connection &catalogue, std::int64_t rowId) {
    db::Statement query = catalogue.prepare("SELECT 扩展名, blobMedia FROM Office WHERE rowid = ?1");
    query.bind(1, rowId);
    if (!query.step())
        return std::nullopt;
    // Loads the whole value into memory, unlike writeFavouriteFile.
    return FavouriteFile{query.text(0), query.blob(1)};
}

QByteArray favouriteFileHead(db::Connection &catalogue, std::int64_t rowId, int bytes) {
    // substr() would load the whole file, hundreds of megabytes, for a header; length() of a blob
    // does not, and the head is read in place.
    qint64 stored = 0;
    {
        db::Statement query = catalogue.prepare("SELECT length(blobMedia) FROM Office WHERE rowid = ?1 AND "
                                                "typeof(blobMedia) IN ('blob', 'text')");
        query.bind(1, rowId);
        if (!query.step())
            return {};
        stored = query.integer(0);
    }
    // Example: asked for 8 bytes of a 3-byte value, head holds 3; a zero-length value gives an
    // empty head with no blob opened.
    QByteArray head(static_cast<qsizetype>(std::min<qint64>(bytes, stored)), Qt::Uninitialized);
    if (!head.isEmpty())
        db::Blob(catalogue, "Office", "blobMedia", rowId, false).read(0, head.data(), int(head.size()));
    return head;
}

bool deleteFavourite(db::Connection &catalogue, std::int64_t rowId) {
    db::Statement remove = catalogue.prepare("DELETE FROM Office WHERE rowid = ?1");
    remove.bind(1, rowId).run();
    // changes() counts this delete only, so false means no row had that rowid.
    return catalogue.changes() > 0;
}
