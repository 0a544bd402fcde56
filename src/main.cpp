#include "myapplication.h"
#include "startup.h"

#include <QCoreApplication>

#include <setting/debug.h>
#include <svg/processheap.h>

int main(int argc, char *argv[])
{
    Svg::askForLargePages(argv);
    // The released program prints nothing, Qt's own messages included.
    qInstallMessageHandler(Debug::discardMessage);
    // Imports free what they build; keeping that memory spares the next import its page faults.
    Svg::keepFreedHeap();

    Startup::prepareProcess();
    Startup::prepareLook();
    // Qt takes the name from the program's file otherwise: started through a link named
    // otherwise, as packagers install it, the program would look for its settings and data in
    // a folder of the link's name.
    QCoreApplication::setApplicationName(QStringLiteral("HalvanestCreator"));
    MyApplication application(argc, argv);
    // Tests start the program under a single-instance mark of their own.
    const Startup::Options options{qEnvironmentVariable("HALVANESTCREATOR_INSTANCE_KEY")};
    return Startup::run(application, QCoreApplication::arguments(), options);
}
