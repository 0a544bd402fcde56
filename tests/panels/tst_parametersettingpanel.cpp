/*
 * Drives a ParameterSettingPanel through its own widgets and compares what the fields show, what
 * the bound LaserParameter holds and how many commands reach the shared undo stack. The usual path
 * is to create a parameter, build a panel on m_stack, bind the two with setTargetParameter, act on
 * a widget and compare. The test owns the parameter and the panel gets a raw pointer, so the
 * parameter is declared first and outlives the panel unless its deletion is the subject. The
 * settings instance and the limits in LaserParameter are static, so init sets them up and cleanup
 * puts them back around each test.
 */
#include "libraryhome.h"

#include <panels/parametersettingpanel.h>
#include <panels/presetparameterform.h>

#include <document/laserparameter.h>
#include <setting/usersetting.h>
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>

#include <memory>

namespace {

// Commits text without a window or keyboard focus. setText alone does not emit editingFinished, so
// the signal is emitted by hand. This route also bypasses any validator on the field, so text such
// as "abc" reaches the panel's own handling.
void typeInto(QLineEdit *field, const QString &text)
{
    field->setText(text);
    emit field->editingFinished();
}

// Builds the starting state that the expected values rely on: 254 dpi and a horizontal hatch of
// pitch 0.1, which the panel shows as "0.10". The caller owns the result and must keep it alive
// while a panel is bound to it.
std::unique_ptr<LaserParameter> parameter(int speed, int power, int times, bool enable = true)
{
    auto result = std::make_unique<LaserParameter>(speed, power, times, 254,
                                                   Hatch(Hatch::Horizontal, 0.1), Blow());
    result->setEnable(enable);
    return result;
}

} // namespace

// QtTest runs init and cleanup around each data row as well as each plain test, so rows of one
// table do not see each other's commands or settings.
class TestParameterSettingPanel : public QObject
{
    Q_OBJECT

private slots:
    // The parameter panel's library tab reads and writes the user's library: a test one.
    void initTestCase()
    {
        // A failure in initTestCase makes QtTest skip the test functions, so none of them runs
        // without the test library in place.
        QVERIFY(m_library.setUp());
        m_library.reset();
    }
    void init();
    void cleanup();

    void showsTheMainTarget();
    void fieldInput_data();
    void fieldInput();
    void pitchFieldHoldsWhatItShows_data();
    void pitchFieldHoldsWhatItShows();
    void unchangedFieldPushesNothing();
    void oneCommandReachesEveryTarget();
    void followsUndoAndOtherViews();
    void sliderDragSnaps_data();
    void sliderDragSnaps();
    void grooveClickChangesNothing();
    void applyPresetKeepsMainEnableFlag_data();
    void applyPresetKeepsMainEnableFlag();
    void pages();
    void tabLabelsShowWhole();
    void machineLimitsAtShow();
    void closeEmitsPanelHidden();
    void deletedTargetIsForgotten();

private:
    LibraryHome m_library;
    // Outlives the panels, which are local to the tests. Its command count is the measure of
    // whether an action was an edit.
    QUndoStack m_stack;
    // Owned by the fixture: created in init and deleted in cleanup.
    UserSetting *m_setting = nullptr;
};

void TestParameterSettingPanel::init()
{
    // clear() deletes the commands without undoing them, so nothing is written to targets of an
    // earlier test that are already gone. It also makes the stack clean and empties it, which the
    // count comparisons start from.
    m_stack.clear();
    m_setting = new UserSetting;
    m_setting->setLaserType(LaserType::TolvarDL1_6W);
    m_setting->setDisplayLocale(QLocale(QLocale::English));
    UserSetting::instance = m_setting;
    // The speed limit behind the expected values: an input of 100000 is shown as 8000.
    LaserParameter::MaxSpeed = 8000;
}

void TestParameterSettingPanel::cleanup()
{
    // The static pointer is dropped before the object is deleted, so it does not point to freed
    // memory in between.
    UserSetting::instance = nullptr;
    delete m_setting;
    // A failed QCOMPARE or QVERIFY returns from the test at once, so limits changed by a test are
    // restored here, where QtTest gets to them even after a failure.
    LaserParameter::MaxSpeed = 8000;
    LaserParameter::EnableVerticalHatching = true;
    LaserParameter::EnableBlowerSetting = true;
}

