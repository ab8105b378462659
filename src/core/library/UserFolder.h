#pragma once

#include "ProgramFolder.h"

// The first start of an installed copy: makes the user's data folder with an empty library and a
// copy of the installed catalogue. A file already there is never touched, and a portable copy is
// left exactly as it is. Throws std::runtime_error, with a message for the user, when the folder or
// a file cannot be made.
void prepareUserFolder(const ProgramFolders &folders);
