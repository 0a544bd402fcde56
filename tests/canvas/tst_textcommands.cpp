/*
 * Pushes text, paste, laser parameter and symbol order commands onto an undo stack and checks the
 * project after push, undo and redo. Each test builds its own CommandFixture, whose project,
 * scene, stack and event record it works on, so nothing carries over between tests. Symbols and
 * placements are read from a command before or right after it is pushed, and are then compared
 * with what the project lists and the scene shows. Where events are counted or object lifetimes
 * matter, the event record is cleared first, because it both accumulates and holds what it names.
 */
#include "commandfixture.h"

#include <canvas/copycommand.h>
#include <canvas/orderchangecommand.h>
#include <canvas/parametercommand.h>
#include <canvas/texteditcommand.h>

#include <document/laserparameter.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// The tolerance applies to each axis separately, not to the distance. A NaN coordinate makes the
// comparison false, so it counts as not near.
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Sizes the font in pixels rather than points, so the tests can compare pixelSize() directly.
// Whatever else TextLayout holds keeps its default.
TextLayout layoutOf(const QString &family, int pixelSize, double lineHeight,
                    Qt::Alignment alignment)
{
    TextLayout layout;
    layout.font = QFont(family);
    layout.font.setPixelSize(pixelSize);
    layout.lineHeight = lineHeight;
    layout.alignment = alignment;
    return layout;
}

// Sets speed and power only; everything else in the value stays as default constructed.
LaserParameterValue settings(int speed, int power)
{
    LaserParameterValue value;
    value.setSpeed(speed);
    value.setPower(power);
    return value;
}

} // namespace

class TestTextCommands : public QObject
{
    Q_OBJECT

private slots:
    void newTextIsCentredAndComesAndGoes();
    void newTextIsFreedOnlyWhenNothingHoldsIt();
    void clipboardCopyOutlivesTheDroppedTextCommand();
    void editRoundTrips();
    void editWithoutChangeIsAStep();
    void selectedTextIsFoundAllOverAsItGrows();
    void parametersGetTheirOwnValuesBack();
    void orderChangesRoundTrip_data();
    void orderChangesRoundTrip();
};

void TestTextCommands::newTextIsCentredAndComesAndGoes()
{
    CommandFixture f;
    const GraphicDataPtr first = f.placeRect(0, 0);
    auto *command
            = new CreateTextCommand(&f.project, QStringLiteral("Hello"),
                                    layoutOf(QStringLiteral("DejaVu Sans"), 12, 1.0, Qt::AlignLeft),
                                    ProcessType::Stroke, settings(1000, 40), {150, 115});
    // Fetched before the push, since the stack owns the command from then on. The shared pointers
    // keep symbol and placement alive for the checks after undo.
    const SymbolPtr symbol = command->symbol();
    const GraphicDataPtr placement = command->placement();
    f.stack.push(command);

    QVERIFY(near(placement->sceneBoundingRect().center(), QPointF(150, 115)));
    QCOMPARE(symbol->name(), QStringLiteral("Hello"));
    QCOMPARE(symbol->laserParameter()->value().power, 40);
    QCOMPARE(f.project.symbols().constLast(), symbol);
    QCOMPARE(f.rootChildren().constLast(), GraphicNodePtr(placement));
    QVERIFY(f.itemOf(placement.data()));

    f.stack.undo();
    // Only the rectangle's symbol is left: undo takes out the text's symbol as well as its
    // placement.
    QCOMPARE(f.project.symbols(), QList<SymbolPtr>{first->symbol()});
    QVERIFY(!f.itemOf(placement.data()));
    f.stack.redo();
    QCOMPARE(f.project.symbols().constLast(), symbol);
    // The rectangle's symbol has order 0, so the text, put back at the end of the list, has order
    // 1 again.
    QCOMPARE(symbol->processOrder(), 1);
    QVERIFY(f.itemOf(placement.data()));
}

void TestTextCommands::newTextIsFreedOnlyWhenNothingHoldsIt()
{
    CommandFixture f;
    // Weak pointers watch the symbols without keeping them alive; a SymbolPtr held here would
    // defeat the test.
    QWeakPointer<Symbol> undone;
    {
        auto *command = new CreateTextCommand(&f.project, QStringLiteral("A"), TextLayout(),
                                              ProcessType::Fill, {}, {});
        undone = command->symbol();
        f.stack.push(command);
    }
    f.stack.undo();
    f.events.clear(); // events hold what they name
    auto *kept = new CreateTextCommand(&f.project, QStringLiteral("B"), TextLayout(),
                                       ProcessType::Fill, {}, {});
    QWeakPointer<Symbol> done = kept->symbol();
    // Pushing after an undo makes QUndoStack delete the undone command for "A". With the events
    // cleared, that command was the last holder of its symbol.
    f.stack.push(kept);
    QVERIFY(undone.isNull());

    // Clearing the stack deletes the commands without undoing them, so "B" stays in the project,
    // which now keeps its symbol alive.
    f.stack.clear();
    f.events.clear();
    QVERIFY(!done.isNull());
    QCOMPARE(f.project.symbols().size(), 1);
}

