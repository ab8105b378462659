#pragma once

#include "AnnotationLayer.h"
#include "Database.h"

#include <QDateTime>

// A picture's annotations in the library: one row a picture in a table of its own, the layer in its
// stored form. Deleting a picture deletes its row in the same transaction (a trigger), so an ID
// given again to a new picture never shows old marks.
namespace annotations {

// Creates the table and its trigger where they are missing; every open of the library calls it.
void createTables(db::Connection &library);

struct StoredLayer {
    Layer layer;
    bool damaged = false; // a row was there but could not be read: shown without marks, and said
    QDateTime modified;
};

// The picture's layer; an empty one when it has none.
StoredLayer readLayer(db::Connection &library, int nodeId);
// Stores the layer in one transaction, with the time now; an empty layer removes the row.
void writeLayer(db::Connection &library, int nodeId, const Layer &layer);
// The IDs of every picture with marks (what export and checks walk).
std::vector<int> annotatedNodes(db::Connection &library);

} // namespace annotations
