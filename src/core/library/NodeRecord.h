#pragma once

#include <QString>

// What every entry of the catalogue, bookmark and search lists carries about its library row.
struct NodeRecord {
    int ID = 0;
    QString FName;
    QString Pass;
};

// Folder values of a PData row, which are also the icon indexes of its entries.
enum NodeKind : int { PictureNode = 0, FolderNode = 1, LockedFolderNode = 2 };
