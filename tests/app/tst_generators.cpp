// The generators through the main window's menu: a laser-setting test grid and a measuring grid,
// each added as one group in one undo step.

#include "apptest.h"
#include "documentroundtrip.h"

#include <canvas/canvasscene.h>
#include <mainwindow.h>
#include <panels/symbollistmodel.h>
#include <panels/symbollistpanel.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <panels/creategriditemdialog.h>
#include <panels/createparameteritemsdialog.h>

#include <QAction>
#include <QPushButton>
#include <QUndoStack>

#include <new>

// Drives the two grid generators as a user would, through a menu action and the Create or Cancel
// button of the dialog it opens, then checks the document, the undo stack and the canvas. Each
// test gets a window of its own from init() and loses it in cleanup(), so undo counts start at
// zero. The later tests go through generate(), save and reopen what was made, or make the canvas
// or the item list throw while a grid is being shown. These compare descriptions or counts taken
// before and after, so the snapshot has to be taken before the step under test.
class tst_Generators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void testGridIsOneGroupAndOneStep();
    void measuringGridFromTheMachineMenu();
    void cancelAddsNothing();
    void generated_savesAndReopensWhole_data();
    void generated_savesAndReopensWhole();
    void generated_outOfMemoryWhileShowingKeepsTheDocument_data();
    void generated_outOfMemoryWhileShowingKeepsTheDocument();

private:
    // Finds the action by its object name anywhere below the window, so a test can trigger the
    // command without opening a menu.
    QAction *action(const char *name) const
    {
        return m_window->findChild<QAction *>(QLatin1String(name));
    }
    // Makes a grid as the user does: the menu command, then Create in its dialog.
    void generate(const QString &command);
    GraphicsScene *scene() const { return m_window->findChild<GraphicsScene *>(); }
    // What the document shows: its items, canvas items and list rows, and its undo steps.
    using Shown = DocumentShown;
    Shown shown() const { return documentShown(m_window.get()); }

    // Set up once for all tests, while the window is made anew for each. Being declared before
    // m_window, it is also destroyed after it.
    AppTestHome m_home;
    std::unique_ptr<MainWindow> m_window;
};

void tst_Generators::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none of them runs without its home.
    QVERIFY(m_home.setUp());
}

