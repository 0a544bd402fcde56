// Every command of the menus, the tool row, the status strip and the add-item popup, pressed as
// the user presses it, against a connected controller board that records what it is asked: each
// enabled command reaches its flow, and each disabled one belongs to another machine family,
// whose machine it is pressed with instead. Also the item list's edit commands and the send and
// export roads' answers.

#include "apptest.h"
#include "recordingmachine.h"

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>
#include <canvas/projectcontroller.h>
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <importcontroller.h>
#include <jobcontroller.h>
#include <mainwindow.h>
#include <panels/addmenupanel.h>
#include <panels/parametersettingpanel.h>
#include <panels/presetparameterform.h>
#include <panels/symbolcell.h>
#include <panels/symbollistmodel.h>
#include <panels/symbollistpanel.h>
#include <projectfilecontroller.h>
#include <widgets/tooltippushbutton.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolButton>
#include <QUndoStack>
#include <QWindow>

namespace {

// The settings of the other machine families stay closed while a Dunmore is connected.
const QStringList OtherFamilies = {
        QStringLiteral("actionNibbetLaser"),
        QStringLiteral("actionOrrinSeries"),
};

// What a command is pressed after, and what shows that it reached its flow. A preparation that
// begins with "engraver" or "orrin" presses it with the small engraver or an OrrinB connected,
// its lid open (the camera commands, which a Dunmore has not). Effects: "items N"
// (placements at the top of the document), "selected N", "clipboard N", "machine <command>",
// "box <title>" (the first box that came up), "file <name>" (written in the home), "title
// <text>", "tool N", "preview", "position check".
struct Reach
{
    // The objectName of the action or button. It also names the data row, so a failure tells which
    // command it was.
    const char *control;
    // An optional machine word, then an optional preparation, separated by a space. "engraver
    // popup" means the small engraver with the add-item popup open; an empty string means two
    // imported drawings and nothing else.
    const char *prepare;
    // One entry for each box expected, in the order they come up: the text of the button to press,
    // or "type" for the text dialog.
    QStringList answers;
    // A kind and a value, split at the first space by verifyEffect, so the value may itself hold
    // spaces, as in "box User Setting".
    const char *effect;
};

// Read by the walk, which compares the names with what the window offers, and by the data
// function, which turns each row into a test. The table is built on the first call and lives on,
// so the returned reference stays valid.
const QList<Reach> &reachTable()
{
    // The counts start from the two drawings of importTwo: undo leaves 1, pasting the two copied
    // ones gives 4, grouping them gives 1 and ungrouping gives 2 again. A new command needs a row
    // here or an entry in OtherFamilies, or the walk fails.
    static const QList<Reach> table = {
            {"actionNew", "", {"Don't Save"}, "items 0"},
            {"actionOpen", "", {"Don't Save"}, "title opened"},
            {"actionSave", "", {}, "file saved.hvpj"},
            {"actionSaveAs", "", {}, "file saved.hvpj"},
            {"actionSelectFile", "", {}, "items 3"},
            {"fromLocalFileButton", "popup", {}, "items 3"},
            {"actionTextItem", "", {"type"}, "items 3"},
            {"fromTextDataButton", "popup", {"type"}, "items 3"},
            {"actionSendProcessFile", "", {}, "machine sendProcessData("},
            {"sendButton", "send page", {}, "machine sendProcessData("},
            {"actionExportProcessFile", "", {}, "file job.vx"},
            {"actionUndo", "", {}, "items 1"},
            {"undoButton", "", {}, "items 1"},
            {"actionRedo", "undo", {}, "items 2"},
            {"redoButton", "undo", {}, "items 2"},
            {"actionCopy", "select all", {}, "clipboard 2"},
            {"copyButton", "select all", {}, "clipboard 2"},
            {"actionPaste", "copy", {}, "items 4"},
            {"pasteButton", "copy", {}, "items 4"},
            {"actionPasteInPlace", "copy", {}, "items 4"},
            {"actionDelete", "select all", {}, "items 0"},
            {"deleteButton", "select all", {}, "items 0"},
            {"actionGroup", "select all", {}, "items 1"},
            {"actionUngroup", "group", {}, "items 2"},
            {"actionSelectAll", "", {}, "selected 2"},
            {"actionDeselect", "select all", {}, "selected 0"},
            {"actionStop", "", {}, "machine processStop()"},
            {"stopButton", "", {}, "machine processStop()"},
            {"actionGoToOrigin", "", {}, "machine goToOrigin()"},
            {"originButton", "", {}, "machine goToOrigin()"},
            {"areaButton", "", {}, "machine moveRect("},
            {"positionButton", "", {}, "position check"},
            {"startButton", "", {"Cancel"}, "box ConfirmDialog"},
            {"actionUserSetting", "", {"Cancel"}, "box User Setting"},
            {"selectToolButton", "pan", {}, "tool 0"},
            {"panToolButton", "", {}, "tool 1"},
            {"zoomToolButton", "", {}, "tool 2"},
            {"previewButton", "", {}, "preview"},
            // The catalogue's first cell titles the box: the first shape.
            {"actionFromCatalog", "", {"Close"}, "box Circle"},
            {"fromCatalogButton", "popup", {"Close"}, "box Circle"},
            {"actionCreateGrid", "", {"Cancel"}, "box Create Grid Item"},
            {"actionCreateParameterItems", "", {"Cancel"}, "box Create Parameter Items"},
            {"actionEditUserParameter", "", {"Close"}, "box UserDictionaryManager"},
            {"actionDunmore", "", {"Close"}, "box Dunmore"},
            {"actionAbout", "", {}, "shown AboutDialog"},
            {"actionManual", "", {}, "url /manual/halvanest-creator-about/"},
            {"captureButton",
             "engraver",
             {"Cancel"},
             "box Please input the capture surface height"},
            {"actionFromScan", "engraver", {}, "machine captureRequest()"},
            {"fromScanButton", "engraver popup", {}, "machine captureRequest()"},
            {"actionCameraSetting", "orrin", {}, "shown WebcamSettingDialog"},
    };
    return table;
}

} // namespace

// Takes the pages handed to the system browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Called by name through QDesktopServices, so it has to remain a slot and its name must match
    // the string given to setUrlHandler.
    void openUrl(const QUrl &url) { urls << url; }
};

