#include "TreeRows.h"

#include <QHash>

std::vector<TreeRow> readTreeRows(db::Connection &library) {
    db::Statement query =
        library.prepare("SELECT ID, PID, FName, Pass, Folder, BMark FROM PData INDEXED BY PData_Tree");
    std::vector<TreeRow> rows;
    while (query.step())
        rows.push_back({static_cast<int>(query.integer(0)), static_cast<int>(query.integer(1)), query.text(2),
                        query.text(3), static_cast<int>(query.integer(4)), query.boolean(5)});
    return rows;
}

std::vector<PlacedRow> reachableRows(const std::vector<TreeRow> &rows) {
    QHash<int, std::vector<const TreeRow *>> children;
    for (const TreeRow &row : rows)
        children[row.PID].push_back(&row);

    std::vector<PlacedRow> placed;
    placed.reserve(rows.size());
    // Walking down from the root reaches exactly the rows whose chain ends at 0; a row that is its
    // own ancestor can never be reached. A row claiming ID 0 would stand for the root itself and is
    // skipped. The stack holds rows still to visit, in reverse.
    std::vector<PlacedRow> pending;
    auto push = [&](int parent, int depth) {
        const auto found = children.constFind(parent);
        if (found == children.constEnd())
            return;
        for (auto child = found->rbegin(); child != found->rend(); ++child)
            if ((*child)->ID != 0)
                pending.push_back({*child, depth});
    };
    push(0, 0);
    while (!pending.empty()) {
        const PlacedRow next = pending.back();
        pending.pop_back();
        placed.push_back(next);
        push(next.row->ID, next.depth + 1);
    }
    return placed;
}
