#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/textpictures.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include "../prose.h"

#include <cmath>
#include <ctime>
#include <memory>

namespace {

GraphicDataPtr makeData(const SymbolPtr &symbol, const QTransform &transform)
{
    return GraphicDataPtr(new GraphicData(symbol, transform));
}

// Placements spread over a 300 x 230 mm work area; mixed adds pictures and text to the
// vector drawings.
void fill(Project &project, int placements, bool mixed, int pathsPerItem = 20)
{
    QList<SymbolPtr> symbols;
    for (int i = 0; i < 16; ++i) {
        QList<QPainterPath> paths;
        for (int p = 0; p < pathsPerItem; ++p) {
            QPainterPath path;
            path.addEllipse(QPointF(p % 5, p / 5), 0.4 + i * 0.01, 0.3);
            paths.append(path);
        }
        if (i % 2)
            symbols.append(SymbolPtr::create(new VectorStrokeImageData(paths, Qt::red), "d"));
        else
            symbols.append(SymbolPtr::create(new VectorFillImageData(paths, Qt::blue), "d"));
    }
    if (mixed) {
        for (int i = 0; i < 4; ++i) {
            QImage picture(100, 80, QImage::Format_ARGB32);
            picture.fill(qRgba(0, 0, 0, 40 + i));
            symbols.append(SymbolPtr::create(new RasterImageData(picture), "picture"));
        }
        TextLayout layout;
        layout.font.setPixelSize(4);
        for (int i = 0; i < 4; ++i)
            symbols.append(SymbolPtr::create(
                    new TextImageData(QString("Serial %1").arg(i), layout, ProcessType::Fill),
                    "t"));
    }
    project.addSymbol(symbols);
    QList<GraphicNodePtr> nodes;
    for (int i = 0; i < placements; ++i) {
        const QTransform at = QTransform::fromTranslate((i * 7) % 290, (i * 13 / 7) % 220);
        const SymbolPtr &symbol = symbols.at(i % symbols.size());
        nodes.append(makeData(symbol, symbol->imageData()->type() == ImageData::Raster
                                              ? RasterImageData::defaultScale * at
                                              : at));
    }
    project.addGraphicData(nodes);
}

QList<GraphicsItem *> build(Project &project, QGraphicsScene &scene)
{
    QList<GraphicsItem *> items;
    for (const GraphicNodePtr &node : project.rootGroup()->children()) {
        if (GraphicsItem *item = GraphicsItem::createFromNode(node.data())) {
            scene.addItem(item);
            items.append(item);
        }
    }
    return items;
}

void BM_BuildItems(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)), true);
    QGraphicsScene scene;
    for (auto _ : state) {
        const QList<GraphicsItem *> items = build(project, scene);
        state.PauseTiming();
        qDeleteAll(items);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildItems)->Arg(5000)->Unit(benchmark::kMillisecond);

void send(QWidget *viewport, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// One mouse move of a drag on the move grip with a large selection.
void BM_DragMove(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)), false);
    QUndoStack stack;
    QGraphicsScene scene;
    auto *controller = new ItemController(&stack);
    scene.addItem(controller);
    const QList<GraphicsItem *> items = build(project, scene);
    controller->selectItems(items);
    QGraphicsView view(&scene);
    view.resize(1200, 900);
    view.show();
    QWidget *viewport = view.viewport();
    const QPoint grab = view.mapFromScene(controller->mapToScene(QPointF(50, 50)));
    send(viewport, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        ++step;
        send(viewport, QEvent::MouseMove, grab + QPoint(step % 40, step % 30), Qt::LeftButton);
    }
    send(viewport, QEvent::MouseButtonRelease, grab + QPoint(step % 40, step % 30), Qt::NoButton);
    state.counters["commands"] = stack.count();
    controller->removeItems();
    qDeleteAll(items);
}
BENCHMARK(BM_DragMove)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PaintWorkArea(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)), false, int(state.range(1)));
    QGraphicsScene scene;
    const QList<GraphicsItem *> items = build(project, scene);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        scene.render(&painter, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 300, 230));
    }
    qDeleteAll(items);
}
// Second argument: outlines per item (each is drawn by itself). With a hidden selection marker
// in the scene for every item, /5000/1 took 13 ms a frame on a quiet machine (58 ms on a busy
// one), half of it in the scene index; with markers only on selected items, 7 ms (13 ms busy).
BENCHMARK(BM_PaintWorkArea)->Args({5000, 1})->Args({5000, 20})->Unit(benchmark::kMillisecond);