void TestTextCommands::clipboardCopyOutlivesTheDroppedTextCommand()
{
    CommandFixture f;
    auto *command = new CreateTextCommand(&f.project, QStringLiteral("Copied"), TextLayout(),
                                          ProcessType::Fill, {}, {50, 50});
    // Copied before the command is even pushed, so the clipboard relies on nothing that the
    // project or the stack holds later.
    const QList<GraphicNodePtr> clipboard{command->placement()->copy()};
    f.stack.push(command);
    f.stack.undo();
    f.events.clear();
    // Pushing drops the undone creation; the clipboard copy still needs its item.
    f.stack.push(new CreateTextCommand(&f.project, QStringLiteral("Other"), TextLayout(),
                                       ProcessType::Fill, {}, {}));

    // The project no longer lists the copied text's symbol, so the paste has to bring it in along
    // with the placement. That is why symbols() has one entry.
    auto *paste = new PasteCommand(clipboard, &f.project, &f.scene, InPlace);
    f.stack.push(paste);
    QCOMPARE(paste->symbols().size(), 1);
    const SymbolPtr back = paste->symbols().constFirst();
    QCOMPARE(back->name(), QStringLiteral("Copied"));
    QCOMPARE(f.project.symbols().constLast(), back);
    QVERIFY(f.itemOf(paste->copies().constFirst().data()));
}

void TestTextCommands::editRoundTrips()
{
    CommandFixture f;
    const TextLayout oldLayout = layoutOf(QStringLiteral("DejaVu Sans"), 12, 1.0, Qt::AlignLeft);
    auto *create = new CreateTextCommand(&f.project, QStringLiteral("AB"), oldLayout,
                                         ProcessType::Fill, {}, {});
    // The cast relies on CreateTextCommand giving its symbol a TextImageData. The raw pointer is
    // good only while that symbol lives.
    auto *text = static_cast<TextImageData *>(create->symbol()->imageData());
    f.stack.push(create);
    // Connected after the creation is pushed, so that only signals from the edit are counted.
    QSignalSpy changed(text, &ImageData::dataChanged);

    const TextLayout newLayout = layoutOf(QStringLiteral("DejaVu Serif"), 30, 1.5, Qt::AlignCenter);
    f.events.clear();
    f.stack.push(new TextEditCommand(text, QStringLiteral("ABC"), newLayout,
                                     ProcessType::FillAndStroke));
    QCOMPARE(text->text(), QStringLiteral("ABC"));
    QCOMPARE(text->textLayout().font.pixelSize(), 30);
    QCOMPARE(text->processType(), ProcessType::FillAndStroke);
    QVERIFY(changed.count() >= 1);
    // An edit of the content is announced by the image data's own signal and adds nothing to the
    // project's events.
    QVERIFY(f.events.isEmpty());

    f.stack.undo();
    QCOMPARE(text->text(), QStringLiteral("AB"));
    QCOMPARE(text->textLayout().font.family(), oldLayout.font.family());
    QCOMPARE(text->textLayout().font.pixelSize(), 12);
    QCOMPARE(text->textLayout().lineHeight, 1.0);
    QCOMPARE(text->textLayout().alignment, Qt::Alignment(Qt::AlignLeft));
    QCOMPARE(text->processType(), ProcessType::Fill);
}

// Two edits that change nothing must neither merge nor vanish: with the creation they make three
// steps, and one undo goes back from index 3 to 2.
void TestTextCommands::editWithoutChangeIsAStep()
{
    CommandFixture f;
    auto *create = new CreateTextCommand(&f.project, QStringLiteral("Same"), TextLayout(),
                                         ProcessType::Fill, {}, {});
    auto *text = static_cast<TextImageData *>(create->symbol()->imageData());
    f.stack.push(create);
    f.stack.push(new TextEditCommand(text, text->text(), text->textLayout(), text->processType()));
    f.stack.push(new TextEditCommand(text, text->text(), text->textLayout(), text->processType()));
    QCOMPARE(f.stack.count(), 3);
    f.stack.undo();
    QCOMPARE(f.stack.index(), 2);
    QCOMPARE(text->text(), QStringLiteral("Same"));
}

