// The generators of test grids and measuring grids, driven through their fields and buttons.

#include <panels/creategriditemdialog.h>
#include <panels/createparameteritemsdialog.h>

#include <document/gridlines.h>
#include <document/laserparameter.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <setting/usersetting.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <cmath>

// Drives two dialogs as a user would, one making squares with varied laser settings and the other
// making ruled lines, and checks what they draw, show and emit. Both dialogs read their
// surroundings through the static UserSetting::instance, so a fresh store is put there before a
// test body runs and taken away after it. A typical test builds a dialog on the stack, finds
// fields by object name, types or picks values, then compares field texts, computed items and the
// created signal. The dialog must be built after the settings it is to start from, and axis types
// must be chosen before their ranges are typed.
class tst_TestGrids : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each run of a test function, once per data row, so a
    // setting changed by one row can't reach the next.
    void init();
    void cleanup();

    // Qt Test pairs the functions by name: the one ending in _data fills a table, then its partner
    // runs once per row and reads the columns with QFETCH. A renamed column or function has to be
    // changed in both places.
    void glyphBoxes_data();
    void glyphBoxes();
    void numberLayout_data();
    void numberLayout();

    void defaultGrid();
    void squareColoursAndSettings();
    void axisEdits_data();
    void axisEdits();
    void sweepsKeepTheirEnds_data();
    void sweepsKeepTheirEnds();
    void choosingTheOtherAxisTypeSwitchesIt();
    void strokeDisablesHatch();
    void smallSquaresDropCrowdedRowLabels();
    void fixedValueEdits_data();
    void fixedValueEdits();
    void createEmitsSquaresAndLabels();
    void previewFollowsTheSize();

    void gridLines_data();
    void gridLines();
    void gridSizeIsBounded_data();
    void gridSizeIsBounded();
    void gridSpacingOutOfRangeMakesNoLines();
    void gridCreateEmitsOneOrTwoItems();
    void gridPastTheBoundIsRefusedUpFront_data();
    void gridPastTheBoundIsRefusedUpFront();

private:
    static void type(QLineEdit *edit, const QString &text);
    // Looks a widget up by type and object name. findChild gives null when either doesn't match,
    // and most callers use the result at once, so renaming a widget in a dialog shows up here as a
    // crash and not as a failed comparison.
    template<typename T>
    static T *child(QWidget &dialog, const char *name)
    {
        return dialog.findChild<T *>(QLatin1String(name));
    }

    // Owned by the fixture for one run: allocated in init, deleted in cleanup.
    UserSetting *m_setting = nullptr;
};

void tst_TestGrids::init()
{
    m_setting = new UserSetting;
    UserSetting::instance = m_setting;
    // The expected numbers below rest on these values. The 500 x 300 mm area gives the proposed
    // grid size of 490 x 290, and a spacing of 50 in 2 parts gives lines at 0, 25, 50 and so on.
    // Changing one means working out the tables again.
    m_setting->setWorkArea(QSize(500, 300));
    m_setting->setGridLineSpacing(50);
    m_setting->setGridSubdivisions(2);
}

void tst_TestGrids::cleanup()
{
    // The static pointer is cleared before the object goes, so that it isn't left pointing at
    // freed memory between runs.
    UserSetting::instance = nullptr;
    delete m_setting;
}

// Replaces a field's text as a user would and leaves it, so that editing finishes.
void tst_TestGrids::type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    // The explicit Backspace empties the field even when the new text is empty; otherwise typing
    // alone would replace the selection.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    // Return makes QLineEdit emit editingFinished, which setText would not do.
    QTest::keyClick(edit, Qt::Key_Return);
}

// The edges are in mm from the glyph's own origin. The left edge of "1" at 0.667 and its right
// edge at 1.333 come back in numberLayout_data, added to the start of a cell.
void tst_TestGrids::glyphBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::newRow("power") << "power" << 0.0 << 13.0;
    QTest::newRow("speed") << "speed" << -0.094 << 11.667;
    QTest::newRow("times") << "times" << 0.0 << 11.167;
    QTest::newRow("hatch") << "hatch" << 0.0 << 11.8;
    QTest::newRow("dpi") << "dpi" << 0.0 << 5.333;
    QTest::newRow("one") << "1" << 0.667 << 1.333;
    QTest::newRow("four") << "4" << 0.167 << 1.833;
}

// Every glyph stands 3 mm high between y = 0 and the base line at 3; words end where drawn.
void tst_TestGrids::glyphBoxes()
{
    QFETCH(QString, name);
    QFETCH(double, left);
    QFETCH(double, right);
    using D = CreateParameterItemsDialog;
    const QHash<QString, QPainterPath> glyphs{
            {"power", D::pathTextsPower()}, {"speed", D::pathTextsSpeed()},
            {"times", D::pathTextsTimes()}, {"hatch", D::pathTextsHatch()},
            {"dpi", D::pathTextsDpi()},     {"1", D::pathTexts1()},
            {"4", D::pathTexts4()}};
    // controlPointRect also takes in the control points of curves, so it can reach past the drawn
    // line. The expected edges are measured that way, and boundingRect could give others.
    const QRectF box = glyphs.value(name).controlPointRect();
    QVERIFY2(qAbs(box.left() - left) < 1e-9, qPrintable(QString::number(box.left())));
    QVERIFY2(qAbs(box.right() - right) < 1e-9, qPrintable(QString::number(box.right())));
    QVERIFY(qAbs(box.bottom() - 3) < 1e-9);
    // The top is only held to a narrow band and not to an exact value, since it may differ a
    // little from glyph to glyph.
    QVERIFY(box.top() > -0.1 && box.top() < 0.01);
    // Numbers outside the axis types, among them the -1 that a combo box reports without a
    // selection, must give an empty path.
    QVERIFY(D::craeteAxisNamePath(4).isEmpty());
    QVERIFY(D::craeteAxisNamePath(-1).isEmpty());
}

