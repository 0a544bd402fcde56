// What the canvas shows is the document: after each step a user takes (open, add, select, drag,
// move through the position field, undo, redo, zoom, scroll, resize), once the program is idle,
// the pixels the view painted into the window equal the view drawn afresh as a whole.

#include "apptest.h"

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/textpictures.h>
#include <canvas/viewcontrolpalette.h>
#include <mainwindow.h>

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>

#include <QAction>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QUndoStack>
#include <QWheelEvent>

#include <memory>

namespace {

// Names in eight rows, as a user lays out a set of name tags: four fonts, sizes from 12 to
// 48 pixels, filled and outlined. The last row lies about 197 mm down the work area.
bool saveNameRows(const QString &file)
{
    static const char *const Names[]
            = {"Ada Lovelace",    "Alan Turing",     "Grace Hopper",      "Edsger Dijkstra",
               "Barbara Liskov",  "Donald Knuth",    "Ken Thompson",      "Dennis Ritchie",
               "Frances Allen",   "John Backus",     "Niklaus Wirth",     "Tony Hoare",
               "Leslie Lamport",  "Radia Perlman",   "Margaret Hamilton", "Jean Sammet",
               "Peter Naur",      "Kristen Nygaard", "Ole-Johan Dahl",    "Adele Goldberg",
               "Alan Kay",        "Butler Lampson",  "Fran Allen",        "Karen Jones",
               "Robin Milner",    "Dana Scott",      "Michael Rabin",     "Manuel Blum",
               "Shafi Goldwasser"};
    static const char *const Fonts[]
            = {"DejaVu Sans", "DejaVu Serif", "Liberation Sans", "DejaVu Sans Mono"};
    Project project;
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> placements;
    constexpr int Count = int(std::size(Names));
    for (int i = 0; i < Count; ++i) {
        // Rows of four, the last three of three.
        const int row = i < 20 ? i / 4 : 5 + (i - 20) / 3;
        const int column = i < 20 ? i % 4 : (i - 20) % 3;
        TextLayout layout;
        layout.font = QFont(QString::fromLatin1(Fonts[i % 4]));
        layout.font.setPixelSize(12 + (i * 9) % 37);
        const SymbolPtr symbol
                = SymbolPtr::create(new TextImageData(QString::fromLatin1(Names[i]), layout,
                                                      ProcessType::FillAndStroke),
                                    QString::fromLatin1(Names[i]));
        symbols.append(symbol);
        placements.append(GraphicDataPtr::create(
                symbol, QTransform::fromScale(0.3, 0.3)
                                * QTransform::fromTranslate(8 + column * 72, 12 + row * 26.5)));
    }
    project.addSymbol(symbols);
    project.addGraphicData(placements);
    return project.save(file);
}

} // namespace

class tst_CanvasRepaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shownEqualsRepaint_data();
    void shownEqualsRepaint();

private:
    GraphicsView *view() const { return m_window->canvasView(); }
    bool idle() const;
    void settle();
    void take(const QString &step);
    void compare(const QString &after);

    AppTestHome m_home;
    std::unique_ptr<MainWindow> m_window;
    QString m_rows;
};

void tst_CanvasRepaint::initTestCase()
{
    QVERIFY(m_home.setUp());
    m_rows = m_home.path(QStringLiteral("name rows.hvpj"));
    QVERIFY(saveNameRows(m_rows));
}

