// Marks over a score: painting the picture area with 2,000 strokes while zooming step by step
// (each frame a full paint of the visible area, as the main window's picture control and its
// overlay draw it), and what the window thread spends when a stroke ends and is handed over for
// storing on a 2,000-stroke layer (the write itself runs on the writer's thread).
// Run: build/bench/annotation_view_bench
#include "AnnotationOverlay.h"
#include "AnnotationSaver.h"
#include "AnnotationStore.h"
#include "LibraryFiles.h"
#include "PictureControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr QSize scanSize(1700, 2200);

QImage scan() {
    QImage image(scanSize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0xf4, 0xf0, 0xe6));
    painter.setPen(QPen(Qt::black, 2));
    for (int y = 80; y < scanSize.height(); y += 24)
        painter.drawLine(40, y, scanSize.width() - 40, y);
    return image;
}

// 2,000 strokes of 24 points each, spread over the page, a few of them highlighter.
annotations::Layer manyStrokes() {
    annotations::Layer layer;
    for (int i = 0; i < 2000; ++i) {
        annotations::Mark mark;
        mark.kind = i % 10 == 0 ? annotations::MarkKind::Highlighter : annotations::MarkKind::Pen;
        mark.colour = i % 10 == 0 ? 0x66ffe000 : 0xffd81e1e;
        mark.width = i % 10 == 0 ? 14 : 3;
        const QPointF start((i * 97) % (scanSize.width() - 120) + 20,
                            (i * 61) % (scanSize.height() - 60) + 20);
        for (int p = 0; p < 24; ++p)
            mark.points.emplace_back(start.x() + p * 4, start.y() + 8 * std::sin(p * 0.5));
        layer.marks.push_back(std::move(mark));
    }
    return layer;
}

struct PictureArea {
    explicit PictureArea(ViewMode mode = ViewMode::FitWidth) {
        area.setAlignment(Qt::AlignCenter);
        image = new TImage;
        area.setWidget(image);
        area.resize(1280, 800);
        area.show();
        image->setPicture(scan());
        overlay = new AnnotationOverlay(image);
        overlay->showLayer(manyStrokes());
        fitPicture(*image, area, mode, limits);
    }
    QScrollArea area;
    TImage *image;
    AnnotationOverlay *overlay;
    ZoomLimits limits;
};

// From the whole width (part of the page in sight) or from the whole page (every stroke in sight).
void BM_PaintWhileZooming(benchmark::State &state) {
    PictureArea shown(static_cast<ViewMode>(state.range(0)));
    QImage screen(shown.area.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // Four steps larger, four back, again and again.
    int step = 0;
    for (auto _ : state) {
        zoomPicture(*shown.image, shown.limits, step % 8 < 4 ? ZoomStep::Enlarge : ZoomStep::Shrink);
        ++step;
        shown.area.viewport()->render(&screen);
        // The window's events between frames: a drawing of the layer at a new scale comes back.
        QCoreApplication::processEvents();
    }
    state.counters["strokes"] = double(shown.overlay->layer().marks.size());
    state.counters["shown_width"] = shown.image->width();
    // That the frames held the marks: the share of the last one drawn in their red.
    qint64 red = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            red += qRed(screen.pixel(x, y)) > 150 && qGreen(screen.pixel(x, y)) < 110;
    state.counters["red_share"] = double(red) / (double(screen.width()) * screen.height());
}
BENCHMARK(BM_PaintWhileZooming)
    ->Arg(int(ViewMode::FitWidth))
    ->Arg(int(ViewMode::FitPage))
    ->Unit(benchmark::kMillisecond);

// The release of the mouse that ends a stroke: the mark joins the layer and the layer is handed to
// the writer, which stores it in a real library file on its own thread.
void BM_StoreOneStroke(benchmark::State &state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("PicData.pdb"));
    createLibraryFile(path);
    PictureArea shown;
    AnnotationSaver saver;
    saver.setLibrary(path, libraryPassword());
    QObject::connect(shown.overlay, &AnnotationOverlay::edited, &saver,
                     [&] { saver.save(1, shown.overlay->layer()); });
    shown.overlay->setMarking(true);
    const annotations::Layer base = manyStrokes();
    QWidget *target = shown.overlay;
    for (auto _ : state) {
        if (shown.overlay->layer().marks.size() > base.marks.size() + 50)
            shown.overlay->showLayer(base);
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        for (int p = 1; p <= 20; ++p) {
            const QPoint at(100 + p * 5, 100 + p);
            QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(target, &move);
        }
        QElapsedTimer timer;
        timer.start();
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, QPoint(200, 120));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    saver.finish();
    state.counters["strokes"] = double(shown.overlay->layer().marks.size());
}
BENCHMARK(BM_StoreOneStroke)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
