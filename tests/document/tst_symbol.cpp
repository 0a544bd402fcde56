/*
 * Exercises Symbol, an item that joins artwork, laser settings, a name, an identifier and a
 * process order. The first tests cover the live item: how its name follows text artwork, which
 * setters announce a change, and that it deletes what it was given. The rest cover snapshot(),
 * which returns a second Symbol that later edits must not reach. It shares vector artwork with the
 * live item but copies text artwork, and successive snapshots can share one copy of equal
 * settings. A typical test takes the snapshot, edits the live item and reads the frozen one again.
 */
#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

using SymbolSetter = std::function<void(Symbol &)>;
// Test data travels through QVariant between addColumn() and QFETCH, so a callable used as a
// column has to be known to the meta-type system.
Q_DECLARE_METATYPE(SymbolSetter)
using SettingsChange = std::function<void(LaserParameter &)>;
Q_DECLARE_METATYPE(SettingsChange)

namespace {

// The caller receives a bare pointer and has to pass it on to a Symbol, which deletes it. The same
// goes for newSquare().
TextImageData *newText(const QString &text)
{
    TextLayout layout;
    layout.font.setPixelSize(10);
    return new TextImageData(text, layout, ProcessType::Fill);
}

VectorImageData *newSquare()
{
    QPainterPath path;
    path.addRect(0, 0, 10, 10);
    return new VectorFillImageData({path}, Qt::red);
}

} // namespace

// A Symbol created in a test lives on the stack or in a smart pointer, so its artwork and settings
// go with it at the end of the test.
class tst_Symbol : public QObject
{
    Q_OBJECT

private slots:
    void identifierForm();

    void textItemNamedAfterText_data();
    void textItemNamedAfterText();
    void textChangeRenames_data();
    void textChangeRenames();
    void otherArtworkChangeRelaysNothing();

    void setterSignals_data();
    void setterSignals();

    void ownsArtworkAndSettings();
    void nullArtworkTolerated();

    void snapshotIsFrozen_data();
    void snapshotIsFrozen();
    void snapshotReusesTextCopyUntilChange();
    void snapshotTextIsTheShownOne();
    void snapshotsShareEqualSettings_data();
    void snapshotsShareEqualSettings();
};

void tst_Symbol::identifierForm()
{
    // The form has 32 lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12. With four
    // hyphens that makes the 36 characters checked below; surrounding braces or capitals would
    // fail.
    static const QRegularExpression form(
            u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_qs);
    Symbol first(newSquare(), "first");
    Symbol second(newSquare(), "second");
    const QString third = Symbol::createRandomId();
    for (const QString &id : {first.id(), second.id(), third}) {
        QCOMPARE(id.size(), 36);
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
    }
    QVERIFY(first.id() != second.id());
    QVERIFY(second.id() != third);
}

void tst_Symbol::textItemNamedAfterText_data()
{
    // Line breaks are dropped from the name, not replaced by spaces: "ab\ncd\n" gives "abcd". A
    // text of breaks alone leaves the name empty instead of falling back on the given one.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("single-line") << "Hello"
                                 << "Hello";
    QTest::newRow("line-feeds") << "ab\ncd\n"
                                << "abcd";
    QTest::newRow("crlf-and-cr") << "a\r\nb\rc"
                                 << "abc";
    QTest::newRow("only-breaks") << "\n\n"
                                 << "";
}

void tst_Symbol::textItemNamedAfterText()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    // The name passed in is overruled at once, since text artwork supplies its own.
    Symbol symbol(newText(text), "given name");
    QCOMPARE(symbol.name(), name);
}

void tst_Symbol::textChangeRenames_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("identifier-made") << QString();
    // As an item read from a file is made.
    QTest::newRow("identifier-given") << u"item-7"_qs;
}

void tst_Symbol::textChangeRenames()
{
    QFETCH(QString, id);
    // A null id selects the constructor that makes an identifier and default settings; otherwise
    // the one taking both is used. Both must connect the artwork's change to the renaming, which
    // is why the same checks run for each.
    const auto made = id.isNull() ? std::make_unique<Symbol>(newText("old"), "given")
                                  : std::make_unique<Symbol>(newText("old"), new LaserParameter,
                                                             "given", id);
    Symbol &symbol = *made;
    QCOMPARE(symbol.name(), u"old"_qs);
    QVERIFY(symbol.laserParameter());
    if (!id.isNull())
        QCOMPARE(symbol.id(), id);
    // The spy is attached after construction, so it counts only what setText() sets off.
    QSignalSpy changed(&symbol, &Symbol::dataChanged);
    // The cast is sound because newText() made this artwork. One call changes both text and name,
    // yet the item must report it only once, with "new\ntext" turned into "newtext".
    static_cast<TextImageData *>(symbol.imageData())->setText("new\ntext");
    QCOMPARE(symbol.name(), u"newtext"_qs);
    QCOMPARE(changed.count(), 1);
}

