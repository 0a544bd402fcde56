#include <canvas/canvasruler.h>

#include <QFontDatabase>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

using TickList = QList<QPair<double, int>>;

TickList asPairs(const QList<CanvasRuler::Tick> &ticks)
{
    TickList pairs;
    for (const CanvasRuler::Tick &tick : ticks)
        pairs.append({tick.position, tick.index});
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

TickList sorted(TickList pairs)
{
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

bool samePairs(const TickList &a, const TickList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (std::abs(a[i].first - b[i].first) > 1e-9 || a[i].second != b[i].second)
            return false;
    }
    return true;
}

QString describe(const TickList &ticks)
{
    QStringList parts;
    for (const auto &[position, index] : ticks)
        parts << QStringLiteral("%1#%2").arg(position).arg(index);
    return parts.join(QLatin1Char(' '));
}

// A ruler of the given length laid out the way the view lays it out.
std::unique_ptr<CanvasRuler> ruler(CanvasRuler::RulerType type, int length)
{
    auto result = std::make_unique<CanvasRuler>(type);
    if (type == CanvasRuler::Horizontal)
        result->resize(length, CanvasRuler::Breadth);
    else
        result->resize(CanvasRuler::Breadth, length);
    return result;
}

bool isLine(QRgb pixel)
{
    // Antialiased ticks on pixel centres come out at the line colour or near it.
    return qGray(pixel) > qGray(CanvasRuler::BaseColor.rgb()) + 40;
}

bool isBase(QRgb pixel)
{
    return std::abs(qGray(pixel) - qGray(CanvasRuler::BaseColor.rgb())) < 8;
}

// Any trace of a number's glyphs. How dark an antialiased stroke comes out is the font's: the
// slanted stroke of a "7" of a thin Helvetica-like face covers no pixel enough to read as a line.
bool isInk(QRgb pixel)
{
    return !isBase(pixel);
}

// Counts paint events of one widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestCanvasRuler : public QObject
{
    Q_OBJECT

private slots:
    void ticks_data();
    void ticks();
    void setUnit_data();
    void setUnit();
    void paintsTicksFromTheCanvasSide_data();
    void paintsTicksFromTheCanvasSide();
    void verticalNumbersReadAcross();
    void verticalNumbersShowEveryDigit_data();
    void verticalNumbersShowEveryDigit();
    void horizontalNumbersLeftOfZeroAreNegative();
    void repaintsOnlyOnChange();
};

void TestCanvasRuler::ticks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("inch");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("origin");
    QTest::addColumn<double>("meter");
    QTest::addColumn<TickList>("expected");
    QTest::addColumn<QList<int>>("labels");

    const int h = CanvasRuler::Horizontal;
    const int v = CanvasRuler::Vertical;
    QTest::newRow("numbered, zero inside")
            << h << 600 << false << 2.0 << 100.0 << 100.0 << TickList{{100, 0}, {300, 1}, {500, 2}}
            << QList<int>{0, 100, 200};
    QTest::newRow("meter 50, zero inside")
            << h << 600 << false << 2.0 << 100.0 << 50.0
            << TickList{{0, 1}, {100, 0}, {200, 1}, {300, 2}, {400, 3}, {500, 4}, {600, 5}}
            << QList<int>{};
    QTest::newRow("meter 25, zero inside")
            << h << 600 << false << 2.0 << 100.0 << 25.0
            << TickList{{0, 2},   {50, 1},  {100, 0}, {150, 1}, {200, 2}, {250, 3}, {300, 4},
                        {350, 5}, {400, 6}, {450, 7}, {500, 8}, {550, 9}, {600, 10}}
            << QList<int>{};
    // The first tick lies one step outside, left of the ruler; numbers go on from there.
    QTest::newRow("zero left of the ruler")
            << h << 600 << false << 1.0 << -250.0 << 100.0
            << TickList{{-50, 2}, {50, 3}, {150, 4}, {250, 5}, {350, 6}, {450, 7}, {550, 8}}
            << QList<int>{200, 300, 400, 500, 600, 700, 800};
    // Everything right of the ruler's end lies left of zero: numbers count up leftwards.
    QTest::newRow("zero right of the ruler")
            << h << 300 << false << 1.0 << 450.0 << 100.0
            << TickList{{350, 1}, {250, 2}, {150, 3}, {50, 4}} << QList<int>{100, 200, 300, 400};
    QTest::newRow("inch, numbered")
            << h << 160 << true << 1.0 << 0.0 << 100.0
            << TickList{{0, 0}, {50.8, 1}, {101.6, 2}, {152.4, 3}} << QList<int>{0, 2, 4, 6};
    QTest::newRow("inch, meter 50")
            << h << 80 << true << 1.0 << 0.0 << 50.0
            << TickList{{0, 0}, {25.4, 1}, {50.8, 2}, {76.2, 3}} << QList<int>{};
    QTest::newRow("inch, meter 25")
            << h << 40 << true << 1.0 << 0.0 << 25.0
            << TickList{{0, 0}, {12.7, 1}, {25.4, 2}, {38.1, 3}} << QList<int>{};
    QTest::newRow("vertical runs along the height")
            << v << 250 << false << 0.5 << 20.0 << 100.0
            << TickList{{20, 0}, {70, 1}, {120, 2}, {170, 3}, {220, 4}}
            << QList<int>{0, 100, 200, 300, 400};
    QTest::newRow("smallest zoom still counts hundreds")
            << h << 1000 << false << 0.5 << 0.0 << 100.0
            << TickList{{0, 0},    {50, 1},   {100, 2},  {150, 3},  {200, 4},  {250, 5},
                        {300, 6},  {350, 7},  {400, 8},  {450, 9},  {500, 10}, {550, 11},
                        {600, 12}, {650, 13}, {700, 14}, {750, 15}, {800, 16}, {850, 17},
                        {900, 18}, {950, 19}, {1000, 20}}
            << QList<int>{0,    100,  200,  300,  400,  500,  600,  700,  800,  900, 1000,
                          1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000};
    QTest::newRow("largest zoom, far from zero") << h << 600 << false << 200.0 << -1000000.0
                                                 << 100.0 << TickList{{0, 50}} << QList<int>{5000};
}

