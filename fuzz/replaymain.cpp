// Runs a fuzz target over the files and every file of the folders given on the command line, as
// libFuzzer would run a single input. Missing folders are skipped; an empty set of inputs is an
// error. Each input, read and run, has HC_REPLAY_INPUT_SECONDS (default 60) before the replay
// fails: an input that makes a reader wait for good, or work far beyond what its size asks, is
// a fault as much as a crash.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

// The input being replayed, for the report of one that overran its time.
char current[4096];

void overran(int)
{
    static const char lead[] = "replay: an input took longer than its bound: ";
    (void)!write(STDERR_FILENO, lead, sizeof lead - 1);
    (void)!write(STDERR_FILENO, current, std::strlen(current));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(3);
}

unsigned inputSeconds()
{
    const char *text = std::getenv("HC_REPLAY_INPUT_SECONDS");
    const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
    return seconds > 0 ? unsigned(seconds) : 60;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    const unsigned bound = inputSeconds();
    std::signal(SIGALRM, overran);
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        QStringList paths;
        // Anything but a folder is an input, a FIFO too.
        if (QFileInfo(argument).exists() && !QFileInfo(argument).isDir()) {
            paths << argument;
        } else {
            QDirIterator it(argument, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                paths << it.next();
        }
        for (const QString &path : std::as_const(paths)) {
            std::snprintf(current, sizeof current, "%s", qPrintable(path));
            alarm(bound);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            std::fprintf(stderr, "replaying %s\n", qPrintable(path));
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                   size_t(bytes.size()));
            alarm(0);
            ++inputs;
        }
    }
    std::fprintf(stderr, "%d inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;
}
