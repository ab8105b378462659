#pragma once

#include <QString>

// Paths stored as Windows text (".\Skin\gtpskin.skn") turned into local paths: backslashes become
// '/', and a relative path resolves against the process's working directory.
QString localPathFromWindowsText(const QString &windowsPath);
