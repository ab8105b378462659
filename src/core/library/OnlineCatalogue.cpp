/*
 * Keeps the downloaded score list in table gtpdonw of a catalogue database, together with a
 * one-row CatalogueStamp naming the list's origin. Both replace functions clear and refill the
 * list inside one transaction, committing only after every row is written; replaceOnlineCatalogue
 * also rewrites the stamp in that same transaction. readCatalogueState answers the row count, plus
 * the stamp when its table exists. findOnlineScores searches names by substring.
 */
#include "OnlineCatalogue.h"

namespace {

// One row at most: the list's origin. Files made before the list came from a server lack it.
constexpr const char *stampTable =
    "CREATE TABLE IF NOT EXISTS CatalogueStamp(server TEXT, sha256 TEXT, updated TEXT)";

// Every old row is deleted first; this function opens no transaction itself, so its callers wrap
// it in one.
void insertScores(db::Connection &catalogue, const std::vector<OnlineScore> &scores) {
    catalogue.exec("DELETE FROM gtpdonw");
    db::Statement insert = catalogue.prepare("INSERT INTO gtpdonw(歌名, 扩展名, 地址) VALUES(?1, ?2, ?3)");
    for (const OnlineScore &score : scores) {
        insert.bind(1, score.name).bind(2, score.format).bind(3, score.address).run();
        // reset lets the same prepared statement run again with the next score's bindings.
        insert.reset();
    }
}

} // namespace

std::vector<OnlineScore> findOnlineScores(db::Connection &catalogue, const QString &keyword) {
    db::Statement query =
        catalogue.prepare("SELECT 歌名, 扩展名, 地址 FROM gtpdonw WHERE 歌名 LIKE '%' || ?1 || '%'");
    query.bind(1, keyword);
    std::vector<OnlineScore> found;
    while (query.step())
        found.push_back({query.text(0), query.text(1), query.text(2)});
    return found;
}

void replaceOnlineScores(db::Connection &catalogue, const std::vector<OnlineScore> &scores) {
    db::Transaction transaction(catalogue);
    insertScores(catalogue, scores);
    transaction.commit();
}

void replaceOnlineCatalogue(db::Connection &catalogue, const std::vector<OnlineScore> &scores,
                            const CatalogueStamp &stamp) {
    db::Transaction transaction(catalogue);
    insertScores(catalogue, scores);
    // The table is created here for files made before stamps existed.
    catalogue.exec(stampTable);
    catalogue.exec("DELETE FROM CatalogueStamp");
    catalogue.prepare("INSERT INTO CatalogueStamp(server, sha256, updated) VALUES(?1, ?2, ?3)")
        .bind(1, stamp.server)
        .bind(2, QString::fromLatin1(stamp.sha256.toHex()))
        .bind(3, stamp.updated)
        .run();
    transaction.commit();
}

CatalogueState readCatalogueState(db::Connection &catalogue) {
    CatalogueState state;
    {
        db::Statement count = catalogue.prepare("SELECT count(*) FROM gtpdonw");
        // The count stays at its default when the query answers no row.
        if (count.step())
            state.scores = count.integer(0);
    }
    db::Statement known = catalogue.prepare(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'CatalogueStamp'");
    // A file without the stamp table answers only the count, with the stamp left unset.
    if (!known.step() || known.integer(0) == 0)
        return state;
    db::Statement stamp = catalogue.prepare("SELECT server, sha256, updated FROM CatalogueStamp LIMIT 1");
    // An empty stamp table also leaves the stamp unset.
    if (stamp.step())
        state.stamp =
            CatalogueStamp{stamp.text(0), QByteArray::fromHex(stamp.text(1).toLatin1()), stamp.text(2)};
    return state;
}
