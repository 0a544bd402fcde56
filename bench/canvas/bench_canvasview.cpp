// The canvas view's cost per frame: painting a ruler, and a wheel step (zoom or pan) with the
// repaint of the whole view, rulers included, over a busy work area.

#include <canvas/canvasruler.h>
#include <canvas/canvasview.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A 300 x 230 mm work area with `items` stroked outlines spread over it.
std::unique_ptr<QGraphicsScene> busyScene(int items)
{
    auto scene = std::make_unique<QGraphicsScene>();
    scene->addRect(0, 0, 300, 230, QPen(Qt::NoPen), Qt::white);
    QPen pen(Qt::blue, 0);
    pen.setCosmetic(true);
    for (int i = 0; i < items; ++i) {
        QPainterPath path;
        path.addEllipse(QPointF(5 + (i * 7) % 290, 5 + (i * 13) % 220), 3, 2);
        scene->addPath(path, pen);
    }
    return scene;
}

void BM_RulerPaint(benchmark::State &state)
{
    CanvasRuler ruler(CanvasRuler::Horizontal);
    ruler.resize(1920, CanvasRuler::Breadth);
    ruler.setRulerZoom(double(state.range(0)) / 10.0);
    ruler.setOrigin(-12345.6);
    QImage frame(ruler.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ruler.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
// Zoom in tenths of px/mm: the smallest zoom draws the most ticks.
BENCHMARK(BM_RulerPaint)->Arg(5)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_WheelStep(benchmark::State &state)
{
    const auto scene = busyScene(int(state.range(0)));
    const bool zoom = state.range(1) != 0;
    GraphicsView view;
    view.setScene(scene.get());
    view.resize(1920, 1080);
    view.show();
    QCoreApplication::processEvents();
    view.setBaseViewportSize(300, 230);
    view.setViewportToCanvas();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so that the view stays over the work area.
        const bool forth = (step++ % 2) == 0;
        if (zoom)
            view.zoom(forth ? 1.197 : 1.0 / 1.197, QPointF(400, 300));
        else
            view.pan(forth ? 20.0 : -20.0, forth ? 10.0 : -10.0);
        // The whole widget, rulers and palette included, as a repaint of the window does.
        static_cast<QWidget &>(view).render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
// Outlines on the work area, then zoom (1) or pan (0).
BENCHMARK(BM_WheelStep)
        ->Args({0, 1})
        ->Args({5000, 1})
        ->Args({5000, 0})
        ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