void tst_CanvasRepaint::init()
{
    m_home.seedSettings();
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_window->resize(1227, 760);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_CanvasRepaint::cleanup()
{
    m_window->undoStackForTests()->setClean();
    m_window.reset();
}

// Every text laid out, every picture asked for made, no repaint gathered or posted.
bool tst_CanvasRepaint::idle() const
{
    QCoreApplication::processEvents();
    if (const Project *project = m_window->currentProject()) {
        for (const SymbolPtr &symbol : project->symbols()) {
            const auto *text = qobject_cast<const TextImageData *>(symbol->imageData());
            if (text && !text->isLaidOut())
                return false;
        }
    }
    return TextPictures::instance()->beingMade() == 0 && !view()->repaintPending();
}

void tst_CanvasRepaint::settle()
{
    // Twice in a row: the paint that posted updates may ask for pictures.
    QTRY_VERIFY2_WITH_TIMEOUT(
            idle() && idle(),
            qPrintable(QStringLiteral("pictures being made %1, repaint waiting %2")
                               .arg(TextPictures::instance()->beingMade())
                               .arg(view()->repaintPending())),
            60000);
}

void tst_CanvasRepaint::take(const QString &step)
{
    QWidget *viewport = view()->viewport();
    const QPoint middle = viewport->rect().center();
    const auto trigger = [this](const char *name) {
        auto *action = m_window->findChild<QAction *>(QLatin1String(name));
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
    };
    if (step == QLatin1String("open")) {
        m_window->loadProject(m_rows);
        QCOMPARE(m_window->currentProject()->symbols().size(), 29);
    } else if (step == QLatin1String("large")) {
        m_window->resize(1920, 1140);
    } else if (step == QLatin1String("resize")) {
        m_window->resize(m_window->size() - QSize(180, 90));
    } else if (step == QLatin1String("add")) {
        QVERIFY(addTextThroughDialog(m_window.get(), QStringLiteral("Added Name")));
    } else if (step == QLatin1String("select all")) {
        trigger("actionSelectAll");
        QVERIFY(!m_window->canvasScene()->itemController()->selectedItems().isEmpty());
    } else if (step == QLatin1String("drag")) {
        // Taken by the selected item under the pointer, the first text's centre mark.
        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("selectToolButton")),
                          Qt::LeftButton);
        const QList<GraphicsItem *> selected
                = m_window->canvasScene()->itemController()->selectedItems();
        QVERIFY(!selected.isEmpty());
        GraphicsItem *item = selected.constLast();
        const QTransform before = item->sceneTransform();
        const QPoint grab = view()->mapFromScene(item->sceneBoundingRect().center());
        QTest::mousePress(viewport, Qt::LeftButton, {}, grab);
        for (int x = 10; x <= 60; x += 10)
            QTest::mouseMove(viewport, grab + QPoint(x, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, grab + QPoint(60, 0));
        QVERIFY(item->sceneTransform() != before);
    } else if (step == QLatin1String("move")) {
        auto *palette = m_window->findChild<QWidget *>(QStringLiteral("PropertyPalette"));
        QVERIFY(palette);
        auto *field = palette->findChild<QDoubleSpinBox *>(QStringLiteral("spinBoxX"));
        QVERIFY(field);
        QVERIFY(field->isEnabled());
        const GraphicsItem *item
                = m_window->canvasScene()->itemController()->selectedItems().constFirst();
        const double left = item->sceneBoundingRect().left();
        const double shownLeft
                = m_window->canvasScene()->itemController()->sceneBoundingRect().left();
        field->selectAll();
        QTest::keyClicks(field, field->textFromValue(shownLeft + 15));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(std::abs(item->sceneBoundingRect().left() - left - 15) < 0.01);
    } else if (step == QLatin1String("undo")) {
        trigger("actionUndo");
    } else if (step == QLatin1String("redo")) {
        trigger("actionRedo");
    } else if (step == QLatin1String("zoom")) {
        QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::AltModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    } else if (step == QLatin1String("scroll")) {
        QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    } else {
        QFAIL(qPrintable(QStringLiteral("no step ") + step));
    }
}

