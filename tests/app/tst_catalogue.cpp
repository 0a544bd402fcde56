// Adding artwork from the built-in catalogue through the main window: the menu entry and the
// item list's popup open the one catalogue dialog, and Import adds the chosen drawing at the
// origin as one undo step.

#include "apptest.h"
#include "documentroundtrip.h"

#include <assets/assetcollectiondialog.h>
#include <canvas/canvasscene.h>
#include <mainwindow.h>
#include <panels/symbollistmodel.h>

#include <document/graphicgroup.h>
#include <document/graphicnode.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/symbol.h>
#include <panels/addmenupanel.h>
#include <panels/symbollistpanel.h>

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QUndoStack>

#include <new>

// Drives a real main window through the catalogue dialog and checks what lands in the project, on
// the undo stack and, after a failed import, in the canvas and the item list. A test queues its
// answer with answerCatalogue first and triggers the command second, because the checks that
// follow the trigger expect the dialog to have been answered and closed by then. The window and
// the answer context are made anew before every test function and data row, so counts of symbols
// and undo steps start from that window alone.
class tst_Catalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuEntryImportsAtTheOrigin();
    void popupEntryOpensTheSameDialog();
    void closeAddsNothing();
    void sameAssetTwiceGivesTwoItems();
    void importedDrawingsSaveAndReopenWhole();
    void outOfMemoryWhileShowingKeepsTheDocument_data();
    void outOfMemoryWhileShowingKeepsTheDocument();

private:
    // Answers the catalogue when it opens: picks `row` of `group` and presses `button`; then,
    // when given, answers the next box with `then`.
    void answerCatalogue(const char *group, int row, const char *button,
                         std::function<void(QWidget *)> then = {});
    // Looks the action up by its objectName. findChild gives null for a name no action carries, so
    // callers must pass a name the window really has.
    QAction *action(const char *name) const
    {
        return m_window->findChild<QAction *>(QLatin1String(name));
    }

    AppTestHome m_home;
    std::unique_ptr<MainWindow> m_window;
    // Context object handed to answerNextModal. It is replaced for every run and dropped before
    // the window, so a queued answer's context does not outlive the window it was meant for.
    std::unique_ptr<QObject> m_answers;
};

void tst_Catalogue::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void tst_Catalogue::init()
{
    // The settings are seeded before the window is constructed, so that the window starts from
    // them and not from what an earlier test left.
    m_home.seedSettings();
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_window->show();
    m_answers = std::make_unique<QObject>();
}

void tst_Catalogue::cleanup()
{
    m_answers.reset();
    m_window.reset();
}

void tst_Catalogue::answerCatalogue(const char *group, int row, const char *button,
                                    std::function<void(QWidget *)> then)
{
    // Runs later, when the box is up, so the arguments are captured by copy. The character
    // pointers stay valid because the callers pass string literals.
    answerNextModal(m_answers.get(), [=, this](QWidget *box) {
        auto *dialog = qobject_cast<AssetCollectionDialog *>(box);
        // Some other box came up first: it is rejected so that the triggering call can return, and
        // `then` is not queued.
        if (!dialog) {
            if (auto *other = qobject_cast<QDialog *>(box))
                other->reject();
            return;
        }
        QTest::mouseClick(dialog->findChild<QPushButton *>(QLatin1String(group)), Qt::LeftButton);
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("listWidget"));
        // The row may lie below the visible part of the list. visualItemRect is in viewport
        // coordinates, so without scrolling its centre could fall outside the viewport and the
        // click would miss.
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
        // A button that left the dialog open would keep the triggering command waiting, so the
        // dialog is closed here.
        if (dialog->isVisible())
            dialog->reject();
        // Queued from inside the first answer, so `then` gets the box that follows the catalogue
        // and not the catalogue itself.
        if (then)
            answerNextModal(m_answers.get(), then);
    });
}

