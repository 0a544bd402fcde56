#include "fuzzsupport.h"

#include <svg/rasterpicture.h>

#include <QGuiApplication>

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
