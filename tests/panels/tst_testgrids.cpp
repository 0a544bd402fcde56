// The generators of test grids and measuring grids, driven through their fields and buttons.

#include <panels/creategriditemdialog.h>
#include <panels/createparameteritemsdialog.h>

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

class tst_TestGrids : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void glyphBoxes_data();
    void glyphBoxes();
    void numberLayout_data();
    void numberLayout();

    void defaultGrid();
    void squareColoursAndSettings();
    void axisEdits_data();
    void axisEdits();
    void axisCountIsCapped_data();
    void axisCountIsCapped();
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

private:
    static void type(QLineEdit *edit, const QString &text);
    template<typename T>
    static T *child(QWidget &dialog, const char *name)
    {
        return dialog.findChild<T *>(QLatin1String(name));
    }

    UserSetting *m_setting = nullptr;
};

void tst_TestGrids::init()
{
    m_setting = new UserSetting;
    UserSetting::instance = m_setting;
    m_setting->setWorkArea(QSize(500, 300));
    m_setting->setGridLineSpacing(50);
    m_setting->setGridSubdivisions(2);
}

void tst_TestGrids::cleanup()
{
    UserSetting::instance = nullptr;
    delete m_setting;
}

// Replaces a field's text as a user would and leaves it, so that editing finishes.
void tst_TestGrids::type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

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
    const QRectF box = glyphs.value(name).controlPointRect();
    QVERIFY2(qAbs(box.left() - left) < 1e-9, qPrintable(QString::number(box.left())));
    QVERIFY2(qAbs(box.right() - right) < 1e-9, qPrintable(QString::number(box.right())));
    QVERIFY(qAbs(box.bottom() - 3) < 1e-9);
    QVERIFY(box.top() > -0.1 && box.top() < 0.01);
    QVERIFY(D::craeteAxisNamePath(4).isEmpty());
    QVERIFY(D::craeteAxisNamePath(-1).isEmpty());
}

void tst_TestGrids::numberLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::newRow("12") << "12" << 2.867 << 4.4 + 1.761;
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
        for (int i = 0; i < path.elementCount(); ++i)
            point |= qAbs(path.elementAt(i).x - 4.8) < 1e-9 && qAbs(path.elementAt(i).y - 2.833) < 1e-9;
        QVERIFY(point);
    }
}

void tst_TestGrids::defaultGrid()
{
    CreateParameterItemsDialog dialog;
    const QList<ParameterItem *> &items = dialog.parameterItems();
    QCOMPARE(items.size(), 30);
    QCOMPARE(child<QLabel>(dialog, "itemContLabel")->text(), QStringLiteral("30 + 1"));
    QCOMPARE(child<QLabel>(dialog, "sizeLabel")->text(), QStringLiteral("71.0 mm x 84.0 mm"));
    QCOMPARE(items.first()->position, QPointF(9, 9));
    QCOMPARE(items.last()->position, QPointF(61, 74));
    QCOMPARE(items.first()->path.boundingRect(), QRectF(0, 0, 10, 10));
    // The names: POWER over the columns, SPEED reading upwards beside the rows.
    const QPainterPath names = dialog.nameLabelPath();
    const QRectF power = CreateParameterItemsDialog::pathTextsPower().boundingRect();
    const QRectF speed = CreateParameterItemsDialog::pathTextsSpeed().boundingRect();
    const QRectF all = names.boundingRect();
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
    QCOMPARE(items.at(0)->color, QColor::fromRgbF(0, 0, 0.5, 1));
    // Row 1, column 2 of 5 x 6.
    const ParameterItem *square = items.at(1 * 5 + 2);
    QCOMPARE(square->color, QColor::fromRgbF(2.0f / 5, 1.0f / 6, 0.5f, 1));
    QCOMPARE(square->laserParameter->power(), 60);
    QCOMPARE(square->laserParameter->speed(), 1000);
    for (const ParameterItem *item : items) {
        QVERIFY(item->color.redF() < 1);
        QVERIFY(item->color.greenF() < 1);
    }
}