// Every frame at a new zoom level, as while zooming: what is kept per zoom is made afresh.
// Repaints of a work area holding filled text items of 2,400 characters each (argument: how
// many), as after each paste of one more: the fills of the texts already there are placed from
// their pictures instead of being filled again from millions of points.
void BM_RepaintFilledTexts(benchmark::State &state)
{
    Project project;
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(12);
    QString text;
    for (int line = 0; line < 40; ++line)
        text += QStringLiteral("Line %1 of the plate, quick brown fox over a dog\n").arg(line, 2);
    text.truncate(2400);
    QList<GraphicNodePtr> nodes;
    for (int i = 0; i < state.range(0); ++i) {
        const SymbolPtr symbol = SymbolPtr::create(
                new TextImageData(text, layout, ProcessType::Fill), QStringLiteral("t"));
        project.addSymbol({symbol});
        // About 30 mm wide, in two columns down the work area.
        nodes.append(makeData(symbol, QTransform::fromScale(0.09, 0.09)
                                              * QTransform::fromTranslate(10 + (i % 2) * 140,
                                                                          10 + (i / 2) * 50)));
    }
    project.addGraphicData(nodes);
    QGraphicsScene scene;
    const QList<GraphicsItem *> items = build(project, scene);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        scene.render(&painter, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 300, 230));
    };
    paint();
    // The pictures are made on worker threads; the repaints after that place them.
    while (TextPictures::instance()->beingMade() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    paint();
    for (auto _ : state)
        paint();
    qDeleteAll(items);
}
BENCHMARK(BM_RepaintFilledTexts)->Arg(7)->Unit(benchmark::kMillisecond);

// The pictures of texts of 2,400 characters as the text dialog makes them (argument: how many,
// each its own words, all at one place), made on the worker threads for a frame of 1600 x 1000
// that shows them whole: every tile finds the contours near it and fills them. Counters: the
// processor time of the whole process from the paint until every tile is made, and the tiles.
void BM_MakeTextTiles(benchmark::State &state)
{
    Project project;
    TextLayout layout;
    layout.font = QFont();
    layout.font.setPixelSize(12);
    QList<GraphicNodePtr> nodes;
    QRectF shown;
    for (int i = 0; i < state.range(0); ++i) {
        // Words of their own in every run, so that no run finds the pictures of one before.
        auto *text
                = new TextImageData(prose(int(state.range(0)) * 10 + i), layout, ProcessType::Fill);
        shown |= text->painterPath().boundingRect();
        const SymbolPtr symbol = SymbolPtr::create(text, QStringLiteral("t"));
        project.addSymbol({symbol});
        nodes.append(makeData(symbol, QTransform()));
    }
    project.addGraphicData(nodes);
    QGraphicsScene scene;
    const QList<GraphicsItem *> items = build(project, scene);
    QImage frame(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    TextPictures *pictures = TextPictures::instance();
    for (auto _ : state) {
        const quint64 before = pictures->started();
        timespec start{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        frame.fill(Qt::white);
        {
            QPainter painter(&frame);
            scene.render(&painter, QRectF(frame.rect()), shown);
        }
        while (pictures->beingMade() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        timespec end{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        state.counters["process_cpu_ms"] = double(end.tv_sec - start.tv_sec) * 1e3
                                           + double(end.tv_nsec - start.tv_nsec) / 1e6;
        state.counters["tiles"] = double(pictures->started() - before);
    }
    qDeleteAll(items);
}
BENCHMARK(BM_MakeTextTiles)->Arg(1)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PaintWorkAreaZooming(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)), false, int(state.range(1)));
    QGraphicsScene scene;
    const QList<GraphicsItem *> items = build(project, scene);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        // Eight zoom levels in turn, more than are kept.
        const double zoom = 1.0 + 0.05 * (step++ % 8);
        scene.render(&painter, QRectF(0, 0, 1920 * zoom, 1080 * zoom), QRectF(0, 0, 300, 230));
    }
    qDeleteAll(items);
}
BENCHMARK(BM_PaintWorkAreaZooming)->Args({5000, 20})->Unit(benchmark::kMillisecond);

