// Adding a 20-page A4 PDF of tablature: through the window's "添加曲谱" as the user does it (time
// per page, the library's growth per page, the window thread's longest stretch without hearing the
// user), and one page drawn and encoded alone, without threads, to see where the time goes.
#include "BenchSupport.h"
#include "BusyState.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"
#include "PdfFiles.h"
#include "PdfPages.h"
#include "ScriptedDialogs.h"
#include "TForm1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int pages = 20;

// Pages like a guitar tab book's: a title, ten six-line staves, fret numbers along them and bar lines.
QByteArray tabBook() {
    return a4Pdf(pages, [](QPainter &painter, int page) {
        QFont font = painter.font();
        font.setPixelSize(70);
        painter.setFont(font);
        painter.drawText(QRect(150, 100, 2200, 120), Qt::AlignHCenter, QStringLiteral("Étude %1").arg(page));
        font.setPixelSize(24);
        painter.setFont(font);
        for (int staff = 0; staff < 10; ++staff) {
            const int top = 350 + staff * 310;
            for (int line = 0; line < 6; ++line)
                painter.drawLine(150, top + line * 30, 2330, top + line * 30);
            for (int bar = 0; bar <= 4; ++bar)
                painter.drawLine(150 + bar * 545, top, 150 + bar * 545, top + 150);
            for (int note = 0; note < 48; ++note)
                painter.drawText(180 + note * 45, top + ((note * 7 + staff + page) % 6) * 30 + 9,
                                 QString::number((note * 3 + staff * 5 + page) % 13));
        }
    });
}

const QByteArray &book() {
    static const QByteArray bytes = tabBook();
    return bytes;
}

qint64 fileSize(const QString &path) {
    return QFileInfo::exists(path) ? QFileInfo(path).size() : 0;
}

void BM_WindowAddsPdf(benchmark::State &state) {
    QTemporaryDir sources;
    const QString pdf = sources.filePath(QStringLiteral("Tab book.pdf"));
    {
        QFile file(pdf);
        file.open(QIODevice::WriteOnly);
        file.write(book());
    }
    for (auto _ : state) {
        QTemporaryDir home;
        qputenv("TABVORA_HOME", QFile::encodeName(home.path()));
        const QString libraryPath = home.filePath(QStringLiteral("PicData.pdb"));
        createLibraryFile(libraryPath);
        createCatalogueFile(home.filePath(QStringLiteral("gtpic.db")));
        {
            db::Connection library = openLibrary(libraryPath);
            libraryrows::insertFolderRow(library, 0, {1, QStringLiteral("Target"), {}});
        }
        const qint64 sizeBefore = fileSize(libraryPath) + fileSize(libraryPath + QStringLiteral("-wal"));
        qint64 longestStretch = 0;
        double seconds = 0;
        {
            ScriptedDialogsScope dialogs;
            dialogs->files.push_back({pdf});
            TForm1 window;
            window.TreeView1->setCurrentItem(window.TreeView1->topLevelItem(0));
            // How long the window's thread went without turning to its events, to 10 ms.
            QElapsedTimer sinceLastTurn;
            QTimer heartbeat;
            heartbeat.setInterval(10);
            QObject::connect(&heartbeat, &QTimer::timeout,
                             [&] { longestStretch = std::max(longestStretch, sinceLastTurn.restart()); });
            QElapsedTimer clock;
            clock.start();
            sinceLastTurn.start();
            heartbeat.start();
            // The work runs on a worker; it is over once its end has run on this thread.
            QEventLoop ended;
            QObject::connect(&window.busy(), &BusyState::ended, &ended, &QEventLoop::quit);
            window.AddPicMenuClick();
            ended.exec();
            seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            heartbeat.stop();
        }
        // The window closed the library: everything written is in its file.
        const qint64 growth =
            fileSize(libraryPath) + fileSize(libraryPath + QStringLiteral("-wal")) - sizeBefore;
        state.SetIterationTime(seconds);
        state.counters["ms_per_page"] = seconds * 1000 / pages;
        state.counters["library_KB_per_page"] = static_cast<double>(growth) / 1024 / pages;
        state.counters["pdf_KB"] = static_cast<double>(book().size()) / 1024;
        state.counters["window_longest_busy_ms"] = static_cast<double>(longestStretch);
    }
}
BENCHMARK(BM_WindowAddsPdf)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_DrawAndEncodeOnePage(benchmark::State &state) {
    const PdfDocument document(book());
    qint64 drawing = 0;
    qint64 encoding = 0;
    qint64 stored = 0;
    int page = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QImage picture = document.render(page % pages).picture;
        drawing += clock.nsecsElapsed();
        clock.restart();
        const PagePicture encoded = encodePagePicture(picture);
        encoding += clock.nsecsElapsed();
        stored += encoded.bytes.size();
        ++page;
    }
    state.counters["draw_ms"] = static_cast<double>(drawing) / 1e6 / page;
    state.counters["encode_ms"] = static_cast<double>(encoding) / 1e6 / page;
    state.counters["stored_KB"] = static_cast<double>(stored) / 1024 / page;
}
BENCHMARK(BM_DrawAndEncodeOnePage)->Iterations(pages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    book();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