void tst_Symbol::otherArtworkChangeRelaysNothing()
{
    Symbol symbol(newSquare(), "square");
    QSignalSpy changed(&symbol, &Symbol::dataChanged);
    // Signals are public functions in Qt, so the artwork's change can be raised from outside
    // without altering anything. For artwork other than text the item neither passes it on nor
    // touches its name.
    emit symbol.imageData()->dataChanged();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(symbol.name(), u"square"_qs);
}

void tst_Symbol::setterSignals_data()
{
    QTest::addColumn<SymbolSetter>("setter");
    QTest::addColumn<int>("emitted");
    // Of the three setters only setName() emits dataChanged(). Code that depends on a new
    // identifier or process order gets no notice through this signal.
    QTest::newRow("name-announced") << SymbolSetter([](Symbol &s) { s.setName("n"); }) << 1;
    QTest::newRow("id-silent") << SymbolSetter([](Symbol &s) { s.setId("x"); }) << 0;
    QTest::newRow("order-silent") << SymbolSetter([](Symbol &s) { s.setProcessOrder(4); }) << 0;
}

void tst_Symbol::setterSignals()
{
    QFETCH(SymbolSetter, setter);
    QFETCH(int, emitted);
    Symbol symbol(newSquare(), "square");
    QSignalSpy changed(&symbol, &Symbol::dataChanged);
    setter(symbol);
    QCOMPARE(changed.count(), emitted);
}

void tst_Symbol::ownsArtworkAndSettings()
{
    auto *settings = new LaserParameter(1000, 50, 2, 300, Hatch(), Blow());
    // A QPointer turns null when its object is destroyed, so it can show a deletion without
    // touching freed memory.
    QPointer<ImageData> artwork = newSquare();
    QPointer<LaserParameter> watchedSettings = settings;
    QPointer<LaserParameter> defaults;
    {
        // The inner scope ends the life of both items; the checks after it see what they took with
        // them.
        Symbol symbol(artwork, settings, "square");
        QCOMPARE(symbol.laserParameter(), settings);
        QCOMPARE(symbol.imageData(), artwork.data());
        // An item that was given no process order reports -1.
        QCOMPARE(symbol.processOrder(), -1);

        // Without settings passed in, the item creates its own, equal to a default-constructed
        // value, and owns them as it owns given ones.
        Symbol plain(newSquare(), "plain");
        defaults = plain.laserParameter();
        QVERIFY(defaults);
        QCOMPARE(defaults->value(), LaserParameterValue());
    }
    // All three pointers must have cleared: the artwork and settings handed over, and the settings
    // the second item made for itself.
    QVERIFY(artwork.isNull());
    QVERIFY(watchedSettings.isNull());
    QVERIFY(defaults.isNull());
}

void tst_Symbol::nullArtworkTolerated()
{
    // An item without artwork still gets settings and keeps the given name. Its snapshot must cope
    // with the missing artwork and have none either.
    Symbol symbol(nullptr, "nothing");
    QCOMPARE(symbol.name(), u"nothing"_qs);
    QVERIFY(!symbol.imageData());
    QVERIFY(symbol.laserParameter());
    const SymbolPtr frozen = symbol.snapshot();
    QVERIFY(!frozen->imageData());
}

void tst_Symbol::snapshotIsFrozen_data()
{
    // The second column says whether live and frozen item must point to the same artwork object.
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("shared");
    QTest::newRow("vector-artwork-shared") << false << true;
    QTest::newRow("text-artwork-copied") << true << false;
}

