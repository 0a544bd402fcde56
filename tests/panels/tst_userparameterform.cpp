// The "UserDictionary" tab: details of the chosen entry, when it reads and writes the library,
// and the road from the record button through the library to the items.

#include "libraryhome.h"

#include <modalanswer.h>

#include <panels/parametersettingpanel.h>
#include <panels/userparametereditdialog.h>
#include <panels/userparameterform.h>
#include <panels/userparametertreeview.h>

#include <document/laserparameter.h>
#include <setting/usersetting.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>

namespace {

void clickRow(UserParameterTreeView *tree, const QModelIndex &index)
{
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

template<typename T>
T *child(QWidget *widget, const char *name)
{
    return widget->findChild<T *>(QLatin1String(name));
}

QString names(UserParameterTreeView *tree)
{
    QStringList result;
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        result << tree->model()->item(row)->text();
    return result.join(QLatin1Char(','));
}

} // namespace

class TestUserParameterForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void detailsOfTheChosenEntry_data();
    void detailsOfTheChosenEntry();
    void readsAgainOnlyAfterAnotherWrite_data();
    void readsAgainOnlyAfterAnotherWrite();
    void writesWhenHidden();
    void recordAndApplyThroughThePanel();
    void recordJoinsWhatAnotherViewWrote();
    void damagedLibrarySurvivesWithItsBackup();

private:
    LibraryHome m_home;
    UserSetting *m_setting = nullptr;
};

void TestUserParameterForm::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void TestUserParameterForm::init()
{
    m_home.reset();
    m_setting = new UserSetting;
    m_setting->setDisplayLocale(QLocale(QLocale::English));
    UserSetting::instance = m_setting;
    LaserParameter::MaxSpeed = 8000;
}

void TestUserParameterForm::cleanup()
{
    UserSetting::instance = nullptr;
    delete m_setting;
    LaserParameter::MaxSpeed = 8000;
}

void TestUserParameterForm::detailsOfTheChosenEntry_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("shown"); // speed, power, times, hatch, blow, dpi, description
    QTest::addColumn<bool>("applicable");

    QTest::newRow("parameter") << 0 << QStringList{"600", "80", "2", "G0.25", "Low", "300", "birch"}
                               << true;
    QTest::newRow("speed beyond the machine")
            << 1 << QStringList{"8000", "30", "1", "H0.10", "High", "254", ""} << true;
    QTest::newRow("folder") << 2 << QStringList{"", "", "", "", "", "", ""} << false;
}

void TestUserParameterForm::detailsOfTheChosenEntry()
{
    QFETCH(int, row);
    QFETCH(QStringList, shown);
    QFETCH(bool, applicable);

    QVERIFY(LibraryHome::writeLibrary(R"json([
        {"name":"a","speed":600,"power":80,"times":2,"dpi":300,"hatch":"grid(0.25)",
         "blow":"Low","description":"birch"
},
        {"name":"fast","speed":20000},
        {"folder":"F","parameters":[]}])json"));
    UserParameterForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *apply = child<QPushButton>(&form, "applyButton");
    QVERIFY(!apply->isEnabled());

    clickRow(form.treeView(), form.treeView()->model()->index(0, 0));
    clickRow(form.treeView(), form.treeView()->model()->index(row, 0));
    QStringList texts;
    for (const char *name :
         {"speedEdit", "powerEdit", "timesEdit", "hatchEdit", "blowEdit", "dpiEdit"})
        texts << child<QLineEdit>(&form, name)->text();
    texts << child<QPlainTextEdit>(&form, "descriptionEdit")->toPlainText();
    QCOMPARE(texts, shown);
    QCOMPARE(apply->isEnabled(), applicable);
}

void TestUserParameterForm::readsAgainOnlyAfterAnotherWrite_data()
{
    QTest::addColumn<bool>("sameTime");
    // Another view of this program may write within the file system's time resolution; the
    // write must be seen all the same.
    QTest::newRow("another view, same time stamp") << true;
    QTest::newRow("another program") << false;
}

