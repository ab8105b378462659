/*
 * Keeps named set lists of pictures in two tables beside PData: SetLists holds the lists, and
 * SetListEntries holds their nodes keyed by list and Position, which counts from 1. Triggers
 * delete a list's entries with the list, and a node's entries with its PData row. createTables
 * must run before the other functions. Only PData rows whose Folder is 0 are entered, and
 * readEntries shows only those.
 */
#include "SetLists.h"

#include "TextBytes.h"

#include <sqlite3.h>

namespace setlists {

namespace {

// Each object uses IF NOT EXISTS, so running the script again creates only the ones that are
// missing.
constexpr const char *schema = R"sql(
CREATE TABLE IF NOT EXISTS SetLists(
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS SetListEntries(
    ListID INTEGER NOT NULL,
    Position INTEGER NOT NULL,
    NodeID INTEGER NOT NULL,
    PRIMARY KEY(ListID, Position));
CREATE INDEX IF NOT EXISTS SetListEntries_Node ON SetListEntries(NodeID);
CREATE TRIGGER IF NOT EXISTS SetListEntries_ScoreDeleted AFTER DELETE ON PData
BEGIN
    DELETE FROM SetListEntries WHERE NodeID = OLD.ID;
END;
CREATE TRIGGER IF NOT EXISTS SetListEntries_ListDeleted AFTER DELETE ON SetLists
BEGIN
    DELETE FROM SetListEntries WHERE ListID = OLD.ID;
END;
)sql";

void requireChange(db::Connection &library, int listId) {
    // changes() counts the rows touched by the last statement, so 0 means no list has that ID.
    if (library.changes() == 0)
        throw db::Error("no set list with ID " + std::to_string(listId), SQLITE_NOTFOUND);
}

bool isPicture(db::Connection &library, int nodeId) {
    db::Statement query = library.prepare("SELECT 1 FROM PData WHERE ID = ?1 AND Folder = 0");
    query.bind(1, nodeId);
    return query.step();
}

int nextPosition(db::Connection &library, int listId) {
    db::Statement query =
        library.prepare("SELECT ifnull(max(Position), 0) + 1 FROM SetListEntries WHERE ListID = ?1");
    query.bind(1, listId);
    query.step();
    return static_cast<int>(query.integer(0));
}

} // namespace

void createTables(db::Connection &library) {
    // Asked first, so that an open writes nothing once the tables are there.
    db::Statement present = library.prepare(
        "SELECT count(*) FROM sqlite_master WHERE name IN ('SetLists', 'SetListEntries', "
        "'SetListEntries_Node', 'SetListEntries_ScoreDeleted', 'SetListEntries_ListDeleted')");
    present.step();
    // All five objects are present, so nothing needs writing.
    if (present.integer(0) == 5)
        return;
    db::Transaction transaction(library);
    library.exec(schema);
    transaction.commit();
}

std::vector<SetList> readLists(db::Connection &library) {
    std::vector<SetList> lists;
    db::Statement query = library.prepare("SELECT ID, Name FROM SetLists ORDER BY ID");
    while (query.step())
        lists.push_back({static_cast<int>(query.integer(0)), query.text(1)});
    return lists;
}

int createList(db::Connection &library, const QString &name) {
    // The name is cut to nodeNameBytes, and the new row's ID is answered.
    library.prepare("INSERT INTO SetLists(Name) VALUES(?1)").bind(1, cutToBytes(name, nodeNameBytes)).run();
    return static_cast<int>(library.lastInsertRowId());
}

void renameList(db::Connection &library, int listId, const QString &name) {
    library.prepare("UPDATE SetLists SET Name = ?2 WHERE ID = ?1")
        .bind(1, listId)
        .bind(2, cutToBytes(name, nodeNameBytes))
        .run();
    requireChange(library, listId);
}

void deleteList(db::Connection &library, int listId) {
    library.prepare("DELETE FROM SetLists WHERE ID = ?1").bind(1, listId).run();
    requireChange(library, listId);
}

std::vector<Entry> readEntries(db::Connection &library, int listId) {
    std::vector<Entry> entries;
    // The join drops entries whose node is no longer a picture row.
    db::Statement query = library.prepare("SELECT e.NodeID, p.FName FROM SetListEntries e "
                                          "JOIN PData p ON p.ID = e.NodeID AND p.Folder = 0 "
                                          "WHERE e.ListID = ?1 ORDER BY e.Position");
    query.bind(1, listId);
    while (query.step())
        entries.push_back({static_cast<int>(query.integer(0)), query.text(1)});
    return entries;
}

int appendEntries(db::Connection &library, int listId, const std::vector<int> &nodeIds) {
    db::Transaction transaction(library);
    {
        db::Statement list = library.prepare("SELECT 1 FROM SetLists WHERE ID = ?1");
        list.bind(1, listId);
        // The list is checked first because the INSERT would accept any ListID.
        if (!list.step())
            throw db::Error("no set list with ID " + std::to_string(listId), SQLITE_NOTFOUND);
    }
    int position = nextPosition(library, listId);
    int appended = 0;
    db::Statement insert =
        library.prepare("INSERT INTO SetListEntries(ListID, Position, NodeID) VALUES(?1, ?2, ?3)");
    for (const int nodeId : nodeIds) {
        // IDs that are not pictures are skipped, while repeated IDs are each appended. The count
        // answered covers only rows written.
        if (!isPicture(library, nodeId))
            continue;
        // The statement is reset before each new binding and run.
        insert.reset();
        insert.bind(1, listId).bind(2, position++).bind(3, nodeId).run();
        ++appended;
    }
    transaction.commit();
    return appended;
}

void storeEntries(db::Connection &library, int listId, const std::vector<int> &nodeIds) {
    db::Transaction transaction(library);
    // The whole list is rewritten, with positions numbered from 1 and no gaps.
    library.prepare("DELETE FROM SetListEntries WHERE ListID = ?1").bind(1, listId).run();
    db::Statement insert =
        library.prepare("INSERT INTO SetListEntries(ListID, Position, NodeID) VALUES(?1, ?2, ?3)");
    int position = 1;
    for (const int nodeId : nodeIds) {
        if (!isPicture(library, nodeId))
            continue;
        insert.reset();
        insert.bind(1, listId).bind(2, position++).bind(3, nodeId).run();
    }
    // The commit is reached only when every insert has succeeded.
    transaction.commit();
}

} // namespace setlists