void tst_Symbol::snapshotIsFrozen()
{
    QFETCH(bool, text);
    QFETCH(bool, shared);

    // The cast gives both branches of the conditional a common type, as the two artwork classes
    // are unrelated pointers to the compiler.
    auto live = SymbolPtr::create(text ? static_cast<ImageData *>(newText("AB")) : newSquare(),
                                  "item");
    live->setProcessOrder(3);
    live->laserParameter()->setValues(1200, 40, 2, 300, Hatch(Hatch::Grid, 0.2), Blow::Low, false);
    live->laserParameter()->setName("mine");
    // Recorded before the snapshot and compared again after the edits, so a change in the frozen
    // artwork cannot hide behind a like change in the live one.
    const QRectF artworkBounds = live->imageData()->boundingRect();

    const SymbolPtr frozen = live->snapshot();
    QCOMPARE(frozen->id(), live->id());
    QCOMPARE(frozen->name(), live->name());
    QCOMPARE(frozen->processOrder(), 3);
    QCOMPARE(frozen->laserParameter()->value(), live->laserParameter()->value());
    QCOMPARE(frozen->laserParameter()->name(), u"mine"_qs);
    // Equal values in a different object: were the settings shared, the speed set below would
    // reach the snapshot.
    QVERIFY(frozen->laserParameter() != live->laserParameter());
    QCOMPARE(frozen->imageData() == live->imageData(), shared);
    QCOMPARE(frozen->imageData()->type(), live->imageData()->type());
    QCOMPARE(frozen->imageData()->boundingRect(), artworkBounds);

    // Edits of the live item after the snapshot do not reach it.
    live->setName("renamed");
    live->setProcessOrder(0);
    live->laserParameter()->setSpeed(3000);
    // Only the text artwork is edited, as it is the kind that has to be copied. The new text is
    // longer, so its bounds would differ from the recorded ones if the edit got through.
    if (text)
        static_cast<TextImageData *>(live->imageData())->setText("a much longer text");
    QCOMPARE(frozen->processOrder(), 3);
    QCOMPARE(frozen->laserParameter()->speed(), 1200);
    QCOMPARE(frozen->imageData()->boundingRect(), artworkBounds);
    // Holds for both rows: the vector item is now "renamed" against "item", the text item carries
    // its new text against "AB".
    QVERIFY(frozen->name() != live->name());

    // Shared artwork stays alive with the snapshot after the live item is gone.
    live.reset();
    QCOMPARE(frozen->imageData()->boundingRect(), artworkBounds);
}

void tst_Symbol::snapshotReusesTextCopyUntilChange()
{
    Symbol live(newText("one"), QString());
    const SymbolPtr first = live.snapshot();
    const SymbolPtr second = live.snapshot();
    // Two calls give two separate items, but the text is copied only once as long as it does not
    // change.
    QVERIFY(first != second);
    QCOMPARE(first->imageData(), second->imageData());
    QVERIFY(first->imageData() != live.imageData());

    const QRectF before = first->imageData()->boundingRect();
    static_cast<TextImageData *>(live.imageData())->setText("one two three");
    // The edit makes the kept copy out of date, so this call has to make a fresh one. The earlier
    // snapshots go on holding the old copy with its old bounds.
    const SymbolPtr third = live.snapshot();
    QVERIFY(third->imageData() != first->imageData());
    QCOMPARE(third->imageData()->boundingRect(), live.imageData()->boundingRect());
    QCOMPARE(first->imageData()->boundingRect(), before);
    QVERIFY(third->imageData()->boundingRect().width() > before.width());
    QCOMPARE(third->name(), u"one two three"_qs);
}

void tst_Symbol::snapshotTextIsTheShownOne()
{
    // The copy a job reads on another thread is the text as shown, to the last bit of every
    // point, even where the same text laid out again would come out otherwise: the font
    // engine's advances depend on what was drawn with the font in between.
    TextLayout layout;
    layout.font = QFont(u"DejaVu Sans"_qs);
    layout.font.setPixelSize(12);
    layout.lineHeight = 1.5;
    QString lines;
    for (int i = 0; i < 40; ++i)
        lines += u"Line %1 of engraved plate, quick brown fox\n"_qs.arg(i);
    // The item owns this artwork from the next line on. The bare pointer stays valid because the
    // item lives to the end of the test.
    auto *text = new TextImageData(lines, layout, ProcessType::FillAndStroke);
    Symbol live(text, QString());
    {
        // The order counts: text is drawn with the same font after the artwork was laid out and
        // before the snapshot is taken. Moving this block elsewhere would take away the
        // disturbance the test is about.
        QImage page(400, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&page);
        painter.setFont(layout.font);
        painter.drawText(QPointF(2, 20), lines.left(200));
    }
    const SymbolPtr frozen = live.snapshot();
    // The cast doubles as a check of the copy's class and gives null for another kind of artwork,
    // so the result is tested before use.
    const auto *copy = qobject_cast<const TextImageData *>(frozen->imageData());
    QVERIFY(copy);
    QVERIFY(copy != text);
    const QPainterPath shown = text->painterPath();
    const QPainterPath copied = copy->painterPath();
    // Guards against a path with few or no outlines, for which the loop below would prove little.
    QVERIFY(shown.elementCount() > 1000);
    QCOMPARE(copied.elementCount(), shown.elementCount());
    // Elements are compared by hand because QPainterPath's own comparison allows a small
    // tolerance, while here each coordinate must match exactly.
    int differing = 0;
    for (int i = 0; i < shown.elementCount(); ++i) {
        const QPainterPath::Element a = shown.elementAt(i);
        const QPainterPath::Element b = copied.elementAt(i);
        differing += a.x != b.x || a.y != b.y || a.type != b.type;
    }
    QCOMPARE(differing, 0);
    // Equal outlines are not enough: fill rule, layout, process type, pen and brush also decide
    // how the copy is processed.
    QCOMPARE(copied.fillRule(), shown.fillRule());
    QCOMPARE(copy->boundingRect(), text->boundingRect());
    QCOMPARE(copy->type(), text->type());
    QCOMPARE(copy->text(), text->text());
    QCOMPARE(copy->textLayout().font, text->textLayout().font);
    QCOMPARE(copy->textLayout().lineHeight, 1.5);
    QCOMPARE(copy->processType(), ProcessType::FillAndStroke);
    QCOMPARE(copy->pen(), text->pen());
    QCOMPARE(copy->brush(), text->brush());
}

