// Importing parameters into the library and exporting them to files of its format.

#include "libraryhome.h"

#include <addresslimit.h>
#include <modalanswer.h>
#include <specialfiles.h>

#include <panels/parameterexportdialog.h>
#include <panels/parameterimportdialog.h>
#include <panels/userparametermanagerdialog.h>
#include <panels/userparametertreeview.h>

#include <setting/usersetting.h>

#include <widgets/messagedialog.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

namespace {

// Searches the whole tree of children below the widget, not just the direct ones, and gives null
// when no T has that object name.
template<typename T>
T *child(QWidget *widget, const char *name)
{
    return widget->findChild<T *>(QLatin1String(name));
}

// Reaches top-level rows only, because the index is made without a parent. An entry inside a
// folder needs the folder's index as parent, as importAppends does for its second tick.
void tick(UserParameterTreeView *tree, int row, Qt::CheckState state)
{
    tree->model()->setData(tree->model()->index(row, 0), state, Qt::CheckStateRole);
}

// Runs the dialog modally and presses its OK button once it shows.
void pressOk(QObject *context, QDialog *dialog)
{
    // The answer has to be arranged before exec(), which blocks in its own event loop until the
    // dialog closes. Code after a call of pressOk therefore sees the dialog already finished.
    answerNextModal(context, [dialog](QWidget *box) {
        QCOMPARE(box, dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    });
    dialog->exec();
}

} // namespace

// Runs the dialogs with file choosers replaced by lambdas, so no native file dialog opens, and
// compares the JSON that ends up on disk. The choosers, the reporter and UserSetting::instance are
// static state shared by the tests, which is why init and cleanup set them anew around each test
// and each data row.
class TestParameterImportExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exportNames_data();
    void exportNames();
    void exportWithNothingTicked();
    void exportCancelledWritesNothing();
    void failedExportIsReported();
    void importAppends_data();
    void importAppends();
    void importWithNothingTickedWritesNothing();
    void importCancelledShowsNothing();
    void importIntoADamagedLibraryKeepsIt();
    void unreadableImportFileSaysSo_data();
    void unreadableImportFileSaysSo();

private:
    // One temporary home serves the whole run. Its reset empties only the library's folder, so
    // files that a test writes straight into the home stay there until something removes or
    // overwrites them.
    LibraryHome m_home;
    UserSetting *m_setting = nullptr;
};

void TestParameterImportExport::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void TestParameterImportExport::init()
{
    m_home.reset();
    m_setting = new UserSetting;
    // The export dialog derives the folder it starts in from this directory; exportNames expects
    // "/parameters" below it.
    m_setting->setProjectDirectory(m_home.home.path());
    UserSetting::instance = m_setting;
}

void TestParameterImportExport::cleanup()
{
    // A chooser left in place would hold references to locals of a test that has already returned.
    SelectParameterDialog::setOpenFileChooser(nullptr);
    SelectParameterDialog::setSaveFileChooser(nullptr);
    // The shared pointer is cleared before the object goes, so nothing can reach a deleted setting
    // through it.
    UserSetting::instance = nullptr;
    delete m_setting;
}

// The suffix is matched with regard to case: "mine.json" stays as it is, while "MINE.JSON" does
// not count as having one and becomes "MINE.JSON.json".
void TestParameterImportExport::exportNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "mine"
                               << "mine.json";
    QTest::newRow("suffix in capitals") << "MINE.JSON"
                                        << "MINE.JSON.json";
    QTest::newRow("suffix given") << "mine.json"
                                  << "mine.json";
}

void TestParameterImportExport::exportNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);

    QString folder;
    QString filter;
    // Besides answering with the row's name, the chooser records the start folder and the filter
    // it was offered, to be compared once the dialog has closed.
    SelectParameterDialog::setSaveFileChooser(
            [&](const QString &, const QString &start, const QString &offered) {
                folder = start;
                filter = offered;
                return m_home.path(chosen);
            });
    UserParameterTreeView source;
    source.setCheckable(true);
    source.loadEntries(QJsonArray{QJsonObject{{"name", "a"}}});
    source.checkAll(Qt::Checked);

    ParameterExportDialog dialog;
    // The dialog takes over the ticks along with the entries. The source was ticked with checkAll,
    // so OK exports its one entry without any click in the dialog's tree.
    dialog.copyModel(source.model());
    pressOk(this, &dialog);
    QCOMPARE(folder, m_home.home.path() + "/parameters");
    QCOMPARE(filter, QStringLiteral("Parameter File (*.json)"));
    QCOMPARE(LibraryHome::readArray(m_home.path(written)),
             (QJsonArray{QJsonObject{{"name", "a"}}}));
    // The first and last rows both write mine.json, so a leftover from one could make the other
    // pass without having written anything.
    QFile::remove(m_home.path(written));
}