void TestCanvasRuler::ticks()
{
    QFETCH(int, type);
    QFETCH(int, length);
    QFETCH(bool, inch);
    QFETCH(double, zoom);
    QFETCH(double, origin);
    QFETCH(double, meter);
    QFETCH(TickList, expected);
    QFETCH(QList<int>, labels);

    auto r = ruler(CanvasRuler::RulerType(type), length);
    r->setUnit(inch ? QPageSize::Inch : QPageSize::Millimeter);
    r->setRulerZoom(zoom);
    r->setOrigin(origin);

    const TickList actual = asPairs(r->ticks(meter));
    QVERIFY2(samePairs(actual, sorted(expected)), qPrintable(describe(actual)));
    if (!labels.isEmpty()) {
        QList<int> written;
        for (const auto &tick : r->ticks(meter))
            written << r->label(tick.index);
        std::sort(written.begin(), written.end());
        QCOMPARE(written, labels);
    }
}

void TestCanvasRuler::setUnit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("rulerUnit");
    QTest::addColumn<int>("numberPerStep");

    QTest::newRow("millimetre") << int(QPageSize::Millimeter) << 1.0 << 100;
    QTest::newRow("inch") << int(QPageSize::Inch) << 0.508 << 2;
    // Any other unit is drawn as millimetres.
    QTest::newRow("point") << int(QPageSize::Point) << 1.0 << 100;
    QTest::newRow("cicero") << int(QPageSize::Cicero) << 1.0 << 100;
}

void TestCanvasRuler::setUnit()
{
    QFETCH(int, unit);
    QFETCH(double, rulerUnit);
    QFETCH(int, numberPerStep);

    CanvasRuler r(CanvasRuler::Horizontal);
    // From inch first, so that going back to millimetres has to reset the scale.
    r.setUnit(QPageSize::Inch);
    r.setUnit(QPageSize::Unit(unit));
    QCOMPARE(r.rulerUnit(), rulerUnit);
    QCOMPARE(r.label(1), numberPerStep);
    QCOMPARE(r.label(3), 3 * numberPerStep);
}