void tst_TestGrids::numberLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    // A digit's cell is 2.2 wide and the first starts at 2.2. In "12" the 1 therefore begins at
    // 2.2 + 0.667 = 2.867, and the 2 lies in the cell starting at 4.4.
    QTest::newRow("12") << "12" << 2.867 << 4.4 + 1.761;
    // The point takes a cell of only 1.0: it starts at 4.4, so the 5 starts at 5.4 and not at 6.6.
    QTest::newRow("1.5 point") << "1.5" << 2.867 << 5.4 + 1.666;
    QTest::newRow("empty") << "" << 0.0 << 0.0;
    // A minus sign draws nothing but keeps its cell.
    QTest::newRow("minus") << "-1" << 4.4 + 0.667 << 4.4 + 1.333;
}

void tst_TestGrids::numberLayout()
{
    QFETCH(QString, text);
    QFETCH(double, left);
    QFETCH(double, right);
    const QPainterPath path = CreateParameterItemsDialog::createNumberPath(text);
    // An empty path has no box worth comparing, so the zero edges in that row are not used.
    if (text.isEmpty()) {
        QVERIFY(path.isEmpty());
        return;
    }
    const QRectF box = path.controlPointRect();
    QVERIFY2(qAbs(box.left() - left) < 1e-9, qPrintable(QString::number(box.left())));
    QVERIFY2(qAbs(box.right() - right) < 1e-9, qPrintable(QString::number(box.right())));
    if (text == QLatin1String("1.5")) {
        // The point's stroke stands at x = 4.8.
        bool point = false;
        // The box alone can't show the point, which lies between the two digits, so the path is
        // searched for an element at its place.
        for (int i = 0; i < path.elementCount(); ++i)
            point |= qAbs(path.elementAt(i).x - 4.8) < 1e-9
                     && qAbs(path.elementAt(i).y - 2.833) < 1e-9;
        QVERIFY(point);
    }
}

void tst_TestGrids::defaultGrid()
{
    CreateParameterItemsDialog dialog;
    const QList<ParameterItem *> &items = dialog.parameterItems();
    // Power 20 to 100 by 20 gives 5 columns and speed 500 to 3000 by 500 gives 6 rows. The label's
    // "30 + 1" adds the one item that carries the lettering.
    QCOMPARE(items.size(), 30);
    QCOMPARE(child<QLabel>(dialog, "itemContLabel")->text(), QStringLiteral("30 + 1"));
    // The size runs from the origin to the far edge of the last square. Squares of 10 mm with a
    // gap of 3 stand 13 apart, so the last starts at 9 + 4 * 13 = 61 and 9 + 5 * 13 = 74, and ends
    // at 71 and 84.
    QCOMPARE(child<QLabel>(dialog, "sizeLabel")->text(), QStringLiteral("71.0 mm x 84.0 mm"));
    QCOMPARE(items.first()->position, QPointF(9, 9));
    QCOMPARE(items.last()->position, QPointF(61, 74));
    QCOMPARE(items.first()->path.boundingRect(), QRectF(0, 0, 10, 10));
    // The names: POWER over the columns, SPEED reading upwards beside the rows.
    const QPainterPath names = dialog.nameLabelPath();
    const QRectF power = CreateParameterItemsDialog::pathTextsPower().boundingRect();
    const QRectF speed = CreateParameterItemsDialog::pathTextsSpeed().boundingRect();
    const QRectF all = names.boundingRect();
    // Both names are centred: POWER on y = 1.5 and on x = 40, the middle of the columns from 9 to
    // 71; SPEED on x = 1.5 and on y = 46.5, the middle of the rows from 9 to 84. SPEED is turned
    // by a quarter, so its height counts across and its width counts down.
    QVERIFY(qAbs(all.top() - (1.5 - power.height() / 2)) < 1e-6);
    QVERIFY(qAbs(all.left() - (1.5 - speed.height() / 2)) < 1e-6);
    QVERIFY(qAbs(all.bottom() - (46.5 + speed.width() / 2)) < 1e-6);
    QVERIFY(qAbs(all.right() - (40 + power.width() / 2)) < 1e-6);
    const LaserParameter *first = items.first()->laserParameter;
    QCOMPARE(first->power(), 20);
    QCOMPARE(first->speed(), 500);
    QCOMPARE(first->times(), 1);
    QCOMPARE(first->dpi(), 256);
    QCOMPARE(first->hatch().pattern(), Hatch::Horizontal);
    QCOMPARE(first->hatch().pitch(), 0.1);
    QCOMPARE(items.last()->laserParameter->power(), 100);
    QCOMPARE(items.last()->laserParameter->speed(), 3000);
    QCOMPARE(items.first()->processType, ProcessType::Stroke);
    // The fixed fields of the varied settings are closed; so is the pitch, with outlines.
    QVERIFY(!child<QLineEdit>(dialog, "basePower")->isEnabled());
    QVERIFY(!child<QLineEdit>(dialog, "baseSpeed")->isEnabled());
    QVERIFY(child<QLineEdit>(dialog, "baseTimes")->isEnabled());
    QVERIFY(!child<QLineEdit>(dialog, "baseHatch")->isEnabled());
    // Every square and both labels are in the preview.
    QCOMPARE(dialog.previewScene()->items().size(), 32);
}