// A selected text is looked up through the selection, which must take in the text as an edit
// makes it larger while it stays selected.
void TestTextCommands::selectedTextIsFoundAllOverAsItGrows()
{
    CommandFixture f;
    const TextLayout small = layoutOf(QStringLiteral("DejaVu Sans"), 8, 1.0, Qt::AlignLeft);
    auto *create = new CreateTextCommand(&f.project, QStringLiteral("A"), small, ProcessType::Fill,
                                         {}, {});
    auto *text = static_cast<TextImageData *>(create->symbol()->imageData());
    f.stack.push(create);
    GraphicsItem *item = f.itemOf(f.rootChildren().constFirst().data());
    QVERIFY(item);
    f.controller->selectItems({item});
    const QRectF before = item->sceneBoundingRect();

    f.stack.push(new TextEditCommand(
            text, QStringLiteral("AAAAAAAA\nAAAAAAAA"),
            layoutOf(QStringLiteral("DejaVu Sans"), 40, 1.0, Qt::AlignLeft), ProcessType::Fill));
    QVERIFY(f.controller->carries(item));
    const QRectF after = item->sceneBoundingRect();
    // Guards the premise: a font five times as large, with eight letters on each of two lines,
    // must clearly outgrow the single small letter.
    QVERIFY(after.width() > 2 * before.width() && after.height() > 2 * before.height());
    // Points on the letters' outlines, all over the grown text.
    const QPainterPath outline = item->mapToScene(text->painterPath());
    int found = 0;
    // Every seventh path element is enough to sample the whole text. Elements include curve
    // control points, which need not lie on the outline itself.
    for (int i = 0; i < outline.elementCount(); i += 7) {
        const QPointF point = outline.elementAt(i);
        // Points within one unit of the bounds are skipped, so that rounding at the edge cannot
        // decide a lookup.
        if (!item->sceneBoundingRect().adjusted(1, 1, -1, -1).contains(point))
            continue;
        // Matched by bounding rectangle, because a point on an outline may fall just outside the
        // item's exact shape.
        QVERIFY2(f.scene.items(point, Qt::IntersectsItemBoundingRect).contains(item),
                 qPrintable(QStringLiteral("not found at %1, %2").arg(point.x()).arg(point.y())));
        ++found;
    }
    // Keeps the test from passing with hardly a point looked up.
    QVERIFY(found > 10);
}

void TestTextCommands::parametersGetTheirOwnValuesBack()
{
    CommandFixture f;
    QList<LaserParameter *> parameters;
    QList<LaserParameterValue> before;
    for (int i = 0; i < 3; ++i) {
        const GraphicDataPtr placement = f.placeRect(i * 20, 0);
        LaserParameter *parameter = placement->symbol()->laserParameter();
        // Each parameter gets different values (speeds 500, 600, 700 and powers 10, 30, 50), so an
        // undo that gave all of them the same value back would fail.
        parameter->setValues(settings(500 + 100 * i, 10 + 20 * i));
        parameters.append(parameter);
        before.append(parameter->value());
    }
    const LaserParameterValue value = settings(1200, 77);
    f.stack.push(new ParameterCommand(parameters, value));
    for (LaserParameter *parameter : parameters) {
        QCOMPARE(parameter->value().speed, 1200);
        QCOMPARE(parameter->value().power, 77);
    }
    f.stack.undo();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(parameters.at(i)->value(), before.at(i));
}

void TestTextCommands::orderChangesRoundTrip_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Lists the old indices in their new order. Moving 0 to 2 turns 0, 1, 2 into 1, 2, 0: the
    // target is the position after the symbol is taken out. A target past the end, such as 9,
    // means last; a source out of range changes nothing.
    QTest::addColumn<QList<int>>("after");
    QTest::newRow("first-to-last") << 0 << 2 << QList<int>{1, 2, 0};
    QTest::newRow("last-to-first") << 2 << 0 << QList<int>{2, 0, 1};
    QTest::newRow("beyond-the-end") << 0 << 9 << QList<int>{1, 2, 0};
    QTest::newRow("source-out-of-range") << 5 << 0 << QList<int>{0, 1, 2};
}

void TestTextCommands::orderChangesRoundTrip()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, after);
    CommandFixture f;
    for (int i = 0; i < 3; ++i)
        f.placeRect(i * 20, 0);
    const QList<SymbolPtr> before = f.project.symbols();
    QList<SymbolPtr> expected;
    for (int index : after)
        expected.append(before.at(index));
    // A source out of range, such as 5 of 3, must raise no event, neither when pushed nor when
    // undone.
    const int events = from < before.size() ? 1 : 0;

    f.events.clear();
    f.stack.push(new OrderChangeCommand(&f.project, from, to));
    QCOMPARE(f.project.symbols(), expected);
    QCOMPARE(f.eventCount(ProjectEvent::SymbolOrderChanged), events);
    f.stack.undo();
    QCOMPARE(f.project.symbols(), before);
    // The count runs on from the push, so a real move gives one event for the push and one for the
    // undo.
    QCOMPARE(f.eventCount(ProjectEvent::SymbolOrderChanged), 2 * events);
    // Undo must restore each symbol's own order number too, not just its place in the list.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(before.at(i)->processOrder(), i);
}

// Sets up the application object, which fonts need, before any test runs.
QTEST_MAIN(TestTextCommands)
#include "tst_textcommands.moc"
