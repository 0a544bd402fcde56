#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <initializer_list>
#include <memory_resource>
#include <vector>

class QDomDocument;
class QDomElement;
class QDomNode;

// The importer's own document tree: what it needs of XML and no more. Names, attribute values
// and character data are views of text held by the tree's arena, so reading a large drawing
// costs a handful of large allocations instead of several per element, and a node is a plain
// struct that the pipeline can change in place (style declarations become attributes, "use"
// elements become groups).
namespace SvgTree {

struct Attribute
{
    QStringView name;
    QStringView value;
};

struct Node
{
    enum class Kind : quint8 { Document, Element, Text, CData, Comment, ProcessingInstruction };

    Kind kind = Kind::Element;
    // The qualified name of an element as written, or the target of a processing instruction.
    QStringView name;
    // Character data, the text of a comment or the data of a processing instruction.
    QStringView text;

    Node *parent = nullptr;
    Node *firstChild = nullptr;
    Node *lastChild = nullptr;
    Node *previous = nullptr;
    Node *next = nullptr;

    Attribute *attributes = nullptr;
    quint32 attributeCount = 0;
    quint32 attributeCapacity = 0;

    bool isElement() const { return kind == Kind::Element; }
    const Attribute *findAttribute(QStringView attributeName) const;
    bool hasAttribute(QStringView attributeName) const
    {
        return findAttribute(attributeName) != nullptr;
    }
    // The value, or fallback when there is no such attribute; a present but empty attribute
    // gives the empty text.
    QStringView attribute(QStringView attributeName, QStringView fallback = {}) const;

    Node *firstChildElement() const;
    Node *nextSiblingElement() const;
};

// The element named `name` after `from` in document order within `subtree` (which `from` lies
// in), or nullptr. Walks without recursion, so deep documents do not exhaust the stack.
Node *nextElementNamed(const Node *subtree, const Node *from, QStringView name);

// Where the arena gets its blocks: large ones on huge pages where the system offers them, which
// spares the first write of a large drawing's text one page fault per 4 KiB.
class BlockResource : public std::pmr::memory_resource
{
private:
    void *do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void *p, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override;
};

class Document
{
public:
    Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    ~Document();

    // Which reader reads the text: the tree's own where it can answer for the whole document
    // (the stream reader reads whatever it leaves), or the stream reader alone.
    enum class Reader { Any, StreamReader };

    // Reads XML text as written, without namespace processing: prefixed names stay whole. False
    // when the text is no well-formed XML. Spacing-only character data outside CDATA sections is
    // dropped, as the DOM reader does. nodeRead sees each node as it joins the tree, an element
    // with its attributes. When the tree's own reader leaves a document to the stream reader
    // part way, the nodes it announced stay alive unchanged (not in the tree) and nodeRead sees
    // the stream reader's nodes after those.
    bool parse(const QByteArray &data, const std::function<void(Node *)> &nodeRead = {},
               Reader reader = Reader::Any);
    // Whether the last parse() was the tree's own reader's alone.
    bool readByOwnReader() const { return m_readByOwnReader; }
    // Reads the text of one element as parse() would, as the only content of an empty "svg":
    // the tree wrap() makes of the same element read into a DOM.
    bool parseWrapped(QByteArrayView element);
    // Makes the tree an empty "svg" element holding a copy of the given element.
    void wrap(const QDomElement &element);

    Node *documentNode() { return &m_document; }
    // The document element, or nullptr.
    Node *root() const;

    // Copies text into the arena; the view lives as long as the tree.
    QStringView store(QStringView text);
    Node *createElement(QStringView name);
    // Both texts must live as long as the tree: arena text, or text of static storage.
    void setAttribute(Node *element, QStringView name, QStringView value);
    void removeAttribute(Node *element, QStringView name);
    void appendChild(Node *parent, Node *child);
    void removeChildren(Node *parent);
    // A deep copy without parent.
    Node *clone(const Node *node);

    // Every element in document order, root first, as read or wrapped; it is not kept up to date
    // when the tree changes.
    const std::vector<Node *> &elementsAsRead() const { return m_elements; }

    // All character data below the node, CDATA included, in document order.
    QString textContent(const Node *node) const;

    // The start of the serialisation the DOM writer gives with an indentation of 1 (attributes in
    // document order), no longer than needed for `bytes` bytes of UTF-8.
    QByteArray serialisationStart(qsizetype bytes) const;
    // False only when none of the words (ASCII letters only) can be in serialisationStart(bytes):
    // a look that builds nothing, for the many small trees that a search of those bytes would
    // cost more than the rest of their reading.
    bool serialisationStartMayContain(qsizetype bytes,
                                      std::initializer_list<QLatin1StringView> words) const;
    // The whole tree as a DOM document.
    void toDom(QDomDocument &document) const;
    // The subtree of `node` as a DOM node of `document`, not inserted anywhere.
    static QDomNode toDomNode(QDomDocument &document, const Node *node);

private:
    class FastReader;

    Node *newNode(Node::Kind kind);
    bool readFast(QByteArrayView data, const std::function<void(Node *)> &nodeRead);
    // Empties the tree for another reading, keeping the arena.
    void forgetRead();
    QString declarationData() const;
    void copyFromDom(Node *parent, const QDomNode &node);
    bool parseParts(std::initializer_list<QByteArrayView> parts,
                    const std::function<void(Node *)> &nodeRead = {});

    BlockResource m_blocks;
    std::pmr::monotonic_buffer_resource m_arena;
    Node m_document;
    std::vector<Node *> m_elements;
    bool m_readByOwnReader = false;

    // The XML declaration and the document type, for the serialisation.
    QString m_version;
    QString m_encoding;
    bool m_standalone = false;
    QString m_doctypeName;
    QString m_publicId;
    QString m_systemId;
};

} // namespace SvgTree
