// Lays the two database files into a program folder: tabvora-makedb <folder>.
#include "LibraryFiles.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tabvora-makedb <program folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    try {
        if (!QDir().mkpath(folder.absolutePath()))
            throw std::runtime_error("cannot create the program folder");
        if (createLibraryFile(folder.filePath(QLatin1String(libraryFileName))))
            std::printf("created %s\n", libraryFileName);
        if (createCatalogueFile(folder.filePath(QLatin1String(catalogueFileName))))
            std::printf("created %s\n", catalogueFileName);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tabvora-makedb: %s\n", error.what());
        return 1;
    }
    return 0;
}