// The tests share one pattern: openWindow connects a recording machine and replaces the file
// choosers, importTwo gives the document a known content, answer queues replies to the coming
// boxes, and then the command is pressed. The replies have to be queued before the press, since a
// modal box holds the press up until it is closed. What happened is read from the project, the
// scene, the machine's record, the home folder and m_seen.
class tst_Commands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void walk_everyCommandIsReachedOrOfAnotherFamily();
    void command_reachesItsFlow_data();
    void command_reachesItsFlow();
    void itemList_textEditOpensTheTextDialog();
    void itemList_imageEditAddsTheEditedPicture();
    void itemList_deleteTakesTheItemChosenInTheList_data();
    void itemList_deleteTakesTheItemChosenInTheList();
    void itemList_rowsChosenAreTheCanvasSelection_data();
    void itemList_rowsChosenAreTheCanvasSelection();
    void itemList_settingReachesEveryRowChosen_data();
    void itemList_settingReachesEveryRowChosen();
    void shortcut_reachesItsCommandFromAPopup_data();
    void shortcut_reachesItsCommandFromAPopup();
    void send_saysWhyItSendsNothing_data();
    void send_saysWhyItSendsNothing();
    void export_addsTheSuffixOfTheFilter_data();
    void export_addsTheSuffixOfTheFilter();

private:
    // `kind` is the machine put on the line and `model` the one named in the settings. They
    // normally belong together; send_saysWhyItSendsNothing passes a pair that does not.
    void openWindow(RecordingMachine::Kind kind = RecordingMachine::Dunmore,
                    MachineType model = MachineType::Dunmore);
    // Two imported drawings, each its own undo step.
    void importTwo();
    QString writeSvg(const QString &name);
    // Every command the walk presses: the menus' actions (the recent list aside), the buttons of
    // the status strip and the tool row (the palettes aside) and of the add-item popup.
    QList<QObject *> commands() const;
    void press(QObject *command);
    // Checks an effect named as in the table of commands.
    void verifyEffect(const QString &effect, QObject *command = nullptr);
    // Clicks a row of the item list where the platform delivers the click: to the window that
    // holds the pointer, the popup's while one shows (which a click outside closes).
    void clickRow(int row, Qt::KeyboardModifiers keys = {});
    // Answers the coming modal boxes in turn: by the button of that text, or "type", which
    // types into the text dialog and accepts it. Each box's text goes to m_seen.
    void answer(const QStringList &answers);
    void answerInTurn(const QStringList &answers);
    // Counts the direct children of the root group, so a group counts as one however many items it
    // holds.
    int placements() const { return m_window->currentProject()->rootGroup()->childCount(); }
    GraphicsScene *scene() const { return m_window->canvasScene(); }

    AppTestHome m_home;
    // Declared before the window, so it is destroyed after the window that uses the machine it
    // made.
    RecordingMachine m_machine;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QObject> m_answers;
    // The texts of the boxes answered so far, oldest first. They add up over several calls of
    // answer until cleanup or a test clears them.
    QStringList m_seen;
    UrlCatcher m_urls;
};

void tst_Commands::initTestCase()
{
    QVERIFY(m_home.setUp());
    // The handler holds for the whole process, so it is set once here and taken off in
    // cleanupTestCase while m_urls still exists.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "openUrl");
}

void tst_Commands::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void tst_Commands::cleanup()
{
    // Dropped first, so that an answer whose box did not come up is not left waiting for a box of
    // the next test.
    m_answers.reset();
    m_seen.clear();
    m_urls.urls.clear();
    // A test may have stopped before it made a window. With the stack marked clean, the window
    // goes without unsaved steps that it might ask about.
    if (m_window)
        m_window->undoStackForTests()->setClean();
    m_window.reset();
    // Replaced after the window is gone, because the window was given the machine this object
    // created. The fresh one starts with no recorded commands.
    m_machine = RecordingMachine();
}

void tst_Commands::openWindow(RecordingMachine::Kind kind, MachineType model)
{
    m_home.seedSettings();
    // Set after the seeding and before the window is made, so the window starts with the model the
    // test asks for.
    UserSetting::instance->setMachineType(model);
    m_window = std::make_unique<MainWindow>(nullptr, m_machine.create(kind));
    m_window->show();
    // clickRow sends clicks to the native window, which has to be on the screen by then.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The connection is made in its own time, so it is polled for up to ten seconds before a test
    // goes on.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->machineFacade()->isConnected(), 10000);
    // An open port is reported to the facade by hand, so the tests do not depend on when the
    // machine would report one.
    MachineState state;
    state.setPortState(MachineState::Open);
    m_window->machineFacade()->machineStateUpdated(state);

    // The file choosers and prompts answer with files in the home.
    const QString svg = writeSvg(QStringLiteral("art.svg"));
    // The path is captured by value because the chooser is called long after this function has
    // returned. The arguments of the question are ignored: whatever is asked, the answer is this
    // drawing.
    m_window->importFlows()->setFilesChooser(
            [svg](const QString &, const QString &, const QString &) { return QStringList{svg}; });
    const QString saved = m_home.path(QStringLiteral("saved.hvpj"));
    // The home is shared by all tests of the run, and a file saved by an earlier one would satisfy
    // the effect "file saved.hvpj" without any saving.
    QFile::remove(saved);
    m_window->projectFiles()->setSaveFileChooser(
            [saved](const QString &, const QString &, const QString &) { return saved; });
    // An empty project written to disk gives the Open command something real to read; its file
    // name is what the effect "title opened" looks for.
    Project opened;
    const QString openedPath = m_home.path(QStringLiteral("opened.hvpj"));
    QVERIFY(opened.save(openedPath));
    m_window->projectFiles()->setOpenFileChooser(
            [openedPath](const QString &, const QString &, const QString &) { return openedPath; });
    const QString job = m_home.path(QStringLiteral("job.vx"));
    // As with the saved project, an old job file would make an export look done.
    QFile::remove(job);
    m_window->jobFlows()->exportFileChooser = [job] {
        return job;
    };
    // Gives a fixed job name, so sending does not stop to ask for one.
    m_window->jobFlows()->jobNameAsker = [] {
        return QStringLiteral("walk");
    };
    // Drawings stay where they are drawn.
    m_window->contentFlows()->setAsker(
            [](ProjectController::Question, const QString &, const QString &) { return false; });
}

// Writes the drawing anew on every call, replacing a file of that name, and returns its full path,
// or an empty string if the file cannot be opened.
QString tst_Commands::writeSvg(const QString &name)
{
    const QString path = m_home.path(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // A view box of 40 by 20 over 40 mm by 20 mm makes one unit one millimetre, so the black
    // rectangle measures 30 mm by 10 mm.
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40mm\" height=\"20mm\" "
               "viewBox=\"0 0 40 20\"><rect x=\"2\" y=\"2\" width=\"30\" height=\"10\" "
               "fill=\"#000\"/></svg>");
    return path;
}

