// Marks over a score page of 1600 x 2200 pixels holding 2,000 strokes of 40 points each (a tenth of
// them highlighter):
// - saving one more stroke as the window does it: the layer encoded, then written to a real
//   library file in its own transaction (with the journal's flushes); the encoding alone, which is
//   what the window thread does when the write runs on a worker, is measured on its own;
// - drawing the whole layer into a page-sized image at three zoom factors, the work of a frame,
//   with and without a tablet's pressures: directly, and laid on from a cache made at 100 % (what a
//   frame costs while the zoom changes), with the cost of making the cache.
#include "AnnotationPainter.h"
#include "AnnotationStore.h"
#include "LayerCache.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr QSize page(1600, 2200);
constexpr int strokeCount = 2000;
constexpr int pointsPerStroke = 40;

class Random {
public:
    double next() { // 0..1
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return double(state_ >> 11) / double(1ULL << 53);
    }

private:
    std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
};

annotations::Mark stroke(Random &random, bool highlighter, bool pressures) {
    annotations::Mark mark;
    mark.kind = highlighter ? annotations::MarkKind::Highlighter : annotations::MarkKind::Pen;
    mark.colour = highlighter ? 0xffffee00 : 0xffcc0000;
    mark.width = highlighter ? 14 : 3;
    QPointF at(random.next() * (page.width() - 120) + 20, random.next() * (page.height() - 120) + 20);
    for (int point = 0; point < pointsPerStroke; ++point) {
        mark.points.push_back(at);
        if (pressures)
            mark.pressures.push_back(float(0.3 + 0.7 * random.next()));
        at += QPointF(random.next() * 4 - 1, random.next() * 4 - 2);
    }
    annotations::roundToStored(mark);
    return mark;
}

annotations::Layer pageOfStrokes(bool pressures) {
    Random random;
    annotations::Layer layer;
    for (int index = 0; index < strokeCount; ++index)
        layer.marks.push_back(stroke(random, index % 10 == 0, pressures && index % 10 != 0));
    return layer;
}

void BM_EncodeAfterOneMoreStroke(benchmark::State &state) {
    annotations::Layer layer = pageOfStrokes(false);
    Random random;
    layer.marks.push_back(stroke(random, false, false));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray encoded = annotations::encodeLayer(layer);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.constData());
    }
    state.counters["stored_KB"] = double(bytes) / 1024;
}

// The library lies on the working directory's disk (the build tree), not on a memory file system,
// so that the journal's flushes cost what they cost a player.
void BM_SaveOneMoreStroke(benchmark::State &state) {
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("annotation-bench-XXXXXX")));
    const QString path = dir.filePath(QStringLiteral("PicData.pdb"));
    createLibraryFile(path);
    db::Connection library = openLibrary(path);
    const int picture = libraryrows::insertNewPicture(
        library, 0, QStringLiteral("Page"), QStringLiteral(".jpg"), QByteArray(300 * 1024, 'j'), {});
    annotations::Layer layer = pageOfStrokes(false);
    annotations::writeLayer(library, picture, layer);
    Random random;
    for (auto _ : state) {
        layer.marks.push_back(stroke(random, false, false));
        annotations::writeLayer(library, picture, layer);
        state.PauseTiming();
        // The same number of strokes each time.
        layer.marks.pop_back();
        state.ResumeTiming();
    }
}

void BM_PaintLayer(benchmark::State &state) {
    const double zoom = double(state.range(0)) / 100;
    const annotations::Layer layer = pageOfStrokes(state.range(1) != 0);
    QImage frame(page, QImage::Format_ARGB32_Premultiplied);
    // The page at this zoom, its top left corner at the frame's; what falls outside is not drawn.
    const QTransform pictureToDevice = QTransform::fromScale(zoom, zoom);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        annotations::paintLayer(painter, layer, pictureToDevice, QRectF(QPointF(), QSizeF(page)));
    }
}

void BM_PaintFromCache(benchmark::State &state) {
    const double zoom = double(state.range(0)) / 100;
    annotations::LayerCache cache;
    cache.render(pageOfStrokes(false), page, 1.0);
    QImage frame(page, QImage::Format_ARGB32_Premultiplied);
    const QTransform pictureToDevice = QTransform::fromScale(zoom, zoom);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        cache.paint(painter, pictureToDevice, QRectF(QPointF(), QSizeF(page)));
    }
}

void BM_RenderCache(benchmark::State &state) {
    const annotations::Layer layer = pageOfStrokes(false);
    annotations::LayerCache cache;
    for (auto _ : state)
        cache.render(layer, page, double(state.range(0)) / 100);
}

} // namespace

BENCHMARK(BM_PaintFromCache)
    ->ArgName("zoom%")
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderCache)
    ->ArgName("scale%")
    ->Arg(100)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeAfterOneMoreStroke)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOneMoreStroke)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintLayer)
    ->ArgNames({"zoom%", "pressures"})
    ->ArgsProduct({{50, 100, 200}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
