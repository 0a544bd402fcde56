// The developer console: opened only by its key combination, never by a menu or on start, and
// handed the window's machine.

#include "debugwindow.h"
#include "mainwindow.h"

#include <machine/machine.h>

#include <QAction>
#include <QKeySequence>

void MainWindow::addDebugConsoleCommand()
{
    debugConsoleAction = new QAction(this);
    debugConsoleAction->setObjectName(QStringLiteral("actionDebugConsole"));
    debugConsoleAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_D));
    debugConsoleAction->setShortcutContext(Qt::ApplicationShortcut);
    // An action of the window itself: its shortcut works while it sits in no menu.
    addAction(debugConsoleAction);
    connect(debugConsoleAction, &QAction::triggered, this, &MainWindow::showDebugConsole);
}

DebugWindow *MainWindow::debugConsole() const
{
    return debugWindow;
}

void MainWindow::showDebugConsole()
{
    if (!debugWindow) {
        // A window of its own that goes with the main window, and with it the machine it uses.
        debugWindow = new DebugWindow(this);
        debugWindow->setWindowFlag(Qt::Window);
        debugWindow->setAttribute(Qt::WA_DeleteOnClose);
        debugWindow->setMachine(machine);
        if (machine->isConnected())
            debugWindow->onConnected();
    }
    debugWindow->show();
    debugWindow->raise();
    debugWindow->activateWindow();
}
