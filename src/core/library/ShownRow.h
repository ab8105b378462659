#pragma once

#include "Database.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What showing a node needs of its row.
struct ShownRow {
    QString Note;
    int Folder = 0;
    QString Ext;
    QByteArray Pic; // empty for folders: their bytes are never read
};

// nullopt when no row has that ID.
std::optional<ShownRow> readShownRow(db::Connection &library, int id);
