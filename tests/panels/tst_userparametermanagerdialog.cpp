// The library manager: when it writes, its check boxes, deleting, and the import and export
// it opens.

#include "libraryhome.h"

#include <modalanswer.h>

#include <panels/parameterexportdialog.h>
#include <panels/parameterimportdialog.h>
#include <panels/userparametermanagerdialog.h>
#include <panels/userparametertreeview.h>

#include <setting/usersetting.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Two top-level rows that the row paths in the tests rely on: x is {0}, folder F is {1}, and a and
// b inside it are {1, 0} and {1, 1}. A change of order or number here shifts the paths and the
// counts checked below.
const QByteArray Library = R"([{"name":"x","speed":700},{"folder":"F","parameters":[
    {"name":"a"},{"name":"b"}]}])";

// Searches the whole widget tree below `widget` by object name and gives null when no T has that
// name. Callers use the result at once, so the names must match the ones set in the dialogs.
template<typename T>
T *child(QWidget *widget, const char *name)
{
    return widget->findChild<T *>(QLatin1String(name));
}

// Follows the row numbers down from the invisible root: {1, 0} is the first child of the second
// top-level row. A row that does not exist gives null, which is carried on to the end instead of
// being dereferenced.
QStandardItem *at(UserParameterTreeView *tree, std::initializer_list<int> rows)
{
    QStandardItem *item = tree->model()->invisibleRootItem();
    for (int row : rows)
        item = item ? item->child(row) : nullptr;
    return item;
}

// Ticks an entry as a click on its box does: through the model.
void tick(UserParameterTreeView *tree, std::initializer_list<int> rows, Qt::CheckState state)
{
    // The model emits itemChanged for the new state, so code connected to it has already run when
    // this returns. The path must exist, since its item is used without a check.
    tree->model()->setData(at(tree, rows)->index(), state, Qt::CheckStateRole);
}

// Answers the next message box with the button whose text (without mnemonics) is given and
// keeps its text.
void answerBox(QObject *context, const QString &button, QString *seen)
{
    // Has to be called before the action that opens the box, because that action returns only
    // after the box has closed. `seen` is written at that moment, so it must still be alive then.
    answerNextModal(context, [button, seen](QWidget *box) {
        auto *message = qobject_cast<QMessageBox *>(box);
        if (!message) {
            // A modal window that is no message box is closed so that the caller can go on. `seen`
            // then stays empty, and the caller's comparison with the expected text fails.
            box->close();
            return;
        }
        *seen = message->text();
        // A text such as "&Yes" matches "Yes" once its mark is taken out.
        for (QAbstractButton *each : message->buttons()) {
            if (each->text().remove('&') == button)
                each->click();
        }
    });
}

// Runs the manager modally, hands it to `use` once shown, and waits for it to end.
void runManager(QObject *context, const std::function<void(UserParameterManagerDialog *)> &use)
{
    // The dialog is built here, so the library file must be on disk before this function is
    // called. It is destroyed on return, so what a caller reads from disk afterwards is the state
    // after the manager has gone.
    UserParameterManagerDialog dialog;
    bool used = false;
    answerNextModal(context, [&](QWidget *box) {
        // A failed check leaves only this lambda, not the test. `used` is therefore set after it,
        // so that the check at the end fails as well.
        QCOMPARE(box, &dialog);
        used = true;
        use(&dialog);
    });
    dialog.exec();
    // Without this, a callback that was never reached would let the test pass with the checks
    // inside it skipped.
    QVERIFY(used);
}

} // namespace

// Tests the manager dialog against a real library file in a temporary home. A test writes the
// file, builds the dialog, works its buttons and tree, and then reads the file back. Every step
// that opens a further modal window has its answer set up first. Some tests run the dialog modally
// through runManager to check what leaving it does; others only show or construct it.
class TestUserParameterManagerDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void leavesAnUnchangedLibrary_data();
    void leavesAnUnchangedLibrary();
    void writesNothingWithoutALibrary();
    void checkBoxes();
    void deleteButton_data();
    void deleteButton();
    void leavingWritesTheEdits_data();
    void leavingWritesTheEdits();
    void importKeepsEditsAndAppends();
    void exportLeavesTheManagerAsItIs();
    void damagedLibrarySurvivesWithItsBackup();
    void failedWriteIsReported();

