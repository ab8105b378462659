// The online side's two costs a user waits for.
//
// BM_DownloadWhole / BM_CurlCommand: a 5 MB score fetched from a local HTTP server (/score.jpg of
// the tests' server on 127.0.0.1) by downloadWhole, against the curl program fetching the same URL.
// Only the transfer is timed: the downloadWhole call on our side, curl's own %{time_total} on curl's
// (its process start is left out). Target: ours at most 1.2 x curl's.
//
// BM_FindOnlineScores: findOnlineScores over a catalogue of 100,000 rows, for a keyword held by 5
// rows and for "%%" (every row). Target: under 50 ms a search.
//
// Run: build/bench/online_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// (interleaving keeps a busy machine from favouring one side).
//
// Measured on 2 shared cores, RelWithDebInfo, 4 runs of 5 repetitions, medians:
//   BM_DownloadWhole 8.0-9.6 ms, BM_CurlCommand 8.6-9.8 ms: ratio 0.94-1.01. Before the body was
//   reserved from the announced length it was 48-62 ms (ratio 5-7): growing it copied it repeatedly.
//   BM_FindOnlineScores/few 11-17 ms. /every 119-167 ms, over the target: most of it is page faults
//   of the 300,000 strings' memory, which glibc hands back after each search (37 ms when it keeps it,
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=1000000000:glibc.malloc.mmap_threshold=100000000).
#include "HttpDownload.h"
#include "LibraryFiles.h"
#include "OnlineCatalogue.h"
#include "TestHttpServer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <optional>

namespace {

constexpr qint64 scoreBytes = 5 * 1024 * 1024;

QString scoreUrl() {
    static const TestHttpServer server;
    return QString::fromStdString(server.address()) + QStringLiteral("/score.jpg");
}

void BM_DownloadWhole(benchmark::State &state) {
    const QString url = scoreUrl();
    // Like the window's, the callback only keeps the latest figures.
    qint64 seen = 0;
    const DownloadProgress progress = [&seen](qint64, qint64 received) { seen = received; };
    // The first transfer of a process also sets libcurl up (TLS included): paid once, like curl's start.
    downloadWhole(url);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const DownloadResult result = downloadWhole(url, progress);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!result.ok || result.body.size() != scoreBytes) {
            state.SkipWithError(qPrintable(QStringLiteral("download failed: ") + result.error));
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * scoreBytes);
}
BENCHMARK(BM_DownloadWhole)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CurlCommand(benchmark::State &state) {
    const QStringList arguments{QStringLiteral("-s"),
                                QStringLiteral("-o"),
                                QStringLiteral("/dev/null"),
                                QStringLiteral("-w"),
                                QStringLiteral("%{size_download} %{time_total}"),
                                scoreUrl()};
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("/usr/bin/curl"), arguments);
        const bool finished = curl.waitForFinished(30'000);
        const QList<QByteArray> figures = curl.readAllStandardOutput().split(' ');
        if (!finished || curl.exitCode() != 0 || figures.size() != 2 ||
            figures[0].toLongLong() != scoreBytes) {
            state.SkipWithError("curl failed");
            break;
        }
        state.SetIterationTime(figures[1].toDouble());
    }
    state.SetBytesProcessed(state.iterations() * scoreBytes);
}
BENCHMARK(BM_CurlCommand)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int catalogueRows = 100'000;
constexpr int rareEvery = 20'000; // the rare name's rows: 5 of them
const QString rareName = QStringLiteral("夜空中最亮的星");

struct Catalogue {
    QTemporaryDir dir;
    QString path = dir.filePath(QString::fromLatin1(catalogueFileName));
    std::optional<db::Connection> connection;

    Catalogue() {
        createCatalogueFile(path);
        connection.emplace(openCatalogue(path));
        const std::array<QString, 8> singers{QStringLiteral("周杰伦"), QStringLiteral("五月天"),
                                             QStringLiteral("王菲"),   QStringLiteral("陈奕迅"),
                                             QStringLiteral("朴树"),   QStringLiteral("许巍"),
                                             QStringLiteral("Beyond"), QStringLiteral("邓丽君")};
        const std::array<QString, 10> songs{QStringLiteral("晴天"),   QStringLiteral("稻香"),
                                            QStringLiteral("后来"),   QStringLiteral("平凡之路"),
                                            QStringLiteral("蓝莲花"), QStringLiteral("光辉岁月"),
                                            QStringLiteral("红豆"),   QStringLiteral("十年"),
                                            QStringLiteral("倔强"),   QStringLiteral("月亮代表我的心")};
        const std::array<QString, 4> formats{QStringLiteral("jpg"), QStringLiteral("gif"),
                                             QStringLiteral("png"), QStringLiteral("rar")};
        db::Transaction fill(*connection);
        db::Statement insert =
            connection->prepare("INSERT INTO gtpdonw(歌名, 扩展名, 地址) VALUES(?1, ?2, ?3)");
        for (int row = 1; row <= catalogueRows; ++row) {
            const QString song = row % rareEvery == 0 ? rareName : songs[row % songs.size()];
            const QString &format = formats[row % formats.size()];
            insert
                .bind(1,
                      QStringLiteral("%1 - %2 吉他谱 %3").arg(singers[row % singers.size()], song).arg(row))
                .bind(2, format)
                .bind(3, QStringLiteral("%1/%2.%3").arg(2000 + row % 20).arg(row).arg(format))
                .run();
            insert.reset();
        }
        fill.commit();
    }
};

void BM_FindOnlineScores(benchmark::State &state, const QString &keyword, size_t expected) {
    static Catalogue catalogue;
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<OnlineScore> scores = findOnlineScores(*catalogue.connection, keyword);
        found = scores.size();
    }
    if (found != expected)
        state.SkipWithError("unexpected number of rows found");
    state.counters["rows"] = double(found);
}
BENCHMARK_CAPTURE(BM_FindOnlineScores, few, rareName, size_t(catalogueRows / rareEvery))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindOnlineScores, every, QStringLiteral("%%"), size_t(catalogueRows))
    ->Unit(benchmark::kMillisecond);

} // namespace