void tst_TestGrids::squareColoursAndSettings()
{
    CreateParameterItemsDialog dialog;
    const QList<ParameterItem *> &items = dialog.parameterItems();
    // Red is the column divided by the number of columns, green the row divided by the number of
    // rows, and blue stays at 0.5. The first square has 0 for both.
    QCOMPARE(items.at(0)->color, QColor::fromRgbF(0, 0, 0.5, 1));
    // Row 1, column 2 of 5 x 6.
    const ParameterItem *square = items.at(1 * 5 + 2);
    QCOMPARE(square->color, QColor::fromRgbF(2.0f / 5, 1.0f / 6, 0.5f, 1));
    // Column 2 holds 20 + 2 * 20 = 60 and row 1 holds 500 + 1 * 500 = 1000, which shows that the
    // list runs row by row.
    QCOMPARE(square->laserParameter->power(), 60);
    QCOMPARE(square->laserParameter->speed(), 1000);
    for (const ParameterItem *item : items) {
        // The divisor is the count and not the last index, so the largest shares are 4/5 and 5/6
        // and neither channel reaches 1.
        QVERIFY(item->color.redF() < 1);
        QVERIFY(item->color.greenF() < 1);
    }
}

// Each row edits one field of the horizontal axis, which starts as 20 to 100 by 20, and lists what
// all three fields must then show, as correcting one must leave the others consistent.
void tst_TestGrids::axisEdits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("columns");
    // Step 0 becomes 1: 81 columns.
    QTest::newRow("step 0") << "xAxisStep"
                            << "0"
                            << "20"
                            << "100"
                            << "1" << 81;
    QTest::newRow("max above 100") << "xAxisMax"
                                   << "150"
                                   << "20"
                                   << "100"
                                   << "20" << 5;
    // A maximum under the minimum is raised to it, which leaves a sweep of one value.
    QTest::newRow("max below min") << "xAxisMax"
                                   << "10"
                                   << "20"
                                   << "20"
                                   << "20" << 1;
    // Text that isn't a number counts as 0, so the sweep becomes 0, 20, ... 100, which is 6
    // columns.
    QTest::newRow("not a number") << "xAxisMin"
                                  << "abc"
                                  << "0"
                                  << "100"
                                  << "20" << 6;
    // Infinity isn't cut down to the upper limit of 100: the field ends at the minimum, as it does
    // for a maximum that is too small.
    QTest::newRow("infinity") << "xAxisMax"
                              << "inf"
                              << "20"
                              << "20"
                              << "20" << 1;
    QTest::newRow("nan") << "xAxisStep"
                         << "nan"
                         << "20"
                         << "100"
                         << "1" << 81;
    // The next value, 40, would pass 25, so only 20 remains, though the field keeps the 25 as
    // typed.
    QTest::newRow("max within one step") << "xAxisMax"
                                         << "25"
                                         << "20"
                                         << "25"
                                         << "20" << 1;
}

void tst_TestGrids::axisEdits()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, step);
    QFETCH(int, columns);
    CreateParameterItemsDialog dialog;
    dialog.show();
    type(dialog.findChild<QLineEdit *>(field), text);
    QCOMPARE(child<QLineEdit>(dialog, "xAxisMin")->text(), min);
    QCOMPARE(child<QLineEdit>(dialog, "xAxisMax")->text(), max);
    QCOMPARE(child<QLineEdit>(dialog, "xAxisStep")->text(), step);
    QCOMPARE(dialog.configuration()->horizontalAxis->values.size(), columns);
    // The vertical axis is untouched and keeps its 6 speeds.
    QCOMPARE(dialog.parameterItems().size(), columns * 6);
}

