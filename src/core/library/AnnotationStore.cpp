/*
 * Keeps each picture's annotation layer as an encoded blob in its own row keyed by the picture's
 * ID, with a trigger on PData that deletes the row when the picture's row is deleted. createTables
 * must run before the other calls. writeLayer wraps store in a transaction of its own unless the
 * caller already has one open, and store throws for an ID that is not a picture, before
 * writeLayer's commit. readLayer tells a missing row from one whose blob no longer decodes.
 */
#include "AnnotationStore.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace annotations {

namespace {

constexpr const char *schema = R"sql(
CREATE TABLE IF NOT EXISTS Annotations(
    NodeID INTEGER PRIMARY KEY,
    Data BLOB NOT NULL,
    Modified INTEGER NOT NULL);
CREATE TRIGGER IF NOT EXISTS Annotations_ScoreDeleted AFTER DELETE ON PData
BEGIN
    DELETE FROM Annotations WHERE NodeID = OLD.ID;
END;
)sql";

// An empty layer deletes the row instead of storing it, so readLayer later finds nothing and
// answers an empty layer; deleting a row that is not there is no error.
void store(db::Connection &library, int nodeId, const Layer &layer) {
    if (layer.marks.empty()) {
        library.prepare("DELETE FROM Annotations WHERE NodeID = ?1").bind(1, nodeId).run();
        return;
    }
    // Only a picture's row takes marks: a row for an ID that has none would never be deleted, and
    // would show on the picture that is given that ID later.
    library
        .prepare("INSERT OR REPLACE INTO Annotations(NodeID, Data, Modified) SELECT ?1, ?2, ?3 "
                 "WHERE EXISTS(SELECT 1 FROM PData WHERE ID = ?1 AND Folder = 0)")
        .bind(1, nodeId)
        .bindBlob(2, encodeLayer(layer))
        .bind(3, std::int64_t{QDateTime::currentMSecsSinceEpoch()})
        .run();
    // No change means the EXISTS test failed: the ID is missing from PData or names a folder
    // (Folder not 0).
    if (library.changes() == 0)
        throw db::Error("no picture with ID " + std::to_string(nodeId), SQLITE_NOTFOUND);
}

} // namespace

// For example, a library that has the table but not the trigger counts 1 and runs the whole
// schema; the IF NOT EXISTS clauses leave the existing table as it is.
void createTables(db::Connection &library) {
    // Asked first, so that an open writes nothing once they are there.
    db::Statement present = library.prepare(
        "SELECT count(*) FROM sqlite_master WHERE name IN ('Annotations', 'Annotations_ScoreDeleted')");
    present.step();
    if (present.integer(0) == 2)
        return;
    db::Transaction transaction(library);
    library.exec(schema);
    transaction.commit();
}

StoredLayer readLayer(db::Connection &library, int nodeId) {
    db::Statement query = library.prepare("SELECT Data, Modified FROM Annotations WHERE NodeID = ?1");
    query.bind(1, nodeId);
    StoredLayer stored;
    // No row: an empty layer, damaged false and a null modified time.
    if (!query.step())
        return stored;
    stored.modified = QDateTime::fromMSecsSinceEpoch(query.integer(1));
    // A blob that fails to decode keeps its modified time, but the layer stays empty and is
    // flagged damaged.
    if (std::optional<Layer> layer = decodeLayer(query.blob(0)))
        stored.layer = std::move(*layer);
    else
        stored.damaged = true;
    return stored;
}

void writeLayer(db::Connection &library, int nodeId, const Layer &layer) {
    // Inside the caller's transaction the write joins it, and no nested db::Transaction is opened.
    if (library.inTransaction()) {
        store(library, nodeId, layer);
        return;
    }
    db::Transaction transaction(library);
    store(library, nodeId, layer);
    transaction.commit();
}

std::vector<int> annotatedNodes(db::Connection &library) {
    std::vector<int> ids;
    // Ascending by ID, so callers get a stable order.
    db::Statement query = library.prepare("SELECT NodeID FROM Annotations ORDER BY NodeID");
    while (query.step())
        ids.push_back(int(query.integer(0)));
    return ids;
}

} // namespace annotations
