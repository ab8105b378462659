#pragma once

#include <QString>

// Which files are score pictures and what a picture is called in the catalogue.

// Only JPEG and bitmap files are taken, whatever the case of their extension.
bool isPictureFile(const QString &fileName);

// The node name of a picture file: the file name without its four-character extension, cut to
// the byte limit of names.
QString pictureName(const QString &fileName);