void tst_Catalogue::menuEntryImportsAtTheOrigin()
{
    QAction *fromCatalog = action("actionFromCatalog");
    QVERIFY(fromCatalog->isEnabled());
    // Taken before the import, so the check measures the one step added and not the absolute
    // height of the stack.
    const int before = m_window->undoStackForTests()->count();
    answerCatalogue("shapeButton", 7, "importButton");
    fromCatalog->trigger();

    QCOMPARE(m_window->undoStackForTests()->count(), before + 1);
    Project *project = m_window->currentProject();
    QCOMPARE(project->symbols().size(), 1);
    const SymbolPtr symbol = project->symbols().first();
    QCOMPARE(symbol->name(), QStringLiteral("Star"));
    const GraphicNodePtr node = project->rootGroup()->children().last();
    const QRectF bounds = node->sceneBoundingRect();
    // The bounds are floating-point results, so a corner within a millionth of the origin counts
    // as being there.
    QVERIFY2(qAbs(bounds.x()) < 1e-6 && qAbs(bounds.y()) < 1e-6,
             qPrintable(QStringLiteral("%1, %2").arg(bounds.x()).arg(bounds.y())));
    // Rules out an empty or collapsed drawing, whose corner could also sit at the origin.
    QVERIFY(bounds.width() > 50);

    // A single undo must take the symbol out again, which shows that the import was not split over
    // several steps.
    m_window->undoStackForTests()->undo();
    QVERIFY(project->symbols().isEmpty());
}

void tst_Catalogue::popupEntryOpensTheSameDialog()
{
    AddMenuPanel *popup = m_window->itemList()->addMenuPanel();
    answerCatalogue("productButton", 0, "importButton");
    QTest::mouseClick(popup->fromCatalogButton(), Qt::LeftButton);
    // The ruler's cut and score lines become an item each, both named after it, in one placement.
    const QList<SymbolPtr> symbols = m_window->currentProject()->symbols();
    // The number of symbols is left open; what counts is that there is at least one and that they
    // share a name.
    QVERIFY(!symbols.isEmpty());
    for (const SymbolPtr &symbol : symbols)
        QCOMPARE(symbol->name(), QStringLiteral("Ruler"));
    QCOMPARE(m_window->currentProject()->rootGroup()->children().size(), 1);
    QVERIFY(m_window->assetCatalogDialog());
    // The dialog is made once and keeps the group it showed.
    AssetCollectionDialog *first = m_window->assetCatalogDialog();
    // Picks another row and closes, so the second opening adds nothing and serves just to compare
    // the dialog pointers.
    answerCatalogue("productButton", 1, "closeButton");
    action("actionFromCatalog")->trigger();
    QCOMPARE(m_window->assetCatalogDialog(), first);
}

void tst_Catalogue::closeAddsNothing()
{
    // A real import comes first, so the dialog has an earlier choice it could wrongly hand out
    // again on Close.
    answerCatalogue("shapeButton", 2, "importButton");
    action("actionFromCatalog")->trigger();
    const int count = m_window->undoStackForTests()->count();
    // Close after an earlier import: the earlier choice is not added again.
    answerCatalogue("shapeButton", 3, "closeButton");
    action("actionFromCatalog")->trigger();
    QCOMPARE(m_window->undoStackForTests()->count(), count);
    QCOMPARE(m_window->currentProject()->symbols().size(), 1);
}

void tst_Catalogue::sameAssetTwiceGivesTwoItems()
{
    for (int i = 0; i < 2; ++i) {
        answerCatalogue("engraveButton", 13, "importButton");
        action("actionFromCatalog")->trigger();
    }
    const QList<SymbolPtr> symbols = m_window->currentProject()->symbols();
    QCOMPARE(symbols.size(), 2);
    // Two imports of one asset must give two separate symbols, not a second placement of the
    // first.
    QVERIFY(symbols.at(0) != symbols.at(1));
    QCOMPARE(symbols.at(1)->name(), QStringLiteral("Heart A"));
    QCOMPARE(m_window->currentProject()->rootGroup()->children().size(), 2);
}

