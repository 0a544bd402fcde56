// The "UserDictionary" tab: details of the chosen entry, when it reads and writes the library,
// and the road from the record button through the library to the items.

#include "libraryhome.h"

#include <modalanswer.h>

#include <panels/parametersettingpanel.h>
#include <panels/userparametereditdialog.h>
#include <panels/userparameterform.h>
#include <panels/userparametermanagerdialog.h>
#include <panels/userparametertreeview.h>

#include <document/laserparameter.h>
#include <setting/usersetting.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <memory>

namespace {

// The row is scrolled into view first, since a click outside the visible part of the viewport
// would not hit it. visualRect() is in viewport coordinates, which is why the viewport and not the
// tree gets the click.
void clickRow(UserParameterTreeView *tree, const QModelIndex &index)
{
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

// Yields null when no child has this object name and type. The callers use the result unchecked,
// so the names here must follow the object names of the form.
template<typename T>
T *child(QWidget *widget, const char *name)
{
    return widget->findChild<T *>(QLatin1String(name));
}

// Only the top level is listed, folders by their own text: a parameter "a" and a folder "F" give
// "a,F", whatever the folder contains.
QString names(UserParameterTreeView *tree)
{
    QStringList result;
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        result << tree->model()->item(row)->text();
    return result.join(QLatin1Char(','));
}

// An entry without a "name", such as a folder, contributes an empty string, so the commas still
// show how many entries there are.
QString names(const QJsonArray &entries)
{
    QStringList result;
    for (const QJsonValue &entry : entries)
        result << entry.toObject().value("name").toString();
    return result.join(QLatin1Char(','));
}

// The panel's tab of the library.
int userTab(ParameterSettingPanel &panel)
{
    // Searches by containment, so the tests depend neither on the tab's position nor on the form
    // being a direct child of its page.
    for (int index = 0; index < panel.tabWidget()->count(); ++index) {
        if (panel.tabWidget()->widget(index)->isAncestorOf(panel.userForm()))
            return index;
    }
    return -1;
}

// Chooses a tab of the panel as the user does, by its tab.
void clickTab(ParameterSettingPanel &panel, int index)
{
    QTabBar *bar = panel.tabWidget()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Chooses the library tab and another one in turn, as often as given.
void switchTabs(ParameterSettingPanel &panel, int times)
{
    // Every round ends away from the library tab, so the number given is the number of times the
    // form gets hidden. If the library tab is already current, the first click changes nothing and
    // the first round consists of the hide alone.
    const int library = userTab(panel);
    for (int time = 0; time < times; ++time) {
        clickTab(panel, library);
        QVERIFY(panel.userForm()->isVisible());
        clickTab(panel, library == 0 ? 1 : 0);
        QVERIFY(!panel.userForm()->isVisible());
    }
}

// Records the panel's main target under the name through the record button and the editor.
void record(QObject *context, ParameterSettingPanel &panel, const QString &name)
{
    // The answer is arranged before the click that opens the modal editor, since the editor has to
    // be operated while it is open. The name is captured by value, so the answer keeps its own
    // copy even if it runs after this function has returned.
    answerNextModal(context, [name](QWidget *box) {
        auto *dialog = qobject_cast<UserParameterEditDialog *>(box);
        QVERIFY(dialog);
        // A new entry comes with a title already filled in; without clearing it the typed name
        // would be added to that text.
        dialog->titleEdit()->clear();
        QTest::keyClicks(dialog->titleEdit(), name);
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
    });
    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);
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
    void hidingLeavesAnUnchangedLibrary_data();
    void hidingLeavesAnUnchangedLibrary();
    void failedWriteIsToldOnceAndDoneWhenHidden();
    void recordAndApplyThroughThePanel();
    void recordJoinsWhatAnotherViewWrote();
    void damagedLibrarySurvivesWithItsBackup();
    void damagedLibraryInALockedFolderIsToldOnce();
    void unreadableEntriesAreKeptAsideAndToldOnce();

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
    // Every test function and data row starts from a reset home and a fresh settings object, so no
    // library, backup or setting carries over.
    m_home.reset();
    m_setting = new UserSetting;
    // The tests compare box titles and numbers as English text, so the language must not depend on
    // the system they run on.
    m_setting->setDisplayLocale(QLocale(QLocale::English));
    UserSetting::instance = m_setting;
    LaserParameter::MaxSpeed = 8000;
}

void TestUserParameterForm::cleanup()
{
    // The global pointer is cleared before the object goes, so it never points to a deleted
    // object.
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
    // The entry gives only a name and a speed. The 20000 is shown as the machine's 8000, and the
    // remaining columns are the values used for keys that the file leaves out.
    QTest::newRow("speed beyond the machine")
            << 1 << QStringList{"8000", "30", "1", "H0.10", "High", "254", ""} << true;
    // A folder has no values of its own: all fields are empty and there is nothing to apply.
    QTest::newRow("folder") << 2 << QStringList{"", "", "", "", "", "", ""} << false;
}

void TestUserParameterForm::detailsOfTheChosenEntry()
{
    QFETCH(int, row);
    QFETCH(QStringList, shown);
    QFETCH(bool, applicable);

    // The raw string needs a delimiter of its own, because the hatch text contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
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

    // The first entry is chosen beforehand to fill all fields. When the folder is chosen next, the
    // fields must lose 600, 80 and the rest, not merely have started empty.
    clickRow(form.treeView(), form.treeView()->model()->index(0, 0));
    clickRow(form.treeView(), form.treeView()->model()->index(row, 0));
    QStringList texts;
    // The order must match the "shown" column. The description comes last and separately because
    // it is a plain text edit, not a line edit.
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
    // The choice of "b" is the witness for the next step: it is expected to survive hiding and
    // showing as long as the library is not read again.
    clickRow(tree, tree->model()->index(1, 0));
    form.hide();

    // Unchanged since the tab's own write: the tree keeps its state, the choice included.
    QVERIFY(LibraryHome::writeText(m_home.path("unrelated"), "x"));
    form.show();
    QCOMPARE(tree->selectedObject().value("name").toString(), QStringLiteral("b"));
    form.hide();

    // Taken after the last hide, so it is the time stamp of the library as the form left it.
    const QDateTime written = QFileInfo(LibraryHome::libraryPath()).lastModified();
    if (sameTime) {
        // Written through the program's own library code and then set back to the earlier time.
        // The time stamp alone reveals nothing, so "c" appears only if the write is noticed in
        // some other way.
        QVERIFY(UserParameterLibrary::writeLibrary(LibraryHome::libraryPath(),
                                                   QJsonArray{QJsonObject{{"name", "c"}}}));
        QFile file(LibraryHome::libraryPath());
        // Changing the time needs an open file. ReadWrite keeps the contents, whereas WriteOnly on
        // its own would truncate the library.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    } else {
        QVERIFY(LibraryHome::writeLibrary(R"([{"name":"c"}])"));
        QFile file(LibraryHome::libraryPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Five seconds ahead, so the time differs even on a file system with a coarse resolution
        // and the test need not wait.
        QVERIFY(file.setFileTime(written.addSecs(5), QFileDevice::FileModificationTime));
    }
    form.show();
    QCOMPARE(names(tree), QStringLiteral("c"));
}

void TestUserParameterForm::hidingLeavesAnUnchangedLibrary_data()
{
    QTest::addColumn<QString>("locked"); // what the user cannot write
    QTest::newRow("nothing") << "";
    QTest::newRow("the library") << "file";
    QTest::newRow("its folder") << "folder";
    QTest::newRow("no library yet") << "missing";
}

void TestUserParameterForm::hidingLeavesAnUnchangedLibrary()
{
    QFETCH(QString, locked);

    // Not in the writer's form: any write would show in the text as well as in the time.
    const QByteArray library = R"([{"name":"a","speed":700},{"folder":"F","parameters":[]}])";
    if (locked != "missing") {
        QVERIFY(LibraryHome::writeLibrary(library));
        // The file gets a known old time, which the end of the test compares. Rewriting it, even
        // with identical bytes, would give it a new one.
        QVERIFY(LibraryHome::ageLibrary());
    }
    std::unique_ptr<WriteLock> lock;
    if (!locked.isEmpty() && locked != "missing") {
        // Locking the file and locking its folder are separate cases: one prevents writing into
        // the existing file, the other prevents creating, renaming or replacing files beside it.
        // The pointer keeps the lock until the test function is left, by whichever way.
        lock = std::make_unique<WriteLock>(locked == "file" ? LibraryHome::libraryPath()
                                                            : LibraryHome::folder());
        // Some users, such as an administrator, can write in spite of permissions. The case then
        // proves nothing and is skipped.
        if (!lock->holds())
            QSKIP("No way to keep this user from writing here.");
    }
    // Created before the panel, so that boxes raised while the panel is being built are counted
    // too.
    BoxWatch boxes;
    QUndoStack stack;
    ParameterSettingPanel panel(&stack);
    LaserParameter target;
    panel.setTargetParameter(&target);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    switchTabs(panel, 3);
    // Shows that the library really was read; otherwise an untouched file would prove little.
    QCOMPARE(names(panel.userForm()->treeView()), locked == "missing" ? "" : "a,F");
    // Closing the panel on the library's tab hides it as well.
    clickTab(panel, userTab(panel));
    panel.close();
    QVERIFY(!panel.userForm()->isVisible());

    boxes.settle();
    QCOMPARE(boxes.titles, QStringList());
    // Merely looking at the tab must not create a library. There is no file to compare in this
    // case, so the test ends here.
    if (locked == "missing") {
        QVERIFY(!QFileInfo::exists(LibraryHome::libraryPath()));
        return;
    }
    QCOMPARE(LibraryHome::readText(LibraryHome::libraryPath()), library);
    QCOMPARE(LibraryHome::libraryTime(), LibraryHome::longAgo());
}

void TestUserParameterForm::failedWriteIsToldOnceAndDoneWhenHidden()
{
    QVERIFY(LibraryHome::writeLibrary(R"([{"name":"a"}])"));
    BoxWatch boxes;
    QUndoStack stack;
    ParameterSettingPanel panel(&stack);
    LaserParameter target(900, 55, 3, 300, Hatch(), Blow());
    panel.setTargetParameter(&target);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    {
        // The lock lasts only to the end of this block; the steps after it need the file writable
        // again.
        const WriteLock lock(LibraryHome::libraryPath());
        if (!lock.holds())
            QSKIP("No way to keep this user from writing here.");
        // Two recordings that cannot be written and hides in between: one box.
        record(this, panel, QStringLiteral("first"));
        // The recording ends by bringing the library tab to the front, which may happen after the
        // click has returned, hence the wait.
        QTRY_COMPARE(panel.tabWidget()->currentIndex(), userTab(panel));
        boxes.settle();
        switchTabs(panel, 2);
        record(this, panel, QStringLiteral("second"));
        QTRY_COMPARE(panel.tabWidget()->currentIndex(), userTab(panel));
        switchTabs(panel, 2);
        boxes.settle();
        // Two failed recordings and the four hides from switchTabs() add up to a single message.
        QCOMPARE(boxes.titles, QStringList{"The parameter library could not be saved."});
        QCOMPARE(names(LibraryHome::readArray(LibraryHome::libraryPath())), QStringLiteral("a"));
        // The form must be visible when the lock is released, so that the next change of tab
        // really hides it and triggers the outstanding write.
        clickTab(panel, userTab(panel));
    }
    // Once the file can be written, hiding the tab writes what it holds.
    QCOMPARE(names(panel.userForm()->treeView()), QStringLiteral("second,first,a"));
    // No further edit is made: the two recordings that failed earlier must have been kept in the
    // form and reach the file through this hide alone.
    clickTab(panel, userTab(panel) == 0 ? 1 : 0);
    QCOMPARE(names(LibraryHome::readArray(LibraryHome::libraryPath())),
             QStringLiteral("second,first,a"));
    // Written, it is not written again.
    QVERIFY(LibraryHome::ageLibrary());
    // Two more hides must leave the old time in place, which shows that the successful write has
    // cleared the need for another one.
    switchTabs(panel, 2);
    QCOMPARE(LibraryHome::libraryTime(), LibraryHome::longAgo());
    boxes.settle();
    QCOMPARE(boxes.titles.size(), 1);
}

void TestUserParameterForm::recordAndApplyThroughThePanel()
{
    QUndoStack stack;
    ParameterSettingPanel panel(&stack);
    LaserParameter first(900, 55, 3, 300, Hatch(Hatch::Vertical, 0.2), Blow(Blow::Low));
    LaserParameter second(2000, 10, 1, 254, Hatch(), Blow());
    // Two targets are set with the first as the main one. A recording takes its values from the
    // main target, 900 and not 2000, while applying an entry changes both.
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
    // Recording changes the library and not the items, so it leaves nothing to undo.
    QCOMPARE(stack.count(), 0);

    // Later the items change; applying the entry gives both its values in one step.
    first.setValues(100, 1, 1, 72, Hatch(), Blow(), true);
    second.setValues(100, 1, 1, 72, Hatch(), Blow(), true);
    clickRow(tree, tree->model()->index(0, 0));
    QTest::mouseClick(child<QPushButton>(panel.userForm(), "applyButton"), Qt::LeftButton);
    // One command covers both targets, so the single undo below brings both back to 100.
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
    // The form was built when the file held only "a" and is never shown, so the recording itself
    // has to pick up the newer contents before it writes. The new entry goes to the front, which
    // leaves "from manager" at index 2 of three.
    form.createUserParameter("new", QString(), 1000, 20, 1, 254, Hatch(), Blow());
    const QJsonArray stored = LibraryHome::readArray(LibraryHome::libraryPath());
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(2).toObject().value("name").toString(), QStringLiteral("from manager"));
}

void TestUserParameterForm::damagedLibrarySurvivesWithItsBackup()
{
    // The object and the array are both left open, so the text is not valid JSON and no part of it
    // can be taken as a library.
    const QByteArray damaged = R"([{"name":"precious", "speed": 1)";
    QVERIFY(LibraryHome::writeLibrary(damaged));
    UserParameterForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.hide();
    form.show();
    form.hide();

    // The form is shown twice, yet there is one report and one backup: after the first time a
    // readable, empty library stands in place of the damaged one.
    QCOMPARE(m_home.reports.size(), 1);
    const QStringList backups = LibraryHome::backups();
    QCOMPARE(backups.size(), 1);
    QVERIFY2(backups.first().startsWith("userDefines-damaged-"), qPrintable(backups.first()));
    QCOMPARE(LibraryHome::readText(LibraryHome::folder() + '/' + backups.first()), damaged);
    // The library itself starts anew.
    QCOMPARE(LibraryHome::readArray(LibraryHome::libraryPath()), QJsonArray());
}

void TestUserParameterForm::damagedLibraryInALockedFolderIsToldOnce()
{
    const QByteArray damaged = R"([{"name":"precious", "speed": 1)";
    QVERIFY(LibraryHome::writeLibrary(damaged));
    // The folder is locked, not the file, because setting the damaged library aside means creating
    // or renaming a file in that folder.
    const WriteLock lock(LibraryHome::folder());
    if (!lock.holds())
        QSKIP("No way to keep this user from writing here.");
    BoxWatch boxes;
    QUndoStack stack;
    ParameterSettingPanel panel(&stack);
    LaserParameter target;
    panel.setTargetParameter(&target);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Neither moved aside nor written over: the tab, a recording and the manager all meet the
    // same cause, which is told once.
    switchTabs(panel, 3);
    boxes.settle();
    record(this, panel, QStringLiteral("new"));
    QTRY_COMPARE(panel.tabWidget()->currentIndex(), userTab(panel));
    switchTabs(panel, 2);
    boxes.settle();
    {
        UserParameterManagerDialog manager;
        // Pressed once the manager runs, whatever box shows over it.
        QTimer::singleShot(0, &manager, [&manager] {
            // click() acts on the button directly. A simulated mouse click could be blocked by
            // another modal box lying over the manager.
            manager.findChild<QPushButton *>("closeButton")->click();
        });
        manager.exec();
    }
    switchTabs(panel, 1);
    boxes.settle();
    QCOMPARE(boxes.titles, QStringList{"The parameter library could not be read."});
    QCOMPARE(LibraryHome::readText(LibraryHome::libraryPath()), damaged);
    QVERIFY(LibraryHome::backups().isEmpty());
}

void TestUserParameterForm::unreadableEntriesAreKeptAsideAndToldOnce()
{
    // Each kind of fault appears once: 5 is not an object, the folder name 7 is not a string, "x"
    // inside a folder is not an object, and the last folder's parameters are an object where an
    // array belongs.
    const QByteArray library = R"([{"name":"a"},5,{"folder":7,"parameters":[{"name":"b"},"x"]},
        {"folder":"F","parameters":{"name":"c"}}])";
    QVERIFY(LibraryHome::writeLibrary(library));
    BoxWatch boxes;
    QUndoStack stack;
    ParameterSettingPanel panel(&stack);
    LaserParameter target;
    panel.setTargetParameter(&target);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    switchTabs(panel, 3);
    // The 5 is dropped, and the folder named 7 stays with an empty name, which accounts for the
    // two commas in a row.
    QCOMPARE(names(panel.userForm()->treeView()), QStringLiteral("a,,F"));
    {
        // Building the manager is enough to make it read the library, so it is not run here. It
        // must find the same three top-level entries without raising a second message.
        UserParameterManagerDialog manager;
        QCOMPARE(manager.treeView()->model()->rowCount(), 3);
    }
    switchTabs(panel, 1);
    boxes.settle();
    QCOMPARE(boxes.titles, QStringList{"Some entries of the parameter library could not be read."});
    // The library as it was is kept beside it; the library itself holds what could be read.
    const QStringList backups = LibraryHome::backups();
    QCOMPARE(backups.size(), 1);
    QCOMPARE(LibraryHome::readText(LibraryHome::folder() + '/' + backups.first()), library);
    // Compared as parsed JSON, so spacing and key order do not matter. Entries with only a name
    // must also stay that way; values missing from the file are not filled in when it is written.
    QCOMPARE(LibraryHome::readArray(LibraryHome::libraryPath()),
             QJsonDocument::fromJson(R"([{"name":"a"},
                {"folder":"","parameters":[{"name":"b"}]},{"folder":"F","parameters":[]}])")
                     .array());
}

QTEST_MAIN(TestUserParameterForm)
#include "tst_userparameterform.moc"