// Ranges are given as minimum, maximum and step, in the order in which the fields are typed.
// Counts include both ends: 0 to 100 by 5 is 100 / 5 + 1 = 21 columns.
void tst_TestGrids::sweepsKeepTheirEnds_data()
{
    QTest::addColumn<QString>("xType");
    QTest::addColumn<QStringList>("xRange");
    QTest::addColumn<QString>("yType");
    QTest::addColumn<QStringList>("yRange");
    QTest::addColumn<double>("size");
    // -1: thinned to the limit, keeping the ends.
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    const QStringList powerBy20{"20", "100", "20"};
    const QStringList speedBy500{"500", "3000", "500"};
    QTest::newRow("power 0-100 by 5")
            << "Power" << QStringList{"0", "100", "5"} << "Speed" << speedBy500 << 10.0 << 21 << 6;
    QTest::newRow("speed 500-3000 by 100") << "Power" << powerBy20 << "Speed"
                                           << QStringList{"500", "3000", "100"} << 10.0 << 5 << 26;
    QTest::newRow("power by 1") << "Power" << QStringList{"0", "100", "1"} << "Speed" << speedBy500
                                << 10.0 << 101 << 6;
    QTest::newRow("pitch by 0.05") << "Power" << powerBy20 << "Hatch"
                                   << QStringList{"0.05", "3", "0.05"} << 10.0 << 5 << 60;
    // 71 x 44 squares of 5 mm, 469 x 293.5 mm in all, in the work area of 500 x 300 mm.
    QTest::newRow("beyond the limit within the work area")
            << "Power" << QStringList{"0", "70", "1"} << "Speed"
            << QStringList{"500", "4800", "100"} << 5.0 << 71 << 44;
    // 50 to 6000 by 1 is 5951 speeds, with 5 powers 29755 squares. Only the rows may be thinned
    // here; the 5 columns must stay.
    QTest::newRow("speed by 1 beyond the limit")
            << "Power" << powerBy20 << "Speed" << QStringList{"50", "6000", "1"} << 10.0 << 5 << -1;
    QTest::newRow("both by 1 beyond the limit")
            << "Power" << QStringList{"0", "100", "1"} << "Speed" << QStringList{"50", "6000", "1"}
            << 10.0 << -1 << -1;
    // 60 x 31 = 1860 squares of 20 mm reach 9 + 59 * 23 + 20 = 1386 mm across, far past the work
    // area, but are few enough to keep their step.
    QTest::newRow("pitch and times larger than the work area")
            << "Hatch" << QStringList{"0.05", "3", "0.05"} << "Times" << QStringList{"0", "30", "1"}
            << 20.0 << 60 << 31;
}

namespace {

// Reads back from a square the setting that an axis varies. The axis type is the combo box index,
// so the entries must stand in the order of the ParameterAxis values; a number that isn't one of
// the three cases is read as the pitch.
double settingOf(const ParameterItem *square, int axisType)
{
    const LaserParameter *settings = square->laserParameter;
    switch (axisType) {
    case ParameterAxis::Power:
        return settings->power();
    case ParameterAxis::Speed:
        return settings->speed();
    case ParameterAxis::Times:
        return settings->times();
    default:
        return settings->hatch().pitch();
    }
}

} // namespace

// A sweep keeps the values asked for, its ends included, whenever the grid fits the work area
// or has few enough squares; beyond that the step is raised to a multiple of the one asked for,
// and the minimum and the maximum stay.
void tst_TestGrids::sweepsKeepTheirEnds()
{
    QFETCH(QString, xType);
    QFETCH(QStringList, xRange);
    QFETCH(QString, yType);
    QFETCH(QStringList, yRange);
    QFETCH(double, size);
    QFETCH(int, columns);
    QFETCH(int, rows);
    CreateParameterItemsDialog dialog;
    dialog.show();
    // Filling comes first because the Hatch entry of an axis is enabled only with it. The axis
    // types follow before the ranges, since choosing a type writes that type's default range into
    // the fields.
    child<QComboBox>(dialog, "processType")->setCurrentIndex(1);
    child<QDoubleSpinBox>(dialog, "itemSize")->setValue(size);
    child<QComboBox>(dialog, "xAxisType")->setCurrentText(xType);
    child<QComboBox>(dialog, "yAxisType")->setCurrentText(yType);
    const QStringList fields{"xAxisMin", "xAxisMax", "xAxisStep",
                             "yAxisMin", "yAxisMax", "yAxisStep"};
    const QStringList typed = xRange + yRange;
    for (int i = 0; i < fields.size(); ++i)
        type(dialog.findChild<QLineEdit *>(fields.at(i)), typed.at(i));

    const ParameterItemsConfig *config = dialog.configuration();
    const bool thinned = columns < 0 || rows < 0;
    QCOMPARE(!child<QLabel>(dialog, "limitLabel")->isHidden(), thinned);
    if (thinned) {
        // The lower bound catches a step raised further than needed: a thinned grid must still use
        // more than half of the squares allowed.
        QVERIFY(dialog.parameterItems().size() <= ParameterItemsConfig::MaxSquares);
        QVERIFY(dialog.parameterItems().size() > ParameterItemsConfig::MaxSquares / 2);
        QVERIFY(child<QLabel>(dialog, "limitLabel")->text().contains(u"3000"_qs));
    }
    // Left as it is, the raised step stands for the one asked for; so does the grid.
    const QList<double> xValues = config->horizontalAxis->values;
    const QList<double> yValues = config->verticalAxis->values;
    // Finishing the edit again with the shown, already raised step must not thin the sweep a
    // second time. The values were copied beforehand because these edits may rebuild the axes.
    type(child<QLineEdit>(dialog, "xAxisStep"), child<QLineEdit>(dialog, "xAxisStep")->text());
    type(child<QLineEdit>(dialog, "yAxisMin"), yRange.first());
    QCOMPARE(config->horizontalAxis->values, xValues);
    QCOMPARE(config->verticalAxis->values, yValues);

    QList<ParameterItem *> received;
    connect(&dialog, &CreateParameterItemsDialog::created, this,
            [&](QList<ParameterItem *> items, ImageData *labels) {
                received = items;
                // The receiver of the signal owns the lettering, so it is deleted here.
                delete labels;
            });
    QTest::mouseClick(child<QPushButton>(dialog, "createButton"), Qt::LeftButton);
    const qsizetype nx = xValues.size();
    const qsizetype ny = yValues.size();
    QCOMPARE(received.size(), nx * ny);
    if (columns >= 0)
        QCOMPARE(nx, columns);
    if (rows >= 0)
        QCOMPARE(ny, rows);
    const int xAxis = child<QComboBox>(dialog, "xAxisType")->currentIndex();
    const int yAxis = child<QComboBox>(dialog, "yAxisType")->currentIndex();
    // The squares come row by row: the first holds both minimums, the one at nx - 1 ends the first
    // row with the horizontal maximum, and the last has the vertical maximum.
    QCOMPARE(settingOf(received.first(), xAxis), xRange.at(0).toDouble());
    QCOMPARE(settingOf(received.at(nx - 1), xAxis), xRange.at(1).toDouble());
    QCOMPARE(settingOf(received.first(), yAxis), yRange.at(0).toDouble());
    QCOMPARE(settingOf(received.last(), yAxis), yRange.at(1).toDouble());
    // Every value but the maximum lies on the steps asked for.
    const auto onSteps = [](const QList<double> &values, const QStringList &range) {
        // Stops before the last value, as a raised step needn't land on the maximum. For a pitch
        // from 0.05 by 0.05, a value of 0.15 is 2 steps and passes, while 0.17 is 2.4 steps and
        // fails. The tolerance absorbs rounding in the division.
        for (qsizetype i = 0; i + 1 < values.size(); ++i) {
            const double steps = (values.at(i) - range.at(0).toDouble()) / range.at(2).toDouble();
            if (std::abs(steps - std::round(steps)) > 1e-6)
                return false;
        }
        return std::is_sorted(values.cbegin(), values.cend());
    };
    QVERIFY(onSteps(xValues, xRange));
    QVERIFY(onSteps(yValues, yRange));
}

