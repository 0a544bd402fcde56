/*
 * Checks the two cell widgets that show an item in the list, the compact ThumbnailCell and the
 * detailed ShrinkCell. A test builds a Symbol, usually with makeSymbol or makeLargeSymbol, lays
 * cells over its raw pointer, changes its parameter, name or artwork, and compares what labels,
 * tooltip, palette and effects then show. The symbol is declared before its cells, so it outlives
 * them. Value changes are checked at once, while layout and pictures drawn in the background are
 * waited for with the QTRY macros.
 */
#include <panels/symbolcell.h>
#include <panels/symbollistpanel.h>

#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>
#include <widgets/elidedlabel.h>

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTest>

#include <memory>

namespace {

// The tests rely on the values set here: speed 1500, power 60 and 2 passes read "S1500 / P60 / T2"
// in a compact cell, the resolution 254 reads "D 254" and the pitch 0.1 reads "H 0.10" in a
// detailed one. Art and parameter are handed to the Symbol and not deleted here.
std::unique_ptr<Symbol> makeSymbol(int type)
{
    QPainterPath path;
    path.addRect(0, 0, 20, 10);
    ImageData *art = nullptr;
    switch (type) {
    case ImageData::Raster: {
        QImage picture(20, 10, QImage::Format_ARGB32);
        // A QImage made from a size and a format holds uninitialised pixels, so the fill is what
        // makes the picture the same in each run.
        picture.fill(Qt::black);
        art = new RasterImageData(picture);
        break;
    }
    case ImageData::VectorStroke:
        art = new VectorStrokeImageData({path}, Qt::blue);
        break;
    case ImageData::Text:
        art = new TextImageData(QStringLiteral("Ab"), TextLayout(), ProcessType::Fill);
        break;
    // VectorFill itself arrives here, and so does a type without a case of its own, so art is set
    // whichever number is passed.
    default:
        art = new VectorFillImageData({path}, Qt::red);
        break;
    }
    auto *parameter
            = new LaserParameter(1500, 60, 2, 254, Hatch(Hatch::Horizontal, 0.1), Blow(Blow::High));
    return std::make_unique<Symbol>(art, parameter, QStringLiteral("item"));
}

// An outline of more points than a thumbnail has pixels for, as a large drawing's artwork has.
std::unique_ptr<Symbol> makeLargeSymbol(bool stroked)
{
    QPainterPath path;
    path.moveTo(0, 0);
    // The points advance by 0.01 and zigzag in height: i = 1 gives 3.5, i = 2 gives 1.0, i = 3
    // gives 4.5. With 29999 steps the outline is about 300 wide and at most 6 high.
    for (int i = 1; i < 30000; ++i)
        path.lineTo(i * 0.01, (i % 7) * 0.5 + (i % 2) * 3.0);
    path.closeSubpath();
    // The two branches make different classes, so one has to be cast to the common base for the
    // conditional to have a type.
    ImageData *art = stroked ? static_cast<ImageData *>(new VectorStrokeImageData({path}, Qt::blue))
                             : new VectorFillImageData({path}, Qt::red);
    auto *parameter
            = new LaserParameter(1500, 60, 2, 254, Hatch(Hatch::Horizontal, 0.1), Blow(Blow::High));
    return std::make_unique<Symbol>(art, parameter, QStringLiteral("large"));
}

// The cast gives null for a frame without an effect or with one of another kind, and both read as
// not dimmed.
bool dimmed(const QWidget *frame)
{
    const auto *effect = qobject_cast<QGraphicsColorizeEffect *>(frame->graphicsEffect());
    return effect && effect->color() == QColor(Qt::gray) && qFuzzyCompare(effect->strength(), 0.6);
}

// Reads the colour that marks a cell's state. The tests compare it with the Base colour of a plain
// QPalette() to tell that neither hover nor selection colours the cell.
QColor base(const QWidget *cell)
{
    return cell->palette().color(QPalette::Base);
}

} // namespace

