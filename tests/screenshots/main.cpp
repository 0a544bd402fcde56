// Saves a picture of every registered window and dialog as <folder>/<name>.png.
//
//     hc_screenshots <folder> [name-part]
//
// scripts/screenshots.sh runs it under Xvfb; the test run runs it under the offscreen platform
// so that every scene at least builds and shows.

#include "screenshots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPalette>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTextStream>
#include <QWindow>

#include <map>
#include <string>

namespace {

std::map<std::string, Screenshots::Factory> &registry()
{
    static std::map<std::string, Screenshots::Factory> scenes;
    return scenes;
}

// The application's own look, so the pictures show what users see.
void applyApplicationLook(QApplication &app)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette(QColor(0xE2, 0xE2, 0xE2));
    const QColor edge(0xCC, 0xCC, 0xCC);
    for (auto role :
         {QPalette::Shadow, QPalette::Mid, QPalette::Dark, QPalette::Midlight, QPalette::Light})
        palette.setColor(role, edge);
    palette.setColor(QPalette::Window, QColor(0xE2, 0xE2, 0xE2));
    QApplication::setPalette(palette);
    QFont font = app.font();
    font.setPixelSize(14);
    QApplication::setFont(font);
}

// Lets the window settle: layouts, pictures loaded on show, animations past their first frame.
void settle(QWidget *window)
{
    QElapsedTimer timer;
    timer.start();
    const auto exposed = [window] {
        return window->windowHandle() && window->windowHandle()->isExposed();
    };
    while (!exposed() && timer.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    timer.restart();
    while (timer.elapsed() < 400) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The program's event loop deletes what was handed to deleteLater (replaced list cells,
        // for one); processEvents outside any loop leaves it on screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Each picture starts from nothing stored: settings or libraries an earlier case, or an earlier
// run, left behind would otherwise change what the next one shows (a machine with air assist
// adds a row to the laser settings, for one). Only the test-mode folders are touched.
void forgetStoredState()
{
    const bool testMode = QStandardPaths::isTestModeEnabled();
    QStandardPaths::setTestModeEnabled(true);
    for (const auto location :
         {QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation,
          QStandardPaths::AppConfigLocation, QStandardPaths::CacheLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        if (path.contains(QStringLiteral("/.qttest/")))
            QDir(path).removeRecursively();
    }
    QStandardPaths::setTestModeEnabled(testMode);
}

} // namespace

bool Screenshots::add(const char *name, Factory make)
{
    registry().emplace(name, std::move(make));
    return true;
}

Screenshots::Factory Screenshots::find(const char *name)
{
    const auto found = registry().find(name);
    return found == registry().end() ? Factory() : found->second;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        err << "usage: hc_screenshots <folder> [name-part]\n";
        return 2;
    }
    const QDir folder(args.at(1));
    if (!folder.mkpath(QStringLiteral("."))) {
        err << "cannot create " << folder.path() << "\n";
        return 1;
    }
    const QString filter = args.size() > 2 ? args.at(2) : QString();
    applyApplicationLook(app);

    int failures = 0;
    int saved = 0;
    for (const auto &[key, make] : registry()) {
        const QString name = QString::fromStdString(key);
        if (!filter.isEmpty() && !name.contains(filter))
            continue;
        forgetStoredState();
        Screenshots::Scene scene = make();
        if (!scene.window) {
            err << name << ": no window\n";
            ++failures;
            continue;
        }
        scene.window->show();
        settle(scene.window);
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        if (!scene.window->grab().save(path)) {
            err << name << ": cannot write " << path << "\n";
            ++failures;
            continue;
        }
        ++saved;
        scene.window->close();
    }
    QTextStream(stdout) << saved << " pictures in " << folder.path() << "\n";
    return failures == 0 ? 0 : 1;
}