// Entries start unticked in a checkable tree, and the export dialog keeps them so. OK still writes
// a file, holding an empty array of exactly two lines, rather than skipping the export.
void TestParameterImportExport::exportWithNothingTicked()
{
    SelectParameterDialog::setSaveFileChooser(
            [this](const QString &, const QString &, const QString &) {
                return m_home.path("none.json");
            });
    UserParameterTreeView source;
    source.setCheckable(true);
    source.loadEntries(QJsonArray{QJsonObject{{"name", "a"}}});
    ParameterExportDialog dialog;
    dialog.copyModel(source.model());
    QCOMPARE(child<QCheckBox>(&dialog, "checkAllBox")->checkState(), Qt::Unchecked);
    pressOk(this, &dialog);
    QCOMPARE(LibraryHome::readText(m_home.path("none.json")), QByteArray("[\n]\n"));
}

void TestParameterImportExport::exportCancelledWritesNothing()
{
    // Shows that the chooser was reached. Without it the test would also pass if OK closed the
    // dialog without asking for a file.
    bool asked = false;
    SelectParameterDialog::setSaveFileChooser(
            [&](const QString &, const QString &, const QString &) {
                asked = true;
                // An empty path is how a chooser reports that the user cancelled. The dialog
                // closes all the same, and nothing is reported as a failure.
                return QString();
            });
    ParameterExportDialog dialog;
    pressOk(this, &dialog);
    QVERIFY(asked);
    QVERIFY(dialog.isHidden());
    QVERIFY(m_home.reports.isEmpty());
}

void TestParameterImportExport::failedExportIsReported()
{
    SelectParameterDialog::setSaveFileChooser(
            [this](const QString &, const QString &, const QString &) {
                // The parent folder does not exist, so the file cannot be opened for writing.
                return m_home.path("no such folder/out.json");
            });
    ParameterExportDialog dialog;
    pressOk(this, &dialog);
    QCOMPARE(m_home.reports, QStringList{"The parameters could not be exported."});

    // The program's own report is a caution box.
    UserParameterLibrary::setReporter(nullptr);
    QString shown;
    // A modal box blocks the code that opened it, so it has to be answered from a timer that its
    // event loop keeps serving. The timer may fire before the box is there, hence the checks for
    // type and visibility.
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *caution = qobject_cast<MessageDialog *>(QApplication::activeModalWidget());
        if (!caution || !caution->isVisible())
            return;
        // Stopped before the click, so that no later tick handles the same box again while it is
        // closing.
        watch.stop();
        shown = caution->findChild<QLabel *>(QStringLiteral("titleLabel"))->text();
        QTest::mouseClick(caution->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                          Qt::LeftButton);
    });
    watch.start();
    ParameterExportDialog again;
    pressOk(this, &again);
    // Waits instead of comparing at once, which allows for a box that appears only after exec()
    // has returned.
    QTRY_COMPARE(shown, QStringLiteral("The parameters could not be exported."));
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// The imported file adds an entry "b" and a folder. A folder carries no "name", so it shows up as
// an empty string: a library of "b" and a folder gives "b", "", "b", "", and no library gives "b",
// "".
void TestParameterImportExport::importAppends_data()
{
    QTest::addColumn<QByteArray>("library"); // "-": none yet
    QTest::addColumn<QStringList>("names");

    QTest::newRow("after the library's entries, same names kept")
            << QByteArray(R"([{"name":"b"},{"folder":"F","parameters":[]}])")
            << QStringList{"b", "", "b", ""};
    QTest::newRow("no library yet") << QByteArray("-") << QStringList{"b", ""};
}

