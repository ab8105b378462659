#include "Favourites.h"

namespace {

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
    if (value)
        query.bind(1, *value);
    return readFavourites(query);
}

} // namespace

std::vector<Favourite> listFavourites(db::Connection &catalogue) {
    return selectFavourites(catalogue, "ORDER BY rowid", nullptr);
}

std::vector<Favourite> favouritesInCategory(db::Connection &catalogue, const QString &category) {
    return selectFavourites(catalogue, "WHERE 分类 = ?1 COLLATE NOCASE ORDER BY rowid", &category);
}

std::vector<Favourite> findFavourites(db::Connection &catalogue, const QString &text) {
    return selectFavourites(catalogue, "WHERE 名称 LIKE '%' || ?1 || '%' ORDER BY rowid", &text);
}

std::int64_t addFavourite(db::Connection &catalogue, const Favourite &favourite, const FavouriteFile &file) {
    db::Statement insert = catalogue.prepare(
        "INSERT INTO Office(备注, 分类, 名称, 扩展名, blobMedia) VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, favourite.remark)
        .bind(2, favourite.category)
        .bind(3, favourite.name)
        .bind(4, file.extension)
        .bindBlob(5, file.bytes)
        .run();
    return catalogue.lastInsertRowId();
}

std::optional<FavouriteFile> readFavouriteFile(db::Connection &catalogue, std::int64_t rowId) {
    db::Statement query = catalogue.prepare("SELECT 扩展名, blobMedia FROM Office WHERE rowid = ?1");
    query.bind(1, rowId);
    if (!query.step())
        return std::nullopt;
    return FavouriteFile{query.text(0), query.blob(1)};
}

QByteArray favouriteFileHead(db::Connection &catalogue, std::int64_t rowId, int bytes) {
    db::Statement query = catalogue.prepare("SELECT substr(blobMedia, 1, ?2) FROM Office WHERE rowid = ?1");
    query.bind(1, rowId).bind(2, bytes);
    return query.step() ? query.blob(0) : QByteArray();
}

bool deleteFavourite(db::Connection &catalogue, std::int64_t rowId) {
    db::Statement remove = catalogue.prepare("DELETE FROM Office WHERE rowid = ?1");
    remove.bind(1, rowId).run();
    return catalogue.changes() > 0;
}