void tst_Symbol::snapshotsShareEqualSettings_data()
{
    // Each row after the first changes a single property of the second item, so a property left
    // out of the equality check would show up as settings wrongly shared.
    QTest::addColumn<SettingsChange>("change");
    QTest::addColumn<bool>("shared");

    QTest::newRow("equal") << SettingsChange([](LaserParameter &) {}) << true;
    QTest::newRow("name") << SettingsChange([](LaserParameter &p) { p.setName("other"); }) << false;
    QTest::newRow("description") << SettingsChange([](LaserParameter &p) {
        p.setDescription("other");
    }) << false;
    QTest::newRow("speed") << SettingsChange([](LaserParameter &p) { p.setSpeed(1300); }) << false;
    QTest::newRow("enable") << SettingsChange([](LaserParameter &p) { p.setEnable(false); })
                            << false;
}

// Items frozen one after the other share one copy of their settings while the settings are
// equal; each copy holds what its own item held, and edits of the items after do not reach it.
void tst_Symbol::snapshotsShareEqualSettings()
{
    QFETCH(SettingsChange, change);
    QFETCH(bool, shared);

    Symbol first(newSquare(), "first");
    Symbol second(newSquare(), "second");
    Symbol third(newSquare(), "third");
    // The three items start with the same settings in separate objects, so sharing has to come
    // from comparing contents, not addresses.
    for (Symbol *each : {&first, &second, &third}) {
        each->laserParameter()->setValues(1200, 40, 2, 300, Hatch(Hatch::Grid, 0.2), Blow::Low,
                                          true);
        each->laserParameter()->setName("mine");
    }
    change(*second.laserParameter());

    // Starts empty and is handed to the three calls in turn, which lets a later snapshot take up
    // the copy an earlier one left there.
    std::shared_ptr<LaserParameter> settings;
    const SymbolPtr frozenFirst = first.snapshot(settings);
    const SymbolPtr frozenSecond = second.snapshot(settings);
    const SymbolPtr frozenThird = third.snapshot(settings);
    QCOMPARE(frozenFirst->laserParameter() == frozenSecond->laserParameter(), shared);
    // When the second item differs, the third may not take over its settings, even though they
    // were the last ones frozen.
    QCOMPARE(frozenSecond->laserParameter() == frozenThird->laserParameter(), shared);
    for (const auto &[live, frozen] :
         {std::pair{&first, frozenFirst.data()}, std::pair{&second, frozenSecond.data()},
          std::pair{&third, frozenThird.data()}}) {
        // Sharing is between snapshots only; a frozen item must not point to the settings of its
        // live item.
        QVERIFY(frozen->laserParameter() != live->laserParameter());
        QCOMPARE(frozen->laserParameter()->value(), live->laserParameter()->value());
        QCOMPARE(frozen->laserParameter()->name(), live->laserParameter()->name());
        QCOMPARE(frozen->laserParameter()->description(), live->laserParameter()->description());
    }

    // In the row with equal settings the three snapshots hold one object, so a leak from the first
    // or second item would also show in the third, which was not edited.
    first.laserParameter()->setSpeed(3000);
    second.laserParameter()->setName("renamed");
    QCOMPARE(frozenFirst->laserParameter()->speed(), 1200);
    QCOMPARE(frozenThird->laserParameter()->speed(), 1200);
    QCOMPARE(frozenThird->laserParameter()->name(), u"mine"_qs);
}

QTEST_MAIN(tst_Symbol)
#include "tst_symbol.moc"
