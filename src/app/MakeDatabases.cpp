// Lays the two database files into a program folder: tabvora-makedb <folder>. With --catalogue-only
// it lays the score catalogue alone, as an installed program ships it: each user's library is made
// on first start, never shipped.
#include "LibraryFiles.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const bool catalogueOnly = argc == 3 && std::strcmp(argv[1], "--catalogue-only") == 0;
    if ((argc != 2 && !catalogueOnly) || argv[argc - 1][0] == '-') {
        std::fprintf(stderr, "usage: tabvora-makedb [--catalogue-only] <program folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[argc - 1]));
    try {
        if (!QDir().mkpath(folder.absolutePath()))
            throw std::runtime_error("cannot create the program folder");
        if (!catalogueOnly && createLibraryFile(folder.filePath(QLatin1String(libraryFileName))))
            std::printf("created %s\n", libraryFileName);
        if (createCatalogueFile(folder.filePath(QLatin1String(catalogueFileName))))
            std::printf("created %s\n", catalogueFileName);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tabvora-makedb: %s\n", error.what());
        return 1;
    }
    return 0;
}
