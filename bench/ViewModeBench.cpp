// Fitting and showing a 12-megapixel scan (a 4000 x 3000 JPEG) in a picture area, whole page and
// full width, against the plain decode of the same bytes. Showing is one full paint of the area.
// Run: build/bench/view_mode_bench
#include "PictureControl.h"
#include "PictureDecoding.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QScrollArea>

#include <benchmark/benchmark.h>

namespace {

const QByteArray &scanBytes() {
    static const QByteArray bytes = [] {
        // Staves and note heads over a paper tone, as a scanned page looks.
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(0xf4, 0xf0, 0xe6));
        painter.setPen(QPen(Qt::black, 3));
        for (int y = 100; y < 3000; y += 40)
            painter.drawLine(50, y, 3950, y);
        painter.setBrush(Qt::black);
        for (int i = 0; i < 4000; ++i)
            painter.drawEllipse(QPointF((i * 97) % 3900 + 50, (i * 61) % 2900 + 50), 9, 7);
        painter.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        return jpeg;
    }();
    return bytes;
}

void BM_PlainDecode(benchmark::State &state) {
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(scanBytes());
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "JPG");
        benchmark::DoNotOptimize(reader.read());
    }
    state.counters["jpeg_KB"] = scanBytes().size() / 1024.0;
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond);

// Decoded as the window decodes, sized by the mode, and the area painted once.
void BM_FitAndShow(benchmark::State &state) {
    const auto mode = static_cast<ViewMode>(state.range(0));
    QScrollArea area;
    area.setAlignment(Qt::AlignCenter);
    auto *image = new TImage;
    area.setWidget(image);
    area.resize(1280, 800);
    area.show();
    ZoomLimits limits;
    QImage screen(area.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image->setPicture(decodeStoredPicture(scanBytes(), "JPG"));
        fitPicture(*image, area, mode, limits);
        area.render(&screen);
    }
    state.counters["shown_width"] = image->width();
}
BENCHMARK(BM_FitAndShow)
    ->Arg(int(ViewMode::FitPage))
    ->Arg(int(ViewMode::FitWidth))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
