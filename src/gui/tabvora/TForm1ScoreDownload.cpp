// Downloading an entry of the online catalogue (pictures shown, archives saved) and collecting the
// downloaded picture into the library.
#include "TForm1.h"

#include "BusyState.h"
#include "Dialogs.h"
#include "HttpDownload.h"
#include "OnlineScoresModel.h"
#include "OutsideNames.h"
#include "PictureControl.h"
#include "PictureDecoding.h"
#include "SaveName.h"
#include "ServerAddress.h"
#include "WholeFile.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>

#include <stdexcept>

// What the worker brought back for the window to act on.
struct FetchedScore {
    bool reachable = false;
    DownloadResult download;
    QImage picture;
};

namespace {

// The archive formats, offered for saving under their own extension.
bool isArchive(const QString &format) {
    return format == QLatin1String("rar") || format == QLatin1String("zip");
}

// The decoder of a catalogue format that is shown as a picture; nullptr for the others.
const char *pictureDecoderFor(const QString &format) {
    if (format == QLatin1String("jpg"))
        return "JPG";
    if (format == QLatin1String("gif"))
        return "GIF";
    return nullptr;
}

// The bar moves in steps of this many bytes at most, so that a fast transfer does not flood the
// window with updates; the progress dialog's label also moves at most this often.
constexpr qint64 progressStep = 64 * 1024;
constexpr qint64 labelIntervalMs = 500;

QString progressText(const QString &songName, qint64 expected, qint64 received) {
    if (expected <= 0)
        return QStringLiteral("正在下载 %1\n已收到 %2 KB").arg(songName).arg((received + 1023) / 1024);
    return QStringLiteral("正在下载 %1\n%2 / %3 KB")
        .arg(songName)
        .arg((received + 1023) / 1024)
        .arg((expected + 1023) / 1024);
}

// Seconds and kilobytes as a person reads them: "30", "1.5".
QString readable(double value) {
    return QString::number(value, 'g', 4);
}

// Why the transfer ended without the score, for the general error report.
QString downloadFailure(const DownloadResult &download, const TransferLimits &limits) {
    const QString failed = QStringLiteral("下载曲谱出错: ");
    if (download.tooSlow)
        return failed + QStringLiteral("下载速度过慢（%1 秒内平均每秒不到 %2 KB），已停止下载。请稍候再试。")
                            .arg(readable(double(limits.speedWindow.count()) / 1000.0),
                                 readable(double(limits.minimumSpeed) / 1024.0));
    if (download.stalled)
        return failed + QStringLiteral("服务器 %1 秒没有传来数据，已停止下载。请稍候再试。")
                            .arg(readable(double(limits.stall.count()) / 1000.0));
    return failed + download.error;
}

} // namespace

void TForm1::DBGrid2DblClick() {
    const OnlineScore *entry = OnlineScores->scoreAt(DBGrid2->currentIndex().row());
    if (!entry)
        return;
    // Cleaned when the grid was filled; cleaned again, as it is stored under this name.
    const QString songName = nameFromOutside(entry->name);
    const QString format = entry->format;
    const QString address = scoreDownloadAddress(entry->address);
    const char *decoder = pictureDecoderFor(format);

    ProgressBar1->setRange(0, 0);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    const TransferLimits limits = scoreDownloadLimits;
    // The progress dialog's "取消" ends the transfer: a slow server never holds the window.
    busy().run(
        this, {.caption = QStringLiteral("正在下载曲谱,请等待..."), .heldBack = commandSurfaces()},
        [this, address, decoder, limits, songName](BusyWork &work) {
            FetchedScore fetched;
            work.showFileName(progressText(songName, 0, 0));
            // The progress reaches the bar and the dialog's label as reports, run on the window's
            // thread.
            DownloadProgress progress = [this, &work, &songName, begun = false, shown = qint64(-1),
                                         labelled = qint64(-1), labelTime = QElapsedTimer()](
                                            qint64 expected, qint64 received) mutable {
                if (!begun && expected > 0) {
                    begun = true;
                    work.report([this, expected] { IdHTTP1WorkBegin(expected); });
                }
                if (received != shown && (received - shown >= progressStep || received == expected)) {
                    shown = received;
                    work.report([this, received] { IdHTTP1Work(received); });
                }
                if (received != labelled && (!labelTime.isValid() || labelTime.elapsed() >= labelIntervalMs ||
                                             received == expected)) {
                    labelled = received;
                    labelTime.start();
                    work.showFileName(progressText(songName, expected, received));
                }
            };
            // One request: a file the server does not answer with 200 (or no answer at all) is not
            // reachable, and nothing is fetched.
            fetched.download = downloadWhole(address, progress, &work.cancelFlag(), limits);
            fetched.reachable = fetched.download.status == 200 || fetched.download.cancelled;
            if (fetched.download.ok && decoder)
                fetched.picture = decodeStoredPicture(fetched.download.body, decoder);
            return fetched;
        },
        [this, songName, format, decoder, limits](BusyOutcome<FetchedScore> outcome) {
            ProgressBar1->setVisible(false);
            FetchedScore &fetched = outcome.get();
            // Stopped by the user: nothing is shown, saved or offered for collecting.
            if (fetched.download.cancelled) {
                showMessageBox(QStringLiteral("已取消下载曲谱，未保存任何内容。"));
                return;
            }
            if (fetched.reachable && !fetched.download.ok)
                throw std::runtime_error(downloadFailure(fetched.download, limits).toStdString());
            showFetchedScore(fetched, songName, format, decoder);
        });
}

