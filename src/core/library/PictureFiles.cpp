#include "PictureFiles.h"

#include "TextBytes.h"

bool isPictureFile(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = fileName.mid(dot).toLower();
    return extension == QLatin1String(".jpg") || extension == QLatin1String(".bmp");
}

QString pictureName(const QString &fileName) {
    return cutToBytes(fileName.chopped(4), nodeNameBytes);
}
