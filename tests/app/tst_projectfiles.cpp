// The project commands of the main window: new, open, save, save as, the save question, the
// recent list and the program-folder warning, against real files in a temporary home.

#include "apptest.h"
#include "documentroundtrip.h"
#include <specialfiles.h>

#include <canvas/projectcontroller.h>
#include <importcontroller.h>
#include <mainwindow.h>
#include <panels/symbollistmodel.h>
#include <panels/symbollistpanel.h>
#include <projectfilecontroller.h>

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasscene.h>
#include <canvas/textpictures.h>
#include <panels/symbolcell.h>

#include <document/contentmemory.h>
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/kpzimporter.h>
#include <document/kwmimporter.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>
#include <setting/usersetting.h>
#include <svg/rasterpicture.h>

#include <QAction>
#include <QCoreApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTextEdit>
#include <QThreadPool>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUuid>

#include <disguisedxml.h>
#include <hostilepictures.h>

#include <atomic>
#include <functional>
#include <new>
#include <thread>

namespace {

const QString Save = QStringLiteral("Save");
const QString DontSave = QStringLiteral("Don't Save");
const QString Cancel = QStringLiteral("Cancel");
const QString Ok = QStringLiteral("OK");
const QString Accept = QStringLiteral("Accept");
const QString SaveQuestion
        = QStringLiteral("project has changes, do you want to save this project?");

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_ProjectFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithAnUntitledProject();
    void newProject_cleanAsksNothing();
    void saveQuestion_data();
    void saveQuestion();
    void saveAs_data();
    void saveAs();
    void save_toItsOwnFileAsksForNoName();
    void save_failureIsReportedAndKeepsTheChanges();
    void save_insideProgramFolderAsksEachTime();
    void save_partlyOpenedProjectKeepsItsFile_data();
    void save_partlyOpenedProjectKeepsItsFile();
    void saveAs_partlyOpenedProjectAsksBeforeReplacingItsFile_data();
    void saveAs_partlyOpenedProjectAsksBeforeReplacingItsFile();
    void open_projectFile_data();
    void open_projectFile();
    void open_missingFileKeepsTheProject();
    void open_unknownKindKeepsTheProject();
    void open_unreadableFileKeepsTheProject_data();
    void open_unreadableFileKeepsTheProject();
    void open_onlyRegularFilesAreRead_data();
    void open_onlyRegularFilesAreRead();
    void open_beyondTheMemoryAvailableKeepsTheProject_data();
    void open_beyondTheMemoryAvailableKeepsTheProject();
    void open_beyondTheMachinesMemoryWithNothingSet_data();
    void open_beyondTheMachinesMemoryWithNothingSet();
    void open_reusesBeyondTheBoundSaysSo();
    void open_largeFileShowsTheBusyBoxAndPaints();
    void open_menusAnswerWhileTextsAreLaidOut();
    void open_legacyFiles_data();
    void open_legacyFiles();
    void open_picturesBeyondTheFileBudgetAreNamed();
    void open_tooLargeOrOutOfMemoryKeepsTheProject_data();
    void open_nothingOpenedSaysSoAndNamesAll_data();
    void open_nothingOpenedSaysSoAndNamesAll();
    void open_tooLargeOrOutOfMemoryKeepsTheProject();
    void open_outOfMemoryWhileShowingKeepsTheProject_data();
    void open_outOfMemoryWhileShowingKeepsTheProject();
    void save_dashedFileAtTheLimitsReopensWhole();
    void save_workAddedThroughTheProgramReopensWhole_data();
    void save_workAddedThroughTheProgramReopensWhole();
    void textDialog_refusesWhatTheDocumentCouldNotReadBack();
    void paste_refusesTextBeyondTheDocument_data();
    void paste_refusesTextBeyondTheDocument();
    void textDialog_countsTextAsTheFileHoldsIt_data();
    void textDialog_countsTextAsTheFileHoldsIt();
    void textDialog_noBreakSpacesReopenAsTyped();
    void open_dialogRemembersTheFolderEvenWhenCancelled();
    void recentList_rules();
    void recentMenu_entriesOpenAndClearListEmpties();
    void close_withUnsavedChanges();
    void replace_keepsNothingOfTheClosedProject_data();
    void replace_keepsNothingOfTheClosedProject();

private:
    void makeDirty();
    // Adds a text item through the text command and its dialog, the text put in its field.
    void addText(const QString &text);
    QString savedProjectWithItem(const QString &name);
    // Opens a saved project of one item, "before", and gives it.
    Project *openProjectWithItem();
    // Opens the file through the open command of a new window, as the user another day; the
    // texts of the boxes it showed, each rejected.
    QStringList reopenInNewWindow(const QString &path);
    // Opens file through File > Open over a saved project of one item: refused with a box that
    // names the file once and says reason, the project kept.
    void openIsRefusedSaying(const QString &file, const QString &reason);
    ProjectFileController *files() const { return m_window->projectFiles(); }
    QUndoStack *stack() const { return m_window->undoStackForTests(); }

    AppTestHome m_home;
    std::unique_ptr<MainWindow> m_window;
    QString m_chosenSavePath;
    int m_saveChooserCalls = 0;
};

void tst_ProjectFiles::initTestCase()
{
    QVERIFY(m_home.setUp());
}

// The cases that build documents at the sizes users really save take minutes each under the
// sanitizers on a busy machine; CTest runs each of them as a test of its own (with
// HC_TEST_AT_SCALE set), so that they run side by side and none waits out the others' time.
static bool isAtScale(const char *function)
{
    static const QByteArrayList atScale{"save_workAddedThroughTheProgramReopensWhole",
                                        "save_dashedFileAtTheLimitsReopensWhole",
                                        "open_picturesBeyondTheFileBudgetAreNamed"};
    return atScale.contains(QByteArray(function));
}

void tst_ProjectFiles::init()
{
    if (isAtScale(QTest::currentTestFunction()) != qEnvironmentVariableIsSet("HC_TEST_AT_SCALE"))
        QSKIP("run by CTest as a test of its own");
    m_home.seedSettings();
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_window->show();
    m_chosenSavePath.clear();
    m_saveChooserCalls = 0;
    files()->setSaveFileChooser([this](const QString &, const QString &, const QString &) {
        ++m_saveChooserCalls;
        return m_chosenSavePath;
    });
    files()->setOpenFileChooser(
            [](const QString &, const QString &, const QString &) { return QString(); });
}

void tst_ProjectFiles::cleanup()
{
    if (!m_window)
        return;
    // Tear down without the closing question.
    stack()->setClean();
    m_window.reset();
}

void tst_ProjectFiles::makeDirty()
{
    stack()->push(new QUndoCommand(QStringLiteral("edit")));
    QVERIFY(!stack()->isClean());
}

QString tst_ProjectFiles::savedProjectWithItem(const QString &name)
{
    Project project;
    QPainterPath path;
    path.addRect(0, 0, 20, 10);
    const SymbolPtr symbol
            = SymbolPtr::create(new VectorStrokeImageData({path}, Qt::blue), QStringLiteral("box"));
    project.addSymbol(symbol);
    project.addGraphicData(GraphicDataPtr::create(symbol, QTransform()));
    const QString file = m_home.path(name);
    return project.save(file) ? file : QString();
}

Project *tst_ProjectFiles::openProjectWithItem()
{
    m_window->loadProject(savedProjectWithItem(u"before.hvpj"_qs));
    return m_window->currentProject();
}

void tst_ProjectFiles::startsWithAnUntitledProject()
{
    QVERIFY(m_window->currentProject());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("untitled"));
    QVERIFY(m_window->currentProject()->path().isEmpty());
    QVERIFY(stack()->isClean());
}

void tst_ProjectFiles::newProject_cleanAsksNothing()
{
    // Marked, since a new project may well reuse the old one's address.
    m_window->currentProject()->setObjectName(QStringLiteral("before"));
    ModalScript answers({Cancel});
    QVERIFY(files()->onNewProjectButtonPushed());
    QVERIFY(answers.seen.isEmpty());
    QVERIFY(m_window->currentProject());
    QVERIFY(m_window->currentProject()->objectName() != QLatin1String("before"));
}

void tst_ProjectFiles::saveQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("chooseFile");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("cancel keeps the project") << Cancel << false << false;
    QTest::newRow("don't save replaces it") << DontSave << false << true;
    QTest::newRow("save to a chosen file, then replace") << Save << true << true;
    QTest::newRow("save, but the file dialog is cancelled") << Save << false << false;
}

void tst_ProjectFiles::saveQuestion()
{
    QFETCH(QString, answer);
    QFETCH(bool, chooseFile);
    QFETCH(bool, replaced);

    const QString file
            = m_home.path(QStringLiteral("question-%1.hvpj").arg(QTest::currentDataTag()));
    if (chooseFile)
        m_chosenSavePath = file;
    makeDirty();
    // Marked, since a new project may well reuse the old one's address.
    m_window->currentProject()->setObjectName(QStringLiteral("before"));

    ModalScript answers({answer});
    QCOMPARE(files()->onNewProjectButtonPushed(), replaced);
    QCOMPARE(answers.seen, QStringList{SaveQuestion});
    QVERIFY(answers.missing.isEmpty());

    QVERIFY(m_window->currentProject());
    QCOMPARE(m_window->currentProject()->objectName() != QLatin1String("before"), replaced);
    QCOMPARE(stack()->isClean(), replaced);
    QCOMPARE(QFileInfo::exists(file), chooseFile);
    if (replaced)
        QCOMPARE(m_window->windowTitle(), QStringLiteral("untitled"));
}