private:
    // Lives as long as the test object and is reset before each test. Its `reports` collects what
    // was reported to the user, so a test can count the messages.
    LibraryHome m_home;
    // Owned here from init() to cleanup(). UserSetting::instance points to the same object in that
    // time.
    UserSetting *m_setting = nullptr;
};

void TestUserParameterManagerDialog::initTestCase()
{
    // If this fails, Qt Test runs none of the test functions, so they can rely on the home being
    // there.
    QVERIFY(m_home.setUp());
}

// Runs before every test function and again before every data row, so no row sees the library or
// the reports of the one before it.
void TestUserParameterManagerDialog::init()
{
    m_home.reset();
    m_setting = new UserSetting;
    // The import test expects its file chooser to be offered this folder.
    m_setting->setProjectDirectory(m_home.home.path());
    UserSetting::instance = m_setting;
    // The choosers are static and outlive a test, while the lambdas put there by some tests refer
    // to that test's local variables. They are dropped here before the next test can reach them.
    SelectParameterDialog::setOpenFileChooser(nullptr);
    SelectParameterDialog::setSaveFileChooser(nullptr);
}

void TestUserParameterManagerDialog::cleanup()
{
    // The shared pointer is cleared first so that it does not point to a deleted setting.
    UserSetting::instance = nullptr;
    delete m_setting;
}

// "delete" and "export" carry out that action first and then leave by the close button, as the
// first row does.
void TestUserParameterManagerDialog::leavesAnUnchangedLibrary_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "close";
    QTest::newRow("escape") << "escape";
    QTest::newRow("delete button, nothing ticked") << "delete";
    QTest::newRow("export") << "export";
}

void TestUserParameterManagerDialog::leavesAnUnchangedLibrary()
{
    QFETCH(QString, how);
    QVERIFY(LibraryHome::writeLibrary(Library));
    QVERIFY(LibraryHome::ageLibrary());
    // Stands in for the file dialog by returning a fixed path, so the export row needs no further
    // window to be answered.
    SelectParameterDialog::setSaveFileChooser(
            [this](const QString &, const QString &, const QString &) {
                return m_home.path("exported.json");
            });
    runManager(this, [this, how](UserParameterManagerDialog *dialog) {
        QVERIFY(!child<QCheckBox>(dialog, "checkAllBox")->isChecked());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("UserDictionaryManager"));
        // Ticks are no change of the library.
        tick(dialog->treeView(), {1}, Qt::Checked);
        tick(dialog->treeView(), {1}, Qt::Unchecked);
        if (how == "delete") {
            QString seen;
            answerBox(this, "OK", &seen);
            QTest::mouseClick(child<QPushButton>(dialog, "deleteButton"), Qt::LeftButton);
            QCOMPARE(seen, QStringLiteral("Please check the parameter you want to delete."));
        } else if (how == "export") {
            // This answer is set up while the manager's own modal loop is still running: the
            // export dialog opens on top of it, and the click below returns only when that dialog
            // is closed.
            answerNextModal(this, [](QWidget *box) {
                QTest::mouseClick(child<QPushButton>(box, "okButton"), Qt::LeftButton);
            });
            QTest::mouseClick(child<QPushButton>(dialog, "exportButton"), Qt::LeftButton);
        }
        if (how == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
    });
    // Neither opening nor leaving writes a library that did not change.
    QCOMPARE(LibraryHome::readText(LibraryHome::libraryPath()), Library);
    // Equal content alone would not reveal a rewrite with the same bytes. The file was given an
    // old time before the manager opened, and any write would have replaced it.
    QCOMPARE(LibraryHome::libraryTime(), LibraryHome::longAgo());
    QVERIFY(m_home.reports.isEmpty());
}