void tst_Commands::importTwo()
{
    m_window->importFlows()->loadImageFile(writeSvg(QStringLiteral("first.svg")));
    m_window->importFlows()->loadImageFile(writeSvg(QStringLiteral("second.svg")));
    // These checks hold the starting point that the numbers in the table of commands are counted
    // from.
    QCOMPARE(placements(), 2);
    QCOMPARE(m_window->undoStackForTests()->count(), 2);
}

// Collects the commands from the live window and not from a list, so one added to a menu or tool
// row turns up in the walk by itself. The pointers belong to the window and are good as long as it
// is.
QList<QObject *> tst_Commands::commands() const
{
    QList<QObject *> result;
    auto *recent = m_window->findChild<QMenu *>(QStringLiteral("menuOpenRecentProject"));
    // A std::function and not a plain lambda variable, because the walk calls itself for submenus.
    std::function<void(QMenu *)> walkMenu = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // An entry that opens a submenu is not a command itself; its content is walked
            // instead. The recent list is left out, as its entries depend on which files were
            // opened.
            if (QMenu *submenu = action->menu()) {
                if (submenu != recent)
                    walkMenu(submenu);
                continue;
            }
            result << action;
        }
    };
    for (QAction *action : m_window->menuBar()->actions())
        walkMenu(action->menu());

    // The palettes sit inside the tool row, so their buttons would be found along with the others
    // and have to be sorted out by ancestry.
    auto *palettes = m_window->findChild<QWidget *>(QStringLiteral("propertyStackedWidget"));
    for (const char *row : {"utilityFrame", "toolWidgets"}) {
        for (QAbstractButton *button : m_window->findChild<QWidget *>(QLatin1String(row))
                                               ->findChildren<QAbstractButton *>()) {
            if (!palettes->isAncestorOf(button))
                result << button;
        }
    }
    // The popup is not inside either of the two rows, so its buttons are gathered separately,
    // whether it shows or not.
    for (QPushButton *button : m_window->itemList()->addMenuPanel()->findChildren<QPushButton *>())
        result << button;
    return result;
}

void tst_Commands::press(QObject *command)
{
    // A menu entry is triggered directly, with no menu opened. A disabled action ignores trigger,
    // so its effect would then fail to appear.
    if (auto *action = qobject_cast<QAction *>(command)) {
        action->trigger();
        return;
    }
    auto *button = qobject_cast<QAbstractButton *>(command);
    QVERIFY(button);
    // A user cannot press a hidden button, so the preparation must have brought up its page or
    // popup beforehand.
    QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Works out the row's place on the screen and sends the click to the window that would get it
// there, with the keys held down.
void tst_Commands::clickRow(int row, Qt::KeyboardModifiers keys)
{
    const QListView *view = m_window->itemList()->listView();
    const QRect rect = view->visualRect(m_window->itemList()->model()->index(row));
    // Goes through screen coordinates because the receiving window may not be the one that holds
    // the list.
    const QPoint global = view->viewport()->mapToGlobal(rect.center());
    QWidget *popup = QApplication::activePopupWidget();
    QWindow *window = (popup ? popup : static_cast<QWidget *>(m_window.get()))->windowHandle();
    QVERIFY(window);
    // Mapped back into the receiving window, the point may lie outside it: with a popup at 500,
    // 300 and a row centred at 200, 320 the popup gets a click at -300, 20, which is the click
    // outside that closes it.
    QTest::mouseClick(window, Qt::LeftButton, keys, window->mapFromGlobal(global));
}

void tst_Commands::answer(const QStringList &answers)
{
    // A new context takes the place of the old one, so answers left from an earlier call are
    // dropped. m_seen is kept, and a test that needs a fresh list clears it.
    m_answers = std::make_unique<QObject>();
    answerInTurn(answers);
}

// Keeps one answer waiting at a time and queues the next once the current box is handled. With
// {"A", "B"} the first box gets A, then {"B"} is passed on, then an empty list, which ends the
// chain.
void tst_Commands::answerInTurn(const QStringList &answers)
{
    if (answers.isEmpty())
        return;
    // The list is captured by value, since the box comes up after this call has returned.
    answerNextModal(m_answers.get(), [this, answers](QWidget *box) {
        // Recorded before anything is pressed, so the text is kept even when the answer does not
        // fit the box.
        m_seen << modalText(box);
        if (answers.first() == QLatin1String("type")) {
            auto *text = box->findChild<QTextEdit *>(QStringLiteral("textEdit"));
            QVERIFY(text);
            // The keys go in where the cursor stands, so text already in the dialog is added to
            // and not replaced.
            QTest::keyClicks(text, QStringLiteral("Hi"));
            QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                              Qt::LeftButton);
        } else if (!clickButton(box, answers.first())) {
            // No button has that text: the box is rejected, so a wrong answer shows up as a failed
            // check and not as a test that hangs.
            static_cast<QDialog *>(box)->reject();
        }
        answerInTurn(answers.mid(1));
    });
}

// Compares the table with the window in both directions: a command in the window must be in the
// table or in OtherFamilies, and a name in either of them must be found in the window. Being
// enabled or not must agree with the machine the row asks for.
void tst_Commands::walk_everyCommandIsReachedOrOfAnotherFamily()
{
    openWindow();
    importTwo();
    // Both history commands have a step to take.
    m_window->undoStackForTests()->undo();

    QStringList reached;
    QStringList onOtherMachine;
    for (const Reach &row : reachTable()) {
        reached << QLatin1String(row.control);
        const QByteArray prepare(row.prepare);
        // A row prepared with another machine must be disabled here, where a Dunmore is connected;
        // command_reachesItsFlow presses it on its own machine.
        if (prepare.startsWith("engraver") || prepare.startsWith("orrin"))
            onOtherMachine << QLatin1String(row.control);
    }
    QStringList walked;
    for (QObject *command : commands()) {
        const QString name = command->objectName();
        // The table finds commands by objectName, so one without a name could not be matched to a
        // row.
        QVERIFY2(!name.isEmpty(), "every command has a name");
        walked << name;
        // Actions and widgets have no common base class that knows about being enabled, so each
        // kind is asked through its own type.
        const bool enabled = qobject_cast<QAction *>(command)
                                     ? static_cast<QAction *>(command)->isEnabled()
                                     : static_cast<QWidget *>(command)->isEnabled();
        // Both kinds of foreign command must be closed. Anything else must have a row in the table
        // and be open.
        if (OtherFamilies.contains(name) || onOtherMachine.contains(name))
            QVERIFY2(!enabled, qPrintable(name + QStringLiteral(" is for another machine")));
        else
            QVERIFY2(reached.contains(name) && enabled,
                     qPrintable(name + QStringLiteral(" is enabled and reaches a flow")));
    }
    // The lists name nothing the window does not have.
    for (const QString &name : OtherFamilies + reached)
        QVERIFY2(walked.contains(name), qPrintable(name));
}