// Qt Test runs the private slots in the order declared, and calls a slot named after a test with
// _data added first, to fill the rows which that test fetches. A new test has to be declared here
// to be run.
class TestSymbolCell : public QObject
{
    Q_OBJECT

private slots:
    void thumbnailValues_data();
    void thumbnailValues();
    void shrinkValues_data();
    void shrinkValues();
    void shrinkValuesFit_data();
    void shrinkValuesFit();
    void parameterChangeFlashes();
    void nameChangeDoesNotFlash();
    void changedArtworkShowsNewPicture();
    void largeArtworkPictureArrives_data();
    void largeArtworkPictureArrives();
    void extremeTextShowsInItsPicture_data();
    void extremeTextShowsInItsPicture();
    void selectionNeedsMultiSelectMode();
    void leavingMultiSelectClearsSelection();
    void hoverColour();
};

void TestSymbolCell::thumbnailValues_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::newRow("enabled") << true << QStringLiteral("S1500 / P60 / T2");
    QTest::newRow("disabled") << false << QStringLiteral("ignore");
}

void TestSymbolCell::thumbnailValues()
{
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    auto symbol = makeSymbol(ImageData::VectorFill);
    symbol->laserParameter()->setEnable(enabled);
    ThumbnailCell cell(symbol.get());
    QCOMPARE(cell.parameterLabel()->text(), text);
    // The compact cell disables the label itself along with the item, unlike the detailed cell,
    // whose labels stay enabled.
    QCOMPARE(cell.parameterLabel()->isEnabled(), enabled);
    QCOMPARE(cell.toolTip(), QStringLiteral("item"));
    QVERIFY(!cell.imageLabel()->pixmap().isNull());
    // The cell has not been shown or put in a layout, so it must take this size in its
    // constructor.
    QCOMPARE(cell.size(), ThumbnailCell::CellSize);
}

void TestSymbolCell::shrinkValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("labels");
    // A disabled item puts its one word into the speed label and empties the other three, whatever
    // its artwork.
    const QStringList ignored{QStringLiteral("ignore"), QString(), QString(), QString()};
    // The fourth label depends on the artwork: fill and text show the hatch pitch with two
    // decimals, a raster shows its resolution instead, and a stroke, which has no use for either,
    // leaves it empty.
    QTest::newRow("fill") << int(ImageData::VectorFill) << true
                          << QStringList{"S 1500", "P 60", "T 2", "H 0.10"};
    QTest::newRow("text") << int(ImageData::Text) << true
                          << QStringList{"S 1500", "P 60", "T 2", "H 0.10"};
    QTest::newRow("raster") << int(ImageData::Raster) << true
                            << QStringList{"S 1500", "P 60", "T 2", "D 254"};
    QTest::newRow("stroke") << int(ImageData::VectorStroke) << true
                            << QStringList{"S 1500", "P 60", "T 2", ""};
    QTest::newRow("fill disabled") << int(ImageData::VectorFill) << false << ignored;
    QTest::newRow("raster disabled") << int(ImageData::Raster) << false << ignored;
}

void TestSymbolCell::shrinkValues()
{
    QFETCH(int, type);
    QFETCH(bool, enabled);
    QFETCH(QStringList, labels);
    auto symbol = makeSymbol(type);
    symbol->laserParameter()->setEnable(enabled);
    ShrinkCell cell(symbol.get());
    // The four texts are compared as one list in a fixed order, so a right value in the wrong
    // label fails too.
    const QStringList shown{cell.speedLabel()->text(), cell.powerLabel()->text(),
                            cell.timesLabel()->text(), cell.pitchLabel()->text()};
    QCOMPARE(shown, labels);
    // The detailed layout keeps its fields enabled for a disabled item.
    QVERIFY(cell.speedLabel()->isEnabled());
    // A text item is named after its text.
    QCOMPARE(cell.nameLabel()->text(), symbol->name());
    QCOMPARE(cell.size(), ShrinkCell::CellSize);
}