// Here no library file is written first. The new folder is a real edit, yet closing must not bring
// a file into being. With a file present the edits are written, as leavingWritesTheEdits checks.
void TestUserParameterManagerDialog::writesNothingWithoutALibrary()
{
    runManager(this, [this](UserParameterManagerDialog *dialog) {
        answerNextModal(this, [](QWidget *box) {
            auto *input = qobject_cast<QInputDialog *>(box);
            QVERIFY(input);
            input->setTextValue(QStringLiteral("new folder"));
            input->accept();
        });
        // Returns after the input dialog has been accepted, so the new row can be counted on the
        // next line.
        dialog->treeView()->createFolder();
        QCOMPARE(dialog->treeView()->model()->rowCount(), 1);
        QTest::mouseClick(child<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
    });
    QVERIFY(!QFileInfo::exists(LibraryHome::libraryPath()));
}

void TestUserParameterManagerDialog::checkBoxes()
{
    QVERIFY(LibraryHome::writeLibrary(Library));
    UserParameterManagerDialog dialog;
    dialog.show();
    // The clicks below need a window that is on screen and laid out, since the click position is
    // taken from the check box's height.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    UserParameterTreeView *tree = dialog.treeView();
    auto *all = child<QCheckBox>(&dialog, "checkAllBox");

    // Ticking F ticks a and b as well. x stays unticked, so the box for the whole tree becomes
    // partial.
    tick(tree, {1}, Qt::Checked);
    QCOMPARE(at(tree, {1, 1})->checkState(), Qt::Checked);
    QCOMPARE(all->checkState(), Qt::PartiallyChecked);
    // With a unticked and b still ticked, F itself drops from checked to partial.
    tick(tree, {1, 0}, Qt::Unchecked);
    QCOMPARE(at(tree, {1})->checkState(), Qt::PartiallyChecked);

    // "Check All" while partial checks everything; clicked again, nothing.
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(5, all->height() / 2));
    // The four paths are x, F, a and b, which is every entry of the library.
    for (auto rows : {std::initializer_list<int>{0}, {1}, {1, 0}, {1, 1}})
        QCOMPARE(at(tree, rows)->checkState(), Qt::Checked);
    QCOMPARE(all->checkState(), Qt::Checked);
    // The click goes near the left edge, where the box is drawn. The default position is the
    // middle of the widget, which can lie outside the area that reacts when the check box is wider
    // than its text.
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(5, all->height() / 2));
    QCOMPARE(at(tree, {1, 1})->checkState(), Qt::Unchecked);
    QCOMPARE(all->checkState(), Qt::Unchecked);
}

// `left` counts top-level rows. Of the two, a confirmed deletion of F takes its content along and
// leaves 1; the notice and the cancelled question leave 2.
void TestUserParameterManagerDialog::deleteButton_data()
{
    QTest::addColumn<bool>("tickFolder");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("left");

    QTest::newRow("nothing ticked") << false << "OK"
                                    << "Please check the parameter you want to delete." << 2;
    QTest::newRow("ticked, cancelled") << true << "Cancel"
                                       << "Do you want to delete the checked parameter?" << 2;
    QTest::newRow("ticked, yes") << true << "Yes"
                                 << "Do you want to delete the checked parameter?" << 1;
}

void TestUserParameterManagerDialog::deleteButton()
{
    QFETCH(bool, tickFolder);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(int, left);

    QVERIFY(LibraryHome::writeLibrary(Library));
    UserParameterManagerDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    UserParameterTreeView *tree = dialog.treeView();
    // Clicking x fills the labels, so that the check at the end has a value to see disappear.
    tree->onItemClicked(tree->model()->index(0, 0));
    QCOMPARE(child<QLabel>(&dialog, "speed")->text(), QStringLiteral("700"));
    if (tickFolder)
        tick(tree, {1}, Qt::Checked);
    // Only a deletion writes the library.
    QVERIFY(QFile::remove(LibraryHome::libraryPath()));
    // The dialog has already read the library, so the file can be swapped for an empty array.
    // Whatever is found in it later was written by the deletion.
    QVERIFY(LibraryHome::writeLibrary("[]"));

    QString seen;
    answerBox(this, answer, &seen);
    QTest::mouseClick(child<QPushButton>(&dialog, "deleteButton"), Qt::LeftButton);
    QCOMPARE(seen, message);
    QCOMPARE(tree->model()->rowCount(), left);
    // After "Yes" the tree's one remaining entry is in the file. In the other rows the tree still
    // has 2 entries while the file still has none, which shows that nothing was written.
    QCOMPARE(LibraryHome::readArray(LibraryHome::libraryPath()).size(), left < 2 ? left : 0);
    // The labels are emptied whichever way the box was answered, cancelling included.
    QCOMPARE(child<QLabel>(&dialog, "speed")->text(), QString());
}