void TestParameterImportExport::importAppends()
{
    QFETCH(QByteArray, library);
    QFETCH(QStringList, names);

    if (library != "-")
        QVERIFY(LibraryHome::writeLibrary(library));
    const QString file = m_home.path("import.json");
    QVERIFY(LibraryHome::writeText(file, R"([{"name":"b","extra":1},{"folder":"F",
        "parameters":[{"name":"in"},{"name":"out"}]}])"));
    QStringList asked;
    SelectParameterDialog::setOpenFileChooser(
            [&](const QString &caption, const QString &, const QString &filter) {
                asked << caption << filter;
                return file;
            });

    ParameterImportDialog dialog;
    // The chooser is asked here and the tree filled, before the dialog is shown. The exact list
    // compared below also proves that it was asked only once.
    QVERIFY(dialog.loadData());
    QCOMPARE(asked, (QStringList{"Import Parameter File", "Project File (*.json)"}));
    tick(dialog.treeView(), 1, Qt::Checked);
    // Addresses the second child of the folder in row 1, "out", by passing the folder's index as
    // parent. With "out" unticked and "in" still ticked, the box for all entries turns to
    // partially checked, and only "in" is stored with the folder.
    dialog.treeView()->model()->setData(
            dialog.treeView()->model()->index(1, 0, dialog.treeView()->model()->index(1, 0)),
            Qt::Unchecked, Qt::CheckStateRole);
    QCOMPARE(child<QCheckBox>(&dialog, "checkAllBox")->checkState(), Qt::PartiallyChecked);
    pressOk(this, &dialog);

    const QJsonArray stored = LibraryHome::readArray(LibraryHome::libraryPath());
    QStringList storedNames;
    for (const QJsonValue &entry : stored)
        storedNames << entry.toObject().value("name").toString();
    QCOMPARE(storedNames, names);
    // The import adds two entries at the end, so the imported "b" is the last but one whatever was
    // there before: index 2 of four, or index 0 of two. Its "extra" member must survive although
    // the tree shows nothing of it.
    QCOMPARE(stored.at(stored.size() - 2).toObject().value("extra"), QJsonValue(1));
    QCOMPARE(stored.last().toObject().value("parameters").toArray(),
             (QJsonArray{QJsonObject{{"name", "in"}}}));
}

void TestParameterImportExport::importWithNothingTickedWritesNothing()
{
    // The space inside the brackets is a marker: a library written anew would lose it, so the
    // comparison of the text below shows that the file was left alone and not just given equal
    // content.
    QVERIFY(LibraryHome::writeLibrary("[ ]"));
    const QString file = m_home.path("import.json");
    QVERIFY(LibraryHome::writeText(file, R"([{"name":"b"}])"));
    SelectParameterDialog::setOpenFileChooser(
            [&](const QString &, const QString &, const QString &) { return file; });
    ParameterImportDialog dialog;
    QVERIFY(dialog.loadData());
    // A check box reacts only on its indicator and label, and the default click in the middle of
    // the widget can miss both when it is stretched. Five pixels from the left edge hits the
    // indicator. Entries come ticked from loadData, so one click unticks them all.
    QTest::mouseClick(child<QCheckBox>(&dialog, "checkAllBox"), Qt::LeftButton, {},
                      QPoint(5, child<QCheckBox>(&dialog, "checkAllBox")->height() / 2));
    QCOMPARE(dialog.treeView()->model()->item(0)->checkState(), Qt::Unchecked);
    pressOk(this, &dialog);
    QCOMPARE(LibraryHome::readText(LibraryHome::libraryPath()), QByteArray("[ ]"));
}

// loadData returns false both for a cancelled chooser, which gives an empty path, and for a path
// where no file exists. The caller can thus leave the dialog unshown in either case.
void TestParameterImportExport::importCancelledShowsNothing()
{
    SelectParameterDialog::setOpenFileChooser(
            [](const QString &, const QString &, const QString &) { return QString(); });
    ParameterImportDialog dialog;
    QVERIFY(!dialog.loadData());
    SelectParameterDialog::setOpenFileChooser(
            [this](const QString &, const QString &, const QString &) {
                return m_home.path("missing.json");
            });
    QVERIFY(!dialog.loadData());
}

