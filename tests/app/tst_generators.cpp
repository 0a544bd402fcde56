// The generators through the main window's menu: a laser-setting test grid and a measuring grid,
// each added as one group in one undo step.

#include "apptest.h"

#include <mainwindow.h>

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

private:
    QAction *action(const char *name) const
    {
        return m_window->findChild<QAction *>(QLatin1String(name));
    }

    AppTestHome m_home;
    std::unique_ptr<MainWindow> m_window;
};

void tst_Generators::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void tst_Generators::init()
{
    m_home.seedSettings();
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_Generators::cleanup()
{
    m_window.reset();
}

void tst_Generators::testGridIsOneGroupAndOneStep()
{
    QAction *create = action("actionCreateParameterItems");
    QVERIFY(create->isEnabled());
    create->trigger();
    CreateParameterItemsDialog *dialog = m_window->parameterItemsDialog();
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    const int steps = m_window->undoStackForTests()->count();
    QTest::mouseClick(dialog->findChild<QPushButton *>("createButton"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());

    QCOMPARE(m_window->undoStackForTests()->count(), steps + 1);
    Project *project = m_window->currentProject();
    const QList<SymbolPtr> symbols = project->symbols();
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
    const QRectF bounds = m_window->currentProject()->rootGroup()->children().first()->sceneBoundingRect();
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
    QCOMPARE(m_window->undoStackForTests()->count(), 0);
}

QTEST_MAIN(tst_Generators)
#include "tst_generators.moc"
