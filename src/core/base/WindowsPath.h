#pragma once

#include <QString>

// Paths stored as Windows text (".\Skin\gtpskin.skn") turned into local paths: backslashes become
// '/', and a relative path is looked up as findProgramFile looks up the programs' files.
QString localPathFromWindowsText(const QString &windowsPath);