void TestCanvasRuler::paintsTicksFromTheCanvasSide_data()
{
    QTest::addColumn<int>("type");

    QTest::newRow("horizontal") << int(CanvasRuler::Horizontal);
    QTest::newRow("vertical") << int(CanvasRuler::Vertical);
}

// At 2 px/mm with zero at pixel 100: the numbered tick at 100 crosses the whole ruler, the one
// at 200 (meter 50) covers the three quarters next to the canvas, the one at 150 (meter 25) the
// half next to it, and nothing is drawn at 120.
void TestCanvasRuler::paintsTicksFromTheCanvasSide()
{
    QFETCH(int, type);
    const bool horizontal = type == CanvasRuler::Horizontal;
    auto r = ruler(CanvasRuler::RulerType(type), 600);
    r->setRulerZoom(2.0);
    r->setOrigin(100.0);
    const QImage image = r->grab().toImage();

    // (along, across) -> the pixel, across 0 being the edge away from the canvas.
    const auto at = [&](int along, int across) {
        return horizontal ? image.pixel(along, across) : image.pixel(across, along);
    };
    const int far = CanvasRuler::Breadth - 1;
    QVERIFY(isLine(at(100, 1)));
    QVERIFY(isLine(at(100, far)));
    QVERIFY(isBase(at(200, 2)));
    QVERIFY(isLine(at(200, 6)));
    QVERIFY(isLine(at(200, far)));
    QVERIFY(isBase(at(150, 7)));
    QVERIFY(isLine(at(150, 11)));
    QVERIFY(isLine(at(150, far)));
    QVERIFY(isBase(at(120, far)));
    QVERIFY(isBase(at(120, 1)));
}

// The vertical ruler writes a number that fits across it horizontally, on a baseline just above
// the tick, so the text of "0" lies in the line above y = 100 and nothing is written below the
// tick.
void TestCanvasRuler::verticalNumbersReadAcross()
{
    auto r = ruler(CanvasRuler::Vertical, 400);
    r->setRulerZoom(2.0);
    r->setOrigin(100.0);
    const QImage image = r->grab().toImage();

    int above = 0;
    int below = 0;
    int top = 100;
    for (int y = 70; y < 110; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (!isInk(image.pixel(x, y)) || y == 100)
                continue;
            (y < 100 ? above : below) += 1;
            top = std::min(top, y);
        }
    }
    QVERIFY(above > 0);
    QCOMPARE(below, 0);
    // One line of the ruler's 10-pixel font.
    QVERIFY2(top >= 88, qPrintable(QString::number(top)));
}

void TestCanvasRuler::verticalNumbersShowEveryDigit_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("aboveZero");
    QTest::addColumn<int>("bands");
    // The ruler's own font, whatever its family resolves to on this machine, and those of the
    // faces that commonly stand in for it that are installed.
    QStringList families{QString()};
    for (const QString &family : {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                  QStringLiteral("Nimbus Sans"), QStringLiteral("FreeSans")}) {
        if (QFontDatabase::hasFamily(family))
            families << family;
    }
    for (const QString &family : std::as_const(families)) {
        const QByteArray named = family.isEmpty() ? QByteArray() : ' ' + family.toUtf8();
        const char *in = named.constData();
        // One digit reads across; four and more never fit in the ruler's breadth.
        QTest::addRow("0%s", in) << family << 0 << false << 1;
        QTest::addRow("1200%s", in) << family << 12 << false << 4;
        QTest::addRow("10000%s", in) << family << 100 << false << 5;
        // Above zero the scene's coordinates are negative: the minus sign takes a band of its own.
        QTest::addRow("-100%s", in) << family << 1 << true << 4;
        QTest::addRow("-700%s", in) << family << 7 << true << 4;
        QTest::addRow("-1200%s", in) << family << 12 << true << 5;
    }
}