void tst_ProjectFiles::saveAs_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("no suffix") << "plain"
                               << "plain.hvpj";
    QTest::newRow("with suffix") << "named.hvpj"
                                 << "named.hvpj";
    // The appended-suffix test is case-sensitive.
    QTest::newRow("suffix in capitals") << "CAPS.HVPJ"
                                        << "CAPS.HVPJ.hvpj";
}

void tst_ProjectFiles::saveAs()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);

    QDir(m_home.path(QStringLiteral("saveas"))).mkpath(QStringLiteral("."));
    m_chosenSavePath = m_home.path(QStringLiteral("saveas/") + chosen);
    const QString expected = m_home.path(QStringLiteral("saveas/") + written);
    makeDirty();

    QVERIFY(files()->onSaveAsProjectButtonPushed());
    QVERIFY(QFileInfo::exists(expected));
    QVERIFY(stack()->isClean());
    QCOMPARE(m_window->windowTitle(), QFileInfo(expected).baseName());
    QCOMPARE(m_window->currentProject()->path(), expected);
    QCOMPARE(UserSetting::instance->recentProjectPaths().value(0), expected);
    QCOMPARE(UserSetting::instance->projectDirectory(), m_home.path(QStringLiteral("saveas")));
}

void tst_ProjectFiles::save_toItsOwnFileAsksForNoName()
{
    // A new project has no file yet: Save asks for one.
    m_chosenSavePath = m_home.path(QStringLiteral("own.hvpj"));
    QVERIFY(files()->onSaveProjectButtonPushed());
    QCOMPARE(m_saveChooserCalls, 1);

    makeDirty();
    QVERIFY(files()->onSaveProjectButtonPushed());
    QCOMPARE(m_saveChooserCalls, 1);
    QVERIFY(stack()->isClean());
    QCOMPARE(m_window->currentProject()->path(), m_home.path(QStringLiteral("own.hvpj")));
}

void tst_ProjectFiles::save_failureIsReportedAndKeepsTheChanges()
{
    const QStringList recentBefore = UserSetting::instance->recentProjectPaths();
    m_chosenSavePath = m_home.path(QStringLiteral("no such folder/lost.hvpj"));
    makeDirty();

    ModalScript answers({Accept});
    QVERIFY(!files()->onSaveProjectButtonPushed());
    QCOMPARE(answers.seen, QStringList{QStringLiteral("The project could not be saved.")});
    QVERIFY(answers.missing.isEmpty());
    QVERIFY(!stack()->isClean());
    QCOMPARE(UserSetting::instance->recentProjectPaths(), recentBefore);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("untitled"));
    QVERIFY(m_window->currentProject()->path().isEmpty());

    // Closing with the save failing keeps the project too.
    ModalScript closing({Save, Accept});
    QVERIFY(!m_window->removeProject());
    QCOMPARE(closing.seen,
             (QStringList{SaveQuestion, QStringLiteral("The project could not be saved.")}));
    QVERIFY(closing.missing.isEmpty());
    QVERIFY(m_window->currentProject());
}

void tst_ProjectFiles::save_insideProgramFolderAsksEachTime()
{
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/inside-")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces)
                         + QStringLiteral(".hvpj");
    m_chosenSavePath = file;
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });

    ModalScript first({Save});
    QVERIFY(files()->onSaveAsProjectButtonPushed());
    QCOMPARE(first.seen, QStringList{QStringLiteral("Confirm Save Location")});
    QVERIFY(first.missing.isEmpty());
    const QByteArray written = contents(file);
    QVERIFY(!written.isEmpty());

    makeDirty();
    ModalScript second({Cancel});
    QVERIFY(!files()->onSaveProjectButtonPushed());
    QCOMPARE(second.seen, QStringList{QStringLiteral("Confirm Save Location")});
    QVERIFY(second.missing.isEmpty());
    // Neither the writability test nor the cancelled save touched the file.
    QCOMPARE(contents(file), written);
    QVERIFY(!stack()->isClean());
}

void tst_ProjectFiles::save_partlyOpenedProjectKeepsItsFile_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QByteArray>("placements");
    QTest::addColumn<QString>("leftOut");

    QTest::newRow("item whose path data cannot be read")
            << QByteArray(R"x(<symbol id="unreadable" name="lost" laserPower="55" )x"
                          R"x(imagedata-type="vectorFill"><g><path fill="#ff0000" )x"
                          R"x(d="no path data"/></g></symbol>)x")
            << QByteArray(R"x(<use xlink:href="#unreadable" transform="" rotatedAngle="0"/>)x")
            << QStringLiteral("1 item(s) could not be read");
    QTest::newRow("placement naming an item the file does not hold")
            << QByteArray()
            << QByteArray(R"x(<use xlink:href="#missing" transform="" rotatedAngle="0"/>)x")
            << QStringLiteral("1 placement(s) name an item the file does not hold");
}

// What a partly opened project left out is still in its file; no save of the rest may take its
// place there.
void tst_ProjectFiles::save_partlyOpenedProjectKeepsItsFile()
{
    QFETCH(QByteArray, items);
    QFETCH(QByteArray, placements);
    QFETCH(QString, leftOut);

    const QString file = savedProjectWithItem(QStringLiteral("partly.hvpj"));
    QVERIFY(!file.isEmpty());
    QByteArray bytes = contents(file);
    QVERIFY(bytes.contains("</defs>") && bytes.contains("</svg>"));
    bytes.replace(QByteArray("</defs>"), QByteArray(items + "</defs>"));
    bytes.replace(QByteArray("</svg>"), QByteArray(placements + "</svg>"));
    {
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(written.write(bytes), bytes.size());
    }
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });
    QString proposed;
    files()->setSaveFileChooser(
            [this, &proposed](const QString &, const QString &path, const QString &) {
                ++m_saveChooserCalls;
                proposed = path;
                return m_chosenSavePath;
            });

    ModalLog boxes([](QWidget *box) {
        if (!clickButton(box, Accept))
            static_cast<QDialog *>(box)->reject();
    });
    m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The project was not opened completely.")});
    QVERIFY2(boxes.description.contains(leftOut), qPrintable(boxes.description));
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);

    // Save asks where, proposing the copy's name; cancelled, it writes nothing.
    QAction *save = m_window->findChild<QAction *>(QStringLiteral("actionSave"));
    QVERIFY(save);
    save->trigger();
    QCOMPARE(contents(file), bytes);
    QCOMPARE(m_saveChooserCalls, 1);
    QCOMPARE(proposed, UserSetting::instance->projectDirectory() + QStringLiteral("/partly_copy"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("partly_copy"));

    // After an edit and its undo, and from the save question as the window closes, alike.
    makeDirty();
    stack()->undo();
    save->trigger();
    QCOMPARE(m_saveChooserCalls, 2);
    makeDirty();
    {
        ModalScript closing({Save});
        QVERIFY(!m_window->close());
        QCOMPARE(closing.seen, QStringList{SaveQuestion});
        QVERIFY(closing.missing.isEmpty());
    }
    QCOMPARE(m_saveChooserCalls, 3);
    QCOMPARE(contents(file), bytes);

    // Saved where the user chose, later saves go there.
    m_chosenSavePath = m_home.path(QStringLiteral("partly_copy.hvpj"));
    save->trigger();
    QCOMPARE(m_saveChooserCalls, 4);
    QVERIFY(stack()->isClean());
    QCOMPARE(m_window->currentProject()->path(), m_chosenSavePath);
    makeDirty();
    save->trigger();
    QCOMPARE(m_saveChooserCalls, 4);
    QVERIFY(stack()->isClean());
    QCOMPARE(contents(file), bytes);

    // Opened again from the recent list, it is a copy again.
    auto *recent = m_window->findChild<QMenu *>(QStringLiteral("menuOpenRecentProject"));
    QVERIFY(recent);
    QAction *entry = nullptr;
    for (QAction *action : recent->actions()) {
        if (action->text() == file)
            entry = action;
    }
    QVERIFY(entry);
    {
        ModalScript reopening({Accept});
        entry->trigger();
        QTRY_COMPARE(reopening.seen,
                     QStringList{QStringLiteral("The project was not opened completely.")});
    }
    QTRY_VERIFY(m_window->currentProject()->path().isEmpty());
    m_chosenSavePath.clear();
    save->trigger();
    QCOMPARE(m_saveChooserCalls, 5);
    QCOMPARE(contents(file), bytes);
}

void tst_ProjectFiles::saveAs_partlyOpenedProjectAsksBeforeReplacingItsFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("declined") << Cancel << false;
    QTest::newRow("return keeps the file") << QString() << false;
    QTest::newRow("accepted") << Accept << true;
}

