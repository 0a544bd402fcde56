// The tree's own reader for the XML that drawings are made of, on the strict scanner that
// answers only for documents it reads whole and sure; whatever it leaves goes to the stream
// reader, which then reads the document from the start and has the last word.

#include "svgtree_p.h"
#include "xmlscanner.h"

#include <algorithm>

namespace SvgTree {

// Builds the tree from the scanner's calls. m_current is the innermost open element, or the
// document node outside the document element, and new nodes go under it. The handlers return false
// when a text cannot be decoded. The tree and the callback are held by reference, so both must
// outlive the reader.
class Document::FastReader final : public XmlScanner::Handler
{
public:
    FastReader(Document &tree, const std::function<void(Node *)> &nodeRead)
        : m_tree(tree)
        , m_nodeRead(nodeRead)
        , m_current(&tree.m_document)
    {}

    bool declaration(QByteArrayView encoding, bool standalone) override
    {
        // The scanner passes no version, so it is fixed here. It must not be empty, because the
        // writers take an empty version to mean that there was no declaration.
        m_tree.m_version = QStringLiteral("1.0");
        m_tree.m_encoding = QString::fromLatin1(encoding);
        m_tree.m_standalone = standalone;
        return true;
    }
    bool doctype(QByteArrayView name, QByteArrayView publicId, QByteArrayView systemId) override
    {
        m_tree.m_doctypeName = QString::fromLatin1(name);
        m_tree.m_publicId = QString::fromLatin1(publicId);
        m_tree.m_systemId = QString::fromLatin1(systemId);
        return true;
    }
    bool startElement(const char *tag, QByteArrayView name,
                      std::span<const XmlScanner::Attribute> attributes) override;
    bool endElement(const char *) override
    {
        // Relies on each call closing the element opened last; one call too many would step from
        // the document node to its null parent.
        m_current = m_current->parent;
        return true;
    }
    bool characters(QByteArrayView text) override;
    bool comment(QByteArrayView text) override
    {
        return addLiteral(m_tree.newNode(Node::Kind::Comment), text);
    }
    bool processingInstruction(QByteArrayView target, QByteArrayView data) override
    {
        Node *instruction = m_tree.newNode(Node::Kind::ProcessingInstruction);
        instruction->name = storeName(target);
        return addLiteral(instruction, data);
    }
    bool cdata(QByteArrayView text) override
    {
        // Goes past the spacing test in characters(), so a CDATA section of blanks is kept, as in
        // parseParts.
        return addLiteral(m_tree.newNode(Node::Kind::CData), text);
    }

private:
    QStringView storeName(QByteArrayView name);
    // Decodes the text into the arena.
    bool decode(QByteArrayView raw, XmlScanner::TextKind kind, QStringView &text);
    bool addLiteral(Node *node, QByteArrayView text);
    void add(Node *node);

    Document &m_tree;
    const std::function<void(Node *)> &m_nodeRead;
    Node *m_current;
};

QStringView Document::FastReader::storeName(QByteArrayView name)
{
    // Each byte becomes one UTF-16 unit without decoding, so names have to be ASCII: a letter of
    // two UTF-8 bytes would come out as two characters. The cast to uchar keeps a byte above 127
    // from being sign-extended where char is signed.
    auto *out = static_cast<char16_t *>(
            m_tree.m_arena.allocate(size_t(name.size()) * sizeof(char16_t), alignof(char16_t)));
    for (qsizetype i = 0; i < name.size(); ++i)
        out[i] = char16_t(uchar(name[i]));
    return QStringView(out, name.size());
}

bool Document::FastReader::decode(QByteArrayView raw, XmlScanner::TextKind kind, QStringView &text)
{
    // Gives the non-null empty view, so that an attribute with an empty value does not look
    // absent.
    if (raw.isEmpty()) {
        text = m_tree.store({});
        return true;
    }
    // UTF-16 never takes more units than UTF-8 takes bytes.
    auto *const out = static_cast<char16_t *>(
            m_tree.m_arena.allocate(size_t(raw.size()) * sizeof(char16_t), alignof(char16_t)));
    // A negative result means the text could not be decoded. The buffer has one unit per byte, the
    // upper limit: a character of four bytes needs two units, and the places left over stay unused
    // in the arena.
    const qsizetype units = XmlScanner::decode(raw, kind, out);
    if (units < 0)
        return false;
    text = units == 0 ? m_tree.store({}) : QStringView(out, units);
    return true;
}

void Document::FastReader::add(Node *node)
{
    // The same order as in parseParts: link, list, announce. parse() counts the announcements of
    // this reader to skip as many from the other, so the two must stay in step.
    m_tree.appendChild(m_current, node);
    if (node->isElement()) {
        // Room for a small drawing's elements at once, rather than growing one at a time.
        if (m_tree.m_elements.empty())
            m_tree.m_elements.reserve(8);
        m_tree.m_elements.push_back(node);
    }
    if (m_nodeRead)
        m_nodeRead(node);
}

bool Document::FastReader::addLiteral(Node *node, QByteArrayView text)
{
    // Decoded before the node is added, so a node whose text fails is neither linked nor
    // announced.
    if (!decode(text, XmlScanner::TextKind::Literal, node->text))
        return false;
    add(node);
    return true;
}

bool Document::FastReader::startElement(const char *, QByteArrayView name,
                                        std::span<const XmlScanner::Attribute> attributes)
{
    Node *element = m_tree.newNode(Node::Kind::Element);
    element->name = storeName(name);
    if (!attributes.empty()) {
        const auto count = quint32(attributes.size());
        element->attributes = static_cast<Attribute *>(
                m_tree.m_arena.allocate(count * sizeof(Attribute), alignof(Attribute)));
        for (quint32 i = 0; i < count; ++i) {
            Attribute &attribute = element->attributes[i];
            attribute.name = storeName(attributes[i].name);
            // Giving up here leaves the element outside the tree and unannounced; its memory
            // simply stays in the arena.
            if (!decode(attributes[i].value, XmlScanner::TextKind::Attribute, attribute.value))
                return false;
        }
        element->attributeCount = element->attributeCapacity = count;
    }
    add(element);
    // Only after add(), which still needs the enclosing element as the parent.
    m_current = element;
    return true;
}

bool Document::FastReader::characters(QByteArrayView raw)
{
    QStringView text;
    if (!decode(raw, XmlScanner::TextKind::Content, text))
        return false;
    // Tested on the decoded text, as parseParts does with what the stream reader gives it. Spacing
    // gets no node, but that is no failure, so reading goes on.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
        return true;
    Node *node = m_tree.newNode(Node::Kind::Text);
    node->text = text;
    add(node);
    return true;
}

bool Document::readFast(QByteArrayView data, const std::function<void(Node *)> &nodeRead)
{
    FastReader reader(*this, nodeRead);
    // A false result can leave part of a document in the tree, which callers have to clear with
    // forgetRead() before another reading.
    return XmlScanner::scan(data, reader);
}
void Document::forgetRead()
{
    // The nodes stay in the arena: whoever saw them as they were read may still hold their text.
    m_document.firstChild = m_document.lastChild = nullptr;
    // The list and the declaration fields go too, or the next reading would list elements that are
    // no longer in the tree, and a declaration or document type it did not meet itself would
    // remain.
    m_elements.clear();
    m_version.clear();
    m_encoding.clear();
    m_standalone = false;
    m_doctypeName.clear();
    m_publicId.clear();
    m_systemId.clear();
}

} // namespace SvgTree