void tst_Commands::command_reachesItsFlow_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("effect");
    // The control's name serves as the row's tag, so a single command can be run by name from the
    // command line.
    for (const Reach &row : reachTable())
        QTest::newRow(row.control)
                << QString::fromLatin1(row.control) << QString::fromLatin1(row.prepare)
                << row.answers << QString::fromLatin1(row.effect);
}

// Opens the window with the machine the row needs, imports two drawings, brings about the
// preparation, and then finds, answers and presses the command. The command is looked up through
// commands(), the same way the walk finds it.
void tst_Commands::command_reachesItsFlow()
{
    QFETCH(QString, control);
    QFETCH(QString, prepare);
    QFETCH(QStringList, answers);
    QFETCH(QString, effect);
    // The first word alone decides about the machine. "engraver popup" gives "engraver", while
    // "select all" gives "select", which is no machine and leaves the default one.
    const QString machine = prepare.section(QLatin1Char(' '), 0, 0);
    if (machine == QLatin1String("engraver") || machine == QLatin1String("orrin")) {
        if (machine == QLatin1String("engraver"))
            openWindow(RecordingMachine::Nibbet, MachineType::NibbetLaser);
        else
            openWindow(RecordingMachine::Orrin, MachineType::OrrinB);
        // openWindow has reported an open port already, but the state made here is a fresh one, so
        // the port has to be set again along with the open lid.
        GrblControlState lid;
        lid.doorOpen = true;
        MachineState state;
        state.setMachineState(lid);
        state.setPortState(MachineState::Open);
        m_window->machineFacade()->machineStateUpdated(state);
        // Cuts the machine word off, so the rest is treated like any other preparation: "engraver
        // popup" becomes "popup" and "orrin" becomes empty.
        prepare = prepare.section(QLatin1Char(' '), 1);
    } else {
        openWindow();
    }
    importTwo();

    if (prepare == QLatin1String("undo")) {
        // One of the two drawings is taken back, so that Redo has a step and brings the count to 2
        // again.
        m_window->undoStackForTests()->undo();
    } else if (prepare == QLatin1String("select all") || prepare == QLatin1String("copy")
               || prepare == QLatin1String("group")) {
        // Copying and grouping both work on a selection, so all three preparations begin with it.
        scene()->selectAll();
        if (prepare == QLatin1String("copy"))
            scene()->copyItem();
        if (prepare == QLatin1String("group")) {
            scene()->groupSelectedItems();
            // Selected again after the grouping, so that Ungroup finds the new group chosen
            // whatever the grouping left selected.
            scene()->selectAll();
        }
    } else if (prepare == QLatin1String("popup")) {
        QTest::mouseClick(m_window->itemList()->addButton(), Qt::LeftButton);
        // press insists on a visible button, so the popup must be up before the command is
        // pressed.
        QTRY_VERIFY(m_window->itemList()->addMenuPanel()->isVisible());
    } else if (prepare == QLatin1String("send page")) {
        m_window->changeStartMode(MainWindow::Send);
    } else if (prepare == QLatin1String("pan")) {
        // Starts from another tool, as the effect "tool 0" would otherwise hold without the select
        // button doing anything.
        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("panToolButton")),
                          Qt::LeftButton);
    }

    QObject *command = nullptr;
    for (QObject *each : commands()) {
        // The search runs to the end, so if two commands had the same name the later one would be
        // pressed.
        if (each->objectName() == control)
            command = each;
    }
    QVERIFY(command);
    // Has to come before the press, which does not return while a modal box waits for its answer.
    answer(answers);
    press(command);
    verifyEffect(effect, command);
}

// Splits the effect into kind and value and checks it against the window, the machine's record or
// the home folder. Effects that may come about later are polled with the QTRY macros; the others
// must hold as soon as the press returns.
void tst_Commands::verifyEffect(const QString &effect, QObject *command)
{
    const QString kind = effect.section(QLatin1Char(' '), 0, 0);
    // Takes everything after the first space, so "box Create Grid Item" gives the value "Create
    // Grid Item" and not just its first word.
    const QString value = effect.section(QLatin1Char(' '), 1);
    if (kind == QLatin1String("items")) {
        QTRY_COMPARE(placements(), value.toInt());
    } else if (kind == QLatin1String("selected")) {
        QCOMPARE(int(scene()->itemController()->selectedItems().size()), value.toInt());
    } else if (kind == QLatin1String("clipboard")) {
        QCOMPARE(int(scene()->clipboard().size()), value.toInt());
    } else if (kind == QLatin1String("machine")) {
        // The value may be the beginning of a command, such as "moveRect(", which leaves the
        // arguments open. On failure the commands recorded so far are printed.
        QVERIFY2(m_machine.waitForCommand(value), qPrintable(m_machine.commands().join(' ')));
    } else if (kind == QLatin1String("box")) {
        // value(0) gives an empty string while no box has come up, so polling does not read past
        // the end of the list.
        QTRY_COMPARE(m_seen.value(0), value);
    } else if (kind == QLatin1String("file")) {
        // The size is 0 for a file that does not exist, so one condition covers both its being
        // there and its having content. The QFileInfo is made anew at every poll, so no old size
        // is kept.
        QTRY_VERIFY(QFileInfo(m_home.path(value)).size() > 0);
    } else if (kind == QLatin1String("title")) {
        QTRY_COMPARE(m_window->windowTitle(), value);
    } else if (kind == QLatin1String("tool")) {
        QCOMPARE(m_window->canvasTool(), value.toInt());
    } else if (kind == QLatin1String("preview")) {
        // The preview is a toggle: the first press must have made its scene, and a second press of
        // the same command must take it away. So this effect needs the command passed in.
        QVERIFY(m_window->gcodePreviewScene());
        QVERIFY(command);
        press(command);
        QVERIFY(!m_window->gcodePreviewScene());
    } else if (kind == QLatin1String("shown")) {
        // The window is found by its objectName among the main window's children. It is not a
        // modal box, so it does not pass through m_seen.
        auto *window = m_window->findChild<QWidget *>(value);
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
    } else if (kind == QLatin1String("url")) {
        // Just the path is compared, not the host. Before a page is handed over, value(0) is an
        // empty URL with an empty path.
        QTRY_COMPARE(m_urls.urls.value(0).path(), value);
    } else if (kind == QLatin1String("position")) {
        QVERIFY(m_window->isPositionCheckMode());
    } else if (kind == QLatin1String("field")) {
        // Reads the speed field itself, for the case where the undo belongs to the typing in it
        // and not to the document.
        QCOMPARE(m_window->itemList()->parameterPanel()->speedForm()->text(), value);
    } else {
        // A misspelt kind in a table fails here and does not pass unchecked.
        QFAIL(qPrintable(QStringLiteral("no check for ") + effect));
    }
}