void TForm1::showFetchedScore(FetchedScore &fetched, const QString &songName, const QString &format,
                              const char *decoder) {
    // What every download that reached its end leaves: the song's name and "收藏" offered.
    const auto offerCollecting = [this, songName] {
        Edit5->setText(songName);
        Button2->setEnabled(true);
    };
    if (!fetched.reachable) {
        showMessageBox(QStringLiteral("连接下载曲谱出错"));
        offerCollecting();
        return;
    }
    // Other formats are fetched and left alone.
    imageMenuSwitch = false;
    if (decoder) {
        // Said only once the picture is known to be whole.
        Edit4->setText(format);
        showMessageBox(QStringLiteral("连接下载曲谱成功"));
        // The display switches stay: a zoomed area shows the new picture at the zoomed size.
        Image1->setPicture(std::move(fetched.picture));
        Image1->raise();
        Image1->setVisible(true);
        downloadedPicture = {fetched.download.body, songName, format, Image1->picture().cacheKey()};
        fitShownPicture();
        // The picture is no node of the library: the commands on the shown node are refused.
        shownNodeId = 0;
        shownPictureBytes = downloadedPicture.bytes;
        clearMarks();
    } else if (isArchive(format)) {
        // A zip is offered as a rar is, under its own extension.
        showMessageBox(QStringLiteral("连接下载曲谱成功"));
        const QString target =
            askSaveName(QStringLiteral("另存为"), QStringLiteral("压缩文件 (*.rar;*.zip)|*.rar;*.zip"),
                        QLatin1Char('.') + format);
        if (!target.isEmpty()) {
            fileBeingWritten_ = true;
            busy().run(
                this, {.heldBack = commandSurfaces()},
                [target, archive = fetched.download.body](BusyWork &) { writeWholeFile(target, archive); },
                [this, offerCollecting](BusyOutcome<void> written) {
                    fileBeingWritten_ = false;
                    written.get();
                    offerCollecting();
                });
            return;
        }
    }
    offerCollecting();
}

void TForm1::IdHTTP1WorkBegin(qint64 expectedBytes) {
    ProgressBar1->setRange(0, int(std::min<qint64>(expectedBytes, maximumDownloadBytes)));
}

void TForm1::IdHTTP1Work(qint64 receivedBytes) {
    if (ProgressBar1->maximum() > 0)
        ProgressBar1->setValue(int(std::min<qint64>(receivedBytes, ProgressBar1->maximum())));
}

void TForm1::Button2Click() {
    // The catalogue page shows the library again, with or without a new score.
    const auto showCatalogue = [this] {
        LoadTrees();
        RefreshNodeCounts();
        setAcceptDrops(true);
        Splitter2->setSizes({Splitter2->sizes().value(0) + Splitter2->sizes().value(1), 0});
        ShowNoteMenu->setChecked(false);
        VFmenuClick();
    };
    // Only the downloaded picture, and only while it is the one on screen: once the library's score
    // or nothing has taken its place, there is nothing to collect.
    const bool onScreen = !downloadedPicture.bytes.isEmpty() && Image1->hasPicture() &&
                          Image1->picture().cacheKey() == downloadedPicture.shownImage;
    const QString format = downloadedPicture.format;
    if (!onScreen || !pictureDecoderFor(format)) {
        showCatalogue();
        return;
    }
    const QString name = nameFromOutside(downloadedPicture.songName);
    const QString extension = QLatin1Char('.') + format;
    fileBeingWritten_ = true;
    busy().run(
        this, {.heldBack = commandSurfaces()},
        [this, name, extension, picture = downloadedPicture.bytes](BusyWork &) {
            const LibrarySession::Lease lease(ADOConnection1);
            ADOConnection1.addRootPicture(name, extension, picture, QStringLiteral("曲谱收藏"));
        },
        [this, format, showCatalogue](BusyOutcome<void> collected) {
            fileBeingWritten_ = false;
            collected.get();
            Dialogs::current().messageBox(QStringLiteral("提示"), QStringLiteral("曲谱已添加到收藏夹！"),
                                          format == QLatin1String("gif") ? Dialogs::Icon::Question
                                                                         : Dialogs::Icon::Information,
                                          Dialogs::Buttons::Ok);
            showCatalogue();
        });
}
