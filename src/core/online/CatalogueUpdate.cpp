/*
 * Fetches the server's catalogue index, checks it against the requested key, and downloads and
 * checks the list only when the index is valid. The download limit is the size the index gives,
 * and the list must match the index's SHA-256 and score count. The list then replaces the
 * catalogue's entries along with a stamp, which the next call's skip check compares with the
 * index. Every refusal or failure returns early through ended with a user message that ends in
 * keptOld, so the stored catalogue is written only once every check has passed.
 */
#include "CatalogueUpdate.h"

#include "CatalogueIndex.h"
#include "HttpDownload.h"
#include "LibraryFiles.h"
#include "OnlineCatalogue.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <exception>

namespace {

// Appended to every failure message, so the user always learns that the stored list is still in
// use.
const QString keptOld = QStringLiteral("仍使用原来的曲谱目录。");

CatalogueUpdate ended(CatalogueUpdate::Outcome outcome, const QString &message) {
    CatalogueUpdate update;
    update.outcome = outcome;
    update.message = message;
    return update;
}

// Cancel is checked first because a cancelled transfer may or may not have sent its request. After
// it, a request that never went out means the host could not be reached, and any other failure, a
// slow transfer or an error status among them, counts as Failed with the download's error text.
CatalogueUpdate failedTransfer(const DownloadResult &download) {
    if (download.cancelled)
        return ended(CatalogueUpdate::Outcome::Failed, QStringLiteral("已取消更新曲谱目录，") + keptOld);
    if (!download.requestSent)
        return ended(CatalogueUpdate::Outcome::Unreachable, QStringLiteral("无法连接曲谱服务器，") + keptOld);
    return ended(CatalogueUpdate::Outcome::Failed,
                 QStringLiteral("下载曲谱目录出错（%1），").arg(download.error) + keptOld);
}

} // namespace

CatalogueUpdate updateOnlineCatalogue(const CatalogueUpdateRequest &request) {
    using Outcome = CatalogueUpdate::Outcome;
    // The request's server has no trailing slash, so exactly one is added before the index and
    // list paths.
    const QString base = request.server + QLatin1Char('/');
    const DownloadResult indexDownload =
        downloadWhole(base + QLatin1String(catalogueIndexPath), {}, request.cancel, request.limits,
                      maximumCatalogueIndexBytes);
    // A 404 is the one answer taken as "not published"; any other non-200 status reached the
    // server and goes to failedTransfer as Failed.
    if (!indexDownload.ok && indexDownload.status == 404)
        return ended(Outcome::NotPublished, QStringLiteral("曲谱服务器没有发布曲谱目录，") + keptOld);
    if (!indexDownload.ok)
        return failedTransfer(indexDownload);

    // A key set but unusable verifies nothing (no signature matches the all-zero key).
    const QByteArray key = !request.requiredKey             ? QByteArray()
                           : request.requiredKey->isEmpty() ? QByteArray(32, '\0')
                                                            : *request.requiredKey;
    const ReadCatalogueIndex read = readCatalogueIndex(indexDownload.body, key);
    // An index with no signature and one with a wrong signature are both refused; only an index
    // that cannot be parsed counts as a failure.
    switch (read.check) {
    case ReadCatalogueIndex::Check::Unsigned:
        return ended(Outcome::Refused, QStringLiteral("曲谱目录没有签名，已拒绝；") + keptOld);
    case ReadCatalogueIndex::Check::BadSignature:
        return ended(Outcome::Refused,
                     QStringLiteral("曲谱目录的签名不正确（可能被篡改），已拒绝；") + keptOld);
    case ReadCatalogueIndex::Check::Unreadable:
        return ended(Outcome::Failed, QStringLiteral("无法识别服务器上的曲谱目录索引，") + keptOld);
    case ReadCatalogueIndex::Check::Valid:
        break;
    }
    const CatalogueIndex &index = read.index;
    // This keeps the list's own download limit, taken from index.size, within the general download
    // limit.
    if (index.size > maximumDownloadBytes)
        return ended(Outcome::Failed, QStringLiteral("曲谱目录过大，") + keptOld);

    try {
        // The download is skipped only when both the server and the hash match the stamp, so the
        // same list taken from another server is fetched again; the count returned is the one
        // already stored.
        if (request.skipWhenUnchanged) {
            db::Connection catalogue = openCatalogue(request.cataloguePath);
            const CatalogueState state = readCatalogueState(catalogue);
            if (state.stamp && state.stamp->server == request.server && state.stamp->sha256 == index.sha256) {
                CatalogueUpdate unchanged = ended(Outcome::Unchanged, {});
                unchanged.scores = state.scores;
                return unchanged;
            }
        }

        // For an index of size 0 the limit becomes 1 byte: an empty body passes, and a one-byte
        // body is then rejected by the size comparison below.
        const DownloadResult listDownload =
            downloadWhole(base + QLatin1String(catalogueListPath), {}, request.cancel, request.limits,
                          std::max<qint64>(index.size, 1));
        // Longer than its index says is as damaged as shorter.
        if (!listDownload.ok && !listDownload.tooLarge)
            return failedTransfer(listDownload);
        // A body over the limit arrives here with ok false, so it gets the "damaged" message
        // instead of a transfer error. For example, if the index gives 1000 bytes and the server
        // sends 1001, keepBody refuses the extra byte and reports tooLarge.
        if (!listDownload.ok || listDownload.body.size() != index.size ||
            QCryptographicHash::hash(listDownload.body, QCryptographicHash::Sha256) != index.sha256)
            return ended(Outcome::Failed, QStringLiteral("下载的曲谱目录不完整或已损坏，") + keptOld);
        const std::optional<std::vector<OnlineScore>> scores = readCatalogueList(listDownload.body);
        // Parsing alone is not enough: the entry count must also equal the count the index gives.
        if (!scores || qint64(scores->size()) != index.scores)
            return ended(Outcome::Failed, QStringLiteral("无法识别服务器上的曲谱目录，") + keptOld);

        db::Connection catalogue = openCatalogue(request.cataloguePath);
        // The stamp pairs the server with the index hash and the current UTC time in ISO form; the
        // skip check above reads these fields back.
        replaceOnlineCatalogue(
            catalogue, *scores,
            {request.server, index.sha256, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
        CatalogueUpdate updated = ended(Outcome::Updated, {});
        updated.scores = qint64(scores->size());
        return updated;
    } catch (const std::exception &error) {
        return ended(Outcome::Failed,
                     QStringLiteral("无法写入曲谱目录（%1），").arg(QString::fromUtf8(error.what())) +
                         keptOld);
    }
}
