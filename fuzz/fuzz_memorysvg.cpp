// The memory check of a drawing against the SVG importer's own reader on the same bytes: the
// tree it builds holds no more elements, characters of text and attribute values than the
// check counted, whatever the file hides in its declaration, encoding or markup.
#include "fuzzsupport.h"
#include "readcounts.h"

#include <svgtree_p.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack(
            [&] {
                const QByteArray contents = fuzzInput(data, size);
                const ContentMemory counted = ContentMemory::ofDrawing(contents);
                SvgTree::Document tree;
                if (!tree.parse(contents))
                    return;
                // The tree as the importer reads it, walked in document order.
                ReadCounts read;
                const SvgTree::Node *top = tree.documentNode();
                for (const SvgTree::Node *node = top->firstChild; node;) {
                    if (node->isElement()) {
                        ++read.elements;
                        for (quint32 i = 0; i < node->attributeCount; ++i)
                            read.characters += node->attributes[i].value.size();
                    } else if (node->kind == SvgTree::Node::Kind::Text
                               || node->kind == SvgTree::Node::Kind::CData) {
                        read.characters += node->text.size();
                    }
                    if (node->firstChild) {
                        node = node->firstChild;
                        continue;
                    }
                    while (node != top && !node->next)
                        node = node->parent;
                    node = node == top ? nullptr : node->next;
                }
                if (read.elements > counted.readElements
                    || read.characters > counted.readCharacters)
                    std::abort();
            },
            GuiThreadStackBytes);
    return 0;
}