// Saved as the very file a partly opened project came from, the document would take from it
// what it left out: the user reads what and may keep the file.
void tst_ProjectFiles::saveAs_partlyOpenedProjectAsksBeforeReplacingItsFile()
{
    QFETCH(QString, answer);
    QFETCH(bool, replaced);

    const QString file = savedProjectWithItem(QStringLiteral("partly.hvpj"));
    QVERIFY(!file.isEmpty());
    QByteArray bytes = contents(file);
    bytes.replace(
            QByteArray("</defs>"),
            QByteArray(R"x(<symbol id="unreadable" name="lost" imagedata-type="vectorFill">)x"
                       R"x(<g><path fill="#ff0000" d="no path data"/></g></symbol></defs>)x"));
    bytes.replace(QByteArray("</svg>"),
                  QByteArray(R"x(<use xlink:href="#unreadable" transform="" rotatedAngle="0"/>)x"
                             "</svg>"));
    {
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(written.write(bytes), bytes.size());
    }
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });
    {
        ModalScript opening({Accept});
        m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
        QCOMPARE(opening.seen,
                 QStringList{QStringLiteral("The project was not opened completely.")});
    }
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
    makeDirty();

    // The same file under another spelling of its path.
    m_chosenSavePath = QFileInfo(file).absolutePath() + QStringLiteral("/./partly.hvpj");
    QVERIFY(m_chosenSavePath != file);
    ModalLog boxes([&](QWidget *box) {
        if (answer.isEmpty())
            QTest::keyClick(box, Qt::Key_Return);
        else if (!clickButton(box, answer))
            static_cast<QDialog *>(box)->reject();
    });
    m_window->findChild<QAction *>(QStringLiteral("actionSaveAs"))->trigger();

    QCOMPARE(m_saveChooserCalls, 1);
    QCOMPARE(boxes.seen,
             QStringList{QStringLiteral("Replace the file this project was opened from?")});
    QVERIFY2(boxes.description.contains(QStringLiteral("1 item(s) could not be read")),
             qPrintable(boxes.description));
    if (replaced) {
        QVERIFY(contents(file) != bytes);
        QVERIFY(!contents(file).contains("unreadable"));
        QVERIFY(stack()->isClean());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("partly"));
    } else {
        QCOMPARE(contents(file), bytes);
        QVERIFY(!stack()->isClean());
        QVERIFY(m_window->currentProject()->path().isEmpty());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("partly_copy"));
    }

    // Another file takes the document without a question.
    m_chosenSavePath = m_home.path(QStringLiteral("elsewhere.hvpj"));
    makeDirty();
    m_window->findChild<QAction *>(QStringLiteral("actionSaveAs"))->trigger();
    QVERIFY(stack()->isClean());
    QCOMPARE(m_window->currentProject()->path(), m_chosenSavePath);
}

void tst_ProjectFiles::open_projectFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("lower-case suffix") << "opened.hvpj";
    QTest::newRow("suffix in capitals") << "OPENED.HVPJ";
}

void tst_ProjectFiles::open_projectFile()
{
    QFETCH(QString, name);
    const QString file = savedProjectWithItem(name);
    QVERIFY(!file.isEmpty());

    m_window->loadProject(file);
    QCOMPARE(m_window->windowTitle(), QFileInfo(file).baseName());
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
    QVERIFY(stack()->isClean());
    QCOMPARE(UserSetting::instance->recentProjectPaths().value(0), file);
}

void tst_ProjectFiles::open_missingFileKeepsTheProject()
{
    makeDirty();
    // Marked, since a new project may well reuse the old one's address.
    m_window->currentProject()->setObjectName(QStringLiteral("before"));
    const QStringList recentBefore = UserSetting::instance->recentProjectPaths();

    // No save question: nothing is closed for a file that is not there. The path is shown as
    // written, markup and all.
    const QString missing = m_home.path(QStringLiteral("<b>missing<i>.hvpj"));
    QString shownPath;
    bool allPlain = true;
    QObject context;
    answerNextModal(&context, [&](QWidget *box) {
        shownPath = static_cast<QMessageBox *>(box)->informativeText();
        for (QLabel *label : box->findChildren<QLabel *>())
            allPlain = allPlain && label->textFormat() == Qt::PlainText;
        if (!clickButton(box, Ok))
            static_cast<QDialog *>(box)->reject();
    });
    m_window->loadProject(missing);
    QCOMPARE(shownPath, missing);
    QVERIFY(allPlain);
    QCOMPARE(m_window->currentProject()->objectName(), QStringLiteral("before"));
    QVERIFY(!stack()->isClean());
    QCOMPARE(UserSetting::instance->recentProjectPaths(), recentBefore);
}

void tst_ProjectFiles::open_unknownKindKeepsTheProject()
{
    const QString file = m_home.path(QStringLiteral("notes.txt"));
    QFile text(file);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a project");
    text.close();
    makeDirty();
    // Marked, since a new project may well reuse the old one's address.
    m_window->currentProject()->setObjectName(QStringLiteral("before"));
    const QStringList recentBefore = UserSetting::instance->recentProjectPaths();

    ModalScript answers({Ok});
    m_window->loadProject(file);
    QCOMPARE(answers.seen, QStringList{QStringLiteral("This file cannot be opened as a project.")});
    QVERIFY(answers.missing.isEmpty());
    QCOMPARE(m_window->currentProject()->objectName(), QStringLiteral("before"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("untitled"));
    QCOMPARE(UserSetting::instance->recentProjectPaths(), recentBefore);
}

void tst_ProjectFiles::open_unreadableFileKeepsTheProject_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // What the box says beside the file's name; empty: whatever the reader reports.
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("not XML") << QByteArray("<<< this is no XML") << QString();
    // Entities the reader would expand wherever they are named: refused, however few.
    const QByteArray project = R"(<project name="p" version="2.0"><svg version="1.2"><defs>)"
                               R"(<symbol id="S" name="s" imagedata-type="vectorFill"><g>)"
                               R"(<path d="&p;&p;"/></g></symbol></defs>)"
                               R"(<use xlink:href="#S"/></svg></project>)";
    QTest::newRow("entities in a document type")
            << QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>)"
                          "\n<!DOCTYPE project [<!ENTITY p \"M0 0h10v10z\">]>\n")
                       + project
            << u"declares a document type of its own"_qs;
    QTest::newRow("an empty subset")
            << QByteArray("<!DOCTYPE project []>") + QByteArray(project).replace("&p;", "M0 0h1")
            << u"declares a document type of its own"_qs;
    // The XML reader decodes UTF-16 after its byte-order mark, and would expand the entities.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("entities in a document type, in UTF-16")
            << QByteArray(utf16(u"<!DOCTYPE project [<!ENTITY p \"M0 0h10v10z\">]>\n"_qs
                                + QString::fromUtf8(project)))
            << u"declares a document type of its own"_qs;
}

void tst_ProjectFiles::open_unreadableFileKeepsTheProject()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString file = m_home.path(QStringLiteral("broken.hvpj"));
    QFile broken(file);
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(bytes);
    broken.close();
    const QString before = savedProjectWithItem(QStringLiteral("before broken.hvpj"));
    m_window->loadProject(before);
    Project *old = m_window->currentProject();
    QCOMPARE(old->symbols().size(), 1);
    makeDirty();
    const QStringList recentBefore = UserSetting::instance->recentProjectPaths();
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });

    // The file is read before the open work is asked about: no save question comes, and while
    // the error is on the screen the item list still shows the old item.
    int rowsDuringBox = -1;
    Symbol *rowDuringBox = nullptr;
    ModalLog boxes([&](QWidget *box) {
        rowsDuringBox = m_window->itemList()->model()->rowCount();
        rowDuringBox = m_window->itemList()->symbolAt(0);
        if (!clickButton(box, Accept))
            static_cast<QDialog *>(box)->reject();
    });
    m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The project could not be opened.")});
    // The box names the file once.
    QVERIFY2(boxes.description.count(file) == 1, qPrintable(boxes.description));
    QVERIFY2(boxes.description.contains(reason), qPrintable(boxes.description));
    QCOMPARE(rowsDuringBox, 1);
    QCOMPARE(rowDuringBox, old->symbols().first().data());
    QCOMPARE(m_window->currentProject(), old);
    QVERIFY(!stack()->isClean());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("before broken"));
    QCOMPARE(UserSetting::instance->recentProjectPaths(), recentBefore);
}

void tst_ProjectFiles::open_onlyRegularFilesAreRead_data()
{
    // What the name is: a FIFO, a link to /dev/zero or /proc/self/pagemap or a folder; how it is
    // opened: File > Open
    // or an entry of the recent list.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("reason");
    const QString pipe = u"is a pipe, not a file"_qs;
    const QString device = u"is a device, not a file"_qs;
    const QString folder = u"is a folder, not a file"_qs;
    // Regular, of size 0, and read on without end.
    const QString process = u"is a file of the system's process information, not a file to open"_qs;
    for (const QString &road : {u"open"_qs, u"recent"_qs}) {
        for (const QString &suffix : {u"hvpj"_qs, u"kwm"_qs, u"kpz"_qs}) {
            const QString name = u"plan."_qs + suffix;
            QTest::addRow("fifo %s, %s", qPrintable(suffix), qPrintable(road))
                    << name << u"fifo"_qs << road << pipe;
            QTest::addRow("link to /dev/zero %s, %s", qPrintable(suffix), qPrintable(road))
                    << name << u"zero"_qs << road << device;
            QTest::addRow("link to /proc/self/pagemap %s, %s", qPrintable(suffix), qPrintable(road))
                    << name << u"pagemap"_qs << road << process;
        }
        QTest::addRow("folder, %s", qPrintable(road))
                << u"plan.hvpj"_qs << u"folder"_qs << road << folder;
    }
}

// A FIFO held the window in its open for good, and a link to /dev/zero filled the memory before
// any check ran: each is refused at once with a sentence that says what it is, and the open
// project stays.
void tst_ProjectFiles::open_onlyRegularFilesAreRead()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, road);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(name);
    std::unique_ptr<ReadyFifo> fifo;
    QVERIFY(makeSpecialFile(kind, path, fifo));
    Project *old = openProjectWithItem();
    QVERIFY(old);
    const QStringList recentBefore = UserSetting::instance->recentProjectPaths();

    ModalLog boxes([](QWidget *box) { clickButton(box, Accept); });
    if (road == u"open") {
        files()->setOpenFileChooser(
                [path](const QString &, const QString &, const QString &) { return path; });
        m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    } else {
        // Listed in an earlier run, and since replaced by what it is now.
        UserSetting::instance->addRecentProjectPaths(path);
        files()->updateOpenRecentProjectActions();
        auto *recent = m_window->findChild<QMenu *>(QStringLiteral("menuOpenRecentProject"));
        QVERIFY(recent);
        QAction *entry = nullptr;
        for (QAction *action : recent->actions()) {
            if (action->text() == path)
                entry = action;
        }
        QVERIFY(entry);
        entry->trigger();
    }
    QTRY_COMPARE(boxes.seen, QStringList{QStringLiteral("The project could not be opened.")});
    QVERIFY2(boxes.description.contains(path + QLatin1Char(' ') + reason),
             qPrintable(boxes.description));
    if (fifo)
        QVERIFY(!fifo->wasOpened());
    QCOMPARE(m_window->currentProject(), old);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("before"));
    if (road == u"open")
        QCOMPARE(UserSetting::instance->recentProjectPaths(), recentBefore);
}

