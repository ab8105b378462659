#pragma once

#include <QString>

// Asks through the save dialog for the file to write, with the extension appended to the name chosen
// (even when that name already ends in it). The hourglass is put away while the dialogs are open.
// When a file of the final name exists, asks whether to replace it. Empty when the user cancels the
// dialog or keeps the existing file.
QString askSaveName(const QString &title, const QString &filter, const QString &extension);
