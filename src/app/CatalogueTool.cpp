// Makes a folder of score files into a score server that tabvora can use:
//   tabvora-catalogue <scores folder> <web folder> [--catalogue <gtpic.db>]
// The web folder can then be served by any static web server; the catalogue file (by default
// <web folder>/gtpic.db) lists the scores for the program's search.
#include "CatalogueSite.h"
#include "LibraryFiles.h"
#include "OnlineCatalogue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Writes a web folder serving the score files (jpg, gif, rar, zip) of a folder, and a "
                       "catalogue file listing them."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("scores"), QStringLiteral("The folder of score files."));
    options.addPositionalArgument(QStringLiteral("web"), QStringLiteral("The web folder to write."));
    const QCommandLineOption catalogueOption(
        QStringLiteral("catalogue"),
        QStringLiteral(
            "The catalogue file to write; an existing one keeps its favourites. Default: <web>/gtpic.db."),
        QStringLiteral("file"));
    options.addOption(catalogueOption);
    options.process(app);
    const QStringList folders = options.positionalArguments();
    if (folders.size() != 2) {
        std::fprintf(stderr, "%s", qPrintable(options.helpText()));
        return 2;
    }
    const QString scoresFolder = folders[0];
    const QString webFolder = QFileInfo(folders[1]).absoluteFilePath();
    const QString cataloguePath = options.isSet(catalogueOption)
                                      ? options.value(catalogueOption)
                                      : QDir(webFolder).filePath(QLatin1String(catalogueFileName));
    try {
        const std::vector<SiteScore> found =
            scoreFilesUnder(scoresFolder, QDir(webFolder).filePath(QStringLiteral("gtso")));
        // The files are in place before the catalogue lists them.
        writeCatalogueSite(webFolder, found);
        std::vector<OnlineScore> entries;
        entries.reserve(found.size());
        for (const SiteScore &score : found)
            entries.push_back({score.name, score.format, score.address});
        createCatalogueFile(cataloguePath);
        db::Connection catalogue = openCatalogue(cataloguePath);
        replaceOnlineScores(catalogue, entries);
        std::printf("%zu scores in %s\ncatalogue: %s\nserve it with: cd %s && python3 -m http.server 8000\n"
                    "and start tabvora with TABVORA_SERVER=http://<this machine>:8000\n",
                    found.size(), qPrintable(QDir::toNativeSeparators(webFolder)),
                    qPrintable(QDir::toNativeSeparators(cataloguePath)),
                    qPrintable(QDir::toNativeSeparators(webFolder)));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tabvora-catalogue: %s\n", error.what());
        return 1;
    }
    return 0;
}
