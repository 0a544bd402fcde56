/*
 * Drives the parameter edit dialog without showing it, checking that what its fields display and
 * what the parameter behind them holds stay the same. A test fills the dialog either with loose
 * values for a new entry or from an existing parameter, changes fields, and reads the result back
 * through the dialog's edited parameter. Bad input is expected to end at a limit of the field's
 * range, both on screen and in the data. The limits that depend on the machine are static members
 * shared by the whole process, so they are put back after every test.
 */
#include <panels/userparametereditdialog.h>

#include <document/laserparameter.h>
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Types into a field and leaves it, as a user does.
void typeInto(QLineEdit *field, const QString &text)
{
    // setText() neither runs a validator nor emits editingFinished(), so the signal is raised by
    // hand. This way even text a validator would refuse to let a user finish, such as "abc" for
    // the passes, reaches whatever is connected to it.
    field->setText(text);
    emit field->editingFinished();
}

} // namespace

class TestUserParameterEditDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void newEntry();
    void fieldInput_data();
    void fieldInput();
    void verticalHatchSnapsBack();
    void enableFlag();
    void cancelLeavesCallerData();
    void buttons();
};

// Runs after every test function and every data row, also after a failed one, so a test may change
// these statics without restoring them itself.
void TestUserParameterEditDialog::cleanup()
{
    LaserParameter::MaxSpeed = 8000;
    LaserParameter::EnableVerticalHatching = true;
}

void TestUserParameterEditDialog::newEntry()
{
    UserParameterEditDialog dialog;
    // Speed and power are both above their limits: 99999 must come out as 8000 and 150 as 100, in
    // the parameter as well as in the fields. The other values are in range and must pass
    // unchanged.
    dialog.createNewParameter(99999, 150, 3, 300, Hatch(Hatch::Grid, 0.25), Blow(Blow::Low));
    // The pointer is fetched once and read again after the later typing, so the test also relies
    // on the dialog editing this same object in place.
    const LaserParameter *edited = dialog.editedParameter();
    QCOMPARE(dialog.titleEdit()->text(), QStringLiteral("New Parameter"));
    QCOMPARE(edited->name(), QStringLiteral("New Parameter"));
    QCOMPARE(edited->speed(), 8000);
    QCOMPARE(edited->power(), 100);
    QCOMPARE(edited->times(), 3);
    QCOMPARE(edited->dpi(), 300);
    QVERIFY(edited->enable());
    QCOMPARE(dialog.speedEdit()->text(), QStringLiteral("8000"));
    QCOMPARE(dialog.powerEdit()->text(), QStringLiteral("100"));
    QCOMPARE(dialog.pitchEdit()->text(), QStringLiteral("0.25"));
    QCOMPARE(dialog.patternEdit()->currentHatchPattern(), Hatch::Grid);
    QCOMPARE(dialog.blowEdit()->currentBlowPower(), Blow::Low);

    // Name and description follow every keystroke.
    QTest::keyClicks(dialog.titleEdit(), "!");
    dialog.descriptionEdit()->setPlainText(QStringLiteral("for birch"));
    QCOMPARE(edited->name(), QStringLiteral("New Parameter!"));
    QCOMPARE(edited->description(), QStringLiteral("for birch"));
}

void TestUserParameterEditDialog::fieldInput_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // Serves as the expected text of the field and, in the same notation, as the expected stored
    // value.
    QTest::addColumn<QString>("shown");

    QTest::newRow("cleared speed is the least") << "speed"
                                                << ""
                                                << "50";
    QTest::newRow("speed over the machine") << "speed"
                                            << "12000"
                                            << "8000";
    // 4294967296 is 2 to the power of 32 and does not fit an int. It is expected at the lower
    // limit, like cleared text, whereas 12000 can be read as a number and goes to the upper limit.
    QTest::newRow("speed beyond 32 bits") << "speed"
                                          << "4294967296"
                                          << "50";
    QTest::newRow("letters in passes") << "times"
                                       << "abc"
                                       << "0";
    QTest::newRow("passes") << "times"
                            << "31"
                            << "30";
    QTest::newRow("negative power") << "power"
                                    << "-5"
                                    << "0";
    // The text is neither rounded nor cut to 50; as an integer it is unreadable and gives the
    // lower limit.
    QTest::newRow("fraction is no integer") << "power"
                                            << "50.5"
                                            << "0";
    QTest::newRow("dpi low") << "dpi"
                             << "10"
                             << "72";
    QTest::newRow("dpi high") << "dpi"
                              << "1200"
                              << "600";
    QTest::newRow("pitch zero") << "pitch"
                                << "0"
                                << "0.05";
    QTest::newRow("pitch ten") << "pitch"
                               << "10"
                               << "3";
    QTest::newRow("pitch shortest form") << "pitch"
                                         << "0.1000"
                                         << "0.1";
    QTest::newRow("pitch letters") << "pitch"
                                   << "x"
                                   << "0.05";
    QTest::newRow("pitch nan") << "pitch"
                               << "nan"
                               << "0.05";
    QTest::newRow("pitch inf") << "pitch"
                               << "inf"
                               << "0.05";
}