void tst_Catalogue::importedDrawingsSaveAndReopenWhole()
{
    answerCatalogue("shapeButton", 7, "importButton");
    action("actionFromCatalog")->trigger();
    answerCatalogue("productButton", 0, "importButton");
    action("actionFromCatalog")->trigger();
    QCOMPARE(m_window->undoStackForTests()->count(), 2);
    // Described before saving, as the reference for the reopened document.
    const QStringList made = describeDocument(m_window->currentProject());

    QCOMPARE(saveAndReopen(m_window.get(), m_home.path(u"catalogue.hvpj"_qs)), QStringList());
    // The project is asked for again here, since reopening may have put another one in the window.
    QVERIFY2(firstDifference(describeDocument(m_window->currentProject()), made).isEmpty(),
             qPrintable(firstDifference(describeDocument(m_window->currentProject()), made)));
}

void tst_Catalogue::outOfMemoryWhileShowingKeepsTheDocument_data()
{
    QTest::addColumn<QString>("stage");
    QTest::newRow("canvas") << u"canvas"_qs;
    QTest::newRow("list") << u"list"_qs;
}

// A drawing that the canvas or the item list cannot show for want of memory is told when it is
// added and taken back whole, with its undo step.
void tst_Catalogue::outOfMemoryWhileShowingKeepsTheDocument()
{
    QFETCH(QString, stage);
    answerCatalogue("shapeButton", 7, "importButton");
    action("actionFromCatalog")->trigger();
    QUndoStack *stack = m_window->undoStackForTests();
    // One import is on the stack and marked clean. A failed second import must leave count 1 and
    // the clean mark, so a leftover or undone-but-kept step would show.
    stack->setClean();
    Project *project = m_window->currentProject();
    const QList<SymbolPtr> symbols = project->symbols();
    const QStringList before = describeDocument(project);
    GraphicsScene *scene = m_window->canvasScene();
    const qsizetype canvasItems = scene->graphicsItems().size();

    // Counts the probe's calls and fails the first alone, so that whatever is rebuilt while the
    // drawing is taken back goes through.
    int calls = 0;
    const auto failFirst = [&calls] {
        if (++calls == 1)
            throw std::bad_alloc();
    };
    // Just the probe of the stage under test is set; the other is cleared, so each data row fails
    // in one place.
    scene->setBuildProbe(stage == u"canvas" ? std::function<void()>(failFirst) : nullptr);
    m_window->itemList()->setCellProbe(stage == u"list" ? std::function<void()>(failFirst)
                                                        : nullptr);
    QStringList seen;
    answerCatalogue("shapeButton", 3, "importButton", [&seen](QWidget *box) {
        seen << modalText(box);
        acknowledge(box);
    });
    action("actionFromCatalog")->trigger();
    // The probes hold a reference to the local counter, so they are removed before it goes out of
    // scope and before the import that has to succeed.
    scene->setBuildProbe(nullptr);
    m_window->itemList()->setCellProbe(nullptr);
    // Without this the test could pass with the probe never having been reached.
    QVERIFY(calls >= 1);
    QCOMPARE(project->symbols(), symbols);
    QVERIFY2(firstDifference(describeDocument(project), before).isEmpty(),
             qPrintable(firstDifference(describeDocument(project), before)));
    QCOMPARE(scene->graphicsItems().size(), canvasItems);
    // The list must hold one row for each symbol that was there before, with no row left over from
    // the drawing taken back.
    QCOMPARE(m_window->itemList()->model()->rowCount(), symbols.size());
    QCOMPARE(stack->count(), 1);
    QVERIFY(stack->isClean());
    // Compares the whole list, so exactly one message may have come up.
    QCOMPARE(seen, QStringList{u"There is not enough memory to open this file."_qs});

    // With the memory there, the drawing goes in as one step.
    answerCatalogue("shapeButton", 3, "importButton");
    action("actionFromCatalog")->trigger();
    QCOMPARE(stack->count(), 2);
    QCOMPARE(project->rootGroup()->childCount(), 2);
}

QTEST_MAIN(tst_Catalogue)
#include "tst_catalogue.moc"