void TestParameterSettingPanel::showsTheMainTarget()
{
    ParameterSettingPanel panel(&m_stack);
    QCOMPARE(panel.speedForm()->text(), QStringLiteral("1")); // nothing shown yet
    QCOMPARE(panel.tabWidget()->tabText(panel.tabWidget()->currentIndex()),
             QStringLiteral("Manual"));
    // Inverted appearance swaps the ends on screen only; the values still count up from the
    // minimum of 50.
    QVERIFY(panel.speedSlider()->invertedAppearance());
    QCOMPARE(panel.speedSlider()->minimum(), 50);

    // 1200 is 24 steps of 50 and 45 is 9 steps of 5, so both values lie on the slider steps and
    // slider and field can be compared with the same number.
    auto main = std::make_unique<LaserParameter>(1200, 45, 3, 300, Hatch(Hatch::Grid, 0.1),
                                                 Blow(Blow::Low));
    main->setEnable(false);
    panel.setTargetParameter(main.get());
    QCOMPARE(panel.speedForm()->text(), QStringLiteral("1200"));
    QCOMPARE(panel.speedSlider()->value(), 1200);
    QCOMPARE(panel.powerForm()->text(), QStringLiteral("45"));
    QCOMPARE(panel.powerSlider()->value(), 45);
    QCOMPARE(panel.timesForm()->text(), QStringLiteral("3"));
    QCOMPARE(panel.dpiForm()->text(), QStringLiteral("300"));
    QCOMPARE(panel.pitchForm()->text(), QStringLiteral("0.10"));
    QCOMPARE(panel.patternForm()->currentHatchPattern(), Hatch::Grid);
    QCOMPARE(panel.blowForm()->currentBlowPower(), Blow::Low);
    QVERIFY(!panel.enableSwitch()->isChecked());
    QCOMPARE(m_stack.count(), 0); // showing values is no edit
}

// Rows start from speed 3000, power 40, 2 passes, 254 dpi and pitch 0.1. A number out of range is
// moved to the nearest limit and costs one command; text that gives no usable number brings the
// old value back and costs none.
void TestParameterSettingPanel::fieldInput_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("commands");

    QTest::newRow("letters keep the speed") << "speed"
                                            << "abc"
                                            << "3000" << 0;
    QTest::newRow("speed over the machine") << "speed"
                                            << "100000"
                                            << "8000" << 1;
    QTest::newRow("speed below the least") << "speed"
                                           << "10"
                                           << "50" << 1;
    // 99999999999 is above 2147483647 and does not fit a 32-bit int. It is expected to count as
    // unreadable and restore 3000, unlike 100000, which is readable and clamps to 8000.
    QTest::newRow("speed beyond 32 bits") << "speed"
                                          << "99999999999"
                                          << "3000" << 0;
    QTest::newRow("power over 100") << "power"
                                    << "120"
                                    << "100" << 1;
    QTest::newRow("passes") << "times"
                            << "31"
                            << "30" << 1;
    QTest::newRow("dpi") << "dpi"
                         << "50"
                         << "72" << 1;
    QTest::newRow("pitch too fine") << "pitch"
                                    << "0.01"
                                    << "0.05" << 1;
    QTest::newRow("pitch too coarse") << "pitch"
                                      << "5"
                                      << "3.00" << 1;
    QTest::newRow("pitch letters") << "pitch"
                                   << "x"
                                   << "0.10" << 0;
    QTest::newRow("pitch nan") << "pitch"
                               << "nan"
                               << "0.10" << 0;
    // Clamping alone would turn minus infinity into the least pitch, 0.05; the row expects the old
    // 0.10 instead.
    QTest::newRow("pitch inf") << "pitch"
                               << "-inf"
                               << "0.10" << 0;
}

void TestParameterSettingPanel::fieldInput()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(int, commands);
    auto main = parameter(3000, 40, 2);
    ParameterSettingPanel panel(&m_stack);
    panel.setTargetParameter(main.get());
    // The last branch takes any name not listed before it, so a new field name in the table needs
    // a branch here or its row will drive the pitch field.
    QLineEdit *edit = field == "speed"   ? panel.speedForm()
                      : field == "power" ? panel.powerForm()
                      : field == "times" ? panel.timesForm()
                      : field == "dpi"   ? panel.dpiForm()
                                         : panel.pitchForm();
    typeInto(edit, text);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(m_stack.count(), commands);
    // Looks at the model itself, because the field could show a restored number while the
    // parameter holds NaN.
    QVERIFY(std::isfinite(main->hatch().pitch()));
}

