#include <trace/imageeditor.h>

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

// A 24-megapixel photo (6000 x 4000), grey with detail in every pixel.
QImage photo()
{
    QImage image(6000, 4000, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            row[x] = uchar((x * 13 + y * 7 + (x ^ y)) & 0xff);
    }
    return image;
}

// What the import editor does on each slider step: new tone table, rotation and copy.
void BM_RenderAfterSlider(benchmark::State &state)
{
    ImageEditor editor(photo());
    editor.setRotateAngle(double(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        editor.setContrast((step++ % 100) / 100.0);
        benchmark::DoNotOptimize(editor.renderFull());
    }
    state.SetLabel("24 MP");
}
BENCHMARK(BM_RenderAfterSlider)->Arg(0)->Arg(90)->Arg(450)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