// The library is cut off in the middle of its JSON, so its entries cannot be merged. The import
// goes ahead with a library of its own, but the damaged bytes are first kept unchanged in a backup
// beside it, and the user is told once.
void TestParameterImportExport::importIntoADamagedLibraryKeepsIt()
{
    const QByteArray damaged = "[{\"name\": \"kept\"";
    QVERIFY(LibraryHome::writeLibrary(damaged));
    const QString file = m_home.path("import.json");
    QVERIFY(LibraryHome::writeText(file, R"([{"name":"b"}])"));
    SelectParameterDialog::setOpenFileChooser(
            [&](const QString &, const QString &, const QString &) { return file; });
    ParameterImportDialog dialog;
    QVERIFY(dialog.loadData());
    pressOk(this, &dialog);

    QCOMPARE(m_home.reports.size(), 1);
    const QStringList backups = LibraryHome::backups();
    QCOMPARE(backups.size(), 1);
    QCOMPARE(LibraryHome::readText(LibraryHome::folder() + '/' + backups.first()), damaged);
    QCOMPARE(LibraryHome::readArray(LibraryHome::libraryPath()),
             (QJsonArray{QJsonObject{{"name", "b"}}}));
}

// The kind decides how the file is made, and text matters only for the kind "file". An empty
// offered list means both that no import dialog may show and that the library must stay byte for
// byte the same.
void TestParameterImportExport::unreadableImportFileSaysSo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QStringList>("offered"); // the import dialog's entries; none: not shown

    const QString unreadable = QStringLiteral("The parameter file could not be read.");
    QTest::newRow("no JSON") << "file" << QByteArray(R"([{"name":"a")") << unreadable
                             << QStringList();
    QTest::newRow("no array") << "file" << QByteArray(R"({"name":"a"})") << unreadable
                              << QStringList();
    QTest::newRow("empty") << "file" << QByteArray() << unreadable << QStringList();
    QTest::newRow("a folder") << "folder" << QByteArray() << unreadable << QStringList();
    // Refused before anything waits on it or is filled from it.
    QTest::newRow("a pipe") << "fifo" << QByteArray() << unreadable << QStringList();
    QTest::newRow("a device") << "zero" << QByteArray() << unreadable << QStringList();
    QTest::newRow("a file of /proc") << "pagemap" << QByteArray() << unreadable << QStringList();
    QTest::newRow("larger than any library")
            << "huge" << QByteArray() << unreadable << QStringList();
    // Four million zeros in 8 MB, each an element of the JSON tree: with less address space
    // left than they take, the file is refused before the tree is built, saying what it needs.
    // A file of 250 MB of them once took 2.2 GB before it was found to hold no entry.
    QTest::newRow("entries beyond the memory")
            << "zeros" << QByteArray() << unreadable << QStringList();
    // Two pieces are dropped here, the number 5 at the top and the string "x" inside the folder.
    // The entry "a" and the folder, now empty, are still offered.
    QTest::newRow("pieces that are no entry")
            << "file" << QByteArray(R"([{"name":"a"},5,{"folder":"F","parameters":["x"]}])")
            << QStringLiteral("Some parameters could not be read.") << QStringList{"a", "F"};
}