// The viewport as the window shows it, against the view rendered afresh at the same transform:
// a repaint of part of the view paints the pixels a whole repaint paints there (the same items
// at the same device transform, with the same tiles). The zoom palette floats over the viewport
// and is left out.
void tst_CanvasRepaint::compare(const QString &after)
{
    settle();
    QWidget *viewport = view()->viewport();
    const QRect place(viewport->mapTo(m_window.get(), QPoint(0, 0)), viewport->size());
    const QImage shown = m_window->screen()
                                 ->grabWindow(m_window->winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32)
                                 .copy(place);
    // Drawn as the view's paint draws (background, then the scene's items at the view's
    // transform), but into an image of its own.
    QImage afresh(viewport->size(), QImage::Format_RGB32);
    {
        QPainter painter(&afresh);
        painter.setRenderHints(view()->renderHints(), true);
        painter.setWorldTransform(view()->viewportTransform());
        const QRectF exposed
                = view()->mapToScene(viewport->rect().adjusted(-2, -2, 2, 2)).boundingRect();
        painter.fillRect(exposed, view()->backgroundBrush());
        m_window->canvasScene()->paintItems(&painter, exposed);
    }
    // At idle every picture a whole repaint needs was asked for by the view's own paints and is
    // kept: one asked for now is of pixels the view has not painted since they changed.
    QVERIFY2(TextPictures::instance()->beingMade() == 0,
             qPrintable(
                     QStringLiteral("after %1: the view never painted texts it shows").arg(after)));
    QRect palette = view()->viewControlPalette()->geometry();
    palette.translate(-viewport->pos());
    // A dotted line (the grid's, the work area's border) that the viewport cuts is cut there by
    // the widget's clip in the window and by the image's edge here: the engine blends it a level
    // or two apart and may start its dots a pixel or two later. So the two outermost pixels are
    // left out, and a pixel counts only when its colour is found nowhere within two pixels in
    // the other picture. Ink missing or left behind is found nowhere near.
    const QRect inside = shown.rect().adjusted(2, 2, -2, -2);
    const auto foundNear = [](const QImage &image, int x, int y, QRgb colour) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (image.valid(x + dx, y + dy) && image.pixel(x + dx, y + dy) == colour)
                    return true;
            }
        }
        return false;
    };
    const auto apart = [&](int x, int y) {
        return inside.contains(x, y) && !palette.contains(x, y)
               && !(foundNear(afresh, x, y, shown.pixel(x, y))
                    && foundNear(shown, x, y, afresh.pixel(x, y)));
    };
    // Where a dotted line crosses another line, the crossing (a pixel or two) either has a dot or
    // not; ink missing or left behind is a patch of pixels, each with several such neighbours.
    int differ = 0;
    QRect where;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (!apart(x, y))
                continue;
            int near = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx)
                    near += (dx != 0 || dy != 0) && apart(x + dx, y + dy);
            }
            if (near < 2)
                continue;
            ++differ;
            where |= QRect(x, y, 1, 1);
        }
    }
    // For a look at what differs.
    if (differ && qEnvironmentVariableIsSet("HC_KEEP_REPAINT_PICTURES")) {
        const QString folder = qEnvironmentVariable("HC_KEEP_REPAINT_PICTURES");
        shown.save(folder + QStringLiteral("/shown.png"));
        afresh.save(folder + QStringLiteral("/afresh.png"));
    }
    QVERIFY2(differ == 0, qPrintable(QStringLiteral("after %1: %2 pixels differ within %3,%4 %5x%6")
                                             .arg(after)
                                             .arg(differ)
                                             .arg(where.x())
                                             .arg(where.y())
                                             .arg(where.width())
                                             .arg(where.height())));
}

void tst_CanvasRepaint::shownEqualsRepaint_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("open") << QStringList{u"open"_qs};
    QTest::newRow("open large") << QStringList{u"large"_qs, u"open"_qs};
    QTest::newRow("open, then large") << QStringList{u"open"_qs, u"large"_qs};
    QTest::newRow("select all, drag")
            << QStringList{u"open"_qs, u"select all"_qs, u"drag"_qs, u"undo"_qs, u"redo"_qs};
    QTest::newRow("select all, move 15 mm")
            << QStringList{u"open"_qs, u"select all"_qs, u"move"_qs, u"undo"_qs, u"redo"_qs};
    QTest::newRow("large, move 15 mm") << QStringList{u"large"_qs, u"open"_qs, u"select all"_qs,
                                                      u"move"_qs,  u"undo"_qs, u"redo"_qs};
    QTest::newRow("add, undo, redo") << QStringList{u"open"_qs, u"add"_qs, u"undo"_qs, u"redo"_qs};
    QTest::newRow("zoom, scroll, resize") << QStringList{
            u"open"_qs, u"zoom"_qs, u"scroll"_qs, u"resize"_qs, u"select all"_qs, u"move"_qs};
}

void tst_CanvasRepaint::shownEqualsRepaint()
{
    QFETCH(QStringList, steps);
    QStringList taken;
    for (const QString &step : std::as_const(steps)) {
        take(step);
        if (QTest::currentTestFailed())
            return;
        taken << step;
        compare(taken.join(QStringLiteral(", ")));
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(tst_CanvasRepaint)
#include "tst_canvasrepaint.moc"
