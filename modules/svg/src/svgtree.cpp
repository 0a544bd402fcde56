/*
 * Builds an XML tree in memory from text or from a DOM, lets callers edit and copy it, and writes
 * it back as a DOM or as the first bytes of its serialisation. Nodes, attribute arrays and stored
 * texts come out of one arena and are not freed singly, so unlinked nodes and outgrown arrays stay
 * readable until the Document goes. Parsing tries readFast first and, where that gives up, clears
 * the partial tree and starts again in parseParts. Both paths link a node under the current
 * parent, list elements in m_elements and then call nodeRead. Whole-tree walks use parent and
 * sibling links or an explicit stack.
 */
#include "svgtree_p.h"

#include "boundedxmlreader.h"

#include <QDomDocument>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

using namespace Qt::StringLiterals;

namespace SvgTree {

namespace {

// Present but empty texts must not read as absent, so they point here.
constexpr char16_t EmptyText[1] = {0};

// The next node in document order within `subtree`, or nullptr.
const Node *nextInOrder(const Node *subtree, const Node *node, bool enterChildren = true)
{
    // With enterChildren false the walk passes over everything below `node` and goes on with what
    // follows it.
    if (enterChildren && node->firstChild)
        return node->firstChild;
    // Climbs until an ancestor has a next sibling. Stopping at `subtree` keeps the walk from
    // running into the siblings of the subtree itself. `node` has to lie in `subtree`, or the
    // climb would run past the topmost parent into a null pointer. In a(b(c), d), the step after c
    // climbs to b and returns d; the step after d reaches a and ends.
    while (node != subtree) {
        if (node->next)
            return node->next;
        node = node->parent;
    }
    return nullptr;
}

bool isSpacingOnly(QStringView text)
{
    // Empty text counts as spacing too, since all_of holds for an empty range.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// The escaping of the DOM writer: attribute values also keep their line breaks and tabs. Stops
// once `out` is longer than `limit`, for a writer that needs only the start.
void appendEscaped(QString &out, QStringView text, bool attribute,
                   qsizetype limit = std::numeric_limits<qsizetype>::max())
{
    for (const QChar c : text) {
        // The limit is compared with the whole of `out`, including what the caller had already put
        // there, and before each character. A start at or below the limit can therefore end at
        // most six characters above it, the length of &quot;.
        if (out.size() > limit)
            return;
        switch (c.unicode()) {
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'&':
            out += u"&amp;";
            break;
        case u'"':
            out += attribute ? u"&quot;"_s : u"\""_s;
            break;
        case u'\n':
            out += attribute ? u"&#xa;"_s : u"\n"_s;
            break;
        case u'\r':
            out += attribute ? u"&#xd;"_s : u"\r"_s;
            break;
        case u'\t':
            out += attribute ? u"&#x9;"_s : u"\t"_s;
            break;
        default:
            out += c;
        }
    }
}

bool isTextLike(const Node *node)
{
    // Null counts as not text, so callers can pass firstChild, lastChild or next without a test of
    // their own.
    return node && (node->kind == Node::Kind::Text || node->kind == Node::Kind::CData);
}

} // namespace

// Compares names exactly, in array order. The pointer leads into the element's own array, so
// removeAttribute can shift another attribute under it, and setAttribute can leave it pointing at
// an outgrown array.
const Attribute *Node::findAttribute(QStringView attributeName) const
{
    for (quint32 i = 0; i < attributeCount; ++i) {
        if (attributes[i].name == attributeName)
            return attributes + i;
    }
    return nullptr;
}

QStringView Node::attribute(QStringView attributeName, QStringView fallback) const
{
    // The test is for the attribute and not for its text, so an empty value does not bring in the
    // fallback.
    const Attribute *found = findAttribute(attributeName);
    return found ? found->value : fallback;
}

Node *Node::firstChildElement() const
{
    Node *child = firstChild;
    while (child && !child->isElement())
        child = child->next;
    return child;
}

Node *Node::nextSiblingElement() const
{
    Node *sibling = next;
    while (sibling && !sibling->isElement())
        sibling = sibling->next;
    return sibling;
}

Node *nextElementNamed(const Node *subtree, const Node *from, QStringView name)
{
    // The search starts after `from`, so `from` itself is not a result, and passing the last hit
    // back in continues with the next one. When `from` is the subtree's top, its descendants are
    // searched.
    for (const Node *node = nextInOrder(subtree, from); node; node = nextInOrder(subtree, node)) {
        if (node->isElement() && node->name == name)
            return const_cast<Node *>(node);
    }
    return nullptr;
}

namespace {

#ifdef Q_OS_LINUX
// 2 MiB, used below as the smallest request that gets this treatment, as the alignment and as the
// unit of size.
constexpr size_t HugePage = size_t(2) << 20;
#endif

} // namespace

void *BlockResource::do_allocate(size_t bytes, size_t alignment)
{
#ifdef Q_OS_LINUX
    if (bytes >= HugePage && alignment <= HugePage) {
        // Rounded up to whole huge pages, because aligned_alloc wants a size that is a multiple of
        // the alignment: a request of 3 MiB becomes 4 MiB.
        const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        if (void *block = std::aligned_alloc(HugePage, rounded)) {
            // This is only advice to the kernel. The block is usable whether or not it is taken,
            // so the result is not looked at.
            madvise(block, rounded, MADV_HUGEPAGE);
            return block;
        }
        // A memory resource must report failure by throwing; the arena would take a null return
        // for a usable block.
        throw std::bad_alloc();
    }
#endif
    return ::operator new(bytes, std::align_val_t(alignment));
}

void BlockResource::do_deallocate(void *p, size_t bytes, size_t alignment)
{
    Q_UNUSED(bytes); // The size picks the kind of block only where huge pages exist.
#ifdef Q_OS_LINUX
    // This has to stay the same test as in do_allocate, since memory from aligned_alloc must go to
    // free and the rest to the aligned operator delete. It works because a resource is handed back
    // the same size and alignment that were asked for, not the rounded size.
    if (bytes >= HugePage && alignment <= HugePage) {
        std::free(p);
        return;
    }
#endif
    ::operator delete(p, std::align_val_t(alignment));
}

bool BlockResource::do_is_equal(const std::pmr::memory_resource &other) const noexcept
{
    // Two separate resources count as different, so memory is given back through the one it came
    // from.
    return this == &other;
}

// m_blocks is declared before m_arena, so it exists when the arena is built and is still there
// when the arena's destructor returns its blocks. The first block is meant to be about 64 KiB;
// later ones grow, and only those of 2 MiB or more take the huge page path.
Document::Document()
    : m_arena(64 * 1024, &m_blocks)
{
    // A Node starts out as an Element, so without this the document node would pass isElement().
    m_document.kind = Node::Kind::Document;
}

Document::~Document() = default;

Node *Document::newNode(Node::Kind kind)
{
    // No destructor is run for these nodes. That holds as long as Node has only views, pointers
    // and plain numbers; a member owning memory, such as a QString, would leak.
    Node *node = new (m_arena.allocate(sizeof(Node), alignof(Node))) Node;
    node->kind = kind;
    return node;
}

QStringView Document::store(QStringView text)
{
    // Null and empty input both give a non-null view of length 0, so a stored text can be told
    // from one that was not set.
    if (text.isEmpty())
        return QStringView(EmptyText, 0);
    auto *copy = static_cast<char16_t *>(
            m_arena.allocate(size_t(text.size()) * sizeof(char16_t), alignof(char16_t)));
    // No terminating zero is copied, so the result must be used with its length and not as a
    // C-style string.
    std::memcpy(copy, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return QStringView(copy, text.size());
}

Node *Document::createElement(QStringView name)
{
    Node *element = newNode(Node::Kind::Element);
    element->name = store(name);
    return element;
}

// Replaces the value of the first attribute with this name, or adds one at the end. Only the views
// are kept, so a text from a temporary QString has to go through store() first.
void Document::setAttribute(Node *element, QStringView name, QStringView value)
{
    // A null value would make attribute() return a null view for an attribute that is there.
    if (value.isNull())
        value = QStringView(EmptyText, 0);
    for (quint32 i = 0; i < element->attributeCount; ++i) {
        if (element->attributes[i].name == name) {
            element->attributes[i].value = value;
            return;
        }
    }
    if (element->attributeCount == element->attributeCapacity) {
        // The capacity goes 0, 4, 8, 16 and so on, while an element read with exactly 5 attributes
        // grows to 10. The old array is left in the arena, so doubling also limits how much is
        // left behind.
        const quint32 capacity = std::max<quint32>(4, element->attributeCapacity * 2);
        auto *grown = static_cast<Attribute *>(
                m_arena.allocate(capacity * sizeof(Attribute), alignof(Attribute)));
        std::copy_n(element->attributes, element->attributeCount, grown);
        element->attributes = grown;
        element->attributeCapacity = capacity;
    }
    element->attributes[element->attributeCount++] = Attribute{name, value};
}

void Document::removeAttribute(Node *element, QStringView name)
{
    for (quint32 i = 0; i < element->attributeCount; ++i) {
        if (element->attributes[i].name == name) {
            // Moves the later attributes down one place, which keeps their order for the
            // serialisation: removing a from a, b, c leaves b, c. The capacity stays, so the free
            // place is used by the next attribute added. A name that is not there changes nothing.
            std::copy(element->attributes + i + 1, element->attributes + element->attributeCount,
                      element->attributes + i);
            --element->attributeCount;
            return;
        }
    }
}

// Links the child as the last one under `parent`. Its old links are overwritten without telling a
// former parent or siblings, so the child must not be linked elsewhere at the time. Its own
// children come along untouched.
void Document::appendChild(Node *parent, Node *child)
{
    child->parent = parent;
    child->previous = parent->lastChild;
    child->next = nullptr;
    if (parent->lastChild)
        parent->lastChild->next = child;
    else
        parent->firstChild = child;
    parent->lastChild = child;
}

void Document::removeChildren(Node *parent)
{
    // Only the parent link of each child is cut. The children remain chained to each other through
    // next and previous and stay in the arena, so pointers to them are still valid.
    for (Node *child = parent->firstChild; child; child = child->next)
        child->parent = nullptr;
    parent->firstChild = parent->lastChild = nullptr;
}

Node *Document::clone(const Node *node)
{
    // The copy shares the views of names and texts with its source, so these must live as long as
    // this tree. The attribute array is its own, so that setAttribute on one of the two does not
    // show in the other.
    const auto copyOne = [this](const Node *source) {
        Node *copy = newNode(source->kind);
        copy->name = source->name;
        copy->text = source->text;
        if (source->attributeCount > 0) {
            copy->attributes = static_cast<Attribute *>(m_arena.allocate(
                    source->attributeCount * sizeof(Attribute), alignof(Attribute)));
            std::copy_n(source->attributes, source->attributeCount, copy->attributes);
            // The capacity is exact, so the first attribute added to a copy moves its array to a
            // larger one.
            copy->attributeCount = copy->attributeCapacity = source->attributeCount;
        }
        return copy;
    };
    Node *top = copyOne(node);
    // Subtrees are finished last pushed first, but the order of siblings does not depend on that:
    // all children of a node are appended in one go before any of them is expanded.
    std::vector<std::pair<const Node *, Node *>> pending{{node, top}};
    while (!pending.empty()) {
        // The pair is copied out before pop_back, because the entry is gone after it and the
        // emplace_back below may move the storage.
        const auto [source, copy] = pending.back();
        pending.pop_back();
        for (const Node *child = source->firstChild; child; child = child->next) {
            Node *childCopy = copyOne(child);
            appendChild(copy, childCopy);
            pending.emplace_back(child, childCopy);
        }
    }
    return top;
}

Node *Document::root() const
{
    return m_document.firstChildElement();
}

bool Document::parse(const QByteArray &data, const std::function<void(Node *)> &nodeRead,
                     Reader reader)
{
    // Without a callback there is nothing to count, so both cases share the simple path.
    // Reader::StreamReader leaves the flag false and, through the &&, does not run readFast at
    // all.
    if (reader == Reader::StreamReader || !nodeRead) {
        m_readByOwnReader = reader == Reader::Any && readFast(data, nodeRead);
        if (m_readByOwnReader)
            return true;
        // Must come before parseParts, which appends to m_document: the nodes of the broken-off
        // reading would otherwise stay in front of the new ones.
        forgetRead();
        return parseParts({QByteArrayView(data)}, nodeRead);
    }
    // Both readers give the same nodes in the same order up to where the own reader stops, so
    // the stream reader announces only the ones after those: the reader of the announcements
    // sees each node of the document once, as from one reader.
    qsizetype announced = 0;
    m_readByOwnReader = readFast(data, [&](Node *node) {
        ++announced;
        nodeRead(node);
    });
    if (m_readByOwnReader)
        return true;
    forgetRead();
    // Skips as many nodes as were announced before. If readFast announced 3 nodes and then gave
    // up, the first 3 from parseParts join the tree silently and the fourth is the next one
    // nodeRead sees. A change to which nodes one reader makes, or in what order, has to be made in
    // the other too.
    return parseParts({QByteArrayView(data)}, [&](Node *node) {
        if (announced > 0)
            --announced;
        else
            nodeRead(node);
    });
}

bool Document::parseWrapped(QByteArrayView element)
{
    // Put together in one allocation: every item of a project comes this way.
    QByteArray text;
    // The 11 extra bytes are the 5 of the opening tag and the 6 of the closing one.
    text.reserve(element.size() + 11);
    text.append("<svg>").append(element).append("</svg>");
    m_readByOwnReader = readFast(text, {});
    if (m_readByOwnReader)
        return true;
    forgetRead();
    return parseParts({QByteArrayView("<svg>"), element, QByteArrayView("</svg>")});
}

bool Document::parseParts(std::initializer_list<QByteArrayView> parts,
                          const std::function<void(Node *)> &nodeRead)
{
    // Content after the document element is only seen as the whole reader sees it when it
    // arrives in one piece.
    BoundedXmlReader tokens(parts);
    const QXmlStreamReader &reader = tokens.reader();

    Node *current = &m_document;
    const auto add = [&](Node *node) {
        // Linked before it is announced, so the callback can look at the parent and earlier
        // siblings. An element's children are not there yet.
        appendChild(current, node);
        if (node->isElement())
            m_elements.push_back(node);
        if (nodeRead)
            nodeRead(node);
    };
    for (;;) {
        const QXmlStreamReader::TokenType token = tokens.next();
        // Invalid is how the stream reader reports an error. The nodes read up to there stay in
        // the tree, and the return below turns the error into false.
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        switch (token) {
        case QXmlStreamReader::StartDocument:
            m_version = reader.documentVersion().toString();
            m_encoding = reader.documentEncoding().toString();
            m_standalone = reader.isStandaloneDocument();
            break;
        case QXmlStreamReader::DTD:
            m_doctypeName = reader.dtdName().toString();
            m_publicId = reader.dtdPublicId().toString();
            m_systemId = reader.dtdSystemId().toString();
            break;
        case QXmlStreamReader::StartElement: {
            Node *element = createElement(reader.qualifiedName());
            const QXmlStreamAttributes attributes = reader.attributes();
            if (!attributes.isEmpty()) {
                // The array is allocated at its exact size and filled in order, without the search
                // by name that setAttribute would do for each one.
                const auto count = quint32(attributes.size());
                element->attributes = static_cast<Attribute *>(
                        m_arena.allocate(count * sizeof(Attribute), alignof(Attribute)));
                for (const QXmlStreamAttribute &attribute : attributes) {
                    element->attributes[element->attributeCount++]
                            = Attribute{store(attribute.qualifiedName()), store(attribute.value())};
                }
                element->attributeCapacity = count;
            }
            add(element);
            // Set only after add(), which uses `current` as the parent of the new element.
            current = element;
            break;
        }
        case QXmlStreamReader::EndElement:
            current = current->parent;
            // Being back at the document node means the document element has just closed, so the
            // remaining input may now be handed over.
            if (current == &m_document)
                tokens.feedRest();
            break;
        case QXmlStreamReader::Characters: {
            // Character data outside the document element can only be spacing in well-formed XML,
            // and it gets no node.
            if (current == &m_document)
                break;
            const bool cdata = reader.isCDATA();
            if (!cdata && isSpacingOnly(reader.text()))
                break;
            Node *text = newNode(cdata ? Node::Kind::CData : Node::Kind::Text);
            text->text = store(reader.text());
            add(text);
            break;
        }
        case QXmlStreamReader::Comment: {
            Node *comment = newNode(Node::Kind::Comment);
            comment->text = store(reader.text());
            add(comment);
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            Node *instruction = newNode(Node::Kind::ProcessingInstruction);
            instruction->name = store(reader.processingInstructionTarget());
            instruction->text = store(reader.processingInstructionData());
            add(instruction);
            break;
        }
        // Other tokens, such as references to entities that could not be resolved, add no node.
        default:
            break;
        }
    }
    // Callers can get false after nodeRead has already seen nodes, since an error may come at the
    // very end of the text.
    return !reader.hasError() && root() != nullptr;
}

// A null element gives an "svg" without children. The "svg" is listed first in m_elements, as the
// root of a parsed document is.
void Document::wrap(const QDomElement &element)
{
    Node *svg = createElement(u"svg");
    appendChild(&m_document, svg);
    m_elements.push_back(svg);
    if (!element.isNull())
        copyFromDom(svg, element);
}

void Document::copyFromDom(Node *parent, const QDomNode &node)
{
    std::vector<std::pair<Node *, QDomNode>> pending{{parent, node}};
    while (!pending.empty()) {
        // Taken out before pop_back destroys the entry; the pushes further down may also move the
        // storage.
        auto [target, source] = std::move(pending.back());
        pending.pop_back();
        Node *copy = nullptr;
        switch (source.nodeType()) {
        case QDomNode::ElementNode: {
            const QDomElement element = source.toElement();
            copy = createElement(element.tagName());
            // Listed when taken off the stack and not when pushed, which is what puts m_elements
            // in document order.
            m_elements.push_back(copy);
            const QDomNamedNodeMap attributes = element.attributes();
            for (int i = 0; i < attributes.length(); ++i) {
                const QDomAttr attribute = attributes.item(i).toAttr();
                // The DOM returns QStrings that are gone after this statement, so both texts are
                // copied into the arena.
                setAttribute(copy, store(attribute.name()), store(attribute.value()));
            }
            break;
        }
        case QDomNode::TextNode:
        case QDomNode::CDATASectionNode:
            copy = newNode(source.isCDATASection() ? Node::Kind::CData : Node::Kind::Text);
            copy->text = store(source.nodeValue());
            break;
        case QDomNode::CommentNode:
            copy = newNode(Node::Kind::Comment);
            copy->text = store(source.nodeValue());
            break;
        case QDomNode::ProcessingInstructionNode:
            copy = newNode(Node::Kind::ProcessingInstruction);
            copy->name = store(source.toProcessingInstruction().target());
            copy->text = store(source.toProcessingInstruction().data());
            break;
        default:
            break;
        }
        // A node of another type is dropped together with everything below it, because its
        // children are not pushed.
        if (!copy)
            continue;
        appendChild(target, copy);
        // Children go on the stack last first, so they come off in document order.
        for (QDomNode child = source.lastChild(); !child.isNull(); child = child.previousSibling())
            pending.emplace_back(copy, child);
    }
}

QString Document::textContent(const Node *node) const
{
    QString text;
    // Starts with the node itself, so a text node gives its own text. For an element holding "x",
    // a child element with "y" and a CDATA section "z" the result is "xyz"; comments and
    // instructions add nothing.
    for (const Node *n = node; n; n = nextInOrder(node, n)) {
        if (isTextLike(n))
            text += n->text;
    }
    return text;
}

QString Document::declarationData() const
{
    // The DOM reader writes the declaration it read in this form.
    QString data = u"version='" + m_version + u'\'';
    // Version 1.0 with encoding UTF-8 and standalone set gives version='1.0' encoding='UTF-8'
    // standalone='yes'. Without standalone that last part is left out and not written as "no".
    if (!m_encoding.isEmpty())
        data += u" encoding='" + m_encoding + u'\'';
    if (m_standalone)
        data += u" standalone='yes'";
    return data;
}

QByteArray Document::serialisationStart(qsizetype bytes) const
{
    QString out;
    // UTF-8 never takes fewer bytes than UTF-16 code units, so this many characters suffice; one
    // more keeps a surrogate pair at the cut whole. A long attribute (path data) is cut short.
    const auto enough = [&] {
        return out.size() >= bytes;
    };

    // A non-empty version is the sign that the document had a declaration.
    if (!m_version.isEmpty())
        out += u"<?xml " + declarationData() + u"?>\n";
    if (!m_doctypeName.isEmpty()) {
        out += u"<!DOCTYPE " + m_doctypeName;
        if (!m_publicId.isEmpty())
            out += u" PUBLIC '" + m_publicId + u"' '" + m_systemId + u'\'';
        else if (!m_systemId.isEmpty())
            out += u" SYSTEM '" + m_systemId + u'\'';
        out += u">\n";
    }

    int depth = 0;
    const Node *node = m_document.firstChild;
    while (node && !enough()) {
        switch (node->kind) {
        case Node::Kind::Element:
            out += QString(depth, u' ') + u'<' + node->name;
            for (quint32 i = 0; i < node->attributeCount; ++i) {
                out += u' ' + node->attributes[i].name + u"=\"";
                // The limit is the whole output's size, so a value that crosses it is cut there.
                // The markup that still follows lies past the bytes returned.
                appendEscaped(out, node->attributes[i].value, true, bytes);
                out += u'"';
            }
            if (node->firstChild) {
                out += u'>';
                // A line break before text would become part of that text on reading, so an
                // element that starts with text keeps it on the same line.
                if (!isTextLike(node->firstChild))
                    out += u'\n';
                ++depth;
                node = node->firstChild;
                // Goes straight to the child; the loop that closes elements is only for nodes
                // without children.
                continue;
            }
            out += u"/>";
            break;
        case Node::Kind::Text:
            appendEscaped(out, node->text, false, bytes);
            break;
        case Node::Kind::CData:
            out += u"<![CDATA[" + node->text + u"]]>";
            break;
        case Node::Kind::Comment:
            out += u"<!--" + node->text + u"-->";
            break;
        case Node::Kind::ProcessingInstruction:
            out += u"<?" + node->name + u' ' + node->text + u"?>";
            break;
        case Node::Kind::Document:
            break;
        }
        // Closes the elements whose last child this was.
        while (node) {
            // A line break is written only where neither this node nor the next is text. So an
            // element a with an empty child b comes out as three lines, the second indented by one
            // blank, while one holding just the text x stays on a single line.
            if (!isTextLike(node) && !isTextLike(node->next))
                out += u'\n';
            if (node->next) {
                node = node->next;
                break;
            }
            // No further sibling, so the parent ends here and gets its closing tag. The loop then
            // looks at the parent's own next sibling, and so closes several levels in one go.
            // Reaching the document node ends the output.
            node = node->parent;
            if (!node || node == &m_document) {
                node = nullptr;
                break;
            }
            --depth;
            if (!isTextLike(node->lastChild))
                out += QString(depth, u' ');
            out += u"</" + node->name + u'>';
        }
    }
    // The cut is made in bytes and may fall inside a character of several bytes, so the end need
    // not be valid UTF-8.
    return out.toUtf8().left(bytes);
}

bool Document::serialisationStartMayContain(qsizetype bytes,
                                            std::initializer_list<QLatin1StringView> words) const
{
    // Without a declaration, a document type or CDATA sections the serialisation's own markup is
    // punctuation, blanks, indentation and entities of lower-case letters, so a word of letters
    // with a capital lies within one name, value, text or comment. Each character there is
    // written at or after the place it has among them, so those after the first `bytes` are
    // beyond the bytes looked at. Adjacent character data would join into one run of letters:
    // that is left to the search.
    const auto isLetter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    const auto isCapital = [](char c) {
        return c >= 'A' && c <= 'Z';
    };
    // The first letters of the words, for a look at each character that costs one test.
    quint64 firstLetters = 0;
    for (const QLatin1StringView word : words) {
        // The reasoning above holds only for words of letters with at least one capital. Any other
        // word, an empty one included, gets the cautious answer true, which sends the caller to
        // the real search.
        if (word.isEmpty() || !std::all_of(word.begin(), word.end(), isLetter)
            || std::none_of(word.begin(), word.end(), isCapital))
            return true;
        // One bit per letter, counted from 'A': 'A' is bit 0, 'Z' bit 25, 'a' bit 32 and 'z' bit
        // 57, so all of them fit in 64 bits.
        firstLetters |= quint64(1) << (word.front().unicode() - 'A');
    }
    if (!m_version.isEmpty() || !m_doctypeName.isEmpty())
        return true;

    // Counts only the characters of names, values and texts. Markup and longer encodings are left
    // out, so it is never ahead of the true position in the output and the look goes far enough.
    qsizetype seen = 0;
    const auto holds = [&](QStringView text) {
        // With 10 bytes to look at and 8 seen, only 2 more characters are taken. A word that
        // crosses this cut is not found, and it would not be whole within the bytes either.
        const QStringView part = text.first(std::min(text.size(), bytes - seen));
        seen += part.size();
        for (qsizetype i = 0; i < part.size(); ++i) {
            const char16_t c = part.at(i).unicode();
            // The range test has to come before the shift, which is only defined for amounts below
            // 64. The few signs between 'Z' and 'a' pass the range test but have no bit set.
            if (c < u'A' || c > u'z' || !(firstLetters >> (c - u'A') & 1))
                continue;
            for (const QLatin1StringView word : words) {
                if (word.front() == QLatin1Char(char(c)) && part.sliced(i).startsWith(word))
                    return true;
            }
        }
        return false;
    };
    for (const Node *node = m_document.firstChild; node && seen < bytes;
         node = nextInOrder(&m_document, node)) {
        switch (node->kind) {
        case Node::Kind::Element:
            if (holds(node->name))
                return true;
            for (quint32 i = 0; i < node->attributeCount; ++i) {
                // Name and value are looked at one by one, as the markup between them keeps a word
                // from running across both.
                if (holds(node->attributes[i].name) || holds(node->attributes[i].value))
                    return true;
            }
            break;
        case Node::Kind::Text:
            if (isTextLike(node->next) || holds(node->text))
                return true;
            break;
        case Node::Kind::Comment:
            if (holds(node->text))
                return true;
            break;
        case Node::Kind::ProcessingInstruction:
            if (holds(node->name) || holds(node->text))
                return true;
            break;
        case Node::Kind::CData:
        // The markup of a CDATA section has capitals of its own, which this look does not examine,
        // so the answer is left open.
        case Node::Kind::Document:
            return true;
        }
    }
    return false;
}

QDomNode Document::toDomNode(QDomDocument &document, const Node *node)
{
    const auto makeOne = [&document](const Node *source) -> QDomNode {
        switch (source->kind) {
        case Node::Kind::Element: {
            QDomElement element = document.createElement(source->name.toString());
            for (quint32 i = 0; i < source->attributeCount; ++i)
                element.setAttribute(source->attributes[i].name.toString(),
                                     source->attributes[i].value.toString());
            return element;
        }
        case Node::Kind::Text:
            return document.createTextNode(source->text.toString());
        case Node::Kind::CData:
            return document.createCDATASection(source->text.toString());
        case Node::Kind::Comment:
            return document.createComment(source->text.toString());
        case Node::Kind::ProcessingInstruction:
            return document.createProcessingInstruction(source->name.toString(),
                                                        source->text.toString());
        case Node::Kind::Document:
            break;
        }
        return QDomNode();
    };
    QDomNode top = makeOne(node);
    // A QDomNode is a handle to shared data, so appending through the copies on this stack builds
    // up the tree that `top` refers to.
    std::vector<std::pair<const Node *, QDomNode>> pending{{node, top}};
    while (!pending.empty()) {
        auto [source, copy] = std::move(pending.back());
        pending.pop_back();
        for (const Node *child = source->firstChild; child; child = child->next) {
            QDomNode childCopy = makeOne(child);
            copy.appendChild(childCopy);
            pending.emplace_back(child, childCopy);
        }
    }
    return top;
}

void Document::toDom(QDomDocument &document) const
{
    // Whatever the caller's document held is replaced. The document type has to be given at
    // construction, which is why there are two ways to make it.
    document = m_doctypeName.isEmpty() ? QDomDocument()
                                       : QDomDocument(QDomImplementation().createDocumentType(
                                               m_doctypeName, m_publicId, m_systemId));
    // The declaration is added as an instruction named "xml" and must come first, ahead of
    // comments and the document element.
    if (!m_version.isEmpty())
        document.appendChild(document.createProcessingInstruction(u"xml"_s, declarationData()));
    for (const Node *child = m_document.firstChild; child; child = child->next)
        document.appendChild(toDomNode(document, child));
}

} // namespace SvgTree