void tst_ProjectFiles::open_beyondTheMemoryAvailableKeepsTheProject_data()
{
    // A saved project, or a file of the maker's earlier formats.
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("spare"); // available beyond what the file needs
    QTest::addColumn<bool>("opened");
    QTest::newRow("fits") << u"large.hvpj"_qs << qint64(0) << true;
    QTest::newRow("a byte short") << u"large.hvpj"_qs << qint64(-1) << false;
    QTest::newRow("kwm-fits") << u"basic.kwm"_qs << qint64(0) << true;
    QTest::newRow("kwm-a-byte-short") << u"basic.kwm"_qs << qint64(-1) << false;
    // A dash pattern: its dashes count.
    QTest::newRow("kwm-dashed-fits") << u"dashed.kwm"_qs << qint64(0) << true;
    QTest::newRow("kwm-dashed-a-byte-short") << u"dashed.kwm"_qs << qint64(-1) << false;
    QTest::newRow("kpz-fits") << u"basic.kpz"_qs << qint64(0) << true;
    QTest::newRow("kpz-a-byte-short") << u"basic.kpz"_qs << qint64(-1) << false;
}

// A file whose content would take more memory than the machine has available is refused with
// the reason before anything of it is built, and the document stays; a saved file that fits
// opens.
void tst_ProjectFiles::open_beyondTheMemoryAvailableKeepsTheProject()
{
    QFETCH(QString, name);
    QFETCH(qint64, spare);
    QFETCH(bool, opened);
    const bool legacy = !name.endsWith(u".hvpj");
    QString file = m_home.path(name);
    if (name == u"dashed.kwm") {
        // One line of 100 px in dashes of 1 px.
        QFile kwm(file);
        QVERIFY(kwm.open(QIODevice::WriteOnly));
        kwm.write(R"({"ProjectName":"dashes","Image":[{"ImageType":2,"ImageName":"dash",)"
                  R"("ImageExtention":"svg","DetailPAth":[{"Speed":1000,"LaserPower":20,)"
                  R"("ProccessTimes":1,"Color":"#ff0000"}],"PosX":0,"PosY":0,"Width":100,)"
                  R"("Height":10,"ImageData":{"PathList":[{"PathElementList":[)"
                  R"({"PathElement_Type":0,"PathElement_Point":{"Point_X":0,"Point_Y":0}},)"
                  R"({"PathElement_Type":2,"PathElement_Point":{"Point_X":100,"Point_Y":0}}],)"
                  R"("Common":{"Common_Stroke":{"Color":"#ff0000"},"Common_Fill":)"
                  R"({"Color":"none"},"Common_StrokeDash":"1 1","Common_Transform":)"
                  R"({"Transform_0":1,"Transform_3":1}}}]}}]})");
    } else if (legacy) {
        QFile::remove(file);
        QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/") + name, file));
    } else {
        file = savedProjectWithItem(name);
    }
    const QString before = savedProjectWithItem(QStringLiteral("before large.hvpj"));
    m_window->loadProject(before);
    Project *old = m_window->currentProject();
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray contents = saved.readAll();
    const qint64 needed = legacy ? ContentMemory::ofLegacyProject(contents).bytes()
                                 : ContentMemory::of(contents).bytes();
    QVERIFY(needed > 0);
    SystemMemory::setAvailableBytesForTesting(needed + spare);
    const auto available = qScopeGuard([] { SystemMemory::setAvailableBytesForTesting(-1); });
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });

    // The earlier formats tell what may engrave differently now, each acknowledged.
    ModalLog boxes(acknowledge, ModalLog::EveryBox);
    m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    if (opened) {
        if (!legacy)
            QVERIFY(boxes.seen.isEmpty());
        QVERIFY(m_window->currentProject() != old);
        QVERIFY(!m_window->currentProject()->symbols().isEmpty());
        if (!legacy)
            QCOMPARE(m_window->currentProject()->path(), file);
        return;
    }
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The project could not be opened.")});
    QVERIFY2(boxes.description.count(file) == 1, qPrintable(boxes.description));
    QVERIFY2(
            boxes.description.contains(
                    QStringLiteral("needs about %1 MB of memory").arg((needed + 999999) / 1000000)),
            qPrintable(boxes.description));
    QCOMPARE(m_window->currentProject(), old);
}

void tst_ProjectFiles::open_beyondTheMachinesMemoryWithNothingSet_data()
{
    QTest::addColumn<int>("form");
    QTest::newRow("plain") << -1;
    // Read as the plain form by the project's reader, and so by the check.
    const QList<DisguisedXml::Form> forms = DisguisedXml::forms();
    for (int i = 0; i < forms.size(); ++i)
        QTest::addRow("%s", forms.at(i).name) << i;
}

// The check on the machine's own figure, with nothing set for testing: a project of 200
// pictures whose headers claim 16,384 pixels square (over 200 GB once decoded) is refused with
// the reason before anything of it is built, and the document stays, in whatever form the
// reader reads it.
void tst_ProjectFiles::open_beyondTheMachinesMemoryWithNothingSet()
{
    QFETCH(int, form);
    QVERIFY(SystemMemory::availableBytes() > 0);
    const QString file = m_home.path(QStringLiteral("vast.hvpj"));
    {
        QByteArray symbols;
        QByteArray uses;
        const QByteArray picture = HostilePictures::headerOnlyBmp(16384, 16384).toBase64();
        for (int i = 0; i < 200; ++i) {
            const QByteArray id = "P" + QByteArray::number(i);
            symbols += "<symbol id=\"" + id + "\" name=\"picture.bmp\" imagedata-type=\"raster\">"
                       + "<g><image width=\"10\" height=\"10\" xlink:href=\"data:image/bmp;base64,"
                       + picture + "\"/></g></symbol>";
            uses += "<use xlink:href=\"#" + id + "\"/>";
        }
        const QByteArray project = R"(<project name="vast" version="2.0"><svg version="1.2"><defs>)"
                                   + symbols + "</defs>" + uses + "</svg></project>";
        QFile vast(file);
        QVERIFY(vast.open(QIODevice::WriteOnly));
        if (form < 0) {
            vast.write(R"(<?xml version="1.0" encoding="utf-8"?>)" + project);
        } else {
            const QByteArray disguised
                    = DisguisedXml::disguised(project, DisguisedXml::forms().at(form));
            QVERIFY(!disguised.isEmpty());
            vast.write(disguised);
        }
    }
    openIsRefusedSaying(file, u"MB of memory"_qs);
}

// An item whose drawing's groups each use the one below twice, forty levels deep: far more
// than the reader expands of one file. Refused with the reason before anything of it is built,
// with nothing set for testing, and the document stays.
void tst_ProjectFiles::open_reusesBeyondTheBoundSaysSo()
{
    const QString file = m_home.path(QStringLiteral("chain.hvpj"));
    {
        QByteArray chain = R"(<defs><path id="l0" stroke="#000" fill="none" d="M0 0h1"/>)";
        for (int level = 1; level <= 40; ++level) {
            const QByteArray below = "#l" + QByteArray::number(level - 1);
            chain += "<g id=\"l" + QByteArray::number(level) + "\"><use xlink:href=\"" + below
                     + "\"/><use xlink:href=\"" + below + "\"/></g>";
        }
        chain += "</defs><use xlink:href=\"#l40\"/>";
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"(<?xml version="1.0" encoding="utf-8"?><project name="chain" version="2.0">)"
                  R"(<svg version="1.2"><defs><symbol id="S" name="chain.svg" )"
                  R"(imagedata-type="vectorStroke"><g>)"
                  + chain + R"(</g></symbol></defs><use xlink:href="#S"/></svg></project>)");
    }
    openIsRefusedSaying(file, u"(\"use\")"_qs);
}

void tst_ProjectFiles::openIsRefusedSaying(const QString &file, const QString &reason)
{
    const QString before = savedProjectWithItem(u"before "_qs + QFileInfo(file).fileName());
    m_window->loadProject(before);
    Project *old = m_window->currentProject();
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });

    ModalLog boxes(acknowledge, ModalLog::EveryBox);
    m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The project could not be opened.")});
    QVERIFY2(boxes.description.count(file) == 1, qPrintable(boxes.description));
    QVERIFY2(boxes.description.contains(reason), qPrintable(boxes.description));
    QCOMPARE(m_window->currentProject(), old);
}

void tst_ProjectFiles::open_largeFileShowsTheBusyBoxAndPaints()
{
    // A project padded past the size from which a load shows that it is at work.
    const QString file = savedProjectWithItem(QStringLiteral("large.hvpj"));
    {
        QFile padded(file);
        QVERIFY(padded.open(QIODevice::Append));
        padded.write("<!--");
        padded.write(QByteArray(int(ProjectFileController::BusyFileSize), 'x'));
        padded.write("-->\n");
    }
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });

    // Records, in order, the busy box showing, the window painting and the new document.
    struct Watcher : QObject
    {
        QWidget *window = nullptr;
        QStringList events;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && event->type() == QEvent::Show
                && widget->objectName() == QLatin1String("projectLoadingDialog"))
                events << QStringLiteral("busy shown");
            if (widget && event->type() == QEvent::Paint
                && (widget == window || window->isAncestorOf(widget))
                && events.value(events.size() - 1) == QLatin1String("busy shown"))
                events << QStringLiteral("window painted");
            return false;
        }
    } watcher;
    watcher.window = m_window.get();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    qApp->installEventFilter(&watcher);
    connect(files(), &ProjectFileController::projectInstalled, &watcher,
            [&watcher] { watcher.events << QStringLiteral("installed"); });
    m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    qApp->removeEventFilter(&watcher);
    QCOMPARE(watcher.events,
             (QStringList{QStringLiteral("busy shown"), QStringLiteral("window painted"),
                          QStringLiteral("installed")}));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("large"));
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
    QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("projectLoadingDialog")));
}

