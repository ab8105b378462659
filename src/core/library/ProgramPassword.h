#pragma once

#include "Database.h"

#include <QString>

// The program password: Pass of the first row of PassW, as stored (a hash); empty when none.
QString readProgramPassword(db::Connection &library);
// Keeps the password's hash in the first row, making the row when the table is empty; an empty
// password removes the program password.
void storeProgramPassword(db::Connection &library, const QString &typed);
// Keeps a folder's password hash and locks it, or unlocks it for an empty password.
void storeFolderPassword(db::Connection &library, int id, const QString &storedPassword);
