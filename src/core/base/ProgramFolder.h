#pragma once

#include <QString>

// Where the programs find what they read and keep what they write. Every folder ends with '/'.
//
// A portable copy (the build's program folder, an unpacked copy) keeps everything in the folder of
// its executables: that folder is writable and holds the library. An installed copy reads its assets
// from the installation and keeps what the user owns in the user's data folder. TABVORA_HOME names
// one folder for everything (tests, a library kept elsewhere).
struct ProgramFolders {
    QString data;        // the library, the catalogue, config.ini, recordings and other written files
    QString assets;      // skins, sounds, chord data, help, the catalogue a first start copies
    QString executables; // the programs themselves and their companions
    bool portable = true;
};

// The decision from its inputs: TABVORA_HOME's value (empty when unset), the folder of the running
// executable and the user's data folder for the programs.
ProgramFolders decideProgramFolders(const QString &home, const QString &executableFolder,
                                    const QString &userDataFolder);

// The decision for this process, from its environment.
ProgramFolders programFolders();

// The folder the programs write into and the user's files live in.
QString programFolder();
// Where the programs are installed; companions are looked for here first.
QString executableFolder();
// ~/.local/share/tabvora (or under XDG_DATA_HOME), shared by both programs.
QString userDataFolder();

// A relative path of a file the programs ship or the user adds ("sound/…", "Skin/…"): the
// installed asset when there is one, else the user's own in the data folder, else the path
// relative to the working directory when a file is there, else the asset's path. Absolute paths
// stay as they are.
QString findProgramFile(const QString &relativePath);
QString findProgramFile(const ProgramFolders &folders, const QString &relativePath);

// Creates the data folder when missing; false when it cannot be made.
bool makeDataFolder();
