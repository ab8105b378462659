#pragma once

#include <QString>

// The files the program ships in its folder, as the build lays it out and the package installs it:
// the executables, the skins, the sounds, the chord data, the help file and the empty catalogue.
// They are the only files an update is signed with and the only ones it installs; everything else
// in a program folder is the user's or a passing file: the library and its journal, write-ahead log
// and shared memory, its key files, temporary copies and "tmp.*" files, config.ini and locks.
// Names are relative to the program folder, '/' between folders.
enum class ShippedFile {
    No,        // never signed, never installed
    Program,   // replaced by an update whenever it differs from the signed one
    FirstCopy, // the empty catalogue: installed where the folder has none, never over the user's
};

ShippedFile shippedFile(const QString &name);
