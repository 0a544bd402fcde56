// The project file reader on arbitrary bytes, answering yes to every question so that the
// migration paths run too, and the writer on whatever it read: what it writes must be XML
// again, whatever names and text the reader let through. The first pass over the file, made by
// the strict scanner where it is sure, must give exactly what the stream reader's pass gives.
// The count of what the project needs in memory, made before it is read, reads the same bytes
// whatever memory the machine has.
#include "fuzzsupport.h"

#include <document/contentmemory.h>
#include <document/project.h>
#include <document/projectloader.h>
#include <projecttext_p.h>

#include <QDir>
#include <QTemporaryFile>

#include <cstdlib>
#include <memory>

namespace {

bool sameView(QByteArrayView a, QByteArrayView b)
{
    return a.isNull() == b.isNull() && a.data() == b.data() && a.size() == b.size();
}

bool sameElement(const ProjectOutline &a, const ProjectOutline::Element &first,
                 const ProjectOutline &b, const ProjectOutline::Element &second)
{
    if (first.attributeCount != second.attributeCount)
        return false;
    for (const QStringView name : ProjectOutline::attributeNames()) {
        const QString one = a.attribute(first, name);
        const QString other = b.attribute(second, name);
        if (a.hasAttribute(first, name) != b.hasAttribute(second, name) || one != other
            || one.isNull() != other.isNull())
            return false;
    }
    return true;
}

bool sameSplit(const ProjectText &a, const ProjectText &b)
{
    if (a.tooDeep != b.tooDeep || a.xml != b.xml || a.artwork.size() != b.artwork.size()
        || a.outline.has_value() != b.outline.has_value())
        return false;
    for (qsizetype i = 0; i < a.artwork.size(); ++i) {
        if (!sameView(a.artwork.at(i), b.artwork.at(i)))
            return false;
    }
    if (!a.outline)
        return true;
    const ProjectOutline &one = *a.outline;
    const ProjectOutline &other = *b.outline;
    if (!sameElement(one, one.root, other, other.root) || one.items.size() != other.items.size()
        || one.placements.size() != other.placements.size())
        return false;
    for (size_t i = 0; i < one.items.size(); ++i) {
        const ProjectOutline::Item &x = one.items[i];
        const ProjectOutline::Item &y = other.items[i];
        if (!sameElement(one, x.element, other, y.element) || x.groupFirst != y.groupFirst
            || !sameView(x.artwork, y.artwork) || !sameView(x.text, y.text))
            return false;
    }
    for (size_t i = 0; i < one.placements.size(); ++i) {
        const ProjectOutline::Placement &x = one.placements[i];
        const ProjectOutline::Placement &y = other.placements[i];
        if (!sameElement(one, x.element, other, y.element) || x.tag != y.tag || x.depth != y.depth
            || x.end != y.end)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                const QByteArray contents = fuzzInput(data, size);
                Q_UNUSED(ContentMemory::of(contents).bytes());
                const int limit = ProjectLoader::MaxElementDepth;
                if (const std::optional<ProjectText> fast = ProjectText::splitFast(contents, limit);
                    fast && !sameSplit(*fast, ProjectText::splitByStreamReader(contents, limit)))
                    std::abort();

                QTemporaryFile file(QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX.hvpj"));
                if (!file.open())
                    return;
                file.write(contents);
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
