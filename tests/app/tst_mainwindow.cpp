// The main window's form and its small slots: actions and menus, the canvas tool buttons, undo
// and redo through the buttons, and the start and send pages.

#include "apptest.h"

#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <mainwindow.h>

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QAction>
#include <QDoubleSpinBox>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QMenuBar>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

// Counts undo and redo so the test sees which one ran.
class CountingCommand : public QUndoCommand
{
public:
    // The counter is borrowed and has to be alive whenever the command is undone or redone.
    // Destroying the command does not touch it, so a test's local counter may go before the stack
    // does.
    explicit CountingCommand(int *counter)
        : m_counter(counter)
    {}
    void undo() override { --*m_counter; }
    // QUndoStack::push() calls redo() at once, so a pushed command already counts 1 before any
    // button is used.
    void redo() override { ++*m_counter; }

private:
    int *m_counter;
};

} // namespace

// QtTest calls init() and cleanup() around each test function and each of its data rows, so every
// row starts with a new window and an empty undo stack, while the home directory set up in
// initTestCase() is shared by all.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void actions_data();
    void actions();
    void menus();
    void redoTakesThePlatformKey();
    void commandsOfLaterWindowsAreDisabled();
    void toolButtons_showTheCurrentTool_data();
    void toolButtons_showTheCurrentTool();
    void undoRedo_buttonsFollowTheStackAndClearTheSelection();
    void undoShortcutReachesTheButtonOnce();
    void startMode_switchesThePage();
    void toolRow_cutsNothing_data();
    void toolRow_cutsNothing();

private:
    // Looks the object up by its exact object name and type, at any depth below the window; null
    // if either does not match.
    template<typename T>
    T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }

    // Declared before the window, so it is still there while the window is being destroyed.
    AppTestHome m_home;
    std::unique_ptr<MainWindow> m_window;
};

// A failure here makes QtTest skip all the test functions, so none runs without its home.
void tst_MainWindow::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void tst_MainWindow::init()
{
    // Seeded again before each window is built, so that a setting changed by one test does not
    // reach the next.
    m_home.seedSettings();
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_window->show();
    // Clicks and visibility checks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_MainWindow::cleanup()
{
    // Tests leave commands on the stack; marking its state clean lets the window go without
    // unsaved changes.
    m_window->undoStackForTests()->setClean();
    m_window.reset();
}

// Redo has no row, because its key differs between platforms; redoTakesThePlatformKey() covers it.
// The expected texts are the English ones.
void tst_MainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");

    QTest::newRow("new") << "actionNew"
                         << "New Project"
                         << "Ctrl+N";
    QTest::newRow("open") << "actionOpen"
                          << "Open Project..."
                          << "Ctrl+O";
    QTest::newRow("save") << "actionSave"
                          << "Save Project"
                          << "Ctrl+S";
    QTest::newRow("save as") << "actionSaveAs"
                             << "Save Project As..."
                             << "Ctrl+Shift+S";
    QTest::newRow("select file") << "actionSelectFile"
                                 << "Select File..."
                                 << "";
    QTest::newRow("catalog") << "actionFromCatalog"
                             << "From Catalog..."
                             << "";
    QTest::newRow("text") << "actionTextItem"
                          << "Text Item..."
                          << "";
    QTest::newRow("scan") << "actionFromScan"
                          << "From Scan..."
                          << "";
    QTest::newRow("send") << "actionSendProcessFile"
                          << "Send Process File..."
                          << "";
    QTest::newRow("export") << "actionExportProcessFile"
                            << "Export Process File..."
                            << "";
    QTest::newRow("undo") << "actionUndo"
                          << "Undo"
                          << "Ctrl+Z";
    QTest::newRow("copy") << "actionCopy"
                          << "Copy"
                          << "Ctrl+C";
    QTest::newRow("paste") << "actionPaste"
                           << "Paste"
                           << "Ctrl+V";
    QTest::newRow("paste in place") << "actionPasteInPlace"
                                    << "Paste in Place"
                                    << "Ctrl+Shift+V";
    QTest::newRow("delete") << "actionDelete"
                            << "Delete"
                            << "Del";
    QTest::newRow("group") << "actionGroup"
                           << "Group"
                           << "Ctrl+G";
    QTest::newRow("ungroup") << "actionUngroup"
                             << "Ungroup"
                             << "Ctrl+Shift+G";
    QTest::newRow("select all") << "actionSelectAll"
                                << "Select All"
                                << "Ctrl+A";
    QTest::newRow("deselect") << "actionDeselect"
                              << "Deselect"
                              << "Ctrl+Shift+A";
    QTest::newRow("stop") << "actionStop"
                          << "Stop"
                          << "";
    QTest::newRow("origin") << "actionGoToOrigin"
                            << "Go to origin"
                            << "";
    QTest::newRow("grid") << "actionCreateGrid"
                          << "Create Grid Item..."
                          << "";
    QTest::newRow("dictionary") << "actionEditUserParameter"
                                << "UserDictionary Manager"
                                << "";
    QTest::newRow("parameter items") << "actionCreateParameterItems"
                                     << "Create Parameter Items..."
                                     << "";
    // A comma that ends the text is read as the key itself, not as the separator between two key
    // strokes.
    QTest::newRow("user setting") << "actionUserSetting"
                                  << "User Setting..."
                                  << "Ctrl+,";
    QTest::newRow("nibbet") << "actionNibbetLaser"
                            << "NibbetLaser..."
                            << "";
    QTest::newRow("dunmore") << "actionDunmore"
                             << "Dunmore..."
                             << "";
    QTest::newRow("orrin") << "actionOrrinSeries"
                           << "OrrinB..."
                           << "";
    QTest::newRow("camera") << "actionCameraSetting"
                            << "Camera Setting..."
                            << "";
    QTest::newRow("about") << "actionAbout"
                           << "About Halvanest Creator"
                           << "";
    QTest::newRow("manual") << "actionManual"
                            << "Open Software Manual"
                            << "";
}