// 0.125 has an exact binary form, so it is a true half, and the row fixes that halves go up: 0.13,
// not the 0.12 that rounding to even would give.
void TestParameterSettingPanel::pitchFieldHoldsWhatItShows_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("rounded up") << "0.125"
                                << "0.13";
    QTest::newRow("rounded down") << "0.124"
                                  << "0.12";
    QTest::newRow("many digits") << "0.3333333"
                                 << "0.33";
    QTest::newRow("two digits") << "0.25"
                                << "0.25";
}

// The pitch field shows two decimals, as the project file stores the pitch: what is typed is
// kept as shown at once, so the job is the same before and after the project is saved.
void TestParameterSettingPanel::pitchFieldHoldsWhatItShows()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    auto main = parameter(3000, 40, 2);
    ParameterSettingPanel panel(&m_stack);
    panel.setTargetParameter(main.get());
    // Brings the hatch page with the pitch field to the front; the key events below are meant for
    // a field the user can see.
    panel.setPitchEditable(true);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QLineEdit *field = panel.pitchForm();
    QVERIFY(field->isVisible());
    // Real events are used here instead of typeInto, so the field's own input handling takes part.
    // The double click and Ctrl+A select the present "0.10", so the typed digits replace it
    // instead of being added to it.
    QTest::mouseDClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);

    QCOMPARE(field->text(), shown);
    // Rounding belongs to the same edit: typing 0.125 gives one command that holds 0.13, not a
    // second one for the correction.
    QCOMPARE(m_stack.count(), 1);
    // QCOMPARE on doubles allows only a tiny relative difference, so a parameter still holding
    // 0.125 behind a shown "0.13" fails.
    QCOMPARE(main->hatch().pitch(), shown.toDouble());
    // Read back from the form the file stores.
    QCOMPARE(Hatch(main->hatch().toString()), main->hatch());
}

// A line edit emits editingFinished on Return and also when it loses focus, changed or not.
// Passing through a field must therefore leave the project unmodified.
void TestParameterSettingPanel::unchangedFieldPushesNothing()
{
    auto main = parameter(3000, 40, 2);
    ParameterSettingPanel panel(&m_stack);
    panel.setTargetParameter(main.get());
    // Records a change of the clean state even if it is reverted later, which isClean() at the end
    // would not reveal.
    QSignalSpy clean(&m_stack, &QUndoStack::cleanChanged);
    emit panel.speedForm()->editingFinished();
    emit panel.speedForm()->editingFinished();
    panel.blowForm()->setCurrentIndex(panel.blowForm()->currentIndex());
    QCOMPARE(m_stack.count(), 0);
    QVERIFY(m_stack.isClean());
    QCOMPARE(clean.count(), 0);
}

// An edit writes the main target's whole set of values to the selection, not just the edited
// field. After typing 5 passes, the first item goes from 1000/10/1 to 2000/50/5 and the disabled
// third one becomes enabled like the clicked one.
void TestParameterSettingPanel::oneCommandReachesEveryTarget()
{
    // Three selected items with different powers; the clicked one is the second.
    auto first = parameter(1000, 10, 1);
    auto clicked = parameter(2000, 50, 1);
    auto third = parameter(3000, 90, 4, false);
    ParameterSettingPanel panel(&m_stack);
    panel.setTargetParameter({first.get(), clicked.get(), third.get()}, clicked.get());

    typeInto(panel.timesForm(), QStringLiteral("5"));
    QCOMPARE(m_stack.count(), 1);
    for (const LaserParameter *each : {first.get(), clicked.get(), third.get()}) {
        QCOMPARE(each->speed(), 2000);
        QCOMPARE(each->power(), 50);
        QCOMPARE(each->times(), 5);
        QVERIFY(each->enable());
    }

    // One undo must give each item its own former values back, so the command has to remember them
    // per target and not only those of the main one.
    m_stack.undo();
    QCOMPARE(first->value(), parameter(1000, 10, 1)->value());
    QCOMPARE(clicked->value(), parameter(2000, 50, 1)->value());
    QCOMPARE(third->value(), parameter(3000, 90, 4, false)->value());
    // The field follows the clicked item back to 1 pass without being bound again.
    QCOMPARE(panel.timesForm()->text(), QStringLiteral("1"));
}