void TestSymbolCell::shrinkValuesFit_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<int>("width");
    // The detailed pane gives its rows its whole width, or that less its 12 px scroll bar.
    const int pane = SymbolListPanel::DetailedPaneWidth;
    const int besideScrollBar = pane - 12;
    QTest::newRow("hatch") << int(ImageData::VectorFill) << 3000 << 0.1 << pane;
    QTest::newRow("wide hatch") << int(ImageData::VectorFill) << 6000 << 2.5 << pane;
    QTest::newRow("resolution") << int(ImageData::Raster) << 3000 << 0.1 << pane;
    QTest::newRow("hatch beside scroll bar")
            << int(ImageData::VectorFill) << 3000 << 0.1 << besideScrollBar;
    QTest::newRow("wide hatch beside scroll bar")
            << int(ImageData::VectorFill) << 6000 << 2.5 << besideScrollBar;
    QTest::newRow("resolution beside scroll bar")
            << int(ImageData::Raster) << 3000 << 0.1 << besideScrollBar;
}

// At the widths the list gives it every value shows whole, inside the cell.
void TestSymbolCell::shrinkValuesFit()
{
    QFETCH(int, type);
    QFETCH(int, speed);
    QFETCH(double, pitch);
    QFETCH(int, width);
    auto symbol = makeSymbol(type);
    symbol->laserParameter()->setSpeed(speed);
    symbol->laserParameter()->setHatch(Hatch(Hatch::Horizontal, pitch));
    ShrinkCell cell(symbol.get());
    // Layouts are applied to a widget once it is shown, so the label positions below mean
    // something only from here on. Showing must not change the cell's own size either.
    cell.show();
    QCOMPARE(cell.size(), ShrinkCell::CellSize);
    cell.resize(width, ShrinkCell::CellSize.height());
    for (const QLabel *label :
         {cell.speedLabel(), cell.powerLabel(), cell.timesLabel(), cell.pitchLabel()}) {
        // The label's corner is mapped into the cell because geometry() is relative to the label's
        // direct parent, which need not be the cell.
        const auto inCell = [&] {
            return cell.rect().contains(QRect(label->mapTo(&cell, QPoint(0, 0)), label->size()));
        };
        QTRY_VERIFY2(inCell(), qPrintable(label->text()));
        QTRY_VERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        // If the text has to shrink to fit, the four values shrink together: none may be smaller
        // than the speed beside it.
        QCOMPARE(label->fontInfo().pixelSize(), cell.speedLabel()->fontInfo().pixelSize());
    }
    // The speed and the pass count must read as two values, not as "S 3000T 1".
    const auto gap = [&] {
        // Measures from the end of the drawn speed text, not of its label, to the left edge of the
        // passes label. With the speed at x 5, a text 40 wide and the passes at x 52, the gap is
        // 52 - 5 - 40 = 7.
        const QLabel *speed = cell.speedLabel();
        return cell.timesLabel()->mapTo(&cell, QPoint(0, 0)).x()
               - speed->mapTo(&cell, QPoint(0, 0)).x()
               - speed->fontMetrics().horizontalAdvance(speed->text());
    };
    QTRY_VERIFY2(gap() >= 4, qPrintable(QString::number(gap())));
    // Once the scroll bar goes, the values are drawn as large as the name again.
    cell.resize(SymbolListPanel::DetailedPaneWidth, ShrinkCell::CellSize.height());
    QTRY_COMPARE(cell.speedLabel()->fontInfo().pixelSize(),
                 cell.nameLabel()->fontInfo().pixelSize());
    QTRY_VERIFY2(gap() >= 4, qPrintable(QString::number(gap())));
}