// Makes a text item, then edits it through the item list's context menu, and expects the same
// object to hold the longer text.
void tst_Commands::itemList_textEditOpensTheTextDialog()
{
    openWindow();
    answer({QStringLiteral("type")});
    m_window->findChild<QAction *>(QStringLiteral("actionTextItem"))->trigger();
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
    Symbol *item = m_window->currentProject()->symbols().first().data();
    auto *text = dynamic_cast<TextImageData *>(item->imageData());
    QVERIFY(text);
    // Read after the item was made, so it includes what was typed the first time; the edit must
    // add to exactly this.
    const QString before = text->text();

    SymbolListPanel *list = m_window->itemList();
    const QRect row = list->listView()->visualRect(list->model()->index(0, 0));
    // Sets up the context menu for the row at this point without opening it, so its actions can be
    // checked and triggered directly.
    QVERIFY(list->prepareContextMenu(row.center()));
    QVERIFY(list->textEditAction()->isVisible());
    answer({QStringLiteral("type")});
    list->textEditAction()->trigger();
    // One box for making the item and one for editing it, as answer leaves the earlier text in the
    // list.
    QCOMPARE(m_seen.size(), 2);
    QCOMPARE(text->text(), before + QStringLiteral("Hi"));
    // One step for adding the item and one for changing its text.
    QCOMPARE(m_window->undoStackForTests()->count(), 2);
}

void tst_Commands::itemList_deleteTakesTheItemChosenInTheList_data()
{
    QTest::addColumn<bool>("key");
    QTest::newRow("Delete key") << true;
    QTest::newRow("Delete command") << false;
}

// With the other item chosen on the canvas, a click on the first item's row chooses that one on
// the canvas too, and Delete takes it, even while its parameter popup holds the keys.
void tst_Commands::itemList_deleteTakesTheItemChosenInTheList()
{
    QFETCH(bool, key);
    openWindow();
    importTwo();
    const QList<SymbolPtr> items = m_window->currentProject()->symbols();
    QCOMPARE(items.size(), 2);
    // The wrong item is chosen to begin with, so a Delete that ignored the click in the list would
    // remove the second item and fail below.
    scene()->selectItemsBySymbol(items.at(1).data());

    SymbolListPanel *list = m_window->itemList();
    const QRect row = list->listView()->visualRect(list->model()->index(0, 0));
    // Sent straight to the list's viewport, which is enough here since no popup is open yet to
    // take the click.
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, row.center());
    const QList<GraphicsItem *> chosen = scene()->itemController()->selectedItems();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.constFirst()->symbol(), items.at(0).data());
    // The popup has to be showing before the deletion, or the test would not cover the case where
    // it holds the keys.
    QTRY_COMPARE(QApplication::activePopupWidget(), list->parameterPanel());

    if (key) {
        QWidget *popup = QApplication::activePopupWidget();
        // The key goes to the widget inside the popup that has the focus, or to the popup itself
        // when none has.
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Delete);
    } else {
        m_window->findChild<QAction *>(QStringLiteral("actionDelete"))->trigger();
    }
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
    QCOMPARE(m_window->currentProject()->symbols().constFirst(), items.at(1));
    QCOMPARE(list->model()->rowCount(), 1);
    // The popup went with its item.
    QVERIFY(!list->parameterPanel()->isVisible());

    m_window->findChild<QAction *>(QStringLiteral("actionUndo"))->trigger();
    // Compares the whole list, so undo must bring back the same symbol at its former place, ahead
    // of the other.
    QCOMPARE(m_window->currentProject()->symbols(), items);
    QCOMPARE(list->model()->rowCount(), 2);
}

void tst_Commands::itemList_rowsChosenAreTheCanvasSelection_data()
{
    // Steps in turn, each a key and a row: p a plain click, c a Ctrl+click, s a Shift+click on
    // the row; k the row's item chosen on the canvas, a everything chosen there, x nothing.
    QTest::addColumn<bool>("detailed");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("chosen");
    // Every sequence is run in both views of the list, which must behave alike.
    for (const bool detailed : {false, true}) {
        const QByteArray view = detailed ? "detailed: " : "default: ";
        QTest::newRow(QByteArray(view + "Ctrl adds").constData())
                << detailed << "p0c2" << QList<int>{0, 2};
        // Row 0 alone, then 0 and 2, then 0, 2 and 3; the last Ctrl+click is on a chosen row and
        // takes 0 out, leaving 2 and 3.
        QTest::newRow(QByteArray(view + "Ctrl takes out").constData())
                << detailed << "p0c2c3c0" << QList<int>{2, 3};
        QTest::newRow(QByteArray(view + "Shift stretches").constData())
                << detailed << "p1s3" << QList<int>{1, 2, 3};
        // The Ctrl+click makes row 2 the start of the stretch, so Shift on row 3 adds 2 to 3 and
        // row 0 stays chosen.
        QTest::newRow(QByteArray(view + "Ctrl, then Shift from there").constData())
                << detailed << "p0c2s3" << QList<int>{0, 2, 3};
        // Shift from row 3 up to row 1 chooses 1, 2 and 3, and the Ctrl+click then takes the
        // middle one out.
        QTest::newRow(QByteArray(view + "Shift upwards, then Ctrl").constData())
                << detailed << "p3s1c2" << QList<int>{1, 3};
        QTest::newRow(QByteArray(view + "plain click chooses one").constData())
                << detailed << "p0c1c2p3" << QList<int>{3};
        // What the canvas chose counts as the starting selection, so the Ctrl+click adds row 0 to
        // it.
        QTest::newRow(QByteArray(view + "canvas, then Ctrl").constData())
                << detailed << "k2c0" << QList<int>{0, 2};
        // The 0 after `a` is a filler: steps are read in pairs, and this one uses no row. The same
        // goes for `x0`.
        QTest::newRow(QByteArray(view + "all on the canvas").constData())
                << detailed << "p1a0" << QList<int>{0, 1, 2, 3};
        QTest::newRow(QByteArray(view + "none on the canvas").constData())
                << detailed << "p1s2x0" << QList<int>{};
    }
}