namespace {

// Holds every thread texts are laid out on until released, so that a text opened meanwhile is
// still waiting for its layout, whatever the machine's speed. Should the window's thread wait
// for a layout, nothing would release them: a watch lets them go after a long while, and says
// that it had to.
class LayoutHold
{
public:
    LayoutHold()
    {
        QThreadPool &threads = TextImageData::layoutThreads();
        m_count = threads.maxThreadCount();
        for (int i = 0; i < m_count; ++i) {
            threads.start([this] {
                m_holding.release();
                m_gate.acquire();
            });
        }
        m_holding.acquire(m_count);
        m_watch = std::thread([this] {
            if (!m_released.tryAcquire(1, 300000)) {
                m_watchReleased = true;
                m_gate.release(m_count);
            }
        });
    }
    ~LayoutHold() { release(); }
    LayoutHold(const LayoutHold &) = delete;
    LayoutHold &operator=(const LayoutHold &) = delete;

    void release()
    {
        if (!m_watch.joinable())
            return;
        m_released.release();
        m_watch.join();
        if (!m_watchReleased)
            m_gate.release(m_count);
    }
    bool releasedByWatch() const { return m_watchReleased; }

private:
    int m_count = 0;
    QSemaphore m_holding;
    QSemaphore m_gate;
    QSemaphore m_released;
    std::atomic<bool> m_watchReleased{false};
    std::thread m_watch;
};

} // namespace

// The window answers while the texts of the file it opened are being laid out: the open
// returns, the canvas shows the rest, a click on the menu bar opens the File menu; once laid
// out, the text shows its outline on the canvas.
void tst_ProjectFiles::open_menusAnswerWhileTextsAreLaidOut()
{
    const QString file = m_home.path(u"texts.hvpj"_qs);
    {
        Project project;
        TextLayout layout;
        layout.font.setPixelSize(40);
        const SymbolPtr text
                = SymbolPtr::create(new TextImageData(QStringLiteral("Laid out\nbeside the window"),
                                                      layout, ProcessType::Fill),
                                    QString());
        QPainterPath box;
        box.addRect(0, 0, 20, 10);
        const SymbolPtr drawing = SymbolPtr::create(new VectorStrokeImageData({box}, Qt::blue),
                                                    QStringLiteral("box"));
        project.addSymbol(QList<SymbolPtr>{text, drawing});
        project.addGraphicData(QList<GraphicNodePtr>{
                GraphicDataPtr::create(text, QTransform::fromTranslate(20, 20)),
                GraphicDataPtr::create(drawing, QTransform())});
        QVERIFY(project.save(file));
    }
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });
    auto *scene = m_window->findChild<GraphicsScene *>();
    QVERIFY(scene);

    LayoutHold hold;
    m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    QCOMPARE(m_window->windowTitle(), u"texts"_qs);
    const QList<SymbolPtr> symbols = m_window->currentProject()->symbols();
    QCOMPARE(symbols.size(), 2);
    auto *text = qobject_cast<TextImageData *>(symbols.constFirst()->imageData());
    QVERIFY(text);
    QVERIFY(!text->isLaidOut());
    QCOMPARE(scene->graphicsItems().size(), 2);

    auto *menu = m_window->findChild<QMenu *>(QStringLiteral("menuFile"));
    QVERIFY(menu);
    QMenuBar *bar = m_window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!text->isLaidOut());
    menu->hide();

    QSignalSpy laidOut(text, &ImageData::dataChanged);
    hold.release();
    QVERIFY(!hold.releasedByWatch());
    QVERIFY(laidOut.wait());
    QVERIFY(text->isLaidOut());
    QVERIFY(!text->painterPath().isEmpty());
    GraphicsItem *shown = nullptr;
    for (GraphicsItem *item : scene->graphicsItems()) {
        if (item->imageData() == text)
            shown = item;
    }
    QVERIFY(shown);
    QCOMPARE(shown->boundingRect().united(text->boundingRect()), shown->boundingRect());
    QVERIFY(stack()->isClean());
}

void tst_ProjectFiles::open_legacyFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("kwm") << "basic.kwm";
    QTest::newRow("kpz") << "basic.kpz";
}

void tst_ProjectFiles::open_legacyFiles()
{
    QFETCH(QString, name);
    const QString file = m_home.path(name);
    QFile::remove(file);
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/") + name, file));

    // Notices of the importers are acknowledged as they come.
    ModalScript answers({Ok}, true);
    m_window->loadProject(file);
    QVERIFY(m_window->currentProject());
    QVERIFY(!m_window->currentProject()->symbols().isEmpty());
    QCOMPARE(m_window->windowTitle(), m_window->currentProject()->name());
    QVERIFY(!m_window->windowTitle().isEmpty());
    QCOMPARE(UserSetting::instance->recentProjectPaths().value(0), file);
}

// A file whose pictures together need more memory than one file's pictures may take opens
// with those that fit, and the user is told which were left out.
void tst_ProjectFiles::open_picturesBeyondTheFileBudgetAreNamed()
{
    // Three plain pictures of 40 % of the budget each: the third does not fit.
    const QString data = QString::fromLatin1(
            HostilePictures::plainPng(HostilePictures::sideForBudgetShare(0.4)).toBase64());
    QJsonArray images;
    for (int i = 1; i <= 3; ++i) {
        images.append(
                QJsonObject{{u"ImageType"_qs, 1},
                            {u"ImageName"_qs, u"picture%1"_qs.arg(i)},
                            {u"ImageExtention"_qs, u"png"_qs},
                            {u"DetailPAth"_qs,
                             QJsonArray{QJsonObject{{u"Speed"_qs, 1000}, {u"LaserPower"_qs, 20}}}},
                            {u"PosX"_qs, 20 * i},
                            {u"Width"_qs, 10},
                            {u"Height"_qs, 10},
                            {u"ImageData"_qs, QJsonObject{{u"ImageData"_qs, data}}}});
    }
    const QString file = m_home.path(QStringLiteral("pictures.kwm"));
    QFile kwm(file);
    QVERIFY(kwm.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kwm.write(QJsonDocument(QJsonObject{{u"Image"_qs, images}}).toJson());
    kwm.close();
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });

    // The importer's notice on raster images comes first, then what was left out.
    ModalLog boxes(acknowledge, ModalLog::EveryBox);
    m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();

    QCOMPARE(boxes.seen.size(), 2);
    QVERIFY2(boxes.seen.first().startsWith(u"Please do test processing"_qs),
             qPrintable(boxes.seen.first()));
    QCOMPARE(boxes.seen.last(), QStringLiteral("The project was not opened completely."));
    QVERIFY2(boxes.description.contains(
                     u"Image 3 (picture3.png) was left out. The pictures before it "
                     "already take the %1 MB of memory that the pictures of one file "
                     "may take together."_qs.arg(PictureBudget::DefaultBytes / (1024 * 1024))),
             qPrintable(boxes.description));
    QCOMPARE(m_window->currentProject()->symbols().size(), 2);
}

void tst_ProjectFiles::open_tooLargeOrOutOfMemoryKeepsTheProject_data()
{
    QTest::addColumn<QString>("name");
    // Bytes of a file made for the row; empty for a copy of the test data of that name.
    QTest::addColumn<qint64>("size");
    // Whether reading the file runs out of memory.
    QTest::addColumn<bool>("outOfMemory");
    QTest::addColumn<QString>("told");

    const QString tooLarge = u"The file is too large to open: 16777217 bytes, where a %1 project "
                             "may have at most 16777216 bytes."_qs;
    QTest::newRow("kpz-beyond-the-size-limit")
            << u"large.kpz"_qs << KpzImporter::MaxFileSize + 1 << false << tooLarge.arg(u"KPZ");
    QTest::newRow("kwm-beyond-the-size-limit")
            << u"large.kwm"_qs << KwmImporter::MaxFileSize + 1 << false << tooLarge.arg(u"KWM");
    const QString noMemory = u"There is not enough memory to open this file."_qs;
    QTest::newRow("project-out-of-memory") << u"items.hvpj"_qs << qint64(0) << true << noMemory;
    QTest::newRow("kwm-out-of-memory") << u"basic.kwm"_qs << qint64(0) << true << noMemory;
    QTest::newRow("kpz-out-of-memory") << u"basic.kpz"_qs << qint64(0) << true << noMemory;
}