void TestSymbolCell::parameterChangeFlashes()
{
    auto symbol = makeSymbol(ImageData::VectorFill);
    ThumbnailCell thumbnail(symbol.get());
    ShrinkCell shrink(symbol.get());
    // Filling a new cell with its first values does not count as a change and must not flash.
    QCOMPARE(thumbnail.flashAnimation()->state(), QAbstractAnimation::Stopped);
    // Nothing waits after this call, so both cells must have taken the new speed and started their
    // flash by the time setSpeed returns.
    symbol->laserParameter()->setSpeed(2000);
    QCOMPARE(thumbnail.parameterLabel()->text(), QStringLiteral("S2000 / P60 / T2"));
    QCOMPARE(shrink.speedLabel()->text(), QStringLiteral("S 2000"));
    QCOMPARE(thumbnail.flashAnimation()->state(), QAbstractAnimation::Running);
    QCOMPARE(shrink.flashAnimation()->state(), QAbstractAnimation::Running);
    // The flash runs on the value widget, from white back to black.
    QCOMPARE(thumbnail.parameterLabel()->graphicsEffect(),
             thumbnail.flashAnimation()->targetObject());
    QCOMPARE(shrink.parameterFrame()->graphicsEffect(), shrink.flashAnimation()->targetObject());
    QCOMPARE(thumbnail.flashAnimation()->startValue().value<QColor>(), QColor(Qt::white));
    QCOMPARE(thumbnail.flashAnimation()->endValue().value<QColor>(), QColor(Qt::black));

    symbol->laserParameter()->setEnable(false);
    QCOMPARE(thumbnail.parameterLabel()->text(), QStringLiteral("ignore"));
    QVERIFY(!thumbnail.parameterLabel()->isEnabled());
    QCOMPARE(shrink.speedLabel()->text(), QStringLiteral("ignore"));
    QCOMPARE(shrink.powerLabel()->text(), QString());
}

