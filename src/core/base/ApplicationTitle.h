#pragma once

#include <QString>

// The program's title, used as the caption of its message boxes. Kept apart from
// QGuiApplication::applicationDisplayName, which some platforms append to every window title.
QString applicationTitle();
void setApplicationTitle(const QString &title);
