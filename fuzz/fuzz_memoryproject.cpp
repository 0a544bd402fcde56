// The memory check of a project against the project's reader on the same bytes: the DOM the
// loader reads the file into holds no more elements, characters of text and attribute values
// than the check counted, whatever the file hides in its declaration, encoding or markup.
#include "fuzzsupport.h"
#include "readcounts.h"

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
                QDomDocument xml;
                if (!xml.setContent(contents, false))
                    return;
                const ReadCounts read = countDom(xml);
                if (read.elements > counted.readElements
                    || read.characters > counted.readCharacters)
                    std::abort();
            },
            GuiThreadStackBytes);
    return 0;
}