void tst_MainWindow::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);

    auto *action = m_window->findChild<QAction *>(name);
    QVERIFY(action);
    // findChild() searches all levels, so only this check shows that the action belongs directly
    // to the window.
    QCOMPARE(action->parent(), m_window.get());
    QCOMPARE(action->text(), text);
    // Compares the parsed keys, so the spelling of the shortcut in the row does not matter.
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
}

void tst_MainWindow::menus()
{
    auto *bar = child<QMenuBar>("menuBar");
    QVERIFY(bar);
    QStringList titles;
    for (QAction *action : bar->actions())
        titles << action->text();
    // The order counts too, as it does in the lists below.
    QCOMPARE(titles,
             (QStringList{"File", "Edit", "Selection", "Machine", "Parameter", "Setting", "Help"}));

    // Turns a menu into a list of names: "-" for a separator, the menu's own name for a submenu,
    // the action's name otherwise. The File menu thus begins actionNew, actionOpen,
    // menuOpenRecentProject, "-". It does not descend into submenus, so those need a comparison of
    // their own.
    auto names = [](QMenu *menu) {
        QStringList result;
        for (QAction *action : menu->actions())
            result << (action->isSeparator() ? QStringLiteral("-")
                       : action->menu()      ? action->menu()->objectName()
                                             : action->objectName());
        return result;
    };
    QCOMPARE(names(child<QMenu>("menuFile")),
             (QStringList{"actionNew", "actionOpen", "menuOpenRecentProject", "-", "actionSave",
                          "actionSaveAs", "-", "menuAdd_Item", "-", "actionSendProcessFile",
                          "actionExportProcessFile"}));
    QCOMPARE(names(child<QMenu>("menuAdd_Item")),
             (QStringList{"actionSelectFile", "actionFromCatalog", "actionTextItem",
                          "actionFromScan"}));
    QCOMPARE(names(child<QMenu>("menuEdit")),
             (QStringList{"actionUndo", "actionRedo", "-", "actionCopy", "actionPaste",
                          "actionPasteInPlace", "actionDelete", "-", "actionGroup",
                          "actionUngroup"}));
    QCOMPARE(names(child<QMenu>("menuMachine")),
             (QStringList{"actionStop", "actionGoToOrigin", "-", "actionCreateGrid"}));
    // The entries of all machine families are listed whatever is connected; the connected machine
    // decides only which are enabled.
    QCOMPARE(names(child<QMenu>("menuSetting")),
             (QStringList{"actionUserSetting", "actionNibbetLaser", "actionDunmore",
                          "actionOrrinSeries", "actionCameraSetting"}));
}