// The two axes can't vary the same setting. When one is given the type of the other, the other
// takes the type just given up, and its fields are filled with the defaults of that type.
void tst_TestGrids::choosingTheOtherAxisTypeSwitchesIt()
{
    CreateParameterItemsDialog dialog;
    auto *xType = child<QComboBox>(dialog, "xAxisType");
    auto *yType = child<QComboBox>(dialog, "yAxisType");
    // The horizontal axis held power and the vertical speed, so choosing power for the vertical
    // one exchanges them.
    yType->setCurrentIndex(ParameterAxis::Power);
    QCOMPARE(xType->currentIndex(), int(ParameterAxis::Speed));
    QCOMPARE(child<QLineEdit>(dialog, "xAxisMin")->text(), QStringLiteral("500"));
    QCOMPARE(child<QLineEdit>(dialog, "xAxisMax")->text(), QStringLiteral("3000"));
    xType->setCurrentIndex(ParameterAxis::Power);
    QCOMPARE(yType->currentIndex(), int(ParameterAxis::Speed));
    // Times isn't in use by the other axis, so nothing is exchanged and the horizontal axis stays
    // on power.
    yType->setCurrentIndex(ParameterAxis::Times);
    QCOMPARE(xType->currentIndex(), int(ParameterAxis::Power));
    QCOMPARE(dialog.configuration()->verticalAxis->values, (QList<double>{1, 2, 3, 4, 5}));
    xType->setCurrentIndex(ParameterAxis::Times);
    QCOMPARE(yType->currentIndex(), int(ParameterAxis::Power));
    QCOMPARE(child<QLineEdit>(dialog, "yAxisStep")->text(), QStringLiteral("20"));
}

void tst_TestGrids::strokeDisablesHatch()
{
    CreateParameterItemsDialog dialog;
    auto *process = child<QComboBox>(dialog, "processType");
    auto *xType = child<QComboBox>(dialog, "xAxisType");
    // A combo box uses a QStandardItemModel unless given another model, and its items carry the
    // enabled state of the single entries. The enum value serves as the row.
    auto *model = qobject_cast<QStandardItemModel *>(xType->model());
    QVERIFY(!model->item(ParameterAxis::Hatch)->isEnabled());
    process->setCurrentIndex(1);
    QVERIFY(model->item(ParameterAxis::Hatch)->isEnabled());
    // The fixed pitch can be edited while filling as long as no axis varies it.
    QVERIFY(child<QLineEdit>(dialog, "baseHatch")->isEnabled());
    xType->setCurrentIndex(ParameterAxis::Hatch);
    QCOMPARE(child<QLineEdit>(dialog, "xAxisStep")->text(), QStringLiteral("0.05"));
    type(child<QLineEdit>(dialog, "xAxisMin"), "0.1");
    type(child<QLineEdit>(dialog, "xAxisMax"), "0.3");
    type(child<QLineEdit>(dialog, "xAxisStep"), "0.1");
    // A running sum overshooting 0.3 by rounding leaves the maximum out.
    QCOMPARE(dialog.configuration()->horizontalAxis->values.size(), 2);
    QCOMPARE(dialog.parameterItems().first()->processType, ProcessType::Fill);
    QCOMPARE(dialog.parameterItems().first()->laserParameter->hatch().pitch(), 0.1);

    process->setCurrentIndex(0);
    // The vertical axis varies speed, so the hatch axis gives way to power.
    QCOMPARE(xType->currentIndex(), int(ParameterAxis::Power));
    QVERIFY(!model->item(ParameterAxis::Hatch)->isEnabled());
    QVERIFY(!child<QLineEdit>(dialog, "baseHatch")->isEnabled());
}

