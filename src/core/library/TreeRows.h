#pragma once

#include "Database.h"

#include <QString>

#include <vector>

// What the catalogue needs of each PData row, read without touching a picture.
struct TreeRow {
    int ID = 0;
    int PID = 0;
    QString FName;
    QString Pass;
    int Folder = 0;
    bool BMark = false;
};

// Every row, answered from the tree index alone.
std::vector<TreeRow> readTreeRows(db::Connection &library);

// The rows reachable from the root, depth first: each row is followed by its whole subtree before
// its next sibling. Rows whose parent chain does not end at 0 are left out; depth tells the level
// (0 at the root).
struct PlacedRow {
    const TreeRow *row;
    int depth;
};
std::vector<PlacedRow> reachableRows(const std::vector<TreeRow> &rows);
