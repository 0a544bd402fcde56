// The editing roads of the main window on arbitrary bytes: each input is decoded into a walk of
// the user's own commands, pressed on one window that lives for the whole run, and the document
// is saved and opened again after the walk and wherever the walk asks. A difference between
// what was saved and what came back, or an opening that tells of something left out, ends the
// run with the walk that led to it.
//
// HC_ROADWALK_AVOID leaves known faults out of the walks while they are being mended, so that
// a long run finds the next one, or characters a run means to leave aside: a list of "blanks"
// (form feeds, vertical tabs, no-break spaces), "controls" (other characters XML cannot hold),
// "scripts" (blanks, breaks and letters of other kinds and pictographs), "groups" (more than
// 250 levels) and "texts" (more text than a document may draw in all the walk's texts
// together), or "all". HC_ROADWALK_BOUND is the seconds one walk may take (300 when unset): a
// walk past it ends the run with its steps, as any other finding does.
#include "fuzzsupport.h"

#include <roadwalk.h>

#include <svg/rasterpicture.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

RoadWalk::Avoid avoidFromEnvironment()
{
    const QStringList words = qEnvironmentVariable("HC_ROADWALK_AVOID").split(u',');
    const auto named = [&words](const char *name) {
        return words.contains(QLatin1String(name)) || words.contains(u"all"_qs);
    };
    RoadWalk::Avoid avoid;
    avoid.unusualBlanks = named("blanks");
    avoid.controlCharacters = named("controls");
    avoid.otherScripts = named("scripts");
    avoid.deepGroups = named("groups");
    avoid.textsBeyondTheBound = named("texts");
    return avoid;
}

// The program's window over a home of its own, made once: a window per input would spend
// most of the run building windows.
struct Program
{
    Program()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        RasterPicture::applyAllocationLimit();
        application = new QApplication(argc, argv);
        if (!home.setUp())
            std::abort();
        home.seedSettings();
        window = new MainWindow(nullptr, quietMachine());
        window->show();
        walker = new RoadWalk::Walker(window, home.home.path());
    }

    AppTestHome home;
    QApplication *application = nullptr;
    MainWindow *window = nullptr;
    RoadWalk::Walker *walker = nullptr;
    RoadWalk::Avoid avoid = avoidFromEnvironment();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Program *program = new Program;
    const QList<RoadWalk::Step> steps
            = RoadWalk::decode(QByteArrayView(data, qsizetype(size)), program->avoid);
    if (const QString difference = program->walker->walk(steps); !difference.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(difference));
        std::abort();
    }
    return 0;
}
