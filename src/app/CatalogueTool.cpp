// Makes a folder of score files into a score server that tabvora can use:
//   tabvora-catalogue <scores folder> <web folder> [--catalogue <gtpic.db>] [--key <secret key file>]
// The web folder can then be served by any static web server. The program takes the list of the
// scores from it ("gtso/catalogue.txt" and its index "gtso/catalogue.ini", signed with the key when
// one is given); the catalogue file (by default <web folder>/gtpic.db) lists them too.
// It also publishes signed updates of the program in such a web folder (only the program's own files
// of the folder are signed; the others are named as left out):
//   tabvora-catalogue keygen <secret key file>
//   tabvora-catalogue sign <secret key file> <folder of new files> <web folder> --version N
//                          [--message TEXT] [--date TEXT]
#include "CatalogueSite.h"
#include "LibraryFiles.h"
#include "OnlineCatalogue.h"
#include "UpgradePublish.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Whether the catalogue holds no row at all, as the one the build makes; a damaged file is not it.
bool emptyCatalogue(const QString &path) {
    try {
        db::Connection catalogue = openCatalogue(path);
        db::Statement tables = catalogue.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (tables.step()) {
            const QByteArray name = tables.text(0).toUtf8().replace('"', "\"\"");
            db::Statement rows = catalogue.prepare(("SELECT 1 FROM \"" + name + "\" LIMIT 1").constData());
            if (rows.step())
                return false;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Prints the help and answers the exit code of a command line that is not one.
int usage(const QCommandLineParser &options) {
    std::fprintf(stderr, "%s", qPrintable(options.helpText()));
    return 2;
}

int keygenCommand(const QCoreApplication &app) {
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Makes the key pair that signs the program's updates: the secret key goes into the file "
        "(readable by its owner only), the public key is printed for the program's setting."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("keygen"), QStringLiteral("The command."));
    options.addPositionalArgument(QStringLiteral("key"), QStringLiteral("The secret key file to create."));
    options.process(app);
    const QStringList arguments = options.positionalArguments();
    if (arguments.size() != 2)
        return usage(options);
    const SigningKeyPair keys = newSigningKeyPair();
    writeSecretKeyFile(arguments[1], keys);
    std::printf(
        "secret key: %s (keep it private)\npublic key: %s\n"
        "give the program the public key: TABVORA_UPGRADE_KEY=<public key>, or [upgrade] key=<public key> "
        "in config.ini\n",
        qPrintable(QDir::toNativeSeparators(arguments[1])), keys.publicKey.toBase64().constData());
    return 0;
}

int signCommand(const QCoreApplication &app) {
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Publishes a new version of the program in a web folder: copies the program's own files "
        "(the executables, Skin/, sound/, chords/, help.* and the empty catalogue) to "
        "gtpup/files/<version>/ and writes the signed information file gtpup/AutoUpgraderPro.inf. "
        "Every other file (a library, its journal and key files, temporary files, config.ini, locks) "
        "is left out and named."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("sign"), QStringLiteral("The command."));
    options.addPositionalArgument(QStringLiteral("key"),
                                  QStringLiteral("The secret key file (from keygen)."));
    options.addPositionalArgument(
        QStringLiteral("files"),
        QStringLiteral("The folder of new files, laid out as in the program folder."));
    options.addPositionalArgument(QStringLiteral("web"), QStringLiteral("The web folder to publish in."));
    const QCommandLineOption versionOption(
        QStringLiteral("version"),
        QStringLiteral("The new version's number, larger than the installed one's."),
        QStringLiteral("number"));
    const QCommandLineOption messageOption(
        QStringLiteral("message"), QStringLiteral("What the new version brings. Default: first release."),
        QStringLiteral("text"), QStringLiteral("first release"));
    const QCommandLineOption dateOption(
        QStringLiteral("date"), QStringLiteral("The release date. Default: today."), QStringLiteral("text"));
    options.addOptions({versionOption, messageOption, dateOption});
    options.process(app);
    const QStringList arguments = options.positionalArguments();
    bool numbered = false;
    const int version = options.value(versionOption).toInt(&numbered);
    if (arguments.size() != 4 || !numbered || version <= 0)
        return usage(options);
    const QString date =
        options.isSet(dateOption) ? options.value(dateOption) : QDate::currentDate().toString(Qt::ISODate);
    const PublishedUpgrade published =
        publishUpgrade(arguments[2], arguments[3], readSecretKeyFile(arguments[1]), version,
                       options.value(messageOption), date, emptyCatalogue);
    for (const QString &name : published.leftOut)
        std::printf("left out (not one of the program's files): %s\n", qPrintable(name));
    std::printf("version %d: %zu files signed\ninformation file: %s\n", version, published.info.files.size(),
                qPrintable(QDir::toNativeSeparators(
                    QDir(arguments[3]).filePath(QStringLiteral("gtpup/AutoUpgraderPro.inf")))));
    return 0;
}

int catalogueCommand(const QCoreApplication &app) {
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Writes a web folder serving the score files (jpg, jpeg, gif, rar, zip) of a folder, "
                       "with the list of them the program takes, and a catalogue file listing them."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("scores"), QStringLiteral("The folder of score files."));
    options.addPositionalArgument(QStringLiteral("web"), QStringLiteral("The web folder to write."));
    const QCommandLineOption keyOption(
        QStringLiteral("key"),
        QStringLiteral("The secret key file (from keygen) that signs the catalogue's index; programs "
                       "given its public key take only a catalogue signed with it."),
        QStringLiteral("file"));
    options.addOption(keyOption);
    const QCommandLineOption catalogueOption(
        QStringLiteral("catalogue"),
        QStringLiteral(
            "The catalogue file to write; an existing one keeps its favourites. Default: <web>/gtpic.db."),
        QStringLiteral("file"));
    options.addOption(catalogueOption);
    options.process(app);
    const QStringList folders = options.positionalArguments();
    if (folders.size() != 2)
        return usage(options);
    const QString scoresFolder = folders[0];
    const QString webFolder = QFileInfo(folders[1]).absoluteFilePath();
    const QString cataloguePath = options.isSet(catalogueOption)
                                      ? options.value(catalogueOption)
                                      : QDir(webFolder).filePath(QLatin1String(catalogueFileName));
    // Read before anything is written: a key that cannot sign stops the tool at once.
    const QByteArray secretKey =
        options.isSet(keyOption) ? readSecretKeyFile(options.value(keyOption)).secretKey : QByteArray();
    std::vector<LeftOutFile> leftOut;
    const std::vector<SiteScore> found =
        scoreFilesUnder(scoresFolder, QDir(webFolder).filePath(QStringLiteral("gtso")), &leftOut);
    // The files are in place before the catalogue lists them.
    writeCatalogueSite(webFolder, found);
    writeCatalogueList(webFolder, found, secretKey);
    std::vector<OnlineScore> entries;
    entries.reserve(found.size());
    for (const SiteScore &score : found)
        entries.push_back({score.name, score.format, score.address});
    createCatalogueFile(cataloguePath);
    db::Connection catalogue = openCatalogue(cataloguePath);
    replaceOnlineScores(catalogue, entries);
    for (const LeftOutFile &file : leftOut)
        std::printf("left out: %s (%s)\n", qPrintable(QDir::toNativeSeparators(file.path)),
                    qPrintable(file.reason));
    std::printf(
        "%zu scores in %s, %zu other files left out\n%s\ncatalogue: %s\nserve it with: cd %s && python3 -m "
        "http.server 8000\n"
        "and start tabvora with TABVORA_SERVER=http://<this machine>:8000, then choose "
        "\"更新曲谱目录\" (or restart it) to take the list\n",
        found.size(), qPrintable(QDir::toNativeSeparators(webFolder)), leftOut.size(),
        secretKey.isEmpty() ? "the catalogue's index is not signed"
                            : "the catalogue's index is signed with the key",
        qPrintable(QDir::toNativeSeparators(cataloguePath)), qPrintable(QDir::toNativeSeparators(webFolder)));
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // A scores folder named like a command is given as "./sign".
    const char *command = argc > 1 ? argv[1] : "";
    try {
        if (std::strcmp(command, "keygen") == 0)
            return keygenCommand(app);
        if (std::strcmp(command, "sign") == 0)
            return signCommand(app);
        return catalogueCommand(app);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tabvora-catalogue: %s\n", error.what());
        return 1;
    }
}