void tst_Generators::init()
{
    // The settings are seeded before the window is made, so that changes left by an earlier test
    // do not reach this one.
    m_home.seedSettings();
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_Generators::cleanup()
{
    // Runs after a failed test too, so an early return from a check does not leave its window to
    // the next test.
    m_window.reset();
}

void tst_Generators::testGridIsOneGroupAndOneStep()
{
    QAction *create = action("actionCreateParameterItems");
    QVERIFY(create->isEnabled());
    create->trigger();
    CreateParameterItemsDialog *dialog = m_window->parameterItemsDialog();
    // The dialog does not block trigger(): control comes back here while it is open, and the check
    // polls until it shows.
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    // Counted with the dialog already open, so the difference below is the work of Create alone.
    const int steps = m_window->undoStackForTests()->count();
    QTest::mouseClick(dialog->findChild<QPushButton *>("createButton"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());

    QCOMPARE(m_window->undoStackForTests()->count(), steps + 1);
    Project *project = m_window->currentProject();
    const QList<SymbolPtr> symbols = project->symbols();
    // The same number comes back as the children of the single group below: 31 items in the
    // project, 31 placements in the group, and one child at the root.
    QCOMPARE(symbols.size(), 31);
    QCOMPARE(symbols.first()->name(), QStringLiteral("Label"));
    QCOMPARE(symbols.first()->laserParameter()->power(), 30);
    QCOMPARE(symbols.at(1)->name(), QStringLiteral("Parameters"));
    QCOMPARE(symbols.at(1)->laserParameter()->power(), 20);
    QCOMPARE(symbols.at(1)->laserParameter()->speed(), 500);
    QCOMPARE(symbols.at(1)->laserParameter()->dpi(), 256);
    QVERIFY(dynamic_cast<VectorStrokeImageData *>(symbols.at(1)->imageData()));
    QCOMPARE(project->rootGroup()->children().size(), 1);
    auto group = project->rootGroup()->children().first().dynamicCast<GraphicGroup>();
    QVERIFY(group);
    QCOMPARE(group->children().size(), 31);
    // The last square sits at its place in the grid.
    QCOMPARE(group->children().last()->sceneBoundingRect().topLeft(), QPointF(61, 74));

    // One undo has to take out all 31 items along with the group, which shows that they went in as
    // a single step.
    m_window->undoStackForTests()->undo();
    QVERIFY(project->symbols().isEmpty());
}

void tst_Generators::measuringGridFromTheMachineMenu()
{
    QAction *create = action("actionCreateGrid");
    QVERIFY(create->isEnabled());
    create->trigger();
    CreateGridItemDialog *dialog = m_window->gridItemDialog();
    QTRY_VERIFY(dialog->isVisible());
    const int steps = m_window->undoStackForTests()->count();
    QTest::mouseClick(dialog->findChild<QPushButton *>("createButton"), Qt::LeftButton);
    QCOMPARE(m_window->undoStackForTests()->count(), steps + 1);
    const QList<SymbolPtr> symbols = m_window->currentProject()->symbols();
    QCOMPARE(symbols.size(), 2);
    auto *main = dynamic_cast<VectorStrokeImageData *>(symbols.first()->imageData());
    QVERIFY(main);
    QCOMPARE(main->color(), QColor(Qt::black));
    const QSize area = UserSetting::instance->workArea();
    const QRectF bounds
            = m_window->currentProject()->rootGroup()->children().first()->sceneBoundingRect();
    // The grid may be at most 10 smaller than the work area each way, so an area 400 wide allows
    // 390. The small tolerance absorbs floating-point rounding in the bounds.
    QVERIFY(bounds.width() <= area.width() - 10 + 1e-6);
    QVERIFY(bounds.height() <= area.height() - 10 + 1e-6);
}

void tst_Generators::cancelAddsNothing()
{
    action("actionCreateGrid")->trigger();
    CreateGridItemDialog *grid = m_window->gridItemDialog();
    QTRY_VERIFY(grid->isVisible());
    QTest::mouseClick(grid->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
    action("actionCreateParameterItems")->trigger();
    CreateParameterItemsDialog *items = m_window->parameterItemsDialog();
    QTRY_VERIFY(items->isVisible());
    QTest::mouseClick(items->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
    QVERIFY(m_window->currentProject()->symbols().isEmpty());
    // Zero rather than a difference, because the window is new and neither dialog may have pushed
    // a step.
    QCOMPARE(m_window->undoStackForTests()->count(), 0);
}

// A failed check in here returns from this helper only, not from the test that called it, so a
// caller that has to stop must ask QTest::currentTestFailed().
void tst_Generators::generate(const QString &command)
{
    QAction *create = m_window->findChild<QAction *>(command);
    QVERIFY(create && create->isEnabled());
    create->trigger();
    // The two dialogs are of different classes, so both are cast to QDialog to give the
    // conditional one type.
    QDialog *dialog = command == u"actionCreateGrid"
                              ? static_cast<QDialog *>(m_window->gridItemDialog())
                              : static_cast<QDialog *>(m_window->parameterItemsDialog());
    QTRY_VERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("createButton")),
                      Qt::LeftButton);
    // A dialog still open after Create is closed, so that the next call does not find it already
    // visible.
    if (dialog->isVisible())
        dialog->reject();
}

void tst_Generators::generated_savesAndReopensWhole_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("measuring grid") << QStringList{u"actionCreateGrid"_qs};
    QTest::newRow("test grid") << QStringList{u"actionCreateParameterItems"_qs};
    QTest::newRow("both, twice") << QStringList{
            u"actionCreateParameterItems"_qs, u"actionCreateGrid"_qs,
            u"actionCreateParameterItems"_qs, u"actionCreateGrid"_qs};
}

// What the generators make comes back from the file as it was made: every item with its
// kind, laser settings and outline, every placement where it was.
void tst_Generators::generated_savesAndReopensWhole()
{
    QFETCH(QStringList, commands);
    for (const QString &command : std::as_const(commands)) {
        generate(command);
        if (QTest::currentTestFailed())
            return;
    }
    // One step for each command: the row that makes both grids twice must end with four.
    QCOMPARE(m_window->undoStackForTests()->count(), commands.size());
    // Taken before saving, as the reference for the project that the window holds after reopening.
    const QStringList made = describeDocument(m_window->currentProject());

    const QString file = m_home.path(u"grids.hvpj"_qs);
    QCOMPARE(saveAndReopen(m_window.get(), file), QStringList());
    QVERIFY2(firstDifference(describeDocument(m_window->currentProject()), made).isEmpty(),
             qPrintable(firstDifference(describeDocument(m_window->currentProject()), made)));
}

void tst_Generators::generated_outOfMemoryWhileShowingKeepsTheDocument_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("stage");

    // Two stages by two commands give four rows. The tag is a named variable because addRow()
    // reads its characters through a plain pointer.
    for (const QString &stage : {u"canvas"_qs, u"list"_qs}) {
        const QByteArray tag = stage.toLatin1();
        QTest::addRow("measuring grid, %s", tag.constData()) << u"actionCreateGrid"_qs << stage;
        QTest::addRow("test grid, %s", tag.constData())
                << u"actionCreateParameterItems"_qs << stage;
    }
}

