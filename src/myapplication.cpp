/*
 * Passes the file of a FileOpen event to the main window, or drops it while there is none;
 * QApplication then handles the event as usual.
 */
#include "myapplication.h"

#include "mainwindow.h"

#include <QFileOpenEvent>

MyApplication::MyApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

MyApplication::~MyApplication() = default;

bool MyApplication::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen && mainWindow)
        mainWindow->loadProject(static_cast<QFileOpenEvent *>(event)->file());
    return QApplication::event(event);
}