void tst_ProjectFiles::open_tooLargeOrOutOfMemoryKeepsTheProject()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, outOfMemory);
    QFETCH(QString, told);

    Project *old = openProjectWithItem();
    QCOMPARE(old->symbols().size(), 1);
    makeDirty();

    QString file = m_home.path(name);
    if (name.endsWith(u".hvpj")) {
        file = savedProjectWithItem(name);
    } else if (size == 0) {
        QFile::remove(file);
        QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/") + name, file));
    } else {
        // Sparse: the size alone refuses it.
        QFile large(file);
        QVERIFY(large.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(large.resize(size));
    }
    const QStringList recentBefore = UserSetting::instance->recentProjectPaths();
    // A document made in full, then an allocation that fails before it is handed over.
    int probes = 0;
    if (outOfMemory) {
        files()->setReadProbe([&probes] {
            ++probes;
            throw std::bad_alloc();
        });
    }
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });

    // The importers' notices are acknowledged; the last box says why the file was not opened.
    ModalLog boxes(acknowledge, ModalLog::EveryBox);
    m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    files()->setReadProbe({});

    QCOMPARE(probes, outOfMemory ? 1 : 0);
    QVERIFY(!boxes.seen.isEmpty());
    QCOMPARE(boxes.seen.last(), QStringLiteral("The project could not be opened."));
    QCOMPARE(boxes.description, file + u'\n' + told);
    QCOMPARE(m_window->currentProject(), old);
    QCOMPARE(old->symbols().size(), 1);
    QVERIFY(!stack()->isClean());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("before"));
    QCOMPARE(UserSetting::instance->recentProjectPaths(), recentBefore);
}

void tst_ProjectFiles::open_outOfMemoryWhileShowingKeepsTheProject_data()
{
    // Where the allocation fails: 0 the canvas, 1 the item list, 2 once both show the document.
    QTest::addColumn<int>("stage");

    QTest::newRow("canvas") << 0;
    QTest::newRow("item list") << 1;
    QTest::newRow("shown") << 2;
}

// A document read whole can still be too large to be shown: the open one is shown again, its
// undo steps kept.
void tst_ProjectFiles::open_outOfMemoryWhileShowingKeepsTheProject()
{
    QFETCH(int, stage);

    Project *old = openProjectWithItem();
    QCOMPARE(old->symbols().size(), 1);
    Symbol *oldSymbol = old->symbols().constFirst().data();
    makeDirty();
    const int steps = stack()->count();

    const QString file = m_home.path(u"three.hvpj"_qs);
    QVERIFY(saveRings(file, 3, 30, 20));
    const QStringList recentBefore = UserSetting::instance->recentProjectPaths();

    auto *scene = m_window->findChild<GraphicsScene *>();
    auto *panel = m_window->findChild<SymbolListPanel *>();
    QVERIFY(scene && panel);
    // The second canvas item or cell of the new document, or the step after both.
    int calls = 0;
    const auto failSecond = [&calls] {
        if (++calls == 2)
            throw std::bad_alloc();
    };
    if (stage == 0)
        scene->setBuildProbe(failSecond);
    else if (stage == 1)
        panel->setCellProbe(failSecond);
    else
        files()->setInstallProbe([&calls] {
            ++calls;
            throw std::bad_alloc();
        });
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });

    {
        ModalScript script({DontSave, Accept});
        m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
        QCOMPARE(script.seen,
                 (QStringList{SaveQuestion, QStringLiteral("The project could not be opened.")}));
    }
    scene->setBuildProbe({});
    panel->setCellProbe({});
    files()->setInstallProbe({});
    QVERIFY(calls >= (stage == 2 ? 1 : 2));

    QCOMPARE(m_window->currentProject(), old);
    QCOMPARE(old->symbols().size(), 1);
    QVERIFY(!stack()->isClean());
    QCOMPARE(stack()->count(), steps);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("before"));
    QCOMPARE(UserSetting::instance->recentProjectPaths(), recentBefore);
    // The canvas and the item list show the open document again.
    const QList<GraphicsItem *> items = scene->graphicsItems();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.constFirst()->symbol(), oldSymbol);
    QCOMPARE(panel->project(), old);
    QCOMPARE(panel->model()->rowCount(), 1);
    QVERIFY(panel->cellAt(0));
    QCOMPARE(panel->cellAt(0)->symbol(), oldSymbol);

    // With the memory there, the same file opens.
    {
        ModalScript script({DontSave});
        m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
        QCOMPARE(script.seen, QStringList{SaveQuestion});
    }
    QCOMPARE(m_window->currentProject()->symbols().size(), 3);
    QCOMPARE(scene->graphicsItems().size(), 3);
    QCOMPARE(panel->model()->rowCount(), 3);
    QVERIFY(stack()->isClean());
}

void tst_ProjectFiles::open_nothingOpenedSaysSoAndNamesAll_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("told");

    // Twelve images, none of which can be opened: no notice about what the file includes, and
    // every image is told, the ones beyond the list as a count.
    QJsonArray images;
    QStringList lines;
    for (int i = 0; i < 12; ++i) {
        images.append(QJsonObject{{u"ImageType"_qs, 1},
                                  {u"ImageName"_qs, u"pic%1"_qs.arg(i)},
                                  {u"ImageData"_qs, QJsonObject{{u"ImageData"_qs, u"AAAA"_qs}}}});
        if (i < 10)
            lines << u"Image %1 (pic%2) was left out: it has no laser setting."_qs.arg(i + 1).arg(
                    i);
    }
    lines << u"... and 2 more."_qs;
    QTest::newRow("kwm") << u"nothing.kwm"_qs
                         << QJsonDocument(QJsonObject{{u"Image"_qs, images}}).toJson()
                         << lines.join(u'\n');

    // The same in a KPZ, whose objects are named by the file each came from.
    QJsonArray objects;
    lines.clear();
    for (int i = 0; i < 12; ++i) {
        objects.append(
                QJsonObject{{u"fileType"_qs, 2}, {u"src"_qs, u"C:\\work\\pic%1.png"_qs.arg(i)}});
        if (i < 10)
            lines << u"Canvas object %1 (pic%2.png) was left out: it has no pass."_qs.arg(i + 1)
                             .arg(i);
    }
    lines << u"... and 2 more."_qs;
    QTest::newRow("kpz") << u"nothing.kpz"_qs
                         << QJsonDocument(QJsonObject{{u"tolCanvas"_qs,
                                                       QJsonObject{{u"objects"_qs, objects}}}})
                                    .toJson()
                         << lines.join(u'\n');

    // A project whose only item cannot be read was not opened "but not all of it".
    const QByteArray project = R"(<?xml version="1.0" encoding="utf-8"?>
<project name="nothing" version="2.0"><svg><defs>
<symbol id="B" imagedata-type="raster"><g><image xlink:href="data:image/png;base64,!!"/></g></symbol>
</defs><use xlink:href="#B"/></svg></project>
)";
    QTest::newRow("project") << u"nothing.hvpj"_qs << project
                             << u"Nothing of %1 could be opened: 1 item(s) could not be read."_qs;
}

// A file of which nothing can be opened leaves the document as it was and says so, naming
// every reason.
void tst_ProjectFiles::open_nothingOpenedSaysSoAndNamesAll()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, told);

    Project *old = openProjectWithItem();
    const QString file = m_home.path(name);
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents);
    }
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });

    ModalLog boxes(acknowledge, ModalLog::EveryBox);
    m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();

    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The project could not be opened.")});
    // The file is named once: by the sentence when it names it.
    QCOMPARE(boxes.description, told.contains(u"%1") ? told.arg(file) : file + u'\n' + told);
    QCOMPARE(m_window->currentProject(), old);
    QCOMPARE(old->symbols().size(), 1);
}

// A KWM of forty images of tiny dashes reaches the import limits; what the program saves of it,
// the dashes drawn out, opens again whole and without a word, and small enough to open at once.
// The lines run aslant: the job the estimate writes orders dashes in a row along an axis far
// more slowly, which this test is not about.
void tst_ProjectFiles::save_dashedFileAtTheLimitsReopensWhole()
{
    const auto point = [](int type, double x, double y) {
        return QJsonObject{
                {u"PathElement_Type"_qs, type},
                {u"PathElement_Point"_qs, QJsonObject{{u"Point_X"_qs, x}, {u"Point_Y"_qs, y}}}};
    };
    const QJsonObject common{
            {u"Common_Stroke"_qs, QJsonObject{{u"Color"_qs, u"#ff0000"_qs}}},
            {u"Common_Fill"_qs, QJsonObject{{u"Color"_qs, u"none"_qs}}},
            {u"Common_StrokeDash"_qs, u"0.01 0.01"_qs},
            {u"Common_Transform"_qs, QJsonObject{{u"Transform_0"_qs, 1}, {u"Transform_3"_qs, 1}}}};
    const QJsonObject path{{u"PathElementList"_qs,
                            QJsonArray{point(0, 0, 0), point(2, 7000, 7000), point(2, 7100, 7200)}},
                           {u"Common"_qs, common}};
    QJsonArray images;
    for (int i = 1; i <= 40; ++i) {
        images.append(QJsonObject{
                {u"ImageType"_qs, 2},
                {u"ImageName"_qs, u"dash%1"_qs.arg(i)},
                {u"ImageExtention"_qs, u"svg"_qs},
                {u"DetailPAth"_qs, QJsonArray{QJsonObject{{u"Speed"_qs, 1000},
                                                          {u"LaserPower"_qs, 20},
                                                          {u"ProccessTimes"_qs, 1},
                                                          {u"Color"_qs, u"#ff0000"_qs}}}},
                {u"ImageData"_qs, QJsonObject{{u"PathList"_qs, QJsonArray{path}}}},
                {u"PosX"_qs, 10 * i},
                {u"PosY"_qs, 0},
                {u"Width"_qs, 100},
                {u"Height"_qs, 10}});
    }
    const QString kwm = m_home.path(u"dashes.kwm"_qs);
    {
        QFile file(kwm);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{u"Image"_qs, images}}).toJson());
    }
    QString chosen = kwm;
    files()->setOpenFileChooser(
            [&chosen](const QString &, const QString &, const QString &) { return chosen; });
    QAction *open = m_window->findChild<QAction *>(QStringLiteral("actionOpen"));
    {
        ModalScript answers({Accept});
        open->trigger();
        QCOMPARE(answers.seen, QStringList{u"The project was not opened completely."_qs});
    }
    const qsizetype items = m_window->currentProject()->symbols().size();
    QVERIFY(items >= 1 && items < 40);

    m_chosenSavePath = m_home.path(u"dashes saved.hvpj"_qs);
    m_window->findChild<QAction *>(QStringLiteral("actionSaveAs"))->trigger();
    QVERIFY(stack()->isClean());
    const qint64 saved = QFileInfo(m_chosenSavePath).size();
    QVERIFY2(saved > 0 && saved < 12 * 1024 * 1024, qPrintable(QString::number(saved)));

    // A new window, as the user opening the file another day.
    chosen = m_chosenSavePath;
    QCOMPARE(reopenInNewWindow(chosen), QStringList());
    QCOMPARE(m_window->currentProject()->path(), chosen);
    QCOMPARE(m_window->currentProject()->symbols().size(), items);
    QCOMPARE(m_window->currentProject()->rootGroup()->childCount(), items);
}