// Rows chosen in either view of the item list are the items chosen on the canvas, several with
// Ctrl and Shift as on the canvas, and the rows show what the canvas chose.
void tst_Commands::itemList_rowsChosenAreTheCanvasSelection()
{
    QFETCH(bool, detailed);
    QFETCH(QString, steps);
    QFETCH(QList<int>, chosen);
    openWindow();
    importTwo();
    m_window->importFlows()->loadImageFile(writeSvg(QStringLiteral("third.svg")));
    m_window->importFlows()->loadImageFile(writeSvg(QStringLiteral("fourth.svg")));
    const QList<SymbolPtr> items = m_window->currentProject()->symbols();
    QCOMPARE(items.size(), 4);
    SymbolListPanel *list = m_window->itemList();
    // The two buttons are brought to a common type, which the conditional expression needs.
    QPushButton *modeButton = detailed ? static_cast<QPushButton *>(list->detailedModeButton())
                                       : static_cast<QPushButton *>(list->defaultModeButton());
    QTest::mouseClick(modeButton, Qt::LeftButton);
    QCOMPARE(list->displayMode(), detailed ? SymbolListPanel::Detailed : SymbolListPanel::Default);
    // Fetched after the mode has been switched and checked, so it is the view that belongs to this
    // mode.
    QListView *view = list->listView();

    // Reads two characters at a time: "p0c2" gives p on row 0, then c on row 2, and stops at 4. An
    // odd character at the end would be left unread.
    for (qsizetype at = 0; at + 1 < steps.size(); at += 2) {
        const char step = steps.at(at).toLatin1();
        // A single digit, so a sequence can name the rows 0 to 9.
        const int row = steps.at(at + 1).digitValue();
        switch (step) {
        case 'p':
            // Clicks go through clickRow because an earlier plain click may have opened the
            // parameter popup, which then receives the next click.
            clickRow(row);
            break;
        case 'c':
            clickRow(row, Qt::ControlModifier);
            break;
        case 's':
            clickRow(row, Qt::ShiftModifier);
            break;
        case 'k':
            scene()->selectItemsBySymbol(items.at(row).data());
            break;
        case 'a':
            m_window->findChild<QAction *>(QStringLiteral("actionSelectAll"))->trigger();
            break;
        case 'x':
            scene()->selectClear();
            break;
        }
    }

    // Compared as sets, so the order in which the canvas lists its selection does not matter.
    QSet<const Symbol *> expected;
    for (const int row : chosen)
        expected.insert(items.at(row).data());
    QSet<const Symbol *> onCanvas;
    for (GraphicsItem *item : scene()->itemController()->selectedItems())
        onCanvas.insert(item->symbol());
    QCOMPARE(onCanvas, expected);
    QList<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        rows.append(index.row());
    // selectedRows promises no order, so the rows are sorted. For the same reason the expected
    // lists in the data have to be in ascending order.
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, chosen);
    // Goes over all the rows, so one that is wrongly shown as chosen is caught as well as one that
    // is not shown.
    for (int row = 0; row < items.size(); ++row) {
        SymbolCell *cell = list->cellAt(row);
        QVERIFY(cell);
        QCOMPARE(cell->isChosen(), chosen.contains(row));
        // The cell's flag alone does not show that it is drawn as chosen, so its background colour
        // is compared too.
        QCOMPARE(cell->palette().color(QPalette::Base) == SymbolCell::ChosenColor,
                 chosen.contains(row));
    }
    // A plain click may have left the popup open; it is closed before the window is taken down.
    list->hideSettingPanel();
}

void tst_Commands::itemList_settingReachesEveryRowChosen_data()
{
    // How the setting changes: a field of the popup typed in and left with Return, or a preset
    // applied. Grouped, the three items are chosen together by a click on any of their rows.
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("change");
    // Two ways of choosing with three kinds of change each make six runs.
    for (const bool grouped : {true, false}) {
        const QByteArray items = grouped ? "group: " : "one item: ";
        QTest::newRow(QByteArray(items + "speed").constData()) << grouped << "speed";
        QTest::newRow(QByteArray(items + "power").constData()) << grouped << "power";
        QTest::newRow(QByteArray(items + "preset").constData()) << grouped << "preset";
    }
}

// A change of the laser setting in the popup reaches every row shown chosen, as one undo step
// that gives each item its own former setting back; an item chosen alone is changed alone.
void tst_Commands::itemList_settingReachesEveryRowChosen()
{
    QFETCH(bool, grouped);
    QFETCH(QString, change);
    openWindow();
    importTwo();
    m_window->importFlows()->loadImageFile(writeSvg(QStringLiteral("third.svg")));
    if (grouped) {
        m_window->findChild<QAction *>(QStringLiteral("actionSelectAll"))->trigger();
        m_window->findChild<QAction *>(QStringLiteral("actionGroup"))->trigger();
        // Grouping may leave the group selected. Clearing it makes the click on the row the one
        // thing that chooses the items.
        scene()->selectClear();
    }
    const QList<SymbolPtr> items = m_window->currentProject()->symbols();
    QCOMPARE(items.size(), 3);
    QList<LaserParameterValue> before;
    for (int i = 0; i < items.size(); ++i) {
        LaserParameter *parameter = items.at(i)->laserParameter();
        // Powers of 30, 40 and 50 tell the items apart, so an undo that gave them all the same
        // value back would be noticed.
        parameter->setPower(30 + 10 * i);
        before.append(parameter->value());
    }

    // The middle row is clicked, so in the ungrouped runs there is an item on either side that
    // must stay as it was.
    clickRow(1);
    SymbolListPanel *list = m_window->itemList();
    ParameterSettingPanel *popup = list->parameterPanel();
    QTRY_COMPARE(QApplication::activePopupWidget(), popup);
    QCOMPARE(list->listView()->selectionModel()->selectedRows().size(), grouped ? 3 : 1);
    QUndoStack *stack = m_window->undoStackForTests();
    // Counted after the imports, the grouping and the click, so the check below sees just the
    // change of the setting.
    const int steps = stack->count();

    QWidget *focus = nullptr;
    if (change == QLatin1String("preset")) {
        PresetParameterForm *presets = popup->presetForm();
        QWidget *page = presets;
        // Climbs from the form to the ancestor that is itself a page of the tab widget; indexOf
        // gives -1 for the widgets in between. Without a match the loop ends on null, which the
        // next check catches.
        while (page && popup->tabWidget()->indexOf(page) < 0)
            page = page->parentWidget();
        QVERIFY(page);
        popup->tabWidget()->setCurrentWidget(page);
        QVERIFY(presets->model()->rowCount() > 0);
        // The model is a tree with materials at the top and their presets beneath, so the first
        // child of the first material is a preset.
        const QStandardItem *material = presets->model()->item(0);
        QVERIFY(material->rowCount() > 0);
        // The slot is called directly to choose the preset, with no need for the tree to be
        // unfolded; applying it is a real click.
        presets->onListItemClicked(material->child(0)->index());
        QTest::mouseClick(presets->applyButton(), Qt::LeftButton);
        focus = presets->applyButton();
    } else {
        QLineEdit *field
                = change == QLatin1String("speed") ? popup->speedForm() : popup->powerForm();
        QTest::mouseClick(field, Qt::LeftButton);
        // With the old value selected, the typing replaces it and does not add to it.
        field->selectAll();
        QTest::keyClicks(field, change == QLatin1String("speed") ? "3000" : "50");
        // Return ends the editing, and that is when the value is taken over; the focus stays in
        // the field for the undo below.
        QTest::keyClick(field, Qt::Key_Return);
        focus = field;
    }
    // One step, whether one item changed or three.
    QCOMPARE(stack->count(), steps + 1);
    const LaserParameterValue changed = items.at(1)->laserParameter()->value();
    // The clicked item must really have changed, or the comparisons below would hold for a change
    // that did nothing.
    QVERIFY(!(changed == before.at(1)));
    for (int i = 0; i < items.size(); ++i) {
        const LaserParameterValue now = items.at(i)->laserParameter()->value();
        // In a group all three must have the new value; otherwise just the clicked one, and its
        // neighbours keep their own.
        if (grouped || i == 1)
            QVERIFY2(now == changed, qPrintable(items.at(i)->name()));
        else
            QVERIFY2(now == before.at(i), qPrintable(items.at(i)->name()));
    }

    // Ctrl+Z where the focus is takes the step back: the field has nothing of its own to undo.
    QTest::keySequence(focus, QKeySequence::Undo);
    // Undoing moves the index back and leaves the step on the stack for a redo, so the count stays
    // while the index drops by one.
    QCOMPARE(stack->count(), steps + 1);
    QCOMPARE(stack->index(), steps);
    for (int i = 0; i < items.size(); ++i)
        QVERIFY2(items.at(i)->laserParameter()->value() == before.at(i),
                 qPrintable(items.at(i)->name()));
    list->hideSettingPanel();
}