void tst_TestGrids::axisEdits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("columns");
    // Step 0 becomes 1, which would make 81 columns: the cap raises it to 5.
    QTest::newRow("step 0") << "xAxisStep" << "0" << "20" << "100" << "5" << 17;
    QTest::newRow("max above 100") << "xAxisMax" << "150" << "20" << "100" << "20" << 5;
    QTest::newRow("max below min") << "xAxisMax" << "10" << "20" << "20" << "20" << 1;
    QTest::newRow("not a number") << "xAxisMin" << "abc" << "0" << "100" << "20" << 6;
    QTest::newRow("infinity") << "xAxisMax" << "inf" << "20" << "20" << "20" << 1;
    QTest::newRow("nan") << "xAxisStep" << "nan" << "20" << "100" << "5" << 17;
    QTest::newRow("max within one step") << "xAxisMax" << "25" << "20" << "25" << "20" << 1;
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
    QCOMPARE(dialog.parameterItems().size(), columns * 6);
}

void tst_TestGrids::axisCountIsCapped_data()
{
    QTest::addColumn<QString>("axisType");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("step");
    QTest::newRow("power by 1") << "Power" << "0" << "100" << "1";
    QTest::newRow("speed by 1") << "Speed" << "50" << "8000" << "1";
    QTest::newRow("pitch by 0.05") << "Hatch" << "0.05" << "3" << "0.05";
}

// Hundreds of thousands of squares, each an item of its own, would freeze the program: an axis
// holds at most 20 values, and the dialog says that the step was raised.
void tst_TestGrids::axisCountIsCapped()
{
    QFETCH(QString, axisType);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, step);
    CreateParameterItemsDialog dialog;
    dialog.show();
    child<QComboBox>(dialog, "processType")->setCurrentIndex(1);
    auto *yType = child<QComboBox>(dialog, "yAxisType");
    yType->setCurrentText(axisType);
    type(child<QLineEdit>(dialog, "yAxisMin"), min);
    type(child<QLineEdit>(dialog, "yAxisMax"), max);
    type(child<QLineEdit>(dialog, "yAxisStep"), step);
    const ParameterAxis *axis = dialog.configuration()->verticalAxis;
    QVERIFY(axis->values.size() <= ParameterAxis::MaxValues);
    QVERIFY(axis->values.size() > ParameterAxis::MaxValues / 2);
    QVERIFY(dialog.parameterItems().size() <= ParameterAxis::MaxValues * ParameterAxis::MaxValues);
    QVERIFY(dialog.isVisible());
    QVERIFY(!child<QLabel>(dialog, "limitLabel")->isHidden());
    QVERIFY(child<QLabel>(dialog, "limitLabel")->text().contains(QLatin1String("20")));
    // The raised step is what the field shows.
    QCOMPARE(child<QLineEdit>(dialog, "yAxisStep")->text().toDouble(), axis->step);
    // A range that fits clears the notice.
    type(child<QLineEdit>(dialog, "yAxisStep"), QString::number(axis->step * 4));
    QVERIFY(child<QLabel>(dialog, "limitLabel")->isHidden());
}

void tst_TestGrids::choosingTheOtherAxisTypeSwitchesIt()
{
    CreateParameterItemsDialog dialog;
    auto *xType = child<QComboBox>(dialog, "xAxisType");
    auto *yType = child<QComboBox>(dialog, "yAxisType");
    yType->setCurrentIndex(ParameterAxis::Power);
    QCOMPARE(xType->currentIndex(), int(ParameterAxis::Speed));
    QCOMPARE(child<QLineEdit>(dialog, "xAxisMin")->text(), QStringLiteral("500"));
    QCOMPARE(child<QLineEdit>(dialog, "xAxisMax")->text(), QStringLiteral("3000"));
    xType->setCurrentIndex(ParameterAxis::Power);
    QCOMPARE(yType->currentIndex(), int(ParameterAxis::Speed));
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
    auto *model = qobject_cast<QStandardItemModel *>(xType->model());
    QVERIFY(!model->item(ParameterAxis::Hatch)->isEnabled());
    process->setCurrentIndex(1);
    QVERIFY(model->item(ParameterAxis::Hatch)->isEnabled());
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
    QCOMPARE(dialog.parameterItems().at(5)->position, QPointF(9, 9 + 6.5));
    // Row labels 500, 1500, 2500 remain: three of six. Column labels all stand.
    const QPainterPath values = dialog.valueLabelPath();
    int rowLabels = 0;
    int columnLabels = 0;
    for (const QPolygonF &stroke : values.toSubpathPolygons()) {
        const QRectF box = stroke.boundingRect();
        if (box.center().x() < 9)
            ++rowLabels;
        else
            ++columnLabels;
    }
    QVERIFY(rowLabels > 0);
    const QPainterPath one = CreateParameterItemsDialog::createNumberPath(QStringLiteral("500"));
    const int strokesOf500 = one.toSubpathPolygons().size();
    const int strokesOf1500 =
            CreateParameterItemsDialog::createNumberPath(QStringLiteral("1500")).toSubpathPolygons().size();
    const int strokesOf2500 =
            CreateParameterItemsDialog::createNumberPath(QStringLiteral("2500")).toSubpathPolygons().size();
    QCOMPARE(rowLabels, strokesOf500 + strokesOf1500 + strokesOf2500);
    int expectedColumns = 0;
    for (int power : {20, 40, 60, 80, 100})
        expectedColumns += CreateParameterItemsDialog::createNumberPath(power).toSubpathPolygons().size();
    QCOMPARE(columnLabels, expectedColumns);
}