void TestUserParameterEditDialog::fieldInput()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    UserParameterEditDialog dialog;
    // Apart from the pitch of 0.1, the starting values differ from the results the rows expect, so
    // an ignored edit cannot pass for a correct one.
    dialog.createNewParameter(6000, 30, 1, 254, Hatch(Hatch::Horizontal, 0.1), Blow());
    // A field name not listed here falls through to the pitch, so new rows need one of the names
    // spelled exactly.
    QLineEdit *edit = field == "speed"   ? dialog.speedEdit()
                      : field == "times" ? dialog.timesEdit()
                      : field == "power" ? dialog.powerEdit()
                      : field == "dpi"   ? dialog.dpiEdit()
                                         : dialog.pitchEdit();
    typeInto(edit, text);
    QCOMPARE(edit->text(), shown);
    const LaserParameter *edited = dialog.editedParameter();
    // Converted to text so that one comparison serves every field. The 'g' format drops trailing
    // zeros, which gives "0.1" and "3" just as the rows write them.
    const QString stored = field == "speed"   ? QString::number(edited->speed())
                           : field == "times" ? QString::number(edited->times())
                           : field == "power" ? QString::number(edited->power())
                           : field == "dpi"   ? QString::number(edited->dpi())
                                              : QString::number(edited->hatch().pitch(), 'g', 6);
    QCOMPARE(stored, shown);
    QVERIFY(std::isfinite(edited->hatch().pitch()));
}

void TestUserParameterEditDialog::verticalHatchSnapsBack()
{
    // Set before the dialog is built, so the switch is already off whenever the dialog looks at
    // it.
    LaserParameter::EnableVerticalHatching = false;
    UserParameterEditDialog dialog;
    dialog.createNewParameter(6000, 30, 1, 254, Hatch(Hatch::Horizontal, 0.1), Blow());
    dialog.patternEdit()->setCurrentIndex(1); // the user picks vertical
    QCOMPARE(dialog.patternEdit()->currentHatchPattern(), Hatch::Horizontal);
    QCOMPARE(dialog.editedParameter()->hatch().pattern(), Hatch::Horizontal);
}

void TestUserParameterEditDialog::enableFlag()
{
    // Starts disabled, because only then can the test tell an edit that keeps the flag from one
    // that sets it.
    LaserParameter stored(3000, 40, 2, 254, Hatch(Hatch::Horizontal, 0.2), Blow());
    stored.setName(QStringLiteral("birch"));
    stored.setEnable(false);

    UserParameterEditDialog dialog;
    dialog.setEditParameter(stored);
    QCOMPARE(dialog.titleEdit()->text(), QStringLiteral("birch"));
    QVERIFY(!dialog.editedParameter()->enable());
    dialog.titleEdit()->setText(QStringLiteral("birch 3 mm"));
    QVERIFY(!dialog.editedParameter()->enable()); // a new title keeps the flag
    typeInto(dialog.speedEdit(), QStringLiteral("3500"));
    QVERIFY(dialog.editedParameter()->enable()); // a changed value enables the entry
    QCOMPARE(dialog.editedParameter()->speed(), 3500);
}

void TestUserParameterEditDialog::cancelLeavesCallerData()
{
    // The dialog must work on its own copy: the edits below are complete before Cancel is pressed,
    // yet the caller's object has to keep 40 and "birch".
    LaserParameter stored(3000, 40, 2, 254, Hatch(Hatch::Horizontal, 0.2), Blow());
    stored.setName(QStringLiteral("birch"));
    UserParameterEditDialog dialog;
    dialog.setEditParameter(stored);
    typeInto(dialog.powerEdit(), QStringLiteral("90"));
    dialog.titleEdit()->setText(QStringLiteral("oak"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(stored.power(), 40);
    QCOMPARE(stored.name(), QStringLiteral("birch"));
}

void TestUserParameterEditDialog::buttons()
{
    UserParameterEditDialog dialog;
    dialog.createNewParameter(6000, 30, 1, 254, Hatch(), Blow());
    dialog.titleEdit()->clear();
    QVERIFY(dialog.acceptButton()->isEnabled()); // an empty title may be kept
    // Without a focus policy a click on the button does not take the focus from the field being
    // edited, so the click itself causes no editingFinished() there.
    QCOMPARE(dialog.acceptButton()->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(dialog.acceptButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// The Q_OBJECT class is declared in this source file, so the moc output has to be included after
// it.
QTEST_MAIN(TestUserParameterEditDialog)
#include "tst_userparametereditdialog.moc"
