// Pictures and drawings opened as artwork: the first byte picks the suffix the loader sees
// and whether loose stroke ends are joined; the rest is the file.
#include "fuzzsupport.h"

#include <document/imagedataloader.h>
#include <svg/rasterpicture.h>

#include <QDir>
#include <QTemporaryFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                if (size < 1)
                    return;
                static const char *const suffixes[]
                        = {"png", "jpg", "gif", "bmp", "tif", "svg", "dxf"};
                const char *suffix
                        = suffixes[(data[0] & 0x7f) % (sizeof(suffixes) / sizeof(*suffixes))];
                ImageLoadConfig config;
                config.integratePath = (data[0] & 0x80) != 0;
                QTemporaryFile file(QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX.")
                                    + QLatin1String(suffix));
                if (!file.open())
                    return;
                file.write(fuzzInput(data + 1, size - 1));
                file.flush();
                // Large pictures only cost time and memory; their decoding is Qt's. Keeping them
                // small lets the fuzzer spend its time on the loader's own paths.
                const QSize declared = RasterPicture::headerSize(fuzzInput(data + 1, size - 1));
                if (qint64(declared.width()) * declared.height() > 4'000'000)
                    return;
                ImageDataLoader::loadAndInstantiate(file.fileName(), config);
            },
            GuiThreadStackBytes);
    return 0;
}
