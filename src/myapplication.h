#pragma once

#include <QApplication>

class MainWindow;

// The application object. The operating system's request to open a file (a project
// double-clicked while the program runs) reaches the main window as an open command.
class MyApplication : public QApplication
{
public:
    MyApplication(int &argc, char **argv);
    ~MyApplication() override;

    // Not owned; null until the main window exists, and again once it is gone.
    MainWindow *mainWindow = nullptr;

protected:
    bool event(QEvent *event) override;
};