// QKeySequence::Redo resolves to the platform's first binding, such as Ctrl+Y on Windows and
// Ctrl+Shift+Z on Linux, so the expected key is asked for and not written out.
void tst_MainWindow::redoTakesThePlatformKey()
{
    const QKeySequence redo = QKeySequence(QKeySequence::Redo);
    QCOMPARE(child<QAction>("actionRedo")->shortcut(), redo);
    QCOMPARE(child<QPushButton>("redoButton")->shortcut(), redo);
    // The menu's own undo, copy and paste keys act only inside the menus; the buttons hold
    // them for the rest of the window.
    QCOMPARE(child<QAction>("actionUndo")->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    // Two holders of one key active in the same place would make it ambiguous in Qt, and neither
    // would be triggered normally. The action's narrower context checked above keeps it apart from
    // the button.
    QCOMPARE(child<QPushButton>("undoButton")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
}

void tst_MainWindow::commandsOfLaterWindowsAreDisabled()
{
    // QVERIFY2 gets the name as its message, since a failure inside the loop would otherwise not
    // tell which action it was.
    for (const char *name : {"actionFromScan", "actionCameraSetting"})
        QVERIFY2(!child<QAction>(name)->isEnabled(), name);
    // Sending and exporting job files belong to the board models; their actions follow the model.
    for (const char *name : {"actionNew", "actionOpen", "actionSave", "actionSaveAs", "actionStop"})
        QVERIFY2(child<QAction>(name)->isEnabled(), name);
    QVERIFY(child<QPushButton>("startButton")->isEnabled());
}

void tst_MainWindow::toolButtons_showTheCurrentTool_data()
{
    QTest::addColumn<QString>("button");
    // Stored as int, which spares the enum a metatype declaration.
    QTest::addColumn<int>("tool");

    QTest::newRow("pan") << "panToolButton" << int(MainWindow::PanTool);
    QTest::newRow("zoom") << "zoomToolButton" << int(MainWindow::ZoomTool);
    // This row clicks the tool that is already current: it has to stay pressed and not toggle off.
    QTest::newRow("select") << "selectToolButton" << int(MainWindow::SelectTool);
}

void tst_MainWindow::toolButtons_showTheCurrentTool()
{
    QFETCH(QString, button);
    QFETCH(int, tool);

    // The window starts in the select tool.
    QVERIFY(child<QPushButton>("selectToolButton")->isDown());

    auto *pushed = m_window->findChild<QPushButton *>(button);
    QTest::mouseClick(pushed, Qt::LeftButton);
    QCOMPARE(m_window->canvasTool(), tool);
    // Exactly the clicked button may look pressed. Qt lifts a button when the mouse is released,
    // before clicked() is emitted, so the window has to press it again itself.
    for (const char *name : {"selectToolButton", "panToolButton", "zoomToolButton"})
        QCOMPARE(child<QPushButton>(name)->isDown(), QLatin1String(name) == button);
}

void tst_MainWindow::undoRedo_buttonsFollowTheStackAndClearTheSelection()
{
    auto *undo = child<QPushButton>("undoButton");
    auto *redo = child<QPushButton>("redoButton");
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());

    int applied = 0;
    // The stack takes ownership of the command.
    m_window->undoStackForTests()->push(new CountingCommand(&applied));
    QCOMPARE(applied, 1);
    QVERIFY(undo->isEnabled());
    QVERIFY(child<QAction>("actionUndo")->isEnabled());

    auto *item = m_window->canvasScene()->addRect(0, 0, 10, 10);
    // setSelected() is ignored on an item that is not selectable, so the flag has to come first.
    item->setFlag(QGraphicsItem::ItemIsSelectable);
    item->setSelected(true);

    // One click takes the counter from 1 back to 0. As the only command is then undone, undo
    // becomes disabled and redo enabled.
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(applied, 0);
    QVERIFY(!item->isSelected());
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());

    QTest::mouseClick(redo, Qt::LeftButton);
    QCOMPARE(applied, 1);
    // Deleting the item also takes it out of the scene, which would otherwise own it until the
    // window goes.
    delete item;
}

