// Filling a page of filled text in bands of rows, as the canvas fills a text's picture tiles and
// the item list its thumbnail: a text of 2,400 characters at 12 px in lines of 80, into a tile of
// 512 x 512 device pixels at the zoom of a window showing the whole text, and into a thumbnail
// 256 pixels wide.
#include <document/stripfill.h>
#include <document/textimagedata.h>
#include <svg/processheap.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "../prose.h"

namespace {

QPainterPath page()
{
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(12);
    return TextImageData(prose(), layout, ProcessType::Fill).painterPath();
}

// Argument: the zoom in hundredths (a tile at the window's zoom, 220; a thumbnail, 45).
void BM_FillTextInBands(benchmark::State &state)
{
    const QPainterPath path = page();
    const double zoom = double(state.range(0)) / 100;
    const QRectF bounds = path.boundingRect();
    const QSize size = zoom < 1 ? (bounds.size() * zoom).toSize() + QSize(2, 2) : QSize(512, 512);
    for (auto _ : state) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(QTransform::fromTranslate(-bounds.left(), -bounds.top())
                             * QTransform::fromScale(zoom, zoom));
        painter.setBrush(QColor(128, 128, 128));
        StripFill::fill(&painter, path, image.rect());
        painter.end();
        benchmark::DoNotOptimize(image);
    }
    state.counters["elements"] = path.elementCount();
}
BENCHMARK(BM_FillTextInBands)->Arg(220)->Arg(45)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    Svg::keepFreedHeap();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
