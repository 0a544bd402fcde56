// The memory check of a project against the project's loader on the same bytes: what the loader
// takes of the heap at its most, counted where it takes it, stays within the figure the check
// admitted the project with, whatever the file hides in its declaration, encoding or markup.
#include "allocationcount.h"
#include "fuzzsupport.h"

#include <document/contentmemory.h>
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
                const QByteArray contents = fuzzInput(data, size);
                // A document type with a subset is refused before the check counts.
                if (ContentMemory::declaresDocumentType(contents))
                    return;
                const ContentMemory counted = ContentMemory::of(contents);
                if (counted.expandsBeyondBound || counted.reusesBeyondBound())
                    return;
                QTemporaryFile file(QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX.hvpj"));
                if (!file.open())
                    return;
                file.write(contents);
                file.flush();
                const auto yes = [](ProjectLoader::Question, const QString &) {
                    return true;
                };
                const qint64 taken = AllocationCount::peakOf([&] {
                    ProjectLoader::Report report;
                    std::unique_ptr<Project> project(
                            ProjectLoader::load(file.fileName(), yes, &report));
                });
                if (taken > counted.bytes())
                    std::abort();
            },
            GuiThreadStackBytes);
    return 0;
}
