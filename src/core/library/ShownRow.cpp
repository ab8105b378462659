/*
 * Reads by ID the columns needed to show one node, answering nullopt when no row matches.
 */
#include "ShownRow.h"

std::optional<ShownRow> readShownRow(db::Connection &library, int id) {
    // Folders never read the Pic column.
    db::Statement query = library.prepare(
        "SELECT Note, Folder, Ext, CASE WHEN Folder = 0 THEN Pic END FROM PData WHERE ID = ?1");
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    // Fields follow the SELECT's column order.
    return ShownRow{query.text(0), static_cast<int>(query.integer(1)), query.text(2), query.blob(3)};
}
