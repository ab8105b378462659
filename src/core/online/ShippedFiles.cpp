/*
 * Sorts a program-relative path into one of three kinds. Top-level names come from fixed lists,
 * plus help files. Deeper paths count only under three folders, when no part is empty or hidden
 * and the last part is not a passing or private name.
 */
#include "ShippedFiles.h"

#include <QStringList>

namespace {

// Names no shipped file has: the side files of a database, key files, temporary copies, locks, and
// hidden files (an editor's swap file, an update's half-written file).
bool passingOrPrivate(const QString &fileName) {
    // Matched case-insensitively against the end of the name. Because ".db" is listed, any
    // database file under the shipped folders is left out; the top-level catalogue is checked by
    // its exact name before this.
    static const QStringList endings = {
        QStringLiteral("-journal"), QStringLiteral("-wal"),  QStringLiteral("-shm"),
        QStringLiteral(".lock"),    QStringLiteral(".$$$"),  QStringLiteral(".key"),
        QStringLiteral(".key.new"), QStringLiteral(".part"), QStringLiteral(".tmp"),
        QStringLiteral(".pdb"),     QStringLiteral(".db"),   QStringLiteral("~"),
    };
    if (fileName.startsWith(QLatin1Char('.')) ||
        fileName.startsWith(QLatin1String("tmp."), Qt::CaseInsensitive))
        return true;
    for (const QString &ending : endings)
        if (fileName.endsWith(ending, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

ShippedFile shippedFile(const QString &name) {
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.size() == 1) {
        if (name == QLatin1String("gtpic.db"))
            return ShippedFile::FirstCopy;
        static const QStringList executables = {QStringLiteral("tabvora"), QStringLiteral("vireco"),
                                                QStringLiteral("tabvora-catalogue")};
        if (executables.contains(name))
            return ShippedFile::Program;
        // The size test needs at least one character after "help.", and endings such as ".tmp"
        // still exclude a name.
        if (name.startsWith(QLatin1String("help.")) && name.size() > 5 && !passingOrPrivate(name))
            return ShippedFile::Program;
        return ShippedFile::No;
    }
    // The first part must match one of these folder names exactly, case included.
    static const QStringList folders = {QStringLiteral("Skin"), QStringLiteral("sound"),
                                        QStringLiteral("chords")};
    if (!folders.contains(parts.first()))
        return ShippedFile::No;
    // An empty part, as in "Skin//x" or "Skin/", or a hidden part anywhere below the folder makes
    // the whole path No.
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].isEmpty() || parts[i].startsWith(QLatin1Char('.')))
            return ShippedFile::No;
    return passingOrPrivate(parts.last()) ? ShippedFile::No : ShippedFile::Program;
}
