// simulated-machine --kind gen1|gen2|nibbet|nibbetpro [--log FILE] [--line-time MS]
//                   [--rx-buffer N] [--drop-overflow] [--buffer-report] [--deceleration MS]
//                   [--hold-after-resume MS] [--spindle-restore MS] [--picture FILE]
// simulated-machine --help
//
// Runs one simulated machine of the test support on a pseudo-terminal so that the program itself
// can connect to it and run jobs. The one line written to standard output is the machine's port
// in the form the discovery variable HC_EXTRA_SERIAL_PORTS takes ("path|description|serial
// number"), so a script can hand it on as it is. The machine answers until SIGTERM or SIGINT,
// or until standard input ends when it is a pipe: a parent that dies takes its machine with it,
// while a script that starts it in the background (standard input /dev/null) keeps it until it
// is signalled.
//
// With --log, every line the machine receives is written to FILE as "received <line>" and every
// line it runs as "executed <line>", flushed as they come.
//
// The second-generation machine can be made as strict as a real Grbl board: --rx-buffer N gives
// it a receive buffer of N bytes that it states in its "$I" answer and that, as Grbl's ring
// buffer, holds one byte less; --drop-overflow loses the bytes that find it full, as a UART
// without flow control does; --buffer-report adds the buffer field ("Bf:") to its status
// reports. At its end the tool prints what overflowed to standard error.
//
// Its operator can be played too: --deceleration MS lets a hold report "Hold:1" for MS before it
// is complete (a cycle start meanwhile is ignored, as Grbl ignores it); --hold-after-resume MS
// presses the machine's hold button MS after every "~" it takes; --spindle-restore MS has it
// ignore a hold for MS after every cycle start and run on, as Grbl does while it restores the
// spindle (about 11 ms). On a pipe, the lines
// "hold" and "start" on standard input press its hold and cycle start buttons. Each line taken
// from standard input is answered on standard output with "took" and the line.
//
// The second-generation machine moves only at the user's command: the line "resume" on
// standard input tells it that the user has resumed (one "~" may come for it). At its end the
// tool counts the "~" it received against those resumes, and one that nobody asked for is an
// error: it says so on standard error and exits with status 3, as for a "!" sent again that
// was not the user's hold repeated after one the machine ignored.
//
// The maker's two engravers (--kind nibbet, the diode engraver; --kind nibbetpro, the CO2 one)
// also have a camera, and their lid is open: they answer a capture with the JPEG picture of
// --picture FILE, by default the photograph of a board in the work area that the tests use, as
// each engraver's camera takes it. With --log, their command-mode
// lines are logged as received lines too.

#include <support/simulatedengraver.h>
#include <support/simulatedgen1machine.h>
#include <support/simulatedgen2machine.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

