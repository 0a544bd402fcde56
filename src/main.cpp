#include "myapplication.h"
#include "startup.h"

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
    MyApplication application(argc, argv);
    // Tests start the program under a single-instance mark of their own.
    const Startup::Options options{qEnvironmentVariable("HALVANESTCREATOR_INSTANCE_KEY")};
    return Startup::run(application, QCoreApplication::arguments(), options);
}
