// Runs a fuzz target over random inputs until a number of seconds have passed, for a long run
// where libFuzzer is not at hand (an ordinary build):
//   walk_<target> <seconds> [seed] [folder]
// Each input is written to <folder>/input before it runs (default: the working folder), so that
// an input that ends the run is kept for replaying. Inputs are 1 to 64 bytes, most of them short.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seconds> [seed] [folder]\n", argv[0]);
        return 2;
    }
    const qint64 seconds = QByteArray(argv[1]).toLongLong();
    const quint32 seed
            = argc > 2 ? QByteArray(argv[2]).toUInt() : QRandomGenerator::system()->generate();
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::currentPath();
    QRandomGenerator random(seed);
    std::fprintf(stderr, "seed %u\n", seed);
    QElapsedTimer clock;
    clock.start();
    qint64 inputs = 0;
    while (clock.elapsed() < seconds * 1000) {
        const int size = 1 + int(random.bounded(8) == 0 ? random.bounded(64) : random.bounded(16));
        QByteArray input(size, Qt::Uninitialized);
        for (char &byte : input)
            byte = char(random.bounded(256));
        QFile file(folder + QStringLiteral("/input"));
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        file.close();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()),
                               size_t(input.size()));
        ++inputs;
    }
    std::fprintf(stderr, "%lld inputs in %lld s\n", inputs, clock.elapsed() / 1000);
    return 0;
}