void TestParameterImportExport::unreadableImportFileSaysSo()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, text);
    QFETCH(QString, told);
    QFETCH(QStringList, offered);

    const QByteArray library = R"([{"name":"mine"}])";
    QVERIFY(LibraryHome::writeLibrary(library));
    const QString file = m_home.path(QStringLiteral("import.json"));
    // The rows share one path, and a row that fails returns before its own removal at the end.
    // Both calls are needed because QFile::remove does not delete a folder.
    QFile::remove(file);
    QDir(file).removeRecursively();
    std::unique_ptr<ReadyFifo> fifo;
    if (kind == "folder" || kind == "fifo" || kind == "zero" || kind == "pagemap") {
        QVERIFY(makeSpecialFile(kind, file, fifo));
    } else {
        QVERIFY(LibraryHome::writeText(file, text));
        // Sparse: no time goes into writing it.
        if (kind == "huge")
            QVERIFY(QFile::resize(file, UserParameterLibrary::MaxFileSize + 1));
        if (kind == "zeros") {
            // Commas fill all 8,000,001 bytes, then each odd index from 1 to 7,999,999 becomes a
            // zero, which makes 4,000,000 of them. The brackets replace the commas at index 0 and
            // 8,000,000, giving [0,0,...,0] with no comma left over.
            QByteArray zeros(8 * 1000 * 1000 + 1, ',');
            for (qsizetype i = 1; i < zeros.size(); i += 2)
                zeros[i] = '0';
            zeros[0] = '[';
            zeros[zeros.size() - 1] = ']';
            QVERIFY(LibraryHome::writeText(file, zeros));
        }
    }
    // The address space the process holds now and 200 MB more, as the machine's memory.
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_AS, &before), 0);
    // Set up before the limit is lowered, so that a check failing further down, which returns from
    // the test, still gives the process its address space back for the following rows.
    const auto restore = qScopeGuard([&before] { setrlimit(RLIMIT_AS, &before); });
    if (kind == "zeros")
        QVERIFY(limitAddressSpaceToCurrentPlus(rlim_t(200) * 1024 * 1024));
    SelectParameterDialog::setOpenFileChooser(
            [&](const QString &, const QString &, const QString &) { return file; });

    // Puts the program's own reporter back in place of the collecting one from init, so reports
    // appear as real boxes, and answers each of them.
    BoxWatch boxes;
    UserParameterManagerDialog manager;
    QStringList shown; // entries of each import dialog that showed
    bool importShown = false;
    QTimer importWatch;
    importWatch.setInterval(5);
    // Works side by side with the box watcher: this one reacts only to an import dialog, the other
    // only to a message box, so either can be on top in any order. It notes the top-level entries
    // before pressing OK, which closes the dialog.
    connect(&importWatch, &QTimer::timeout, this, [&] {
        auto *import = qobject_cast<ParameterImportDialog *>(QApplication::activeModalWidget());
        if (!import || !import->isVisible())
            return;
        importShown = true;
        for (int row = 0; row < import->treeView()->model()->rowCount(); ++row)
            shown << import->treeView()->model()->item(row)->text();
        QTest::mouseClick(child<QPushButton>(import, "okButton"), Qt::LeftButton);
    });
    importWatch.start();
    // Goes through the manager dialog rather than calling loadData directly, so the test covers
    // what the user sees after pressing the import button. The close button then ends the exec()
    // below.
    answerNextModal(this, [&manager](QWidget *box) {
        QCOMPARE(box, &manager);
        QTest::mouseClick(child<QPushButton>(&manager, "importButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&manager, "closeButton"), Qt::LeftButton);
    });
    manager.exec();
    boxes.settle();

    // An exact list, so a second box for the same file would fail the test as well.
    QCOMPARE(boxes.titles, QStringList{told});
    if (kind == "zeros") {
        QVERIFY2(boxes.descriptions.constFirst().contains(
                         QStringLiteral("was not opened: what it holds needs about")),
                 qPrintable(boxes.descriptions.constFirst()));
    }
    // Kept apart from the list of entries, because an import dialog that showed with an empty tree
    // would leave that list empty too.
    QCOMPARE(importShown, !offered.isEmpty());
    QCOMPARE(shown, offered);
    // Only the readable entries are taken over.
    QJsonArray expected = QJsonDocument::fromJson(library).array();
    if (!offered.isEmpty()) {
        expected.append(QJsonObject{{"name", "a"}});
        expected.append(QJsonObject{{"folder", "F"}, {"parameters", QJsonArray()}});
    }
    QCOMPARE(LibraryHome::readArray(LibraryHome::libraryPath()), expected);
    // Equal content is not enough when nothing was imported: the text itself must be the same,
    // which a rewrite in another layout would change.
    if (offered.isEmpty())
        QCOMPARE(LibraryHome::readText(LibraryHome::libraryPath()), library);
    // Checks that the pipe was turned down without being opened at all, since opening one can
    // block until its other end is opened.
    if (fifo)
        QVERIFY(!fifo->wasOpened());
    fifo.reset();
    QFile::remove(file);
    QDir(file).removeRecursively();
}

QTEST_MAIN(TestParameterImportExport)
#include "tst_parameterimportexport.moc"