void TestParameterSettingPanel::followsUndoAndOtherViews()
{
    auto main = parameter(3000, 40, 2);
    ParameterSettingPanel panel(&m_stack);
    panel.setTargetParameter(main.get());
    main->setPower(75); // another view changes it
    QCOMPARE(panel.powerForm()->text(), QStringLiteral("75"));

    // Only the main target is followed.
    auto other = parameter(100, 1, 1);
    // Binding a new target has to end the link to the former one, otherwise the setPower(20) below
    // would put 20 into a field that describes another item.
    panel.setTargetParameter(other.get());
    main->setPower(20);
    QCOMPARE(panel.powerForm()->text(), QStringLiteral("1"));
    // Unbinding leaves the last shown value in the field, so "1" is still expected after the
    // former target changes to 2.
    panel.removeTargetParameter();
    other->setPower(2);
    QCOMPARE(panel.powerForm()->text(), QStringLiteral("1"));
    typeInto(panel.powerForm(), QStringLiteral("60"));
    QCOMPARE(m_stack.count(), 0); // no target, no edit
}

// Speed snaps to steps of 50 and power to steps of 5. 75 is 1.5 steps and goes up to 100; 1234 is
// 24.68 steps and becomes 1250; 1224 is 24.48 steps and becomes 1200. For power, 52 is 10.4 steps
// and becomes 50, and 43 is 8.6 steps and becomes 45.
void TestParameterSettingPanel::sliderDragSnaps_data()
{
    QTest::addColumn<bool>("speed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("shown");
    QTest::newRow("speed half rounds up") << true << 75 << 100;
    QTest::newRow("speed") << true << 1234 << 1250;
    QTest::newRow("speed down") << true << 1224 << 1200;
    QTest::newRow("power") << false << 52 << 50;
    QTest::newRow("power half") << false << 43 << 45;
}

void TestParameterSettingPanel::sliderDragSnaps()
{
    QFETCH(bool, speed);
    QFETCH(int, moved);
    QFETCH(int, shown);
    auto main = parameter(3000, 40, 2);
    ParameterSettingPanel panel(&m_stack);
    panel.setTargetParameter(main.get());
    QSlider *slider = speed ? panel.speedSlider() : panel.powerSlider();
    // The slider has to be marked as held first: QAbstractSlider emits sliderMoved only while it
    // is down, and the release further on is what commits the value.
    slider->setSliderDown(true);
    slider->setSliderPosition(moved);
    QCOMPARE(slider->value(), shown);
    QCOMPARE((speed ? panel.speedForm() : panel.powerForm())->text(), QString::number(shown));
    QCOMPARE(m_stack.count(), 0); // nothing is committed while dragging
    slider->setSliderDown(false);
    QCOMPARE(m_stack.count(), 1);
    // The snapped values all differ from the starting 3000 and 40, so the release is a real change
    // in each row.
    QCOMPARE(speed ? main->speed() : main->power(), shown);
}

// triggerAction stands for moves made without dragging the handle, such as a page step. The slider
// has to return to the bound value, or it would disagree with the parameter while no command
// exists to undo.
void TestParameterSettingPanel::grooveClickChangesNothing()
{
    auto main = parameter(3000, 40, 2);
    ParameterSettingPanel panel(&m_stack);
    panel.setTargetParameter(main.get());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.speedSlider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    panel.powerSlider()->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(panel.speedSlider()->value(), 3000);
    QCOMPARE(panel.powerSlider()->value(), 40);
    QCOMPARE(m_stack.count(), 0);
}

// The second item gets the opposite flag, so running both rows tells the main target's flag apart
// from a fixed value and from each item keeping its own.
void TestParameterSettingPanel::applyPresetKeepsMainEnableFlag_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("disabled main") << false;
    QTest::newRow("enabled main") << true;
}

void TestParameterSettingPanel::applyPresetKeepsMainEnableFlag()
{
    QFETCH(bool, enabled);
    auto main = parameter(3000, 40, 2, enabled);
    auto other = parameter(3000, 40, 2, !enabled);
    ParameterSettingPanel panel(&m_stack);
    panel.setTargetParameter({main.get(), other.get()}, main.get());

    PresetParameterForm *presets = panel.presetForm();
    // The first setting of the first category, which for the laser chosen in init is the paper cut
    // with speed 800 and power 100.
    const QModelIndex paper = presets->model()->item(0)->child(0)->index();
    presets->onListItemClicked(paper);
    presets->onApplyButtonPushed();
    QCOMPARE(m_stack.count(), 1);
    for (const LaserParameter *each : {main.get(), other.get()}) {
        QCOMPARE(each->speed(), 800);
        QCOMPARE(each->power(), 100);
        QCOMPARE(each->enable(), enabled);
    }
    QCOMPARE(panel.speedForm()->text(), QStringLiteral("800"));
}

