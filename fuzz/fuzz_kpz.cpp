// The KPZ project importer on arbitrary bytes: whatever the file holds, it yields a document
// (possibly empty) and a list of warnings, never a crash. The count of what the project needs in
// memory, made before it is read, reads the same bytes whatever memory the machine has.
#include "fuzzsupport.h"

#include <document/contentmemory.h>
#include <document/graphicgroup.h>
#include <document/kpzimporter.h>
#include <document/project.h>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                Q_UNUSED(ContentMemory::ofLegacyProject(fuzzInput(data, size)).bytes());
                KpzImporter importer{QString()};
                const std::unique_ptr<Project> project(
                        importer.createProject(fuzzInput(data, size)));
                Q_UNUSED(project->rootGroup()->sceneBoundingRect());
            },
            GuiThreadStackBytes);
    return 0;
}