void TestUserParameterForm::readsAgainOnlyAfterAnotherWrite()
{
    QFETCH(bool, sameTime);

    QVERIFY(LibraryHome::writeLibrary(R"([{"name":"a"},{"name":"b"}])"));
    UserParameterForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    UserParameterTreeView *tree = form.treeView();
    QCOMPARE(names(tree), QStringLiteral("a,b"));
    clickRow(tree, tree->model()->index(1, 0));
    form.hide();

    // Unchanged since the tab's own write: the tree keeps its state, the choice included.
    QVERIFY(LibraryHome::writeText(m_home.path("unrelated"), "x"));
    form.show();
    QCOMPARE(tree->selectedObject().value("name").toString(), QStringLiteral("b"));
    form.hide();

    const QDateTime written = QFileInfo(LibraryHome::libraryPath()).lastModified();
    if (sameTime) {
        QVERIFY(UserParameterLibrary::writeLibrary(LibraryHome::libraryPath(),
                                                   QJsonArray{QJsonObject{{"name", "c"}}}));
        QFile file(LibraryHome::libraryPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    } else {
        QVERIFY(LibraryHome::writeLibrary(R"([{"name":"c"}])"));
        QFile file(LibraryHome::libraryPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(written.addSecs(5), QFileDevice::FileModificationTime));
    }
    form.show();
    QCOMPARE(names(tree), QStringLiteral("c"));
}

void TestUserParameterForm::writesWhenHidden()
{
    QUndoStack stack;
    ParameterSettingPanel panel(&stack);
    LaserParameter target;
    panel.setTargetParameter(&target);
    panel.tabWidget()->setCurrentIndex(1);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(!QFileInfo::exists(LibraryHome::libraryPath()));

    // Choosing another tab, and closing the panel on this one, write the library.
    panel.tabWidget()->setCurrentIndex(0);
    QCOMPARE(LibraryHome::readText(LibraryHome::libraryPath()), QByteArray("[\n]\n"));
    QVERIFY(QFile::remove(LibraryHome::libraryPath()));
    panel.tabWidget()->setCurrentIndex(1);
    panel.close();
    QVERIFY(QFileInfo::exists(LibraryHome::libraryPath()));
}

void TestUserParameterForm::recordAndApplyThroughThePanel()
{
    QUndoStack stack;
    ParameterSettingPanel panel(&stack);
    LaserParameter first(900, 55, 3, 300, Hatch(Hatch::Vertical, 0.2), Blow(Blow::Low));
    LaserParameter second(2000, 10, 1, 254, Hatch(), Blow());
    panel.setTargetParameter({&first, &second}, &first);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.saveButton()->isEnabled());

    answerNextModal(this, [](QWidget *box) {
        auto *dialog = qobject_cast<UserParameterEditDialog *>(box);
        QVERIFY(dialog);
        dialog->titleEdit()->clear();
        QTest::keyClicks(dialog->titleEdit(), QStringLiteral("birch 3mm"));
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
    });
    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);

    // The new entry leads the tree, chosen, with its values shown, and is in the file.
    QTRY_COMPARE(panel.tabWidget()->currentIndex(), 1);
    UserParameterTreeView *tree = panel.userForm()->treeView();
    QCOMPARE(names(tree), QStringLiteral("birch 3mm"));
    QCOMPARE(child<QLineEdit>(panel.userForm(), "speedEdit")->text(), QStringLiteral("900"));
    const QJsonArray stored = LibraryHome::readArray(LibraryHome::libraryPath());
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).toObject().value("name").toString(), QStringLiteral("birch 3mm"));
    QCOMPARE(stored.at(0).toObject().value("hatch").toString(), QStringLiteral("vertical(0.20)"));
    QCOMPARE(stack.count(), 0);

    // Later the items change; applying the entry gives both its values in one step.
    first.setValues(100, 1, 1, 72, Hatch(), Blow(), true);
    second.setValues(100, 1, 1, 72, Hatch(), Blow(), true);
    clickRow(tree, tree->model()->index(0, 0));
    QTest::mouseClick(child<QPushButton>(panel.userForm(), "applyButton"), Qt::LeftButton);
    QCOMPARE(stack.count(), 1);
    for (const LaserParameter *each : {&first, &second}) {
        QCOMPARE(each->speed(), 900);
        QCOMPARE(each->power(), 55);
        QCOMPARE(each->hatch(), Hatch(Hatch::Vertical, 0.2));
        QCOMPARE(each->blow().power(), Blow::Low);
    }
    stack.undo();
    QCOMPARE(first.speed(), 100);
    QCOMPARE(second.speed(), 100);
}

void TestUserParameterForm::recordJoinsWhatAnotherViewWrote()
{
    QVERIFY(LibraryHome::writeLibrary(R"([{"name":"a"}])"));
    UserParameterForm form;
    // While the tab is not shown the manager adds an entry; a recording must not drop it.
    QVERIFY(UserParameterLibrary::writeLibrary(
            LibraryHome::libraryPath(),
            QJsonArray{QJsonObject{{"name", "a"}}, QJsonObject{{"name", "from manager"}}}));
    form.createUserParameter("new", QString(), 1000, 20, 1, 254, Hatch(), Blow());
    const QJsonArray stored = LibraryHome::readArray(LibraryHome::libraryPath());
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(2).toObject().value("name").toString(), QStringLiteral("from manager"));
}

void TestUserParameterForm::damagedLibrarySurvivesWithItsBackup()
{
    const QByteArray damaged = R"([{"name":"precious", "speed": 1)";
    QVERIFY(LibraryHome::writeLibrary(damaged));
    UserParameterForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.hide();
    form.show();
    form.hide();

    QCOMPARE(m_home.reports.size(), 1);
    const QStringList backups = LibraryHome::backups();
    QCOMPARE(backups.size(), 1);
    QVERIFY2(backups.first().startsWith("userDefines-damaged-"), qPrintable(backups.first()));
    QCOMPARE(LibraryHome::readText(LibraryHome::folder() + '/' + backups.first()), damaged);
    // The library itself starts anew.
    QCOMPARE(LibraryHome::readArray(LibraryHome::libraryPath()), QJsonArray());
}

QTEST_MAIN(TestUserParameterForm)
#include "tst_userparameterform.moc"