// The rows use the same words for answers and effects as the table of commands and are checked by
// the same verifyEffect. Their counts again start from two imported drawings.
void tst_Commands::shortcut_reachesItsCommandFromAPopup_data()
{
    // The popup that shows (the item list's parameter popup or the add-item popup), where the
    // focus is in it ("field": the speed field, "typed": the speed field after typing "12",
    // "popup": the popup itself), what comes before and the effect, as in the table of commands.
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("effect");
    const QString parameters = QStringLiteral("parameters");
    const QString field = QStringLiteral("field");
    const QString popup = QStringLiteral("popup");
    const QKeySequence save(QStringLiteral("Ctrl+S"));
    QTest::newRow("Save from a field")
            << parameters << field << save << "" << QStringList() << "file saved.hvpj";
    QTest::newRow("Save from the popup")
            << parameters << popup << save << "" << QStringList() << "file saved.hvpj";
    QTest::newRow("Save As") << parameters << field << QKeySequence(QStringLiteral("Ctrl+Shift+S"))
                             << "" << QStringList() << "file saved.hvpj";
    QTest::newRow("Open") << parameters << field << QKeySequence(QStringLiteral("Ctrl+O")) << ""
                          << QStringList{"Don't Save"} << "title opened";
    QTest::newRow("New") << parameters << field << QKeySequence(QStringLiteral("Ctrl+N")) << ""
                         << QStringList{"Don't Save"} << "items 0";
    QTest::newRow("Undo from a field") << parameters << field << QKeySequence(QKeySequence::Undo)
                                       << "" << QStringList() << "items 1";
    // Ctrl+Z belongs to the field here: it takes the typed "12" back, so the field shows 6000
    // again and the document keeps both drawings.
    QTest::newRow("Undo in a field typed in")
            << parameters << "typed" << QKeySequence(QKeySequence::Undo) << "" << QStringList()
            << "field 6000";
    QTest::newRow("Redo") << parameters << field << QKeySequence(QKeySequence::Redo) << "undo"
                          << QStringList() << "items 2";
    QTest::newRow("Select All") << parameters << popup << QKeySequence(QStringLiteral("Ctrl+A"))
                                << "" << QStringList() << "selected 2";
    // The copying is done in the preparation, so the shortcut under test is the paste: two items
    // and two copies give 4.
    QTest::newRow("Copy, Paste") << parameters << popup << QKeySequence(QStringLiteral("Ctrl+V"))
                                 << "copy" << QStringList() << "items 4";
    QTest::newRow("Group") << parameters << popup << QKeySequence(QStringLiteral("Ctrl+G"))
                           << "select all" << QStringList() << "items 1";
    QTest::newRow("Save from the add-item popup")
            << "add item" << popup << save << "" << QStringList() << "file saved.hvpj";
    QTest::newRow("Undo from the add-item popup")
            << "add item" << popup << QKeySequence(QKeySequence::Undo) << "" << QStringList()
            << "items 1";
}

// The keys of the menus' commands work while a popup of the window holds the keys, and what a
// field claims for itself (typing, its own undo) stays with the field.
void tst_Commands::shortcut_reachesItsCommandFromAPopup()
{
    QFETCH(QString, popup);
    QFETCH(QString, focus);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, prepare);
    QFETCH(QStringList, answers);
    QFETCH(QString, effect);
    openWindow();
    importTwo();
    // Done before the popup opens, since the steps on the stack and the clipboard are not touched
    // by opening it.
    if (prepare == QLatin1String("undo")) {
        m_window->undoStackForTests()->undo();
    } else if (prepare == QLatin1String("select all") || prepare == QLatin1String("copy")) {
        scene()->selectAll();
        if (prepare == QLatin1String("copy"))
            scene()->copyItem();
    }

    SymbolListPanel *list = m_window->itemList();
    QWidget *shown = nullptr;
    if (popup == QLatin1String("parameters")) {
        // A plain click on a row opens the parameter popup, and also makes that row's item the
        // selection.
        clickRow(0);
        shown = list->parameterPanel();
    } else {
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        shown = list->addMenuPanel();
    }
    // The keys are sent only once the popup is the active one; before that they would not test
    // what the popup lets through.
    QTRY_COMPARE(QApplication::activePopupWidget(), shown);
    // Opening the popup by a click on a row has narrowed the selection to one item, so everything
    // is selected again behind the open popup.
    if (prepare == QLatin1String("select all") || prepare == QLatin1String("copy"))
        scene()->selectAll();
    QWidget *target = shown;
    if (focus != QLatin1String("popup")) {
        // The speed field is in the parameter popup, so "field" and "typed" can be combined with
        // "parameters" but not with the add-item popup.
        QLineEdit *speed = list->parameterPanel()->speedForm();
        QTest::mouseClick(speed, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), speed);
        if (focus == QLatin1String("typed"))
            QTest::keyClicks(speed, QStringLiteral("12"));
        target = speed;
    }
    answer(answers);
    // Sent to the widget that holds the keys and not to the main window, so the shortcut has to
    // find its way from there.
    QTest::keySequence(target, keys);
    // No command is passed along, so an effect that has to press it again, such as "preview",
    // cannot be used in these rows.
    verifyEffect(effect);
    // Both imports are still in force, so the undo was the field's own and did not reach the
    // document.
    if (focus == QLatin1String("typed"))
        QCOMPARE(m_window->undoStackForTests()->index(), 2);
    // Both are hidden without asking which one was shown, so no popup is left open when the window
    // goes.
    list->hideSettingPanel();
    list->hideAddMenuPanel();
}