QStringList tst_ProjectFiles::reopenInNewWindow(const QString &path)
{
    cleanup();
    init();
    files()->setOpenFileChooser(
            [path](const QString &, const QString &, const QString &) { return path; });
    ModalLog boxes([](QWidget *box) { static_cast<QDialog *>(box)->reject(); });
    m_window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    return boxes.seen;
}

void tst_ProjectFiles::addText(const QString &text)
{
    QVERIFY(addTextThroughDialog(m_window.get(), text));
}

void tst_ProjectFiles::save_workAddedThroughTheProgramReopensWhole_data()
{
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QStringList>("drawings");
    QTest::addColumn<QStringList>("texts");

    // A photo of 28.6 megapixels through File > Add Item.
    QTest::newRow("photo") << QStringList{u"6500x4400"_qs} << QStringList() << QStringList();
    // What a user keeps of photos in one project: six of 12 megapixels, or two of 48.
    QTest::newRow("six photos") << QStringList(6, u"4000x3000"_qs) << QStringList()
                                << QStringList();
    QTest::newRow("two large photos")
            << QStringList(2, u"8000x6000"_qs) << QStringList() << QStringList();
    // Two drawings chosen together, each within what one import may draw, not both.
    QTest::newRow("two large drawings")
            << QStringList() << QStringList{u"600000"_qs, u"600000"_qs} << QStringList();
    // Through the text dialog: a line of 10,000 blanks, and a page of text with lines of blanks.
    QString page;
    for (int line = 0; line < 3000; ++line)
        page += (line % 3 ? QString(line % 5, u' ') : u"ab"_qs) + u'\n';
    QTest::newRow("texts") << QStringList() << QStringList()
                           << QStringList{u"AB"_qs + QString(10000, u' ') + u"CD"_qs, page};
}

void tst_ProjectFiles::save_workAddedThroughTheProgramReopensWhole()
{
    QFETCH(QStringList, pictures);
    QFETCH(QStringList, drawings);
    QFETCH(QStringList, texts);
    // The image reader's limit the program sets at start, for the photos chosen here.
    const int readerLimit = QImageReader::allocationLimit();
    const auto restoreReaderLimit
            = qScopeGuard([readerLimit] { QImageReader::setAllocationLimit(readerLimit); });
    RasterPicture::applyAllocationLimit();
    UserSetting::instance->setOpenEditorOnRasterImport(false);
    // Artwork beyond the work area stays where it lands.
    m_window->contentFlows()->setAsker(
            [](ProjectController::Question, const QString &, const QString &) { return false; });

    QStringList chosenFiles;
    for (const QString &size : std::as_const(pictures)) {
        // Content that compresses, so that the file chosen stays small and quick to write;
        // each photo its own.
        const QStringList sides = size.split(u'x');
        QImage photo(sides.at(0).toInt(), sides.at(1).toInt(), QImage::Format_RGB32);
        photo.fill(Qt::white);
        QPainter(&photo).fillRect(10 + int(chosenFiles.size()) * 20, 10, 100, 50, Qt::black);
        chosenFiles << m_home.path(u"photo%1.png"_qs.arg(chosenFiles.size()));
        QVERIFY(photo.save(chosenFiles.last()));
    }
    for (const QString &count : std::as_const(drawings)) {
        const int elements = count.toInt();
        QByteArray d = "M0,0";
        for (int e = 1; e < elements; ++e) {
            d += 'L';
            d += QByteArray::number((e % 6000) / 100.0) + ','
                 + QByteArray::number(e % 2 + chosenFiles.size());
        }
        chosenFiles << m_home.path(u"drawing%1.svg"_qs.arg(chosenFiles.size()));
        QFile svg(chosenFiles.last());
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" "
                  "viewBox=\"0 0 100 100\"><path fill=\"none\" stroke=\"#000000\" d=\"");
        svg.write(d);
        svg.write("\"/></svg>");
    }
    if (!chosenFiles.isEmpty()) {
        m_window->importFlows()->setFilesChooser(
                [chosenFiles](const QString &, const QString &, const QString &) {
                    return chosenFiles;
                });
        m_window->findChild<QAction *>(QStringLiteral("actionSelectFile"))->trigger();
    }
    for (const QString &text : std::as_const(texts))
        addText(text);
    const QList<SymbolPtr> made = m_window->currentProject()->symbols();
    QCOMPARE(made.size(), chosenFiles.size() + texts.size());
    const QStringList description = describeDocument(m_window->currentProject());

    m_chosenSavePath = m_home.path(u"work.hvpj"_qs);
    m_window->findChild<QAction *>(QStringLiteral("actionSaveAs"))->trigger();
    QVERIFY(stack()->isClean());

    // A new window, as the user opening the file another day: nothing to be told.
    const QString chosen = m_chosenSavePath;
    QCOMPARE(reopenInNewWindow(chosen), QStringList());
    QCOMPARE(m_window->currentProject()->path(), chosen);
    const QList<SymbolPtr> opened = m_window->currentProject()->symbols();
    QCOMPARE(opened.size(), made.size());
    for (qsizetype i = 0; i < made.size(); ++i) {
        QCOMPARE(opened.at(i)->imageData()->type(), made.at(i)->imageData()->type());
        QCOMPARE(opened.at(i)->imageData()->boundingRect().size().toSize(),
                 made.at(i)->imageData()->boundingRect().size().toSize());
        if (const auto *text = qobject_cast<const TextImageData *>(made.at(i)->imageData()))
            QCOMPARE(qobject_cast<const TextImageData *>(opened.at(i)->imageData())->text(),
                     text->text());
    }
    QVERIFY2(
            firstDifference(describeDocument(m_window->currentProject()), description).isEmpty(),
            qPrintable(firstDifference(describeDocument(m_window->currentProject()), description)));
}

// The text dialog takes no text that would make the document hold more text than a file may
// lay out: it says so and opens again with the text, and nothing is added until it fits.
void tst_ProjectFiles::textDialog_refusesWhatTheDocumentCouldNotReadBack()
{
    addText(u"first"_qs);
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);

    QObject context;
    QStringList seen;
    QString shownAgain;
    answerNextModal(&context, [&](QWidget *dialog) {
        dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))
                ->setPlainText(QString(9996, u'x'));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                          Qt::LeftButton);
        answerNextModal(&context, [&](QWidget *box) {
            seen << modalText(box);
            if (auto *message = qobject_cast<QMessageBox *>(box))
                seen << message->informativeText();
            clickButton(box, Ok);
            answerNextModal(&context, [&](QWidget *again) {
                auto *field = again->findChild<QTextEdit *>(QStringLiteral("textEdit"));
                shownAgain = field ? field->toPlainText() : QString();
                static_cast<QDialog *>(again)->reject();
            });
        });
    });
    m_window->findChild<QAction *>(QStringLiteral("actionTextItem"))->trigger();
    QCOMPARE(seen,
             (QStringList{u"The text is too long."_qs,
                          u"The texts of one project may have at most 10,000 characters that "
                          "draw something (blanks and line breaks aside) and 200,000 characters "
                          "in all. With this text the project would have 10,001 and 10,001."_qs}));
    QCOMPARE(shownAgain, QString(9996, u'x'));
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
    QCOMPARE(stack()->count(), 1);
}

void tst_ProjectFiles::paste_refusesTextBeyondTheDocument_data()
{
    QTest::addColumn<QString>("paste");
    QTest::newRow("Edit > Paste") << u"actionPaste"_qs;
    QTest::newRow("Edit > Paste in Place") << u"actionPasteInPlace"_qs;
}

// A text copied and deleted comes back with a paste; when that would take the document beyond
// the text the dialog lets it hold, the paste is refused with a sentence and nothing changes, so
// that what is saved opens whole.
void tst_ProjectFiles::paste_refusesTextBeyondTheDocument()
{
    QFETCH(QString, paste);
    const auto trigger = [this](const QString &name) {
        m_window->findChild<QAction *>(name)->trigger();
    };
    addText(QString(6000, u'l'));
    trigger(u"actionSelectAll"_qs);
    trigger(u"actionCopy"_qs);
    trigger(u"actionDelete"_qs);
    // Accepted: the deleted text no longer counts.
    addText(QString(5000, u'i'));
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
    const int steps = stack()->count();

    ModalLog boxes(acknowledge);
    trigger(paste);
    QCOMPARE(boxes.seen, QStringList{u"The items cannot be pasted."_qs});
    QCOMPARE(boxes.description,
             u"The texts of one project may have at most 10,000 characters that draw something "
             "(blanks and line breaks aside) and 200,000 characters in all. With the pasted "
             "items the project would have 11,000 and 11,000."_qs);
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
    QCOMPARE(m_window->currentProject()->rootGroup()->childCount(), 1);
    QCOMPARE(stack()->count(), steps);
    const QStringList description = describeDocument(m_window->currentProject());

    m_chosenSavePath = m_home.path(u"pasted.hvpj"_qs);
    trigger(u"actionSaveAs"_qs);
    QVERIFY(stack()->isClean());
    const QString chosen = m_chosenSavePath;
    QCOMPARE(reopenInNewWindow(chosen), QStringList());
    QVERIFY2(
            firstDifference(describeDocument(m_window->currentProject()), description).isEmpty(),
            qPrintable(firstDifference(describeDocument(m_window->currentProject()), description)));
}