// Escape and closing the window do not go through the close button, so each way out is tried by
// itself.
void TestUserParameterManagerDialog::leavingWritesTheEdits_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "close";
    QTest::newRow("escape") << "escape";
    QTest::newRow("window close box") << "closebox";
}

void TestUserParameterManagerDialog::leavingWritesTheEdits()
{
    QFETCH(QString, how);
    QVERIFY(LibraryHome::writeLibrary(Library));
    runManager(this, [this, how](UserParameterManagerDialog *dialog) {
        UserParameterTreeView *tree = dialog->treeView();
        answerNextModal(this, [](QWidget *box) {
            auto *input = qobject_cast<QInputDialog *>(box);
            QVERIFY(input);
            input->setTextValue(QStringLiteral("renamed"));
            input->accept();
        });
        // Opens the input dialog for F, the second top-level row, and returns after the new name
        // has been accepted.
        tree->editItem(tree->model()->index(1, 0));
        QCOMPARE(at(tree, {1})->text(), QStringLiteral("renamed"));
        if (how == "close")
            QTest::mouseClick(child<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });
    // Read only after the manager has ended. The folder is still the second element, so renaming
    // did not move it.
    QCOMPARE(LibraryHome::readArray(LibraryHome::libraryPath()).at(1).toObject().value("folder"),
             QJsonValue("renamed"));
}

void TestUserParameterManagerDialog::importKeepsEditsAndAppends()
{
    QVERIFY(LibraryHome::writeLibrary(Library));
    // The imported file has an x of its own with another speed, and a folder of two parameters of
    // which one will be refused.
    const QString importFile = m_home.path("import.json");
    QVERIFY(LibraryHome::writeText(importFile, R"([{"name":"x","speed":50},{"folder":"G",
        "parameters":[{"name":"g1"},{"name":"g2"}]}])"));
    QString askedFolder;
    SelectParameterDialog::setOpenFileChooser(
            [&](const QString &, const QString &folder, const QString &) {
                // The folder is noted here and compared after the manager has ended, because a
                // failed check inside this lambda could not return a file name.
                askedFolder = folder;
                return importFile;
            });

    runManager(this, [&](UserParameterManagerDialog *dialog) {
        UserParameterTreeView *tree = dialog->treeView();
        answerNextModal(this, [](QWidget *box) {
            qobject_cast<QInputDialog *>(box)->setTextValue(QStringLiteral("made here"));
            qobject_cast<QInputDialog *>(box)->accept();
        });
        // An edit that is not yet on disk when the import starts; it must survive the import.
        tree->createFolder();

        answerNextModal(this, [this](QWidget *box) {
            auto *import = qobject_cast<ParameterImportDialog *>(box);
            QVERIFY(import);
            // Everything in an import starts ticked, so the user takes entries out rather than
            // picking them.
            QCOMPARE(child<QCheckBox>(import, "checkAllBox")->checkState(), Qt::Checked);
            // Only part of the folder is taken over.
            tick(import->treeView(), {1, 1}, Qt::Unchecked);
            QTest::mouseClick(child<QPushButton>(import, "okButton"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        // Two entries from the library, the folder made here and two imported ones make 5. The
        // second x is added beside the first, not merged with it.
        QCOMPARE(tree->model()->rowCount(), 5);
        QTest::mouseClick(child<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
    });
    QCOMPARE(askedFolder, m_home.home.path());
    const QJsonArray library = LibraryHome::readArray(LibraryHome::libraryPath());
    QCOMPARE(library.size(), 5);
    QCOMPARE(library.at(2).toObject().value("folder"), QJsonValue("made here"));
    QCOMPARE(library.at(3).toObject().value("speed"), QJsonValue(50));
    // Unticking g2 left G partial, so G arrives with g1 alone.
    QCOMPARE(library.at(4),
             QJsonValue(QJsonObject{{"folder", "G"},
                                    {"parameters", QJsonArray{QJsonObject{{"name", "g1"}}}}}));
}

void TestUserParameterManagerDialog::exportLeavesTheManagerAsItIs()
{
    QVERIFY(LibraryHome::writeLibrary(Library));
    // Has no extension on purpose: the result is looked for under "given.json", so the export must
    // add the ending.
    const QString target = m_home.path("given");
    SelectParameterDialog::setSaveFileChooser(
            [&](const QString &, const QString &, const QString &) { return target; });
    runManager(this, [&](UserParameterManagerDialog *dialog) {
        UserParameterTreeView *tree = dialog->treeView();
        // Only a is ticked, which makes F partial in the manager and so also in the copy.
        tick(tree, {1, 0}, Qt::Checked);
        answerNextModal(this, [](QWidget *box) {
            auto *exportDialog = qobject_cast<ParameterExportDialog *>(box);
            QVERIFY(exportDialog);
            // The copy starts with the manager's ticks; changing them here changes only it.
            QCOMPARE(at(exportDialog->treeView(), {1})->checkState(), Qt::PartiallyChecked);
            tick(exportDialog->treeView(), {0}, Qt::Checked);
            QTest::mouseClick(child<QPushButton>(exportDialog, "okButton"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(dialog, "exportButton"), Qt::LeftButton);
        // x was ticked in the export dialog only, so it must still be unticked here.
        QCOMPARE(at(tree, {0})->checkState(), Qt::Unchecked);
        QCOMPARE(at(tree, {1, 0})->checkState(), Qt::Checked);
        QCOMPARE(at(tree, {1, 1})->checkState(), Qt::Unchecked);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    const QJsonArray exported = LibraryHome::readArray(target + ".json");
    // The two entries are x, ticked in the copy, and F, which holds only a.
    QCOMPARE(exported.size(), 2);
    QCOMPARE(exported.at(1).toObject().value("parameters").toArray().size(), 1);
}

void TestUserParameterManagerDialog::damagedLibrarySurvivesWithItsBackup()
{
    // Valid JSON, but an object where the library needs an array, so it counts as damaged.
    const QByteArray damaged = "{\"not\": \"a library\"}";
    QVERIFY(LibraryHome::writeLibrary(damaged));
    runManager(this, [](UserParameterManagerDialog *dialog) {
        QCOMPARE(dialog->treeView()->model()->rowCount(), 0);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QCOMPARE(m_home.reports.size(), 1);
    const QStringList backups = LibraryHome::backups();
    QCOMPARE(backups.size(), 1);
    // The backup holds the damaged bytes unchanged, so nothing of the user's file is lost.
    QCOMPARE(LibraryHome::readText(LibraryHome::folder() + '/' + backups.first()), damaged);
    // The manager creates no library; the backup is not written over by anything later.
    QVERIFY(!QFileInfo::exists(LibraryHome::libraryPath()));
}

void TestUserParameterManagerDialog::failedWriteIsReported()
{
    QVERIFY(LibraryHome::writeLibrary(Library));
    UserParameterManagerDialog dialog;
    // Reading the good library reported nothing, so the one report counted at the end comes from
    // the write.
    QVERIFY(m_home.reports.isEmpty());
    answerNextModal(this, [](QWidget *box) {
        qobject_cast<QInputDialog *>(box)->setTextValue(QStringLiteral("new"));
        qobject_cast<QInputDialog *>(box)->accept();
    });
    // Gives the manager something to write before its file is blocked.
    dialog.treeView()->createFolder();
    // A folder where the library's file should be: the write cannot replace it.
    QVERIFY(QFile::remove(LibraryHome::libraryPath()));
    // Creates a directory under the library's own name and another inside it. As it is not empty,
    // it cannot simply be replaced by a file.
    QVERIFY(QDir().mkpath(LibraryHome::libraryPath() + "/blocked"));
    dialog.saveToFile();
    QCOMPARE(m_home.reports.size(), 1);
    // Removes "blocked" and then the parent directories that are empty, beginning with the one in
    // the library's place.
    QVERIFY(QDir().rmpath(LibraryHome::libraryPath() + "/blocked"));
}

QTEST_MAIN(TestUserParameterManagerDialog)
#include "tst_userparametermanagerdialog.moc"
