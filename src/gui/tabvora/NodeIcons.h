#pragma once

#include <QIcon>

// The three icons of the catalogue, indexed by a row's Folder value: 0 picture, 1 folder,
// 2 locked folder.
QIcon nodeIcon(int kind);