void tst_TestGrids::fixedValueEdits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("times too many") << "baseTimes" << "99" << "30";
    QTest::newRow("times not a number") << "baseTimes" << "x" << "0";
    QTest::newRow("pitch infinity") << "baseHatch" << "inf" << "0.05";
    QTest::newRow("pitch fine") << "baseHatch" << "0.25" << "0.25";
}

void tst_TestGrids::fixedValueEdits()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    CreateParameterItemsDialog dialog;
    dialog.show();
    child<QComboBox>(dialog, "processType")->setCurrentIndex(1);
    type(dialog.findChild<QLineEdit *>(field), text);
    QCOMPARE(dialog.findChild<QLineEdit *>(field)->text(), shown);
    const LaserParameter *first = dialog.parameterItems().first()->laserParameter;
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
    for (double x = 0; x <= 450; x += 50)
        main50 << x;
    QList<double> sub25;
    for (double x = 25; x <= 475; x += 50)
        sub25 << x;
    QTest::newRow("default") << 50.0 << 2 << "" << main50 << sub25;
    QTest::newRow("one subdivision") << 50.0 << 1 << "" << main50 << QList<double>();
    QList<double> sub10{2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22,
                        23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39, 42,
                        43, 44, 45, 46, 47, 48};
    QTest::newRow("a tenth of the spacing")
            << 10.0 << 10 << "50" << QList<double>{0, 10, 20, 30, 40, 50} << sub10;
    QTest::newRow("zero width") << 50.0 << 2 << "0" << QList<double>{0} << QList<double>();
}

namespace {

// The x of every vertical line (one move and one line to the same x) of a grid path.
QList<double> verticalLines(const QPainterPath &path)
{
    QList<double> xs;
    for (int i = 0; i + 1 < path.elementCount(); i += 2) {
        const QPainterPath::Element from = path.elementAt(i);
        const QPainterPath::Element to = path.elementAt(i + 1);
        if (from.x == to.x && from.y != to.y)
            xs << from.x;
    }
    return xs;
}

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
    m_setting->setGridLineSpacing(spacing);
    m_setting->setGridSubdivisions(subdivisions);
    CreateGridItemDialog dialog;
    dialog.show();
    QCOMPARE(child<QLineEdit>(dialog, "widthEdit")->text(), QStringLiteral("490"));
    QCOMPARE(child<QLineEdit>(dialog, "heightEdit")->text(), QStringLiteral("290"));
    if (!width.isEmpty())
        type(child<QLineEdit>(dialog, "widthEdit"), width);
    const QList<double> main = verticalLines(dialog.mainLines());
    const QList<double> sub = verticalLines(dialog.subdivisionLines());
    QVERIFY2(sameLines(main, verticalMain), qPrintable(text(main)));
    QVERIFY2(sameLines(sub, verticalSub), qPrintable(text(sub)));
}

void tst_TestGrids::gridSizeIsBounded_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("negative") << "-20" << "0";
    QTest::newRow("infinity") << "inf" << "0";
    QTest::newRow("not a number") << "nan" << "0";
    QTest::newRow("beyond the work area") << "1e12" << "500";
    QTest::newRow("fraction") << "12.5" << "12.5";
}

void tst_TestGrids::gridSizeIsBounded()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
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
    type(child<QLineEdit>(dialog, "widthEdit"), "40");
    if (m_setting->gridLineSpacing() > 0)
        QSKIP("the settings store refuses a spacing of 0");
    QVERIFY(dialog.mainLines().isEmpty());
}

void tst_TestGrids::gridCreateEmitsOneOrTwoItems()
{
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

QTEST_MAIN(tst_TestGrids)
#include "tst_testgrids.moc"