void tst_TestGrids::smallSquaresDropCrowdedRowLabels()
{
    CreateParameterItemsDialog dialog;
    dialog.show();
    auto *size = child<QDoubleSpinBox>(dialog, "itemSize");
    size->setValue(5);
    QCOMPARE(dialog.parameterItems().size(), 30);
    // Item 5 opens the second row. At 5 mm the gap is 1.5, so rows stand 6.5 apart, against a gap
    // of 3 at 10 mm.
    QCOMPARE(dialog.parameterItems().at(5)->position, QPointF(9, 9 + 6.5));
    // Row labels 500, 1500, 2500 remain: three of six. Column labels all stand.
    const QPainterPath values = dialog.valueLabelPath();
    int rowLabels = 0;
    int columnLabels = 0;
    // Labels are told apart by place, as row labels lie left of the squares, which begin at x = 9.
    // Strokes are counted instead of labels because the path doesn't record where one number ends;
    // a count also doesn't depend on where or how large a number is drawn.
    for (const QPolygonF &stroke : values.toSubpathPolygons()) {
        const QRectF box = stroke.boundingRect();
        if (box.center().x() < 9)
            ++rowLabels;
        else
            ++columnLabels;
    }
    QVERIFY(rowLabels > 0);
    // The same numbers drawn on their own give the stroke counts to expect. A label too many or
    // too few on either side changes the sum.
    const QPainterPath one = CreateParameterItemsDialog::createNumberPath(QStringLiteral("500"));
    const int strokesOf500 = one.toSubpathPolygons().size();
    const int strokesOf1500 = CreateParameterItemsDialog::createNumberPath(QStringLiteral("1500"))
                                      .toSubpathPolygons()
                                      .size();
    const int strokesOf2500 = CreateParameterItemsDialog::createNumberPath(QStringLiteral("2500"))
                                      .toSubpathPolygons()
                                      .size();
    QCOMPARE(rowLabels, strokesOf500 + strokesOf1500 + strokesOf2500);
    int expectedColumns = 0;
    for (int power : {20, 40, 60, 80, 100})
        expectedColumns
                += CreateParameterItemsDialog::createNumberPath(power).toSubpathPolygons().size();
    QCOMPARE(columnLabels, expectedColumns);
}

// Values out of range are brought back into it: 99 times becomes 30. Text that isn't a number
// gives 0 times, while an infinite pitch ends at 0.05 and not at 0.
void tst_TestGrids::fixedValueEdits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("times too many") << "baseTimes"
                                    << "99"
                                    << "30";
    QTest::newRow("times not a number") << "baseTimes"
                                        << "x"
                                        << "0";
    QTest::newRow("pitch infinity") << "baseHatch"
                                    << "inf"
                                    << "0.05";
    QTest::newRow("pitch fine") << "baseHatch"
                                << "0.25"
                                << "0.25";
}

void tst_TestGrids::fixedValueEdits()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    CreateParameterItemsDialog dialog;
    dialog.show();
    // With outlines the pitch field is disabled and would take no keys, so filling is chosen
    // before typing.
    child<QComboBox>(dialog, "processType")->setCurrentIndex(1);
    type(dialog.findChild<QLineEdit *>(field), text);
    QCOMPARE(dialog.findChild<QLineEdit *>(field)->text(), shown);
    const LaserParameter *first = dialog.parameterItems().first()->laserParameter;
    // The square must carry the corrected value as well, not just the field that shows it.
    if (field == QLatin1String("baseTimes"))
        QCOMPARE(first->times(), shown.toInt());
    else
        QCOMPARE(first->hatch().pitch(), shown.toDouble());
}

void tst_TestGrids::createEmitsSquaresAndLabels()
{
    CreateParameterItemsDialog dialog;
    dialog.show();
    QSignalSpy created(&dialog, &CreateParameterItemsDialog::created);
    QList<ParameterItem *> received;
    // Takes over the lettering handed out by the signal, so that it is freed even when a check
    // below fails and returns early.
    std::unique_ptr<ImageData> labels;
    connect(&dialog, &CreateParameterItemsDialog::created, this,
            [&](QList<ParameterItem *> items, ImageData *label) {
                received = items;
                labels.reset(label);
            });
    QTest::mouseClick(child<QPushButton>(dialog, "createButton"), Qt::LeftButton);
    QCOMPARE(created.size(), 1);
    QCOMPARE(received.size(), 30);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The cast checks the kind of item: the lettering must be strokes and not a filled shape, all
    // in one path.
    auto *vector = dynamic_cast<VectorStrokeImageData *>(labels.get());
    QVERIFY(vector);
    QCOMPARE(vector->color(), QColor(Qt::black));
    QCOMPARE(vector->painterPaths().size(), 1);
    QVERIFY(!vector->painterPaths().first().isEmpty());
}

void tst_TestGrids::previewFollowsTheSize()
{
    CreateParameterItemsDialog dialog;
    dialog.show();
    child<QDoubleSpinBox>(dialog, "itemSize")->setValue(20);
    // Gap 3 mm: 5 columns of 23 mm, less one gap, from 9.
    QCOMPARE(dialog.parameterItems().last()->position, QPointF(9 + 4 * 23, 9 + 5 * 23));
    QCOMPARE(child<QLabel>(dialog, "sizeLabel")->text(), QStringLiteral("121.0 mm x 144.0 mm"));
}

