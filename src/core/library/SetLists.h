#pragma once

#include "Database.h"

#include <QString>

#include <vector>

// Set lists: named, ordered lists of scores for a performance, kept in the library beside the
// catalogue in tables of their own. An entry names a picture by its ID; a picture that is deleted,
// however, leaves every list at once (a trigger on PData removes its entries in the same
// transaction), so an ID given again to a new picture never turns up in an old list.
namespace setlists {

// Creates the tables, their index and the triggers where they are missing; old libraries gain them
// at their first open. Every open of the library calls it.
void createTables(db::Connection &library);

struct SetList {
    int id = 0;
    QString name;
};

struct Entry {
    int nodeId = 0;
    QString name; // the picture's name as stored
};

// Every list, in the order they were made.
std::vector<SetList> readLists(db::Connection &library);
// A new empty list, its name cut to the byte limit of node names. Answers its ID.
int createList(db::Connection &library, const QString &name);
// Each throws when no list has that ID.
void renameList(db::Connection &library, int listId, const QString &name);
void deleteList(db::Connection &library, int listId);

// The list's scores in their order. Only pictures that still exist are listed.
std::vector<Entry> readEntries(db::Connection &library, int listId);
// Appends the pictures among nodeIds, in the order given; folders and IDs without a row are
// passed over. A score may stand in a list more than once. Answers how many were appended.
int appendEntries(db::Connection &library, int listId, const std::vector<int> &nodeIds);
// Replaces the list's entries by nodeIds in this order (a reorder or a removal), in one step.
void storeEntries(db::Connection &library, int listId, const std::vector<int> &nodeIds);

} // namespace setlists
