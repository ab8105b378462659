/*
 * Builds a static score site from a folder of files. scoreFilesUnder walks the folder, keeping
 * files with a known score extension and noting every other file with a reason. writeCatalogueList
 * turns the kept scores into the list and its index under gtso/. writeCatalogueSite copies each
 * score to gtso/ at its address and writes the HTML pages that link to the scores. Each file goes
 * through QSaveFile, so a failed write leaves any earlier file in place, and each failure throws
 * std::runtime_error naming the path.
 */
#include "CatalogueSite.h"

#include "CatalogueIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &what) {
    throw std::runtime_error(what.toStdString());
}

// The catalogue's format of a file's extension; empty for the others.
QString scoreFormat(const QString &suffix) {
    const QString lower = suffix.toLower();
    // Case is ignored and jpeg becomes jpg, so "Song.JPEG" gets the format "jpg".
    if (lower == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    if (lower == QLatin1String("jpg") || lower == QLatin1String("gif") || lower == QLatin1String("rar") ||
        lower == QLatin1String("zip"))
        return lower;
    return {};
}

void writeWhole(const QString &path, const QByteArray &bytes) {
    if (!QDir().mkpath(QFileInfo(path).path()))
        fail(QStringLiteral("cannot create the folder of %1").arg(path));
    QSaveFile file(path);
    // A short write counts as a failure just like a failed open or commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// Each part of the path encoded on its own, so that "#", "?", "%" and spaces in file names reach
// the server as parts of the name.
QString encodedAddress(const QString &relativePath) {
    // The path is split first so its slashes survive. For example, "a b/c#1.jpg" becomes
    // "a%20b/c%231.jpg".
    QStringList parts = relativePath.split(QLatin1Char('/'));
    for (QString &part : parts)
        part = QString::fromLatin1(QUrl::toPercentEncoding(part));
    return parts.join(QLatin1Char('/'));
}

void copyWhole(const QString &from, const QString &to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(from, source.errorString()));
    if (!QDir().mkpath(QFileInfo(to).path()))
        fail(QStringLiteral("cannot create the folder of %1").arg(to));
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1: %2").arg(to, target.errorString()));
    QByteArray chunk;
    // The file is copied in 1 MiB chunks. After a short write, QSaveFile keeps the error, so the
    // commit below fails and reports it.
    while (!(chunk = source.read(1 << 20)).isEmpty())
        if (target.write(chunk) != chunk.size())
            break;
    // read() answers empty both at end of file and on error, so the device's error tells them
    // apart.
    if (source.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read %1: %2").arg(from, source.errorString()));
    if (!target.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(to, target.errorString()));
}

void writePage(const QString &path, const QString &title, const QString &body) {
    // The title is HTML-escaped; the body is inserted as ready-made HTML.
    const QByteArray page =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                       "</head>\n<body>\n<h1>%1</h1>\n%2</body></html>\n")
            .arg(title.toHtmlEscaped(), body)
            .toUtf8();
    if (!QDir().mkpath(QFileInfo(path).path()))
        fail(QStringLiteral("cannot create the folder of %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// Links relative to the root of the site.
QString scoreList(const std::vector<SiteScore> &scores, const QString &toRoot) {
    // toRoot is "" for a page at the root and "../../" for one two folders down.
    QString list = QStringLiteral("<ul>\n");
    for (const SiteScore &score : scores)
        list += QStringLiteral("<li><a href=\"%1gtso/%2\">%3</a> (%4)</li>\n")
                    .arg(toRoot, score.address.toHtmlEscaped(), score.name.toHtmlEscaped(), score.format);
    return list + QStringLiteral("</ul>\n");
}

} // namespace

std::vector<SiteScore> scoreFilesUnder(const QString &scoresFolder, const QString &leaveOut,
                                       std::vector<LeftOutFile> *leftOutFiles) {
    const QDir root(scoresFolder);
    if (!root.exists() || !root.isReadable())
        fail(QStringLiteral("cannot read the folder %1").arg(scoresFolder));
    // The trailing slash keeps a sibling such as "/srv/website" from matching "/srv/web/".
    QString leftOut =
        leaveOut.isEmpty() ? QString() : QFileInfo(leaveOut).absoluteFilePath() + QLatin1Char('/');
    // Scores kept in the web folder itself are taken where they are.
    if ((root.absolutePath() + QLatin1Char('/')).startsWith(leftOut))
        leftOut.clear();
    // The published list and its index, when the scores are kept in the web folder itself.
    const QStringList published = {
        leaveOut.isEmpty() ? QString()
                           : QFileInfo(leaveOut + QStringLiteral("/catalogue.txt")).absoluteFilePath(),
        leaveOut.isEmpty() ? QString()
                           : QFileInfo(leaveOut + QStringLiteral("/catalogue.ini")).absoluteFilePath()};
    std::vector<SiteScore> scores;
    std::vector<LeftOutFile> notTaken;
    // Every file, so that each one left out can be named.
    QDirIterator files(root.absolutePath(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file = files.nextFileInfo();
        const QString relative = root.relativeFilePath(file.absoluteFilePath());
        const auto leave = [&](const char *reason) {
            notTaken.push_back({relative, QString::fromLatin1(reason)});
        };
        if (!leftOut.isEmpty() && file.absoluteFilePath().startsWith(leftOut))
            continue; // the site's own copies, written again below
        if (published.contains(file.absoluteFilePath()))
            continue;
        const QString format = scoreFormat(file.suffix());
        // The checks run in order, and only the first reason that applies is recorded.
        if (file.isSymLink())
            leave("a link (links are not followed)");
        else if (relative.startsWith(QLatin1Char('.')) || relative.contains(QLatin1String("/.")))
            leave("a hidden file");
        else if (format.isEmpty())
            leave("not a score file (jpg, jpeg, gif, rar or zip)");
        else if (!file.isReadable())
            leave("not readable");
        else
            scores.push_back(
                {file.absoluteFilePath(), file.completeBaseName(), format, encodedAddress(relative)});
    }
    // Sorting by address makes the list's order, and so its hash, independent of the order the
    // directory is walked in.
    std::sort(scores.begin(), scores.end(),
              [](const SiteScore &a, const SiteScore &b) { return a.address < b.address; });
    std::sort(notTaken.begin(), notTaken.end(),
              [](const LeftOutFile &a, const LeftOutFile &b) { return a.path < b.path; });
    // leftOutFiles may be null when the caller does not need the reasons.
    if (leftOutFiles)
        *leftOutFiles = std::move(notTaken);
    return scores;
}

void writeCatalogueList(const QString &webFolder, const std::vector<SiteScore> &scores,
                        const QByteArray &secretKey) {
    std::vector<OnlineScore> entries;
    entries.reserve(scores.size());
    for (const SiteScore &score : scores)
        entries.push_back({score.name, score.format, score.address});
    const QByteArray list = catalogueListText(entries);
    const QDir web(webFolder);
    // The index is computed from the same bytes that are written here, so its size and SHA-256
    // match the list file.
    writeWhole(web.filePath(QLatin1String(catalogueListPath)), list);
    writeWhole(web.filePath(QLatin1String(catalogueIndexPath)),
               catalogueIndexText(catalogueIndexOf(list, qint64(entries.size())), secretKey));
}

void writeCatalogueSite(const QString &webFolder, const std::vector<SiteScore> &scores) {
    const QDir web(webFolder);
    for (const SiteScore &score : scores) {
        // The address is decoded back into the relative path the file had under the scores folder.
        const QString target = web.absoluteFilePath(QStringLiteral("gtso/") +
                                                    QUrl::fromPercentEncoding(score.address.toLatin1()));
        // A score that already sits at its place in the web folder is not copied onto itself.
        if (QFileInfo(target) != QFileInfo(score.sourcePath))
            copyWhole(score.sourcePath, target);
    }
    const QString title = QStringLiteral("吉他曲谱");
    // index.html sits at the root, so its links need no prefix.
    writePage(web.filePath(QStringLiteral("index.html")), title, scoreList(scores, QString()));
    // This page states how many scores the site offers.
    writePage(web.filePath(QStringLiteral("gtpup/4/tip.html")), title,
              QStringLiteral("<p>%1 首曲谱可以下载。</p>\n").arg(scores.size()));
    // The program opens this page when a search finds nothing; a static server cannot search, so
    // it lists everything.
    writePage(web.filePath(QStringLiteral("skin/default/sou.html")), title,
              scoreList(scores, QStringLiteral("../../")));
}
