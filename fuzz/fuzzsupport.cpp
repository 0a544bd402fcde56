#include "fuzzsupport.h"

#include <svg/rasterpicture.h>

#include <QGuiApplication>
#include <QThread>

#include <cstdlib>
#include <memory>

void startFuzzApplication()
{
    static QGuiApplication *application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        // The limits the program runs with, so that what it refuses is refused here too.
        RasterPicture::applyAllocationLimit();
        return new QGuiApplication(argc, argv);
    }();
    Q_UNUSED(application)
}

void runOnSmallStack(const std::function<void()> &work, size_t stackBytes)
{
    bool ran = false;
    const std::unique_ptr<QThread> thread(QThread::create([&work, &ran] {
        work();
        ran = true;
    }));
    thread->setStackSize(uint(stackBytes));
    thread->start();
    // A thread that could not start would pass every input unread.
    if (!thread->wait() || !ran)
        std::abort();
}