void TestSymbolCell::nameChangeDoesNotFlash()
{
    auto symbol = makeSymbol(ImageData::Raster);
    ThumbnailCell thumbnail(symbol.get());
    ShrinkCell shrink(symbol.get());
    // The name is shown as a tooltip in the compact cell and as a label in the detailed one. Both
    // follow the symbol, but the flash is kept for parameter values.
    symbol->setName(QStringLiteral("renamed"));
    QCOMPARE(thumbnail.toolTip(), QStringLiteral("renamed"));
    QCOMPARE(shrink.nameLabel()->text(), QStringLiteral("renamed"));
    QCOMPARE(thumbnail.flashAnimation()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(shrink.flashAnimation()->state(), QAbstractAnimation::Stopped);
}

void TestSymbolCell::changedArtworkShowsNewPicture()
{
    auto symbol = makeSymbol(ImageData::Text);
    auto *text = static_cast<TextImageData *>(symbol->imageData());
    auto cell = std::make_unique<ThumbnailCell>(symbol.get());
    // Pictures are compared as QImage, which compares pixels; QPixmap has no such comparison.
    const QImage before = cell->imageLabel()->pixmap().toImage();
    // A second cell of the same artwork, as after a rebuild, shows the same picture.
    QCOMPARE(ThumbnailCell(symbol.get()).imageLabel()->pixmap().toImage(), before);

    text->setText(QStringLiteral("Wide text"));
    const QImage after = cell->imageLabel()->pixmap().toImage();
    QVERIFY(after != before);
    // Cells built after the change show the new text, not a picture kept from before it.
    QCOMPARE(ThumbnailCell(symbol.get()).imageLabel()->pixmap().toImage(), after);
    QCOMPARE(ShrinkCell(symbol.get()).imageLabel()->pixmap().isNull(), false);
}

void TestSymbolCell::largeArtworkPictureArrives_data()
{
    QTest::addColumn<bool>("stroked");
    QTest::addColumn<bool>("secondWhileDrawing");
    // A row that sets this must set secondWhileDrawing as well, or no cell would be left for the
    // loop in the test to check.
    QTest::addColumn<bool>("firstGoneWhileDrawing");
    QTest::newRow("stroke, one cell") << true << false << false;
    QTest::newRow("fill, one cell") << false << false << false;
    QTest::newRow("two cells asking at once") << true << true << false;
    QTest::newRow("first cell gone before the picture") << false << true << true;
}

// The picture of a large artwork comes a moment after its cell, drawn beside the program: it is
// the one drawing it at once gives, reaches every cell that asked, and is kept for the next.
void TestSymbolCell::largeArtworkPictureArrives()
{
    QFETCH(bool, stroked);
    QFETCH(bool, secondWhileDrawing);
    QFETCH(bool, firstGoneWhileDrawing);
    auto symbol = makeLargeSymbol(stroked);
    ImageData *art = symbol->imageData();
    // The premise of the test: the large outline counts as costly to draw and a plain rectangle
    // does not. If the limit moved past this outline, the test would no longer reach the
    // background drawing.
    QVERIFY(art->costlyThumbnail(1));
    QVERIFY(!makeSymbol(ImageData::VectorStroke)->imageData()->costlyThumbnail(1));

    auto first = std::make_unique<ThumbnailCell>(symbol.get());
    const QSize size = first->imageLabel()->size();
    // The expected picture is drawn here on the spot and scaled to the label with its proportions
    // kept. The comparison is exact, so these steps have to match what the cell does.
    const QImage expected = QPixmap::fromImage(art->createThumbnail(1))
                                    .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .toImage();
    QVERIFY(!expected.isNull());
    std::unique_ptr<ThumbnailCell> second;
    if (secondWhileDrawing)
        second = std::make_unique<ThumbnailCell>(symbol.get());
    if (firstGoneWhileDrawing)
        first.reset();

    for (ThumbnailCell *cell : {first.get(), second.get()}) {
        // A null entry is a first cell already destroyed or a second one the row did not ask for.
        if (!cell)
            continue;
        QTRY_VERIFY_WITH_TIMEOUT(!cell->imageLabel()->pixmap().isNull(), 20000);
        QCOMPARE(cell->imageLabel()->pixmap().toImage(), expected);
    }
    // Whatever was parented to the artwork for the drawing must be gone once the picture has been
    // delivered.
    QTRY_VERIFY(art->findChildren<QObject *>().isEmpty());
    // Kept: a cell built afterwards shows it at once.
    QCOMPARE(ThumbnailCell(symbol.get()).imageLabel()->pixmap().toImage(), expected);
}

void TestSymbolCell::extremeTextShowsInItsPicture_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    // Only the long side is tested in earnest; the other is asked to be at least 1, so that the
    // text has some extent there.
    QTest::addColumn<QSizeF>("atLeast");
    QTest::newRow("one line 19 m wide") << QString(1900, u'x') << 20 << QSizeF(18000, 1);
    QTest::newRow("a column 19 m tall")
            << QStringList(1900, QStringLiteral("x")).join(u'\n') << 10 << QSizeF(1, 18000);
}

// However far one side of a text reaches beside the other, its picture in the list shows ink.
void TestSymbolCell::extremeTextShowsInItsPicture()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(QSizeF, atLeast);
    TextLayout layout;
    layout.font.setPixelSize(pixelSize);
    auto *art = new TextImageData(text, layout, ProcessType::Fill);
    Symbol symbol(art, new LaserParameter(1500, 60, 2, 254, Hatch(), Blow()),
                  QStringLiteral("text"));
    // The text is laid out in its own time, so its path is read only after isLaidOut() says it is
    // ready.
    QTRY_VERIFY_WITH_TIMEOUT(art->isLaidOut(), 20000);
    const QRectF bounds = art->painterPath().boundingRect();
    QVERIFY2(bounds.width() >= atLeast.width() && bounds.height() >= atLeast.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(bounds.width()).arg(bounds.height())));

    ThumbnailCell cell(&symbol);
    // Counts the pixels that are at least half opaque. While the label has no picture yet, the
    // image is null with height 0, the count is 0 and the wait below goes on.
    const auto inked = [&cell] {
        const QImage picture = cell.imageLabel()->pixmap().toImage();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                count += qAlpha(picture.pixel(x, y)) >= 128 ? 1 : 0;
        }
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(inked() >= 10, 20000);
}