void tst_TestGrids::gridLines_data()
{
    QTest::addColumn<double>("spacing");
    QTest::addColumn<int>("subdivisions");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QList<double>>("verticalMain");
    QTest::addColumn<QList<double>>("verticalSub");
    QList<double> main50;
    // Stops at 450 because the proposed width is 490, and a line at 500 would lie outside it.
    for (double x = 0; x <= 450; x += 50)
        main50 << x;
    QList<double> sub25;
    for (double x = 25; x <= 475; x += 50)
        sub25 << x;
    QTest::newRow("default") << 50.0 << 2 << "" << main50 << sub25;
    // One subdivision leaves each spacing whole, so no finer lines are expected.
    QTest::newRow("one subdivision") << 50.0 << 1 << "" << main50 << QList<double>();
    QList<double> sub10{2,  3,  4,  5,  6,  7,  8,  11, 12, 13, 14, 15, 16, 17,
                        18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33,
                        34, 35, 36, 37, 38, 39, 42, 43, 44, 45, 46, 47, 48};
    QTest::newRow("a tenth of the spacing")
            << 10.0 << 10 << "50" << QList<double>{0, 10, 20, 30, 40, 50} << sub10;
    // A width of 0 still has the line at x = 0, where the grid starts.
    QTest::newRow("zero width") << 50.0 << 2 << "0" << QList<double>{0} << QList<double>();
}

namespace {

// The x of every vertical line (one move and one line to the same x) of a grid path.
QList<double> verticalLines(const QPainterPath &path)
{
    QList<double> xs;
    // Steps by two because a line is stored as a move followed by a line element. The ends can be
    // compared exactly, since a vertical line has the same x at both.
    for (int i = 0; i + 1 < path.elementCount(); i += 2) {
        const QPainterPath::Element from = path.elementAt(i);
        const QPainterPath::Element to = path.elementAt(i + 1);
        // Requiring different y values keeps out lines shrunk to a point: at width 0 a horizontal
        // line starts and ends at x = 0 and would otherwise count as vertical.
        if (from.x == to.x && from.y != to.y)
            xs << from.x;
    }
    return xs;
}

// Compares place by place, so the order counts too. The sizes are compared first, which keeps the
// index within both lists.
bool sameLines(QList<double> got, QList<double> want)
{
    if (got.size() != want.size())
        return false;
    for (qsizetype i = 0; i < got.size(); ++i) {
        if (qAbs(got.at(i) - want.at(i)) > 1e-9)
            return false;
    }
    return true;
}

// Puts the values found into the failure message, as a bare false wouldn't show which line is off.
QString text(const QList<double> &values)
{
    QStringList parts;
    for (double v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(' '));
}

} // namespace

void tst_TestGrids::gridLines()
{
    QFETCH(double, spacing);
    QFETCH(int, subdivisions);
    QFETCH(QString, width);
    QFETCH(QList<double>, verticalMain);
    QFETCH(QList<double>, verticalSub);
    // Set before the dialog is built, because rows without a width type nothing and check the
    // lines it starts with.
    m_setting->setGridLineSpacing(spacing);
    m_setting->setGridSubdivisions(subdivisions);
    CreateGridItemDialog dialog;
    dialog.show();
    // The proposed size is the work area less 10 mm each way: 500 - 10 and 300 - 10.
    QCOMPARE(child<QLineEdit>(dialog, "widthEdit")->text(), QStringLiteral("490"));
    QCOMPARE(child<QLineEdit>(dialog, "heightEdit")->text(), QStringLiteral("290"));
    if (!width.isEmpty())
        type(child<QLineEdit>(dialog, "widthEdit"), width);
    const QList<double> main = verticalLines(dialog.mainLines());
    const QList<double> sub = verticalLines(dialog.subdivisionLines());
    QVERIFY2(sameLines(main, verticalMain), qPrintable(text(main)));
    QVERIFY2(sameLines(sub, verticalSub), qPrintable(text(sub)));
}

// What can't be a width becomes 0. A width that is too large is cut to the full work area of 500,
// not to the proposed 490.
void tst_TestGrids::gridSizeIsBounded_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("negative") << "-20"
                              << "0";
    QTest::newRow("infinity") << "inf"
                              << "0";
    QTest::newRow("not a number") << "nan"
                                  << "0";
    QTest::newRow("beyond the work area") << "1e12"
                                          << "500";
    QTest::newRow("fraction") << "12.5"
                              << "12.5";
}

void tst_TestGrids::gridSizeIsBounded()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // The finest spacing used in this test makes the bound matter: 1e12 mm at 0.1 mm would ask for
    // some 1e13 lines, so the width has to be cut before lines are made.
    m_setting->setGridLineSpacing(0.1);
    CreateGridItemDialog dialog;
    dialog.show();
    type(child<QLineEdit>(dialog, "widthEdit"), typed);
    QCOMPARE(child<QLineEdit>(dialog, "widthEdit")->text(), shown);
    QCOMPARE(dialog.gridWidthValue(), shown.toDouble());
}

