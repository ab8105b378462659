#pragma once

#include "Database.h"

#include <QByteArray>
#include <QString>

// The two database files of the program folder and how they are opened and created.
inline constexpr const char *libraryFileName = "PicData.pdb";
inline constexpr const char *catalogueFileName = "gtpic.db";

// The key of the library file: TABVORA_LIBRARY_PASSWORD when set, else the program's default.
QByteArray libraryPassword();

// Opens an existing library with the shared key, or with the key given; throws, creating nothing,
// when it is missing, damaged or keyed otherwise.
db::Connection openLibrary(const QString &path);
db::Connection openLibrary(const QString &path, const QByteArray &key);
// Opens the plain catalogue and favourites file.
db::Connection openCatalogue(const QString &path);

// Create the files with their tables. Answer false, touching nothing, when the file exists already.
bool createLibraryFile(const QString &path);
bool createCatalogueFile(const QString &path);
