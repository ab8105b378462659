// Downloading an entry of the online catalogue (pictures shown, archives saved) and collecting the
// downloaded picture into the library.
#include "TForm1.h"

#include "BusyState.h"
#include "Dialogs.h"
#include "HttpDownload.h"
#include "PictureControl.h"
#include "PictureDecoding.h"
#include "SaveName.h"
#include "ServerAddress.h"
#include "WholeFile.h"

#include <QAction>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>

#include <stdexcept>

// What the worker brought back for the window to act on.
struct FetchedScore {
    bool reachable = false;
    DownloadResult download;
    QImage picture;
};

namespace {

// The decoder of a catalogue format that is shown as a picture; nullptr for the others.
const char *pictureDecoderFor(const QString &format) {
    if (format == QLatin1String("jpg"))
        return "JPG";
    if (format == QLatin1String("gif"))
        return "GIF";
    return nullptr;
}

// The bar moves in steps of this many bytes at most, so that a fast transfer does not flood the
// window with updates.
constexpr qint64 progressStep = 64 * 1024;

} // namespace

void TForm1::DBGrid2DblClick() {
    const int row = DBGrid2->currentRow();
    const QTableWidgetItem *nameCell = row < 0 ? nullptr : DBGrid2->item(row, 0);
    if (!nameCell)
        return;
    const QString songName = nameCell->text();
    const QString format = DBGrid2->item(row, 1) ? DBGrid2->item(row, 1)->text() : QString();
    const QString address = scoreDownloadAddress(nameCell->data(Qt::UserRole).toString());
    const char *decoder = pictureDecoderFor(format);

    ProgressBar1->setRange(0, 0);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    busy().run(
        this, {.heldBack = commandSurfaces()},
        [this, address, decoder](BusyWork &work) {
            FetchedScore fetched;
            fetched.reachable = UrlReachable(address);
            if (!fetched.reachable)
                return fetched;
            // The progress reaches the bar as reports, run on the window's thread.
            DownloadProgress progress = [this, &work, begun = false,
                                         shown = qint64(-1)](qint64 expected, qint64 received) mutable {
                if (!begun && expected > 0) {
                    begun = true;
                    work.report([this, expected] { IdHTTP1WorkBegin(expected); });
                }
                if (received != shown && (received - shown >= progressStep || received == expected)) {
                    shown = received;
                    work.report([this, received] { IdHTTP1Work(received); });
                }
            };
            fetched.download = downloadWhole(address, progress);
            if (fetched.download.ok && decoder)
                fetched.picture = decodeStoredPicture(fetched.download.body, decoder);
            return fetched;
        },
        [this, songName, format, decoder](BusyOutcome<FetchedScore> outcome) {
            ProgressBar1->setVisible(false);
            showFetchedScore(outcome.get(), songName, format, decoder);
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
    if (!fetched.download.ok)
        throw std::runtime_error((QStringLiteral("下载曲谱出错: ") + fetched.download.error).toStdString());
    // Other formats are fetched and left alone.
    imageMenuSwitch = false;
    if (decoder) {
        // Said only once the picture is known to be whole.
        Edit4->setText(format);
        showMessageBox(QStringLiteral("连接下载曲谱成功"));
        downloadedPicture = fetched.download.body;
        // The display switches stay: a zoomed area shows the new picture at the zoomed size.
        Image1->setPicture(std::move(fetched.picture));
        Image1->raise();
        Image1->setVisible(true);
        // The picture is no node of the library: the commands on the shown node are refused.
        shownNodeId = 0;
        shownPictureBytes = downloadedPicture;
    } else if (format == QLatin1String("rar")) {
        showMessageBox(QStringLiteral("连接下载曲谱成功"));
        const QString target =
            askSaveName(QStringLiteral("另存为"), QStringLiteral("压缩文件 (*.rar;*.zip)|*.rar;*.zip"),
                        QStringLiteral(".rar"));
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
    const QString format = Edit4->text();
    if (!pictureDecoderFor(format) || downloadedPicture.isEmpty()) {
        showCatalogue();
        return;
    }
    const QString name = Edit5->text();
    const QString extension = QLatin1Char('.') + format;
    fileBeingWritten_ = true;
    busy().run(
        this, {.heldBack = commandSurfaces()},
        [this, name, extension, picture = downloadedPicture](BusyWork &) {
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