void installStopHandlers()
{
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the signal must end the wait in poll() at once.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// Only a pipe (or socket) on standard input can say that whoever started us has gone. A file or
// /dev/null ends at once and would stop the machine before anyone connected, and reading a
// terminal from the background would stop us (SIGTTIN); there Ctrl-C ends the machine.
bool standardInputTellsParentGone()
{
    struct stat info = {};
    if (::fstat(STDIN_FILENO, &info) != 0)
        return false;
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

// Whether standard input has ended; what has come is appended to received.
bool standardInputEnded(int timeoutMs, QByteArray &received)
{
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, timeoutMs);
    if (ready <= 0)
        return false;
    if (input.revents & POLLIN) {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, n);
            // A pipe nobody reads lines from must not grow without end.
            if (received.size() > 4096)
                received.clear();
        }
        return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
    }
    return (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// What the main loop needs of either machine.
struct RunningMachine
{
    QString portName;
    SimulatedPortIdentity identity;
    std::function<QList<QByteArray>()> received;
    std::function<QList<QByteArray>()> executed;
    std::shared_ptr<void> owner;
};

template<typename Simulated>
RunningMachine makeMachine(const typename Simulated::Options &options,
                           QList<QByteArray> (Simulated::*received)() const)
{
    auto sim = std::make_shared<Simulated>(options);
    if (!sim->isValid())
        return {};
    RunningMachine machine;
    machine.portName = sim->portName();
    machine.identity = sim->identity();
    machine.received = [sim, received] {
        return (sim.get()->*received)();
    };
    machine.executed = [sim] {
        return sim->executedLines();
    };
    machine.owner = sim;
    return machine;
}

RunningMachine makeEngraver(SimulatedEngraver::Model model, const QByteArray &picture)
{
    SimulatedEngraver::Options options;
    options.model = model;
    // Open, so that Capture can be tried at once.
    options.lidOpen = true;
    // Firmware the program takes as it is, without asking for an update.
    if (model == SimulatedEngraver::Model::NibbetPro)
        options.controllerVersion = "1.2.1";
    auto sim = std::make_shared<SimulatedEngraver>(options);
    if (!sim->isValid())
        return {};
    // The id of the CO2 engraver's camera, whose lens the program corrects.
    if (model == SimulatedEngraver::Model::NibbetPro)
        sim->setValue("G34", "200");
    SimulatedEngraver::Picture answer;
    answer.jpeg = picture;
    sim->setPicture(answer);
    RunningMachine machine;
    machine.portName = sim->portName();
    machine.identity = sim->identity();
    machine.received = [sim] {
        return sim->events();
    };
    machine.executed = [sim] {
        return sim->gcodeLines();
    };
    machine.owner = sim;
    return machine;
}

// Appends what the machine has received and run since the last call.
class Log
{
public:
    explicit Log(std::FILE *file)
        : m_file(file)
    {}
    ~Log()
    {
        if (m_file)
            std::fclose(m_file);
    }
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    void update(const RunningMachine &machine)
    {
        if (!m_file)
            return;
        const bool received = write("received ", machine.received(), m_received);
        const bool executed = write("executed ", machine.executed(), m_executed);
        if (received || executed)
            std::fflush(m_file);
    }

private:
    bool write(const char *prefix, const QList<QByteArray> &lines, qsizetype &written)
    {
        const bool more = lines.size() > written;
        for (; written < lines.size(); ++written) {
            std::fputs(prefix, m_file);
            std::fwrite(lines.at(written).constData(), 1, size_t(lines.at(written).size()), m_file);
            std::fputc('\n', m_file);
        }
        return more;
    }

    std::FILE *m_file;
    qsizetype m_received = 0;
    qsizetype m_executed = 0;
};

const char *const Usage
        = "usage: simulated-machine --kind gen1|gen2|nibbet|nibbetpro [--log FILE]\n"
          "                         [--line-time MS] [--rx-buffer N] [--drop-overflow]\n"
          "                         [--buffer-report] [--deceleration MS]\n"
          "                         [--hold-after-resume MS] [--spindle-restore MS]\n"
          "                         [--picture FILE]\n";

int usage(const char *message)
{
    std::fprintf(stderr, "simulated-machine: %s\n%s", message, Usage);
    return 2;
}

// Asked for, the usage is the answer and goes where the answer goes: the standard output.
int help()
{
    std::fputs(Usage, stdout);
    std::fputs("\n"
               "Runs a simulated laser machine on a pseudo-terminal. Its one line of output,\n"
               "\"port|description|serial number\", is the form HC_EXTRA_SERIAL_PORTS takes,\n"
               "so that the program finds the machine. It runs until SIGTERM or SIGINT, or\n"
               "until standard input ends when that is a pipe.\n",
               stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    std::string kind;
    const char *logPath = nullptr;
    QString picturePath;
    double lineTimeMs = 0.0;
    int rxBuffer = 0;
    bool dropOverflow = false;
    bool bufferReport = false;
    double decelerationMs = 0.0;
    double holdAfterResumeMs = -1.0;
    double spindleRestoreMs = 0.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return help();
        if (arg == "--drop-overflow") {
            dropOverflow = true;
            continue;
        }
        if (arg == "--buffer-report") {
            bufferReport = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage(("missing value after " + arg).c_str());
        if (arg == "--rx-buffer") {
            char *end = nullptr;
            const long bytes = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || bytes < 32 || bytes > 65536)
                return usage("--rx-buffer takes bytes from 32 to 65536");
            rxBuffer = int(bytes);
        } else if (arg == "--kind") {
            kind = argv[++i];
        } else if (arg == "--picture") {
            picturePath = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--log") {
            logPath = argv[++i];
        } else if (arg == "--deceleration" || arg == "--hold-after-resume"
                   || arg == "--spindle-restore") {
            char *end = nullptr;
            const double ms = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(ms >= 0.0 && ms <= 60000.0))
                return usage((arg + " takes milliseconds from 0 to 60000").c_str());
            (arg == "--deceleration"        ? decelerationMs
             : arg == "--hold-after-resume" ? holdAfterResumeMs
                                            : spindleRestoreMs)
                    = ms;
        } else if (arg == "--line-time") {
            char *end = nullptr;
            lineTimeMs = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(lineTimeMs >= 0.0 && lineTimeMs <= 60000.0))
                return usage("--line-time takes milliseconds from 0 to 60000");
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }

    std::FILE *logFile = nullptr;
    if (logPath) {
        logFile = std::fopen(logPath, "w");
        if (!logFile) {
            std::fprintf(stderr, "simulated-machine: cannot write %s: %s\n", logPath,
                         std::strerror(errno));
            return 1;
        }
    }
    Log log(logFile);

    installStopHandlers();
    if (kind != "gen2"
        && (rxBuffer > 0 || dropOverflow || bufferReport || decelerationMs > 0.0
            || holdAfterResumeMs >= 0.0 || spindleRestoreMs > 0.0))
        return usage("--rx-buffer, --drop-overflow, --buffer-report, --deceleration, "
                     "--hold-after-resume and --spindle-restore are for --kind gen2");
    RunningMachine machine;
    // Says what the machine saw, at its end; the exit status.
    std::function<int()> report;
    // What the lines on standard input do; only the second-generation machine has buttons.
    std::function<void(const QByteArray &)> command = [](const QByteArray &) {
    };
    if (kind == "gen1") {
        SimulatedGen1Machine::Options options;
        options.lineTimeMs = lineTimeMs;
        machine = makeMachine<SimulatedGen1Machine>(options, &SimulatedGen1Machine::jobLines);
    } else if (kind == "gen2") {
        SimulatedGen2Machine::Options options;
        options.lineTimeMs = lineTimeMs;
        if (rxBuffer > 0) {
            options.budget = rxBuffer;
            options.statesBuffer = true;
            options.ringBuffer = true;
        }
        options.dropOverflow = dropOverflow;
        options.reportsBuffer = bufferReport;
        options.decelerationMs = decelerationMs;
        options.holdAfterCycleStartMs = holdAfterResumeMs;
        options.spindleRestoreMs = spindleRestoreMs;
        // Counted here and told at the end, with the exit status.
        options.failOnUnaskedCycleStart = false;
        options.failOnUnaskedHold = false;
        machine = makeMachine<SimulatedGen2Machine>(options, &SimulatedGen2Machine::lines);
        if (machine.owner) {
            const auto sim = std::static_pointer_cast<SimulatedGen2Machine>(machine.owner);
            command = [sim](const QByteArray &line) {
                if (line == "hold")
                    sim->pressHoldButton();
                else if (line == "start")
                    sim->pressCycleStartButton();
                else if (line == "resume")
                    sim->permitResume();
            };
            report = [sim] {
                std::fprintf(stderr,
                             "simulated-machine: most bytes held %d of %d, %d lines past the "
                             "buffer, %d bytes dropped, %d lines refused\n",
                             sim->maxInFlight(), sim->capacity(), sim->budgetViolations(),
                             sim->droppedBytes(), sim->errorCount());
                const int unasked = sim->unaskedCycleStarts();
                if (unasked > 0)
                    std::fprintf(stderr,
                                 "simulated-machine: %d of %d cycle starts (\"~\") came without "
                                 "a user's resume\n",
                                 unasked, sim->cycleStartRequests());
                const int unaskedHolds = sim->unaskedHolds();
                if (unaskedHolds > 0)
                    std::fprintf(stderr,
                                 "simulated-machine: %d feed holds (\"!\") repeated one the "
                                 "machine had not ignored\n",
                                 unaskedHolds);
                return unasked > 0 || unaskedHolds > 0 ? 3 : 0;
            };
        }
    } else if (kind == "nibbet" || kind == "nibbetpro") {
        if (picturePath.isEmpty())
            picturePath
                    = QStringLiteral(HC_PICTURE_DIR)
                      + (kind == "nibbet" ? "/engraver-capture.jpg" : "/engraver-pro-capture.jpg");
        QFile file(picturePath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "simulated-machine: cannot read the picture %s\n",
                         qPrintable(picturePath));
            return 1;
        }
        machine = makeEngraver(kind == "nibbet" ? SimulatedEngraver::Model::Nibbet
                                                : SimulatedEngraver::Model::NibbetPro,
                               file.readAll());
    } else {
        return usage("--kind must be gen1, gen2, nibbet or nibbetpro");
    }
    if (!machine.owner) {
        std::fprintf(stderr, "simulated-machine: cannot open a pseudo-terminal\n");
        return 1;
    }

    const QByteArray entry = (machine.portName + QLatin1Char('|') + machine.identity.description
                              + QLatin1Char('|') + machine.identity.serialNumber)
                                     .toLocal8Bit();
    std::printf("%s\n", entry.constData());
    std::fflush(stdout);

    constexpr int RoundMs = 20;
    const bool watchInput = standardInputTellsParentGone();
    QByteArray input;
    while (!stopRequested) {
        if (watchInput) {
            const bool ended = standardInputEnded(RoundMs, input);
            for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
                const QByteArray line = input.left(end).trimmed();
                command(line);
                input.remove(0, end + 1);
                // The machine's port and this pipe are read apart: whoever must know that a
                // line was taken before the port hears of it waits for this answer.
                std::printf("took %s\n", line.constData());
                std::fflush(stdout);
            }
            if (ended)
                break;
        } else {
            ::poll(nullptr, 0, RoundMs);
        }
        log.update(machine);
    }
    log.update(machine);
    return report ? report() : 0;
}
