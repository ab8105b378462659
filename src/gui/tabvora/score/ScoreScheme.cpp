#include "ScoreScheme.h"

#include "ProgramFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {

const QByteArray schemeName = QByteArrayLiteral("tabvora-score");
const QString host = QStringLiteral("app");
const QString filesPath = QStringLiteral("/file/");

// Chromium learns of a scheme only before the web engine starts, which the application's creation
// may do: so this runs as the program loads, before main().
void registerScoreScheme() {
    QWebEngineUrlScheme scheme(schemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A secure origin of its own: the page's workers and the audio worklet need one, and the page may
    // read only its own addresses.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}
Q_CONSTRUCTOR_FUNCTION(registerScoreScheme)

QByteArray contentType(const QString &path) {
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), "text/html;charset=utf-8"},
        {QStringLiteral("js"), "text/javascript;charset=utf-8"},
        {QStringLiteral("css"), "text/css;charset=utf-8"},
        {QStringLiteral("woff2"), "font/woff2"},
        {QStringLiteral("sf2"), "application/octet-stream"},
    };
    // Unknown or missing suffixes fall back to a binary type; for example "Font.WOFF2" lowers to
    // "woff2".
    return types.value(QFileInfo(path).suffix().toLower(), "application/octet-stream");
}

bool fromOurPage(const QWebEngineUrlRequestJob *job) {
    const QUrl initiator = job->initiator();
    // Only requests started by a page on this scheme and host count, so a page from elsewhere
    // cannot fetch a score even when it knows the token.
    return initiator.scheme() == QString::fromLatin1(schemeName) && initiator.host() == host;
}

} // namespace

ScoreScheme::ScoreScheme(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}

ScoreScheme &ScoreScheme::installed() {
    // The lambda runs once, on the first call; the profile becomes the handler's parent.
    static ScoreScheme *handler = [] {
        QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
        auto *made = new ScoreScheme(profile);
        profile->installUrlSchemeHandler(schemeName, made);
        return made;
    }();
    return *handler;
}

QString ScoreScheme::assetFolder() {
    return programFolders().assets + QStringLiteral("score/");
}

QUrl ScoreScheme::pageAddress() {
    return QUrl(QString::fromLatin1(schemeName) + QStringLiteral("://") + host +
                QStringLiteral("/view.html"));
}

QUrl ScoreScheme::offer(const QByteArray &bytes) {
    // Id128 gives 32 hex digits without braces or hyphens, so the token fits in one path segment.
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    files_.insert(token, bytes);
    return QUrl(QString::fromLatin1(schemeName) + QStringLiteral("://") + host + filesPath + token);
}

void ScoreScheme::withdraw(const QUrl &address) {
    // The token is everything after "/file/"; an address never offered removes nothing.
    files_.remove(address.path().mid(filesPath.size()));
}

void ScoreScheme::requestStarted(QWebEngineUrlRequestJob *job) {
    const QUrl address = job->requestUrl();
    const QString path = address.path();
    if (address.host() != host || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // A score file goes to our own page only.
    if (path.startsWith(filesPath)) {
        const auto found = files_.constFind(path.mid(filesPath.size()));
        if (!fromOurPage(job) || found == files_.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The buffer is parented to the job, so it is deleted with the job.
        auto *buffer = new QBuffer(job);
        buffer->setData(*found);
        buffer->open(QIODevice::ReadOnly);
        job->reply("application/octet-stream", buffer);
        return;
    }
    QString file;
    // The web channel script comes from Qt's own resources, not from the asset folder.
    if (path == QLatin1String("/qwebchannel.js")) {
        file = QStringLiteral(":/qtwebchannel/qwebchannel.js");
    } else {
        // Only files below the asset folder: a path that climbs out of it is refused.
        const QString relative = QDir::cleanPath(path.mid(1));
        if (relative.isEmpty() || relative.startsWith(QLatin1String("..")) ||
            QDir::isAbsolutePath(relative)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        file = assetFolder() + relative;
    }
    // A file that cannot be opened, a missing one included, is answered as not found.
    auto *device = new QFile(file, job);
    if (!device->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(contentType(file), device);
}
