// The project file reader on arbitrary bytes, answering yes to every question so that the
// migration paths run too, and the writer on whatever it read: what it writes must be XML
// again, whatever names and text the reader let through.
#include "fuzzsupport.h"

#include <document/project.h>
#include <document/projectloader.h>

#include <QDir>
#include <QTemporaryFile>

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                QTemporaryFile file(QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX.hvpj"));
                if (!file.open())
                    return;
                file.write(fuzzInput(data, size));
                file.flush();

                const auto yes = [](ProjectLoader::Question, const QString &) {
                    return true;
                };
                ProjectLoader::Report report;
                std::unique_ptr<Project> project(
                        ProjectLoader::load(file.fileName(), yes, &report));
                if (project && project->toDocument().documentElement().isNull())
                    std::abort();
            },
            GuiThreadStackBytes);
    return 0;
}
