// The shortcuts of the job writers against the long ways they stand for: the number forms
// against QString::number, and the items' settings shared along a run of items against each
// item's settings made on their own.

#include "support/documentfixture.h"
#include "writerhelpers_p.h"

#include <gcode/gcodecreator.h>

#include <document/laserparameter.h>
#include <document/vectorimagedata.h>

#include <QPainterPath>
#include <QRandomGenerator>
#include <QTest>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

using namespace fixture;

namespace {

double fromBits(quint64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The first value that differs from QString::number in any of the three forms, in a point line
// or in a line form, with the forms, or an empty text.
QString firstDifference(const QList<double> &values)
{
    for (const double value : values) {
        const QString forms[] = {writer::mm(value), writer::mm3(value), writer::mm4(value)};
        for (int decimals = 2; decimals <= 4; ++decimals) {
            const QString expected = QString::number(value, 'f', decimals);
            if (forms[decimals - 2] != expected) {
                return QStringLiteral("%1 with %2 decimals: %3, where Qt writes %4")
                        .arg(QString::number(value, 'g', 17))
                        .arg(decimals)
                        .arg(forms[decimals - 2], expected);
            }
        }
        const QPointF point(value, -value);
        const QString line = writer::pointLine(QLatin1StringView("G1X"), point);
        const QString expected = QLatin1String("G1X") + QString::number(value, 'f', 2)
                                 + QLatin1Char('Y') + QString::number(-value, 'f', 2);
        if (line != expected)
            return QStringLiteral("point line %1, where Qt writes %2").arg(line, expected);
        // Forms split once and forms left to QString::arg.
        for (const QString &form :
             {QStringLiteral("G0X%1"), QStringLiteral("G1Y%1 S0"), QStringLiteral("%1"),
              QStringLiteral("X%1Y%2"), QStringLiteral("X%10 %1"), QStringLiteral("X%12")}) {
            const QString written = writer::NumberForm(form)(value);
            const QString byQt = form.arg(QString::number(value, 'f', 2));
            if (written != byQt)
                return QStringLiteral("line %1, where Qt writes %2").arg(written, byQt);
        }
    }
    return QString();
}

} // namespace

class tst_WriterHelpers : public QObject
{
    Q_OBJECT

private slots:
    void numbersAsQtWritesThem_data();
    void numbersAsQtWritesThem();
    void manyNumbersAsQtWritesThem_data();
    void manyNumbersAsQtWritesThem();
    void wholeNumbersAsQtWritesThem();
    void settingsOfEachItemInARun_data();
    void settingsOfEachItemInARun();
};

void tst_WriterHelpers::numbersAsQtWritesThem_data()
{
    QTest::addColumn<double>("value");

    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char *name;
        double value;
    } rows[] = {
            {"zero", 0.0},
            {"negative-zero", -0.0},
            {"whole", 12.0},
            {"negative-whole", -12.0},
            {"two-decimals", 12.34},
            {"tie-0.125", 0.125},
            {"tie-0.375", 0.375},
            {"tie-negative-0.125", -0.125},
            {"tie-2.5-hundredths", 0.025},
            {"near-tie-0.005", 0.005},
            {"near-tie-1.005", 1.005},
            {"near-tie-2.675", 2.675},
            {"near-tie-1.0005", 1.0005},
            {"near-tie-0.00005", 0.00005},
            {"near-tie-99.995", 99.995},
            {"tie-sixteenth", 0.0625},
            {"tie-thirty-second", 0.03125},
            {"tie-large", 123456.125},
            {"sum-of-tenths", 0.1 + 0.2},
            {"third", 1.0 / 3.0},
            {"two-thirds-negative", -2.0 / 3.0},
            {"rounds-up-to-whole", 9.999},
            {"rounds-up-a-digit", 99.9999},
            {"small-negative-rounds-to-zero", -0.001},
            {"small-negative-under-half", -0.004999},
            {"small-positive-under-half", 0.004999},
            {"small-negative-over-half", -0.0051},
            {"tiny", 1e-300},
            {"tiny-negative", -1e-300},
            {"denormal", 5e-324},
            {"work-area", 299.99},
            {"beyond-2^40-hundredths", 1.2e10},
            {"at-2^40", 1099511627776.0},
            {"large", 1e15},
            {"large-with-fraction", 4503599627370495.5},
            {"huge", 1e300},
            {"huge-negative", -1.7976931348623157e308},
            {"infinity", inf},
            {"negative-infinity", -inf},
            {"nan", std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.value;
}

void tst_WriterHelpers::numbersAsQtWritesThem()
{
    QFETCH(double, value);
    QCOMPARE(firstDifference({value}), QString());
}

void tst_WriterHelpers::manyNumbersAsQtWritesThem_data()
{
    QTest::addColumn<QList<double>>("values");

    // Fixed seeds: a difference found once is found again.
    QRandomGenerator random(20261216);
    const int count = 40000;
    QList<double> uniform;
    QList<double> bits;
    QList<double> ties;
    QList<double> decimals;
    for (int i = 0; i < count; ++i) {
        uniform.append(random.bounded(4000.0) - 2000.0);
        // Any bits with an exponent from 2^-30 to 2^45, where the shortcut works and stops,
        // both signs; and now and then any finite double at all, which Qt writes in hundreds
        // of digits.
        const quint64 exponent = quint64(1023 - 30 + random.bounded(76)) << 52;
        const quint64 mantissa = random.generate64() & ((quint64(1) << 52) - 1);
        const quint64 sign = quint64(random.bounded(2)) << 63;
        bits.append(fromBits(sign | exponent | mantissa));
        if (i % 20 == 0) {
            double value;
            do {
                value = fromBits(random.generate64());
            } while (!std::isfinite(value));
            bits.append(value);
        }
        // Multiples of 1/32 are exact ties at two, three or four decimals; a few units in the
        // last place either way stand next to them.
        const double tie = (random.bounded(-400000, 400000) * 2 + 1) / 32.0;
        ties.append(std::nextafter(tie, tie + (i % 3 - 1)));
        // Values written to a few more decimals than kept, as coordinates come.
        decimals.append(random.bounded(-3000000, 3000000) / 10000.0);
    }
    QTest::newRow("uniform-work-area") << uniform;
    QTest::newRow("any-bits") << bits;
    QTest::newRow("ties-and-neighbours") << ties;
    QTest::newRow("tenths-of-thousandths") << decimals;
}

void tst_WriterHelpers::manyNumbersAsQtWritesThem()
{
    QFETCH(QList<double>, values);
    QCOMPARE(firstDifference(values), QString());
}

void tst_WriterHelpers::wholeNumbersAsQtWritesThem()
{
    QList<int> values{0,    1,     -1,     9,       10,      -10,        255,
                      6000, 99999, 100000, INT_MAX, INT_MIN, INT_MIN + 1};
    QRandomGenerator random(1216);
    for (int i = 0; i < 20000; ++i)
        values.append(int(random.generate()));
    for (const int value : std::as_const(values))
        QCOMPARE(writer::whole(value), QString::number(value));
}

void tst_WriterHelpers::settingsOfEachItemInARun_data()
{
    QTest::addColumn<int>("dialect");
    QTest::addColumn<bool>("verticalHatching");

    QTest::newRow("gen1") << int(GCode::Gen1) << true;
    QTest::newRow("gen2") << int(GCode::Gen2) << true;
    QTest::newRow("gen2-without-vertical-hatching") << int(GCode::Gen2) << false;
}

// Items one after the other whose settings stay, then change in one respect at a time (each of
// the settings, the pitch only past what a file keeps, the name), then come back: each item's
// part of the job is what the item gives alone.
void tst_WriterHelpers::settingsOfEachItemInARun()
{
    QFETCH(int, dialect);
    QFETCH(bool, verticalHatching);

    GCodeConfig config = configFor(GCode::Version(dialect));
    config.setSeekMode(GCodeConfig::Quality);
    LaserParameter::Limits limits{7000, verticalHatching};
    config.setParameterLimits(limits);

    struct Settings
    {
        int speed = 1200;
        int power = 50;
        int times = 1;
        Hatch hatch{Hatch::Horizontal, 0.5};
        QString name = QStringLiteral("item");
        bool enable = true;
    };
    QList<Settings> run(3);
    const auto changed = [&run](const std::function<void(Settings &)> &change) {
        Settings settings = run.constLast();
        change(settings);
        run << settings << settings;
    };
    changed([](Settings &s) { s.speed = 1300; });
    changed([](Settings &s) { s.speed = 9000; }); // beyond the limits
    changed([](Settings &s) { s.power = 70; });
    changed([](Settings &s) { s.times = 2; });
    changed([](Settings &s) { s.hatch.setPitch(0.503); }); // the same pitch in a file
    changed([](Settings &s) { s.hatch.setPitch(0.507); });
    changed([](Settings &s) { s.hatch.setPattern(Hatch::Grid); });
    changed([](Settings &s) { s.hatch.setPattern(Hatch::Vertical); });
    changed([](Settings &s) { s.name = QStringLiteral("other"); });
    changed([](Settings &s) { s.enable = false; });
    changed([](Settings &s) { s.enable = true; });
    run << run.constFirst();

    const int savedMaxSpeed = LaserParameter::MaxSpeed;
    LaserParameter::MaxSpeed = 10000;
    const auto restore = qScopeGuard([savedMaxSpeed] { LaserParameter::MaxSpeed = savedMaxSpeed; });

    // Fill and stroke alternate, so that the pitch and the pattern show.
    const auto item = [](const Settings &s, int index) {
        QPainterPath shape;
        shape.addRect(index * 3.0, 1.0, 2.0, 1.5);
        auto *artwork = index % 2 == 0 ? static_cast<ImageData *>(
                                new VectorFillImageData({shape}, QColor(Qt::black)))
                                       : new VectorStrokeImageData({shape}, QColor(Qt::black));
        auto *parameter = new LaserParameter(s.speed, s.power, s.times, 254, s.hatch, Blow::High);
        parameter->setEnable(s.enable);
        parameter->setName(s.name);
        return SymbolPtr::create(artwork, parameter, QStringLiteral("item"));
    };
    // Under the limits of the config rather than the process's.
    const auto generate = [&config](const DocumentBuilder &document) {
        const PlacementSnapshot snapshot = document.project.placementSnapshot();
        return GCodeCreator::create(config, snapshot.placements()).lines();
    };
    // One item alone, first in process order.
    const auto alone = [&item, &generate](const Settings &s, int index) {
        DocumentBuilder document;
        const SymbolPtr symbol = item(s, index);
        document.project.addSymbol(symbol);
        symbol->setProcessOrder(0);
        document.place(symbol);
        return generate(document);
    };

    DocumentBuilder whole;
    for (int i = 0; i < run.size(); ++i) {
        const SymbolPtr symbol = item(run.at(i), i);
        whole.project.addSymbol(symbol);
        symbol->setProcessOrder(i);
        whole.place(symbol);
    }
    const QStringList lines = generate(whole);

    // The job's start and end are those of an empty document; each item's part is the part
    // between them in the item's own job.
    const QStringList frame = generate(DocumentBuilder());
    qsizetype start = 0;
    while (start < frame.size() && start < lines.size() && lines.at(start) == frame.at(start))
        ++start;
    const qsizetype end = frame.size() - start;
    QVERIFY(start > 0 && end > 0);
    QStringList parts;
    for (int i = 0; i < run.size(); ++i) {
        const QStringList own = alone(run.at(i), i);
        parts += own.mid(start, own.size() - start - end);
    }
    QCOMPARE(lines.mid(start, lines.size() - start - end), parts);
    QCOMPARE(lines.mid(lines.size() - end), frame.mid(start));
}

QTEST_MAIN(tst_WriterHelpers)
#include "tst_writerhelpers.moc"