void tst_TestGrids::gridSpacingOutOfRangeMakesNoLines()
{
    CreateGridItemDialog dialog;
    dialog.show();
    // The store keeps its own limits; this reaches the dialog as another caller might.
    m_setting->setGridLineSpacing(0);
    // The edit makes the dialog work out its lines again, now with the spacing changed after it
    // was built.
    type(child<QLineEdit>(dialog, "widthEdit"), "40");
    // If the store didn't accept the 0 there is nothing to check, and QSKIP leaves the function
    // here and reports the test as skipped.
    if (m_setting->gridLineSpacing() > 0)
        QSKIP("the settings store refuses a spacing of 0");
    QVERIFY(dialog.mainLines().isEmpty());
}

void tst_TestGrids::gridCreateEmitsOneOrTwoItems()
{
    // With 2 subdivisions the main lines and the finer ones come as two items, main first in
    // black, finer last in red. With 1 there are no finer lines and only the main item is sent.
    for (int subdivisions : {2, 1}) {
        m_setting->setGridSubdivisions(subdivisions);
        CreateGridItemDialog dialog;
        dialog.show();
        QList<SymbolPtr> received;
        connect(&dialog, &CreateGridItemDialog::created, this,
                [&](const QList<SymbolPtr> &symbols) { received = symbols; });
        QTest::mouseClick(child<QPushButton>(dialog, "createButton"), Qt::LeftButton);
        QCOMPARE(received.size(), subdivisions == 2 ? 2 : 1);
        auto *main = dynamic_cast<VectorStrokeImageData *>(received.first()->imageData());
        QVERIFY(main);
        QCOMPARE(main->color(), QColor(Qt::black));
        if (subdivisions == 2) {
            auto *sub = dynamic_cast<VectorStrokeImageData *>(received.last()->imageData());
            QCOMPARE(sub->color(), QColor(Qt::red));
        }
    }
}

void tst_TestGrids::gridPastTheBoundIsRefusedUpFront_data()
{
    // The work area, the spacing, the subdivisions and the width then typed (empty: the one
    // proposed); whether the grid is made.
    QTest::addColumn<QSize>("area");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<int>("subdivisions");
    QTest::addColumn<QString>("width");
    QTest::addColumn<bool>("made");
    // 9989 mm at 0.1 / 20 = 0.005 mm would be 1,997,801 lines each way.
    QTest::newRow("largest-allowed") << QSize(9999, 9999) << 0.1 << 20 << "" << false;
    // The same area at 25 mm between lines needs only about 400 each way, so a large area alone is
    // no reason to refuse.
    QTest::newRow("largest-area-default-spacing") << QSize(9999, 9999) << 50.0 << 2 << "" << true;
    // 8,001 and 4,001 lines at 0.005 mm.
    QTest::newRow("small-at-finest") << QSize(50, 30) << 0.1 << 20 << "" << true;
    // 12,001 lines across 600 mm and 5,801 down 290 mm at 0.05 mm.
    QTest::newRow("typed-within") << QSize(1000, 300) << 0.1 << 2 << "600" << true;
    // 25,901 lines each way at first; 20,001 across once 2,000 mm are typed.
    QTest::newRow("refused-then-typed-within") << QSize(2600, 2600) << 0.1 << 1 << "2000" << true;
    // Together with the row above this brackets the bound: 20,001 + 25,901 = 45,902 lines must
    // pass, while 26,001 + 25,901 = 51,902 must not.
    QTest::newRow("typed-past") << QSize(2600, 2600) << 0.1 << 1 << "2600" << false;
}

// A grid that the bound refuses is refused when its size is known, with the reason shown and
// nothing made; Create cannot be pressed. One within it is made whole.
void tst_TestGrids::gridPastTheBoundIsRefusedUpFront()
{
    QFETCH(QSize, area);
    QFETCH(double, spacing);
    QFETCH(int, subdivisions);
    QFETCH(QString, width);
    QFETCH(bool, made);
    m_setting->setWorkArea(area);
    m_setting->setGridLineSpacing(spacing);
    m_setting->setGridSubdivisions(subdivisions);
    CreateGridItemDialog dialog;
    dialog.show();
    // isVisible is true for a child only while its window is shown too, so the check of the reason
    // below needs the dialog on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (!width.isEmpty())
        type(child<QLineEdit>(dialog, "widthEdit"), width);
    auto *create = child<QPushButton>(dialog, "createButton");
    auto *reason = child<QLabel>(dialog, "tooManyLinesLabel");
    QCOMPARE(create->isEnabled(), made);
    QCOMPARE(reason->isVisible(), !made);
    // A move and a line element make one line, hence the division by 2. Main and finer lines count
    // together against the bound.
    const qsizetype lines
            = (dialog.mainLines().elementCount() + dialog.subdivisionLines().elementCount()) / 2;
    if (made) {
        QVERIFY(lines > 0);
        QVERIFY(lines <= GridLines::Max);
    } else {
        QCOMPARE(lines, 0);
        // The limit is looked for as the locale writes it, group separators included, so the label
        // must format it the same way.
        QVERIFY(reason->text().contains(QLocale().toString(GridLines::Max)));
    }

    QSignalSpy created(&dialog, &CreateGridItemDialog::created);
    // A disabled button ignores the click, so a refused grid must send no signal, while one within
    // the bound sends exactly one.
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(created.size(), made ? 1 : 0);
}

// Makes the application object that widgets need and runs the private slots. The moc output is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_TestGrids)
#include "tst_testgrids.moc"