void TestSymbolCell::selectionNeedsMultiSelectMode()
{
    auto symbol = makeSymbol(ImageData::VectorFill);
    ThumbnailCell cell(symbol.get());
    // The frame is found by its object name, so renaming it in the cell breaks this test and the
    // next one.
    auto *mainFrame = cell.findChild<QFrame *>(QStringLiteral("mainFrame"));
    QVERIFY(mainFrame);
    // The cell is not on screen, where isVisible() would be false for each child; isHidden() tells
    // whether the box itself was hidden.
    QVERIFY(cell.selectedCheckbox()->isHidden());

    // Outside multi-select mode a request to select is dropped, not remembered: the cell is still
    // unselected when the mode is switched on below.
    cell.setSelected(true);
    QVERIFY(!cell.isSelected());
    QVERIFY(!cell.selectedCheckbox()->isChecked());

    cell.setMultiSelectMode(true);
    QVERIFY(!cell.selectedCheckbox()->isHidden());
    QVERIFY(dimmed(mainFrame));
    cell.setSelected(true);
    QVERIFY(cell.isSelected());
    QVERIFY(cell.selectedCheckbox()->isChecked());
    QCOMPARE(base(&cell), SymbolCell::SelectedColor);
    // The dimming marks the cells not chosen, so selecting a cell removes the effect and
    // unselecting puts it back.
    QVERIFY(!mainFrame->graphicsEffect());
    // A selected cell keeps its colour when the list resets the hover colours.
    cell.resetColor();
    QCOMPARE(base(&cell), SymbolCell::SelectedColor);

    cell.setSelected(false);
    QVERIFY(dimmed(mainFrame));
    QCOMPARE(base(&cell), QPalette().color(QPalette::Base));
}

void TestSymbolCell::leavingMultiSelectClearsSelection()
{
    auto symbol = makeSymbol(ImageData::VectorStroke);
    ShrinkCell cell(symbol.get());
    auto *mainFrame = cell.findChild<QFrame *>(QStringLiteral("mainFrame"));
    cell.setMultiSelectMode(true);
    cell.setSelected(true);
    // Leaving the mode has to undo the three marks it brought: the selection, the visible box and
    // the dimming, which would otherwise stay on a cell that can no longer be unselected.
    cell.setMultiSelectMode(false);
    QVERIFY(!cell.isSelected());
    QVERIFY(!cell.selectedCheckbox()->isChecked());
    QVERIFY(cell.selectedCheckbox()->isHidden());
    QVERIFY(!mainFrame->graphicsEffect());
    QCOMPARE(base(&cell), QPalette().color(QPalette::Base));
}

void TestSymbolCell::hoverColour()
{
    auto symbol = makeSymbol(ImageData::VectorFill);
    ThumbnailCell cell(symbol.get());
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));
    // The enter event is made by hand and sent straight to the cell, so the hover starts without
    // moving the real pointer.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), cell.mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(&cell, &enter);
    QCOMPARE(base(&cell), SymbolCell::HoverColor);
    // The pointer is elsewhere when the leave arrives: the colour goes.
    QCursor::setPos(cell.mapToGlobal(QPoint(500, 500)));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&cell, &leave);
    QCOMPARE(base(&cell), QPalette().color(QPalette::Base));

    // In multi-select mode hovering changes nothing.
    cell.setMultiSelectMode(true);
    QCoreApplication::sendEvent(&cell, &enter);
    QCOMPARE(base(&cell), QPalette().color(QPalette::Base));
}

// Widgets and pixmaps need the application object this macro creates. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestSymbolCell)
#include "tst_symbolcell.moc"
