/*
 * Pins how ScanCorrectionValue reads and writes its JSON text and how it interpolates an offset
 * from a speed. Each _data method fills a table of rows and the method with the matching name runs
 * once per row, fetching the cells by column name, so the strings in addColumn and the names in
 * QFETCH must agree. Reading and writing are held against literal text before the round trip joins
 * them, and the lookup tests fill the value directly through setEnabled and x(). Every row builds
 * its own value, so no state passes between rows.
 */
#include <gcode/scancorrectionvalue.h>

#include <QTest>

#include <limits>

using Table = QMap<int, double>;

using namespace Qt::StringLiterals;

class tst_ScanCorrectionValue : public QObject
{
    Q_OBJECT

private slots:
    void defaultIsDisabledAndEmpty();
    void fromJson_data();
    void fromJson();
    void toJson_data();
    void toJson();
    void roundTrip_data();
    void roundTrip();
    void xValueOf_data();
    void xValueOf();
    void yValueOfIsAlwaysZero();
};

// The lookup runs on an empty table here, so it must give 0.0 without relying on a first or last
// entry.
void tst_ScanCorrectionValue::defaultIsDisabledAndEmpty()
{
    const ScanCorrectionValue value;
    QVERIFY(!value.enabled());
    QVERIFY(value.x().isEmpty());
    QCOMPARE(value.xValueOf(1000), 0.0);
}

void tst_ScanCorrectionValue::fromJson_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<Table>("table");

    // Text that cannot be parsed, or whose root is an array, gives the same result as a default
    // value: disabled, with no entries.
    QTest::newRow("empty-text") << QString() << false << Table();
    QTest::newRow("malformed") << u"{\"enabled\":true,\"x\":["_s << false << Table();
    QTest::newRow("array-document") << u"[{\"speed\":1000,\"value\":0.1}]"_s << false << Table();
    // Without an "enabled" key the flag follows from the table: an "x" array with an entry
    // switches the value on, while the rows below that lack a usable "x" array stay off.
    QTest::newRow("no-enabled-entry-enables")
            << u"{\"ver\":1,\"x\":[{\"speed\":1000,\"value\":0.1}]}"_s << true
            << Table{{1000, 0.1}};
    QTest::newRow("enabled-false-keeps-entry")
            << u"{\"enabled\":false,\"x\":[{\"speed\":1000,\"value\":0.1}]}"_s << false
            << Table{{1000, 0.1}};
    QTest::newRow("enabled-true-empty-table")
            << u"{\"enabled\":true,\"x\":[]}"_s << true << Table();
    // An explicit flag wins wherever it stands in the text. Letting the entry decide would give
    // true here.
    QTest::newRow("enabled-before-x-in-text-still-decides")
            << u"{\"x\":[{\"speed\":1,\"value\":1}],\"enabled\":false}"_s << false
            << Table{{1, 1.0}};
    // A flag of the wrong type counts as false, not as absent; treated as absent, the entry would
    // have enabled the value.
    QTest::newRow("enabled-not-boolean-is-false")
            << u"{\"enabled\":1,\"x\":[{\"speed\":1000,\"value\":0.1}]}"_s << false
            << Table{{1000, 0.1}};
    QTest::newRow("no-keys") << u"{}"_s << false << Table();
    QTest::newRow("x-key-is-case-sensitive")
            << u"{\"X\":[{\"speed\":1000,\"value\":0.1}]}"_s << false << Table();
    QTest::newRow("x-not-array") << u"{\"x\":{\"speed\":1000,\"value\":0.1}}"_s << false << Table();
    // The table is keyed by speed, so the later 0.3 replaces the earlier 0.1.
    QTest::newRow("same-speed-last-wins")
            << u"{\"x\":[{\"speed\":1000,\"value\":0.1},{\"speed\":1000,\"value\":0.3}]}"_s << true
            << Table{{1000, 0.3}};
    // A speed that is not a whole number within int range becomes key 0, and its entry is kept,
    // not dropped. The next two rows reach the same result with 1000.5 and with 3000000000, which
    // is above the int maximum of 2147483647.
    QTest::newRow("speed-as-string-is-zero")
            << u"{\"x\":[{\"speed\":\"1000\",\"value\":0.2}]}"_s << true << Table{{0, 0.2}};
    QTest::newRow("fractional-speed-is-zero")
            << u"{\"x\":[{\"speed\":1000.5,\"value\":0.2}]}"_s << true << Table{{0, 0.2}};
    QTest::newRow("speed-beyond-int-is-zero")
            << u"{\"x\":[{\"speed\":3000000000,\"value\":0.2}]}"_s << true << Table{{0, 0.2}};
    QTest::newRow("value-as-string-is-zero")
            << u"{\"x\":[{\"speed\":500,\"value\":\"0.2\"}]}"_s << true << Table{{500, 0.0}};
    // The bare 7 is read like an object without keys, so it adds an entry with speed 0 and value
    // 0.0.
    QTest::newRow("element-not-object") << u"{\"x\":[7,{\"speed\":500,\"value\":0.5}]}"_s << true
                                        << Table{{0, 0.0}, {500, 0.5}};
    QTest::newRow("entries-sorted-by-speed")
            << u"{\"enabled\":true,\"ver\":1,\"x\":[{\"speed\":3000,\"value\":0.6},{\"speed\":1000,\"value\":0.2}]}"_s
            << true << Table{{1000, 0.2}, {3000, 0.6}};
}