// A grid that the canvas or the item list cannot show for want of memory is told when it is
// made and taken back whole, with its undo step.
void tst_Generators::generated_outOfMemoryWhileShowingKeepsTheDocument()
{
    QFETCH(QString, command);
    QFETCH(QString, stage);

    // A first grid goes in with the memory there, so the document has something to lose. With the
    // stack marked clean at that one step, a leftover second step would show as unclean.
    generate(u"actionCreateGrid"_qs);
    m_window->undoStackForTests()->setClean();
    const Shown before = shown();
    const QList<SymbolPtr> symbols = m_window->currentProject()->symbols();

    // The canvas makes an item for the new grid alone, which fails; the list makes a cell for
    // each row near the viewport, of which the second fails.
    int calls = 0;
    const int failing = stage == u"canvas" ? 1 : 2;
    // Throws exactly once, when the count reaches the chosen call: for the list, call 1 passes,
    // call 2 throws and call 3 passes again. The copies held by the probes share the one counter,
    // which is captured by reference.
    const auto fail = [&calls, failing] {
        if (++calls == failing)
            throw std::bad_alloc();
    };
    // Only the probe of the stage under test is set; the other gets an empty function.
    scene()->setBuildProbe(stage == u"canvas" ? std::function<void()>(fail) : nullptr);
    m_window->itemList()->setCellProbe(stage == u"list" ? std::function<void()>(fail) : nullptr);
    QStringList seen;
    {
        ModalScript script({u"Accept"_qs});
        generate(command);
        // Copied out because the script ends with this block, before the later log is set up.
        seen = script.seen;
    }
    // Both probes refer to the local counter, so they are removed before any check below can
    // return and end its life. The last generate() also needs them gone.
    scene()->setBuildProbe(nullptr);
    m_window->itemList()->setCellProbe(nullptr);
    // The count rises by one at a time, so reaching this number proves that the exception was
    // thrown.
    QVERIFY(calls >= failing);
    QCOMPARE(shown(), before);
    QCOMPARE(m_window->currentProject()->symbols(), symbols);
    QVERIFY(m_window->undoStackForTests()->isClean());
    QCOMPARE(seen, QStringList{u"There is not enough memory to open this file."_qs});
    // Nothing is told or taken back later either.
    {
        // A box that did appear would be rejected at once rather than hold up the test, and its
        // text would be left in the log for the comparison.
        ModalLog late([](QWidget *box) { static_cast<QDialog *>(box)->reject(); });
        QCoreApplication::processEvents();
        QCOMPARE(late.seen, QStringList());
    }
    QCOMPARE(shown(), before);

    // With the memory there, the grid goes in as one step.
    generate(command);
    // Counted from the snapshot, so this also shows that the failed attempt left no step or
    // placement behind.
    QCOMPARE(m_window->undoStackForTests()->count(), before.steps + 1);
    QCOMPARE(m_window->currentProject()->rootGroup()->childCount(), before.placements + 1);
    QVERIFY(scene()->graphicsItems().size() > before.canvasItems);
}

QTEST_MAIN(tst_Generators)
#include "tst_generators.moc"
