// The Parameter menu: the user's library manager, reached from the window.

#include "apptest.h"

#include <mainwindow.h>
#include <panels/userparametermanagerdialog.h>
#include <panels/userparametertreeview.h>
#include <setting/filepaths.h>

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QStandardItemModel>

// Puts a one-entry library file in a temporary home, opens the library manager through the
// window's menu action, and checks that the entry is listed and that closing leaves no dialog
// behind.
class tst_ParameterMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_home.setUp()); }
    void managerOpensFromTheMenu();

private:
    AppTestHome m_home;
};

void tst_ParameterMenu::managerOpensFromTheMenu()
{
    m_home.seedSettings();
    {
        // The inner scope closes the file, so its bytes are flushed to disk before the window
        // exists.
        QFile library(FilePaths::userParameterFilePath());
        QVERIFY(library.open(QIODevice::WriteOnly));
        library.write(R"([{"name":"birch"}])");
    }
    MainWindow window(nullptr, quietMachine());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *action = window.findChild<QAction *>(QStringLiteral("actionEditUserParameter"));
    // Triggering a disabled action does nothing, so this tells that case apart from a manager that
    // lists nothing.
    QVERIFY(action->isEnabled());

    QString shown;
    // Set up before the trigger, because the modal manager holds up the code below until it is
    // closed.
    answerNextModal(this, [&shown](QWidget *box) {
        auto *manager = qobject_cast<UserParameterManagerDialog *>(box);
        // A failure here leaves only the lambda; shown then stays empty and the comparison with
        // "birch" fails too.
        QVERIFY(manager);
        shown = manager->treeView()->model()->item(0)->text();
        manager->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    });
    action->trigger();
    QCOMPARE(shown, QStringLiteral("birch"));
    QVERIFY(!QApplication::activeModalWidget());
    // Each opening makes a new manager and lets it go.
    QVERIFY(window.findChildren<UserParameterManagerDialog *>().isEmpty());
}

QTEST_MAIN(tst_ParameterMenu)
#include "tst_parametermenu.moc"