void tst_ScanCorrectionValue::fromJson()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(Table, table);

    const ScanCorrectionValue value = ScanCorrectionValue::fromJson(text);
    QCOMPARE(value.enabled(), enabled);
    QCOMPARE(value.x(), table);
}

void tst_ScanCorrectionValue::toJson_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<Table>("table");
    QTest::addColumn<QString>("text");

    // The text is compared as a whole, so key order, the absence of spaces and the empty "x" array
    // are all part of the expected format.
    QTest::newRow("disabled-empty")
            << false << Table() << u"{\"enabled\":false,\"ver\":1,\"x\":[]}"_s;
    // The initializer lists 3000 first, but QMap iterates by ascending key, so 1000 is written
    // first.
    QTest::newRow("enabled-two-entries")
            << true << Table{{3000, 0.6}, {1000, 0.2}}
            << u"{\"enabled\":true,\"ver\":1,\"x\":[{\"speed\":1000,\"value\":0.2},{\"speed\":3000,\"value\":0.6}]}"_s;
    QTest::newRow("disabled-keeps-table")
            << false << Table{{500, -1.5}}
            << u"{\"enabled\":false,\"ver\":1,\"x\":[{\"speed\":500,\"value\":-1.5}]}"_s;
}

void tst_ScanCorrectionValue::toJson()
{
    QFETCH(bool, enabled);
    QFETCH(Table, table);
    QFETCH(QString, text);

    ScanCorrectionValue value;
    value.setEnabled(enabled);
    value.x() = table;
    QCOMPARE(value.toJson(), text);
}

void tst_ScanCorrectionValue::roundTrip_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<Table>("table");

    QTest::newRow("disabled-empty") << false << Table();
    QTest::newRow("enabled-empty") << true << Table();
    QTest::newRow("disabled-with-entries") << false << Table{{1000, 0.2}};
    // These doubles need more than 15 significant digits: 0.1 + 0.2 is 0.30000000000000004, and
    // the last one would round to -5. Writing fewer digits would change them on the way back.
    QTest::newRow("offsets-without-short-form")
            << true << Table{{1, 0.1 + 0.2}, {2, 1.0 / 3.0}, {3, -4.999999999999999}};
    QTest::newRow("speed-range-ends") << true
                                      << Table{{std::numeric_limits<int>::min(), -5.0},
                                               {std::numeric_limits<int>::max(), 5.0}};
}