void TestParameterSettingPanel::pages()
{
    // The panel is shown before the pages are switched because isVisible() is true only when all
    // parents are visible too.
    ParameterSettingPanel panel(&m_stack);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    panel.setDpiEditable(true);
    QCOMPARE(panel.advancedStackedWidget()->currentIndex(), 1);
    QVERIFY(panel.dpiForm()->isVisible());

    panel.setDpiEditable(false);
    panel.setPitchEditable(false); // stroke artwork: the hatch page, all hidden
    QCOMPARE(panel.advancedStackedWidget()->currentIndex(), 0);
    QVERIFY(!panel.pitchForm()->isVisible());
    QVERIFY(!panel.patternForm()->isVisible());

    panel.setPitchEditable(true);
    QVERIFY(panel.pitchForm()->isVisible());
    QVERIFY(panel.patternForm()->isVisible());

    LaserParameter::EnableVerticalHatching = false;
    // The call is repeated because the changed static flag is expected to take effect when the
    // page is set up, and only the pattern field disappears.
    panel.setPitchEditable(true);
    QVERIFY(panel.pitchForm()->isVisible());
    QVERIFY(!panel.patternForm()->isVisible());
}

void TestParameterSettingPanel::tabLabelsShowWhole()
{
    // The program's window font is larger than the tabs' own size.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPixelSize(16);
    // Set before the panel is built, so the widgets are created under the large font.
    QApplication::setFont(large);
    // Restores the font on an early return from a failed check too. The guard captures the saved
    // font by reference, which holds because that variable is declared earlier and is destroyed
    // later.
    const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });

    ParameterSettingPanel panel(&m_stack);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The bar shortens a label that its own font does not fit into the tab, padding aside.
    const QTabBar *bar = panel.tabWidget()->tabBar();
    for (int tab = 0; tab < bar->count(); ++tab) {
        const QString text = bar->tabText(tab);
        // tabText() returns the full label even when the bar draws it shortened, so the width has
        // to be measured. A tab 80 pixels wide leaves 68 for its text.
        QVERIFY2(bar->fontMetrics().horizontalAdvance(text) <= bar->tabRect(tab).width() - 12,
                 qPrintable(text));
    }
}

void TestParameterSettingPanel::machineLimitsAtShow()
{
    ParameterSettingPanel panel(&m_stack);
    // Changed after construction on purpose: limits read only in the constructor would leave the
    // slider at the old maximum.
    LaserParameter::MaxSpeed = 48000;
    LaserParameter::EnableBlowerSetting = false;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.speedSlider()->maximum(), 48000);
    QVERIFY(!panel.blowFrame()->isVisible());

    // Hiding and showing again proves that the limits are read on later shows as well, not just
    // the first.
    panel.hide();
    LaserParameter::EnableBlowerSetting = true;
    panel.show();
    QVERIFY(panel.blowFrame()->isVisible());
}

void TestParameterSettingPanel::closeEmitsPanelHidden()
{
    ParameterSettingPanel panel(&m_stack);
    QSignalSpy hidden(&panel, &ParameterSettingPanel::panelHidden);
    panel.close(); // not shown: nothing to report
    QCOMPARE(hidden.count(), 0);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.close();
    // The spy counts since its creation, so 1 means that the first close added nothing and the
    // second was reported once.
    QCOMPARE(hidden.count(), 1);
    QVERIFY(panel.isHidden());
}

void TestParameterSettingPanel::deletedTargetIsForgotten()
{
    auto main = parameter(3000, 40, 2);
    ParameterSettingPanel panel(&m_stack);
    panel.setTargetParameter(main.get());
    // Destroys the parameter while the panel is still bound to it. The panel has to notice by
    // itself, since a kept raw pointer would be used after free by the input below.
    main.reset();
    QVERIFY(!panel.mainTarget());
    typeInto(panel.speedForm(), QStringLiteral("500"));
    QCOMPARE(m_stack.count(), 0);
}

// Creates the QApplication that widgets need before the test object runs. The moc file is included
// after it because a class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestParameterSettingPanel)
#include "tst_parametersettingpanel.moc"