void tst_MainWindow::undoShortcutReachesTheButtonOnce()
{
    int applied = 0;
    m_window->undoStackForTests()->push(new CountingCommand(&applied));
    // The second command makes a double undo visible: from 2 one undo gives 1 and two give 0. With
    // a single command an extra undo would do nothing and pass unnoticed.
    m_window->undoStackForTests()->push(new CountingCommand(&applied));
    QCOMPARE(applied, 2);

    // Qt delivers shortcuts only in the active window, so the key has to wait for activation.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Focus on the canvas puts the key press outside the menus, where the button and not the menu
    // action has to take it.
    m_window->canvasView()->setFocus();
    QTest::keyClick(m_window->canvasView(), Qt::Key_Z, Qt::ControlModifier);
    // A button's shortcut clicks it with a short animation.
    QTRY_COMPARE(applied, 1);
    // Leaves time for a second, late click to arrive before the count is checked again.
    QTest::qWait(300);
    QCOMPARE(applied, 1);
}

void tst_MainWindow::startMode_switchesThePage()
{
    auto *pages = child<QStackedWidget>("controlStackedWidget");
    QCOMPARE(pages->currentIndex(), 0);
    m_window->changeStartMode(MainWindow::Send);
    QCOMPARE(pages->currentIndex(), 1);
    // A value the window does not know must leave the page alone. It is tried from the send page,
    // so that falling back to page 0 would be noticed.
    m_window->changeStartMode(static_cast<MainWindow::StartMode>(7));
    QCOMPARE(pages->currentIndex(), 1);
    m_window->changeStartMode(MainWindow::Start);
    QCOMPARE(pages->currentIndex(), 0);
}

void tst_MainWindow::toolRow_cutsNothing_data()
{
    // Whether the rotation field must show. On a small window it steps aside only where the
    // fonts leave no room for it, which differs between desktops; that nothing is cut holds on
    // every one.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("rotateShown");
    QTest::newRow("first size") << QSize(1227, 760) << true;
    // False means only that the rotation field is not checked; it may be shown or hidden at this
    // size.
    QTest::newRow("small") << QSize(1024, 640) << false;
}

void tst_MainWindow::toolRow_cutsNothing()
{
    QFETCH(QSize, size);
    QFETCH(bool, rotateShown);
    // Something selected, so the property palette shows its fields.
    QPainterPath outline;
    outline.addRect(0, 0, 150, 100);
    // The symbol holds a single stroked outline and is added to the project before the graphic
    // that refers to it.
    const SymbolPtr symbol = SymbolPtr::create(new VectorStrokeImageData({outline}, Qt::black),
                                               QStringLiteral("box"));
    m_window->currentProject()->addSymbol(symbol);
    m_window->currentProject()->addGraphicData(
            GraphicDataPtr::create(symbol, QTransform::fromTranslate(65, 55)));
    m_window->resize(size);
    m_window->canvasScene()->selectAll();
    // The window system may apply the new size late. Waiting for the exact size keeps the checks
    // below from measuring the old layout.
    QTRY_COMPARE(m_window->size(), size);

    auto *row = child<QWidget>("toolWidgets");
    auto *palette = child<QWidget>("PropertyPalette");
    QTRY_VERIFY(palette->isVisible());
    // Gives the row time to lay out its fields again after the palette has appeared.
    QTest::qWait(50);
    // Every shown field lies inside the row and is as wide as its widest value needs.
    for (auto *field : row->findChildren<QDoubleSpinBox *>()) {
        // Fields that stepped aside have no meaningful place in the row and are left out.
        if (!field->isVisible())
            continue;
        // The field may sit several widgets deep, so its corner is mapped into the row's
        // coordinates before the two rectangles are compared.
        const QRect inRow(field->mapTo(row, QPoint(0, 0)), field->size());
        QVERIFY2(row->rect().contains(inRow), qPrintable(field->objectName()));
        QVERIFY2(field->width() >= field->minimumWidth(), qPrintable(field->objectName()));
        // text() includes the prefix and suffix, so the whole shown string has to be narrower than
        // the field.
        QVERIFY2(field->fontMetrics().horizontalAdvance(field->text()) < field->width(),
                 qPrintable(field->objectName()));
    }
    // The loop above skips hidden fields and would pass with none shown, so the position fields
    // are required at both sizes.
    for (const char *name : {"spinBoxX", "spinBoxY"})
        QVERIFY2(palette->findChild<QWidget *>(QLatin1String(name))->isVisible(), name);
    if (rotateShown)
        QVERIFY(palette->findChild<QWidget *>(QStringLiteral("spinBoxRotate"))->isVisible());
}

// Creates the application object and runs the class. The moc file is included below it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