// A number too long to read across the vertical ruler stands sign and digits one above the
// other, each apart, and none is cut off at the ruler's edge; every one lies above its tick.
void TestCanvasRuler::verticalNumbersShowEveryDigit()
{
    QFETCH(QString, family);
    QFETCH(int, index);
    QFETCH(bool, aboveZero);
    QFETCH(int, bands);
    // At 2 px/mm the nearest other tick lies 50 px away.
    const int length = 120 + index * 200;
    const int origin = aboveZero ? length - 60 : 60;
    const int tick = aboveZero ? origin - index * 200 : origin + index * 200;
    auto r = ruler(CanvasRuler::Vertical, length);
    if (!family.isEmpty()) {
        QFont font(family);
        font.setPixelSize(r->font().pixelSize());
        r->setFont(font);
    }
    r->setRulerZoom(2.0);
    r->setOrigin(origin);
    const QImage image = r->grab().toImage();

    // Rows of ink above the tick, and the rightmost column they reach.
    QList<bool> inked;
    int right = 0;
    for (int y = tick - 48; y < tick; ++y) {
        bool any = false;
        for (int x = 0; x < CanvasRuler::Breadth; ++x) {
            if (isInk(image.pixel(x, y))) {
                any = true;
                right = std::max(right, x);
            }
        }
        inked.append(any);
    }
    for (int y = tick + 1; y < tick + 40; ++y) {
        for (int x = 0; x < 8; ++x)
            QVERIFY2(!isInk(image.pixel(x, y)), "written below the tick");
    }
    QVERIFY2(right < CanvasRuler::Breadth - 1, qPrintable(QString::number(right)));
    // Bands of inked rows: one for a number read across, one for each digit of a stacked one.
    int seen = 0;
    for (qsizetype i = 0; i < inked.size(); ++i)
        seen += inked.at(i) && (i == 0 || !inked.at(i - 1)) ? 1 : 0;
    QCOMPARE(seen, bands);
}

// Left of zero the horizontal ruler writes its numbers with a minus sign before them: "-100"
// reaches further than "100" does right of zero.
void TestCanvasRuler::horizontalNumbersLeftOfZeroAreNegative()
{
    auto r = ruler(CanvasRuler::Horizontal, 1000);
    r->setRulerZoom(2.0);
    r->setOrigin(500.0);
    const QImage image = r->grab().toImage();
    // The columns of ink of the number written right of a tick, up to the next tick.
    const auto inkWidth = [&](int tick) {
        int first = -1;
        int last = -1;
        for (int x = tick + 1; x < tick + 45; ++x) {
            for (int y = 0; y < 8; ++y) {
                if (isInk(image.pixel(x, y))) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
        }
        return first < 0 ? 0 : last - first + 1;
    };
    const int negative = inkWidth(300);
    const int positive = inkWidth(700);
    QVERIFY(positive > 0);
    QVERIFY2(negative >= positive + 3,
             qPrintable(QStringLiteral("%1 against %2").arg(negative).arg(positive)));
    QVERIFY(inkWidth(100) >= inkWidth(900) + 3);
}

void TestCanvasRuler::repaintsOnlyOnChange()
{
    CanvasRuler r(CanvasRuler::Horizontal);
    r.resize(300, CanvasRuler::Breadth);
    r.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r));
    PaintCounter counter;
    r.installEventFilter(&counter);
    const auto paintsAfter = [&](const std::function<void()> &change) {
        QCoreApplication::processEvents();
        counter.paints = 0;
        change();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return counter.paints;
    };

    QCOMPARE(paintsAfter([&] { r.setOrigin(0.0); }), 0);
    QCOMPARE(paintsAfter([&] { r.setRulerZoom(1.0); }), 0);
    QCOMPARE(paintsAfter([&] { r.setUnit(QPageSize::Millimeter); }), 0);
    QCOMPARE(paintsAfter([&] { r.setRulerUnit(1.0); }), 0);
    QVERIFY(paintsAfter([&] { r.setOrigin(12.5); }) > 0);
    QVERIFY(paintsAfter([&] { r.setRulerZoom(3.0); }) > 0);
    QVERIFY(paintsAfter([&] { r.setUnit(QPageSize::Inch); }) > 0);
    QCOMPARE(r.rulerUnit(), 0.508);
    // A NaN never equals the value held, so it always repaints, and it draws no tick.
    QVERIFY(paintsAfter([&] { r.setOrigin(std::nan("")); }) > 0);
    QVERIFY(paintsAfter([&] { r.setOrigin(std::nan("")); }) > 0);
    QVERIFY(r.ticks(100.0).isEmpty());
}

QTEST_MAIN(TestCanvasRuler)
#include "tst_canvasruler.moc"