void tst_ScanCorrectionValue::roundTrip()
{
    QFETCH(bool, enabled);
    QFETCH(Table, table);

    ScanCorrectionValue value;
    value.setEnabled(enabled);
    value.x() = table;
    const ScanCorrectionValue back = ScanCorrectionValue::fromJson(value.toJson());
    QCOMPARE(back.enabled(), enabled);
    QCOMPARE(back.x(), table);
    // Exact, not fuzzy: the offsets must read back bit for bit.
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        QVERIFY(back.x().value(it.key()) == it.value());
}

void tst_ScanCorrectionValue::xValueOf_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("expected");

    const Table two{{1000, 0.2}, {3000, 0.6}};
    // Below the first key the line runs from the origin to the first point: 500 / 1000 * 0.2 =
    // 0.1.
    QTest::newRow("below-table-from-zero") << two << true << 500 << 0.1;
    QTest::newRow("at-first-point") << two << true << 1000 << 0.2;
    // Halfway between the keys: 0.2 + (2000 - 1000) / (3000 - 1000) * (0.6 - 0.2) = 0.4.
    QTest::newRow("between-points") << two << true << 2000 << 0.4;
    QTest::newRow("at-last-point") << two << true << 3000 << 0.6;
    // Past the last key the offset stays at 0.6; continuing the slope would give 1.6.
    QTest::newRow("above-table-held") << two << true << 8000 << 0.6;
    QTest::newRow("speed-zero") << two << true << 0 << 0.0;
    QTest::newRow("negative-speed-extrapolates-from-zero") << two << true << -1000 << -0.2;
    // The three disabled rows cover speeds below, on and above the keys, because the flag has to
    // win in each of these cases.
    QTest::newRow("disabled-below") << two << false << 500 << 0.0;
    QTest::newRow("disabled-at-point") << two << false << 1000 << 0.0;
    QTest::newRow("disabled-above") << two << false << 8000 << 0.0;
    QTest::newRow("enabled-empty") << Table() << true << 1000 << 0.0;
    QTest::newRow("one-entry-below") << Table{{2000, 0.4}} << true << 1000 << 0.2;
    QTest::newRow("one-entry-above") << Table{{2000, 0.4}} << true << 2500 << 0.4;
    // The origin serves only speeds below the first key. Here 0 lies between two keys, so the
    // result is 1.0 + 1000 / 2000 * 2.0 = 2.0.
    QTest::newRow("negative-key-below-speed")
            << Table{{-1000, 1.0}, {1000, 3.0}} << true << 0 << 2.0;
    // The keys are 4294967295 apart, which overflows an int subtraction, so the differences have
    // to be taken in a wider type. The result is only about 2.3e-10, where a tiny rounding
    // difference matters, so the expected value is spelled out as slope times distance.
    QTest::newRow("extreme-keys-no-overflow")
            << Table{{std::numeric_limits<int>::min(), -1.0},
                     {std::numeric_limits<int>::max(), 1.0}}
            << true << 0 << (-1.0 + 2.0 / 4294967295.0 * 2147483648.0);
}

void tst_ScanCorrectionValue::xValueOf()
{
    QFETCH(Table, table);
    QFETCH(bool, enabled);
    QFETCH(int, speed);
    QFETCH(double, expected);

    ScanCorrectionValue value;
    value.setEnabled(enabled);
    value.x() = table;
    // QCOMPARE allows doubles a relative tolerance, which shrinks to nothing at zero: rows
    // expecting 0.0 need exactly zero.
    QCOMPARE(value.xValueOf(speed), expected);
}

// The value is enabled and has entries, so a zero cannot come from the flag or from an empty
// table. The speeds fall below, on, between and above the keys.
void tst_ScanCorrectionValue::yValueOfIsAlwaysZero()
{
    ScanCorrectionValue value;
    value.setEnabled(true);
    value.x() = Table{{1000, 0.2}, {3000, 0.6}};
    for (int speed : {0, 500, 1000, 2000, 3000, 8000})
        QCOMPARE(value.yValueOf(speed), 0.0);
}

QTEST_GUILESS_MAIN(tst_ScanCorrectionValue)
#include "tst_scancorrectionvalue.moc"