// The same with a large selection, whose items show their markers (second argument: how many).
void BM_PaintWorkAreaSelected(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)), false, 1);
    QUndoStack stack;
    QGraphicsScene scene;
    auto *controller = new ItemController(&stack);
    scene.addItem(controller);
    const QList<GraphicsItem *> items = build(project, scene);
    controller->selectItems(items.mid(0, int(state.range(1))));
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        scene.render(&painter, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 300, 230));
    }
    controller->removeItems();
    qDeleteAll(items);
}
BENCHMARK(BM_PaintWorkAreaSelected)->Args({5000, 1000})->Unit(benchmark::kMillisecond);

// One imported drawing of many outlines (60 points each, as traced or exported artwork has)
// spread over the work area.
QList<QPainterPath> largeDrawing(int outlines)
{
    QList<QPainterPath> paths;
    paths.reserve(outlines);
    for (int shape = 0; shape < outlines; ++shape) {
        const double cx = 5 + (shape * 37 % 2900) / 10.0;
        const double cy = 5 + (shape * 53 % 2200) / 10.0;
        QPainterPath path;
        for (int i = 0; i < 60; ++i) {
            const double angle = i * 2 * M_PI / 60;
            const double radius = 1.5 + 0.5 * std::sin(5 * angle + shape);
            const QPointF p(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        path.closeSubpath();
        paths.append(path);
    }
    return paths;
}

// From a new item of an artwork nobody has painted yet to its first frame at the zoom that
// shows the whole work area. First argument: outlines; second: 0 stroke, 1 fill.
void BM_FirstPaintLargeDrawing(benchmark::State &state)
{
    const QList<QPainterPath> paths = largeDrawing(int(state.range(0)));
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto project = std::make_unique<Project>();
        ImageData *artwork
                = state.range(1) == 0
                          ? static_cast<ImageData *>(new VectorStrokeImageData(paths, Qt::black))
                          : new VectorFillImageData(paths, Qt::blue);
        const SymbolPtr symbol = SymbolPtr::create(artwork, "drawing");
        project->addSymbol(symbol);
        project->addGraphicData(QList<GraphicNodePtr>{makeData(symbol, QTransform())});
        auto scene = std::make_unique<QGraphicsScene>();
        frame.fill(Qt::white);
        state.ResumeTiming();
        const QList<GraphicsItem *> items = build(*project, *scene);
        QPainter painter(&frame);
        scene->render(&painter, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 300, 230));
        painter.end();
        // Taking the drawing down is not part of its first paint.
        state.PauseTiming();
        qDeleteAll(items);
        scene.reset();
        project.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaintLargeDrawing)
        ->Args({80000, 0})
        ->Args({80000, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);

// The same drawing painted again after its first paint, as a pan by whole pixels or a hover
// repaints it; the third argument zooms in by that many percent beyond the whole work area,
// so that the view shows a part of it. Arguments as above.
void BM_RepaintLargeDrawing(benchmark::State &state)
{
    const QList<QPainterPath> paths = largeDrawing(int(state.range(0)));
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    Project project;
    ImageData *artwork
            = state.range(1) == 0
                      ? static_cast<ImageData *>(new VectorStrokeImageData(paths, Qt::black))
                      : new VectorFillImageData(paths, Qt::blue);
    const SymbolPtr symbol = SymbolPtr::create(artwork, "drawing");
    project.addSymbol(symbol);
    project.addGraphicData(QList<GraphicNodePtr>{makeData(symbol, QTransform())});
    QGraphicsScene scene;
    const QList<GraphicsItem *> items = build(project, scene);
    const double zoom = 1.0 + state.range(2) / 100.0;
    const QRectF shown(0, 0, 300 / zoom, 230 / zoom);
    int pan = 0;
    const auto paint = [&] {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        // Whole pixels of the frame, so that a pan finds what the paint before made.
        scene.render(&painter, QRectF(pan % 7, 0, 1920, 1080), shown);
        ++pan;
    };
    paint();
    for (auto _ : state)
        paint();
    qDeleteAll(items);
}
BENCHMARK(BM_RepaintLargeDrawing)
        ->Args({80000, 0, 0})
        ->Args({80000, 1, 0})
        ->Args({80000, 0, 300})
        ->Args({80000, 1, 300})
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