void tst_Commands::itemList_imageEditAddsTheEditedPicture()
{
    openWindow();
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    // The painter is a temporary that ends with the statement, so the painting is finished before
    // the picture is saved.
    QPainter(&picture).fillRect(5, 5, 20, 10, Qt::black);
    const QString path = m_home.path(QStringLiteral("picture.png"));
    QVERIFY(picture.save(path));
    // With the editor switched off for imports, loading the picture does not bring up a box that
    // nobody is waiting to answer.
    UserSetting::instance->setOpenEditorOnRasterImport(false);
    m_window->importFlows()->loadImageFile(path);
    QCOMPARE(placements(), 1);
    Symbol *item = m_window->currentProject()->symbols().first().data();
    // The item must hold a raster picture, as the image edit action checked below is meant for
    // that kind.
    QVERIFY(dynamic_cast<RasterImageData *>(item->imageData()));

    SymbolListPanel *list = m_window->itemList();
    const QRect row = list->listView()->visualRect(list->model()->index(0, 0));
    QVERIFY(list->prepareContextMenu(row.center()));
    QVERIFY(list->imageEditAction()->isVisible());
    // The real editor, left as it comes up: a grey picture is imported as it is.
    QObject context;
    // Filled in by the answer and checked after the trigger, so it stays empty if no box came up
    // at all.
    QString editor;
    answerNextModal(&context, [&editor](QWidget *box) {
        editor = box->objectName();
        auto *import = box->findChild<QPushButton *>(QStringLiteral("importButton"));
        // The button may not be enabled at once when the editor opens, so it is waited for before
        // the click.
        QTRY_VERIFY(import && import->isEnabled());
        QTest::mouseClick(import, Qt::LeftButton);
    });
    list->imageEditAction()->trigger();
    QCOMPARE(editor, QStringLiteral("ImageEditDialog"));
    // A new item beside the old one, one undo step.
    QCOMPARE(placements(), 2);
    QCOMPARE(m_window->currentProject()->symbols().size(), 2);
    const SymbolPtr added = m_window->currentProject()->symbols().last();
    // The edited picture takes the name of the one it was made from, so the two are told apart by
    // their place in the list.
    QCOMPARE(added->name(), item->name());
    QVERIFY(dynamic_cast<RasterImageData *>(added->imageData()));
    m_window->undoStackForTests()->undo();
    QCOMPARE(placements(), 1);
    // Undo must leave the original object itself in place, not an equal copy.
    QCOMPARE(m_window->currentProject()->symbols().first().data(), item);
}

void tst_Commands::send_saysWhyItSendsNothing_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("box");
    // The job would be made for the board's model, which the machine connected is not.
    QTest::newRow("serial machine")
            << true << "The machine connected does not match the one located in your settings.";
    QTest::newRow("no machine") << false << "No machine is connected";
}

void tst_Commands::send_saysWhyItSendsNothing()
{
    QFETCH(bool, connected);
    QFETCH(QString, box);
    // The two cases need different windows: one with a machine of the wrong kind, the other with
    // none, which openWindow cannot give because it waits for a connection.
    if (connected) {
        // The settings name a controller-board model; a serial machine is on the line. The
        // warning about the mismatch is acknowledged, the preferences it opens are closed.
        answer({QStringLiteral("OK")});
        openWindow(RecordingMachine::Tolvar, MachineType::Dunmore);
        // The preferences are not a box that answer deals with, so they are closed here if the
        // warning has opened them.
        if (m_window->preferencesDialog()->isVisible())
            m_window->preferencesDialog()->reject();
    } else {
        m_home.seedSettings();
        UserSetting::instance->setMachineType(MachineType::Dunmore);
        m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
        m_window->show();
    }
    importTwo();
    int asked = 0;
    // Replaces the asker that openWindow may have set with one that counts, to show that the
    // refusal comes before any question.
    m_window->jobFlows()->jobNameAsker = [&asked] {
        ++asked;
        return QStringLiteral("walk");
    };
    auto *send = m_window->findChild<QAction *>(QStringLiteral("actionSendProcessFile"));
    // The command is open even without a suitable machine, so it is the sending that has to refuse
    // and say why.
    QVERIFY(send->isVisible() && send->isEnabled());
    // The warning about the mismatch may be in the list from opening the window, and the check
    // below wants the refusal alone.
    m_seen.clear();
    answer({QStringLiteral("Accept")});
    send->trigger();
    // The whole list is compared, so the reason must come up once and with no other box beside it.
    QCOMPARE(m_seen, QStringList{box});
    QCOMPARE(asked, 0);
    QCOMPARE(m_machine.count(QStringLiteral("sendProcessData(")), 0);
}

// A name without a suffix gets the filter's, so "job1exp" is written as "job1exp.vx". A name that
// has one is kept, be it the filter's own or another, as with "job3.bin".
void tst_Commands::export_addsTheSuffixOfTheFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "job1exp"
                               << "job1exp.vx";
    QTest::newRow("the filter's") << "job2.vx"
                                  << "job2.vx";
    QTest::newRow("another") << "job3.bin"
                             << "job3.bin";
}

void tst_Commands::export_addsTheSuffixOfTheFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    openWindow();
    importTwo();
    const QString chosen = m_home.path(typed);
    // Takes the place of the chooser from openWindow, whose fixed name already ends in the suffix.
    m_window->jobFlows()->exportFileChooser = [chosen] {
        return chosen;
    };
    // A file left by an earlier run would pass the size check without an export.
    QFile::remove(m_home.path(written));
    // No box is expected. The answer is queued so that one coming up would be recorded and fail
    // the next check, not hold the test up.
    answer({QStringLiteral("Accept")});
    m_window->findChild<QAction *>(QStringLiteral("actionExportProcessFile"))->trigger();
    QVERIFY(m_seen.isEmpty());
    QVERIFY(QFileInfo(m_home.path(written)).size() > 0);
    // When a suffix was added, nothing may have been written under the bare name.
    if (typed != written)
        QVERIFY(!QFile::exists(chosen));
}

QTEST_MAIN(tst_Commands)
#include "tst_commands.moc"
