#pragma once

#include <QString>

// The folder both programs keep their files in, always ending with '/'.
// TABVORA_HOME overrides the executable's folder (read-only installs, tests).
QString programFolder();
