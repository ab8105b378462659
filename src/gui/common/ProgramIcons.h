#pragma once

#include <QIcon>
#include <QImage>

// The desktop icons of the two programs, drawn at any size on a transparent background. Both sit on
// the same warm rounded square, so they read as siblings in a menu: tabvora shows a guitar pick with
// tablature lines and a note, vireco a camera with a red record dot. Small sizes leave out details
// that would only blur.
QImage tabvoraIcon(int size);
QImage virecoIcon(int size);

// The installed theme icon of that name, else the drawings at the usual sizes.
QIcon programIcon(const QString &themeName, QImage (*draw)(int size));