void tst_ProjectFiles::textDialog_countsTextAsTheFileHoldsIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("counted");

    // The file holds each as U+FFFD, which draws.
    QTest::newRow("control character after every third letter")
            << u"il.\u0001"_qs.repeated(3000) << u"12,000 and 12,000"_qs;
    QTest::newRow("noncharacter after every second letter")
            << u"il\uffff"_qs.repeated(3500) << u"10,500 and 10,500"_qs;
}

// A character XML cannot hold is written as U+FFFD, which the reader counts as drawn; the
// dialog counts it so too, and refuses what the file would not give back.
void tst_ProjectFiles::textDialog_countsTextAsTheFileHoldsIt()
{
    QFETCH(QString, text);
    QFETCH(QString, counted);
    QObject context;
    QStringList seen;
    answerNextModal(&context, [&](QWidget *dialog) {
        dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(text);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                          Qt::LeftButton);
        answerNextModal(&context, [&](QWidget *box) {
            if (auto *message = qobject_cast<QMessageBox *>(box))
                seen << message->informativeText();
            clickButton(box, Ok);
            answerNextModal(&context,
                            [&](QWidget *again) { static_cast<QDialog *>(again)->reject(); });
        });
    });
    m_window->findChild<QAction *>(QStringLiteral("actionTextItem"))->trigger();
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen.first().endsWith(u"With this text the project would have "_qs + counted + u'.'),
             qPrintable(seen.first()));
    QVERIFY(m_window->currentProject()->symbols().isEmpty());
    QCOMPARE(stack()->count(), 0);
}

// No-break spaces typed into the dialog stay no-break spaces in the item and in its file.
void tst_ProjectFiles::textDialog_noBreakSpacesReopenAsTyped()
{
    const QString typed = u"1"_qs + QChar(0x00a0) + u"km"_qs + QChar(0x00a0) + QChar(0x00a0);
    QObject context;
    answerNextModal(&context, [&](QWidget *dialog) {
        auto *field = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        field->setFocus();
        QTest::keyClicks(field, typed);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                          Qt::LeftButton);
    });
    m_window->findChild<QAction *>(QStringLiteral("actionTextItem"))->trigger();
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
    const auto textOf = [this] {
        const auto *text = qobject_cast<const TextImageData *>(
                m_window->currentProject()->symbols().constFirst()->imageData());
        return text ? text->text() : QString();
    };
    QCOMPARE(textOf(), typed);

    m_chosenSavePath = m_home.path(u"blanks.hvpj"_qs);
    m_window->findChild<QAction *>(QStringLiteral("actionSaveAs"))->trigger();
    QVERIFY(stack()->isClean());
    const QString chosen = m_chosenSavePath;
    QCOMPARE(reopenInNewWindow(chosen), QStringList());
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
    QCOMPARE(textOf(), typed);
}

void tst_ProjectFiles::open_dialogRemembersTheFolderEvenWhenCancelled()
{
    QDir(m_home.path(QStringLiteral("chosen"))).mkpath(QStringLiteral("."));
    const QString file = savedProjectWithItem(QStringLiteral("chosen/wanted.hvpj"));
    files()->setOpenFileChooser(
            [file](const QString &, const QString &, const QString &) { return file; });
    makeDirty();
    // Marked, since a new project may well reuse the old one's address.
    m_window->currentProject()->setObjectName(QStringLiteral("before"));

    ModalScript answers({Cancel});
    files()->onLoadProjectButtonPushed();
    QCOMPARE(answers.seen, QStringList{SaveQuestion});
    QVERIFY(answers.missing.isEmpty());
    QCOMPARE(m_window->currentProject()->objectName(), QStringLiteral("before"));
    QCOMPARE(UserSetting::instance->projectDirectory(), m_home.path(QStringLiteral("chosen")));
}

void tst_ProjectFiles::recentList_rules()
{
    QStringList paths;
    for (int i = 0; i < 11; ++i)
        paths << savedProjectWithItem(QStringLiteral("recent-%1.hvpj").arg(i));

    m_window->loadProject(paths.at(0));
    m_window->loadProject(paths.at(0));
    QCOMPARE(UserSetting::instance->recentProjectPaths(), QStringList{paths.at(0)});

    for (const QString &path : paths)
        m_window->loadProject(path);
    const QStringList recent = UserSetting::instance->recentProjectPaths();
    QCOMPARE(recent.size(), 10);
    QCOMPARE(recent.first(), paths.last());
    QVERIFY(!recent.contains(paths.first()));

    // Kept in the settings file, not only in memory.
    UserSetting reread;
    reread.load();
    QCOMPARE(reread.recentProjectPaths(), recent);
}

void tst_ProjectFiles::recentMenu_entriesOpenAndClearListEmpties()
{
    auto *menu = m_window->findChild<QMenu *>(QStringLiteral("menuOpenRecentProject"));
    QVERIFY(menu);

    // An empty list: only the separator and a disabled "Clear List".
    QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QVERIFY(actions.at(0)->isSeparator());
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Clear List"));
    QVERIFY(!actions.at(1)->isEnabled());

    const QString first = savedProjectWithItem(QStringLiteral("menu-1.hvpj"));
    const QString second = savedProjectWithItem(QStringLiteral("menu-2.hvpj"));
    m_window->loadProject(first);
    m_window->loadProject(second);
    actions = menu->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions.at(0)->text(), second);
    QCOMPARE(actions.at(1)->text(), first);
    QVERIFY(actions.at(3)->isEnabled());

    actions.at(1)->trigger();
    QTRY_COMPARE(m_window->windowTitle(), QStringLiteral("menu-1"));
    QCOMPARE(UserSetting::instance->recentProjectPaths(), (QStringList{first, second}));

    menu->actions().last()->trigger();
    QTRY_VERIFY(UserSetting::instance->recentProjectPaths().isEmpty());
    QTRY_COMPARE(menu->actions().size(), 2);
    UserSetting reread;
    reread.load();
    QVERIFY(reread.recentProjectPaths().isEmpty());
}

void tst_ProjectFiles::close_withUnsavedChanges()
{
    {
        // Unchanged: closes at once, and opens again with a document.
        ModalScript answers({Cancel});
        QVERIFY(m_window->close());
        QVERIFY(answers.seen.isEmpty());
        m_window->show();
        QVERIFY(files()->createProject());
    }
    makeDirty();
    {
        ModalScript answers({Cancel});
        QVERIFY(!m_window->close());
        QCOMPARE(answers.seen, QStringList{SaveQuestion});
        QVERIFY(answers.missing.isEmpty());
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->currentProject());
        QVERIFY(!stack()->isClean());
    }
    {
        ModalScript answers({DontSave});
        QVERIFY(m_window->close());
        QCOMPARE(answers.seen, QStringList{SaveQuestion});
        QVERIFY(answers.missing.isEmpty());
        QVERIFY(!m_window->isVisible());
    }
    // A closed window has no document; its commands do nothing.
    QVERIFY(!files()->onSaveProjectButtonPushed());
    QVERIFY(!files()->onSaveAsProjectButtonPushed());
    QCOMPARE(m_saveChooserCalls, 0);
}

void tst_ProjectFiles::replace_keepsNothingOfTheClosedProject_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("File > New") << u"actionNew"_qs;
    QTest::newRow("File > Open") << u"actionOpen"_qs;
}

// A project replaced leaves nothing held for it: its document, its undo steps, the pictures of
// its texts kept for showing them again and the item list's cells go with it. Kept, they made
// the program grow with every project opened.
void tst_ProjectFiles::replace_keepsNothingOfTheClosedProject()
{
    QFETCH(QString, command);
    // A project of a box, without texts.
    const QString other = savedProjectWithItem(u"other.hvpj"_qs);
    files()->setOpenFileChooser(
            [other](const QString &, const QString &, const QString &) { return other; });
    // A text long enough to be drawn from pictures made by the workers, shown and kept.
    QString text;
    for (int line = 0; line < 6; ++line)
        text += u"pictures of this text are kept for the canvas\n"_qs;
    addText(text);
    TextPictures *pictures = TextPictures::instance();
    QTRY_VERIFY(pictures->keptBytes() > 0);
    QTRY_COMPARE(pictures->beingMade(), 0);
    QVERIFY(stack()->count() > 0);
    QVERIFY(!m_window->findChildren<SymbolCell *>().isEmpty());
    const QPointer<Project> closed = m_window->currentProject();

    ModalScript answers({DontSave});
    m_window->findChild<QAction *>(command)->trigger();
    QCOMPARE(answers.seen, QStringList{SaveQuestion});
    QVERIFY(!closed);
    QCOMPARE(stack()->count(), 0);
    QCOMPARE(pictures->keptBytes(), 0);
    // Nothing made for the closed project's texts is kept once it comes in.
    QTRY_COMPARE(pictures->beingMade(), 0);
    QCOMPARE(pictures->keptBytes(), 0);
    // The cells of the box opened, if any, and none of the text's.
    QTRY_COMPARE(m_window->findChildren<SymbolCell *>().size(),
                 m_window->currentProject()->symbols().size());
}

QTEST_MAIN(tst_ProjectFiles)
#include "tst_projectfiles.moc"
