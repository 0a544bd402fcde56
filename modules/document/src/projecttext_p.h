#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

// What the loader reads of a project file, taken from the text in the streaming pass: the root's
// and the items' attributes, each item's artwork text and the placement tree. A DOM of a file of
// 100,000 placements costs many small allocations per element, several times the time of the
// rest of the load; this holds only the attributes the loader reads, their values in one pool.
class ProjectOutline
{
public:
    // One element's attributes, the loader's names only.
    struct Element
    {
        qsizetype firstAttribute = 0;
        qsizetype attributeCount = 0;
    };

    // A "symbol" element below the drawing.
    struct Item
    {
        Element element;
        // Whether its first child (spacing-only text aside) is a "g" element.
        bool groupFirst = false;
        // The artwork element's text when it was taken out (vector and raster items).
        QByteArrayView artwork;
        // The whole "symbol" element's text for a text item, which a DOM of its own reads.
        QByteArrayView text;
    };

    enum class Tag : quint8 { Group, Use, Other };

    // An element of the placement tree: a child of the drawing or of a group in it, in
    // document order.
    struct Placement
    {
        Element element;
        Tag tag = Tag::Other;
        // Levels below the drawing's children.
        int depth = 0;
        // Index after its last descendant in `placements`.
        qsizetype end = 0;
    };

    Element root;
    std::vector<Item> items;
    std::vector<Placement> placements;

    // The value of element's attribute called name, as a DOM element would give it: fallback
    // when the element has none. Only the names the loader reads are kept.
    QString attribute(const Element &element, QStringView name,
                      const QString &fallback = QString()) const;
    // The same as a view of the outline's own text, for values read without a copy; it lives as
    // long as the outline. Present but empty is an empty view that is not null.
    QStringView attributeView(const Element &element, QStringView name,
                              QStringView fallback = QStringView()) const;
    bool hasAttribute(const Element &element, QStringView name) const;
    // The names of the attributes kept.
    static std::span<const QStringView> attributeNames();

private:
    friend struct ProjectText;
    friend class ProjectOutliner;
    // Its value is in m_values.
    struct Attribute
    {
        qsizetype offset;
        quint32 size;
        quint8 name;
    };
    const Attribute *find(const Element &element, QStringView name) const;
    // The first of the ASCII values given that element's attribute called name holds exactly,
    // as attribute() == value would find it without a copy; -1 for none.
    int valueIndex(const Element &element, QStringView name,
                   std::initializer_list<QLatin1StringView> values) const;

    QString m_values;
    std::vector<Attribute> m_attributes;
};

// A project file's text made ready for the loader. When the streaming pass can tell exactly
// what a DOM of the file would give the loader, `outline` holds it and no DOM is built.
// Otherwise the text goes to the DOM reader, with the artwork of vector and raster items taken
// out where that is certain to change nothing: the artwork is most of a large file, and the SVG
// importer reads it from text into a tree of its own; as DOM nodes it would cost several times
// the file in memory and many small allocations. An empty stand-in takes its place, so the DOM
// holds only the structure, and the item reader takes the artwork's text from here.
struct ProjectText
{
    // The text the DOM reader gets: the file itself when nothing was taken out. Empty when
    // `outline` is set.
    QByteArray xml;
    // One entry per "symbol" element below the drawing, in document order: the text of its
    // artwork element when that was taken out, null when the element stayed in place.
    QList<QByteArrayView> artwork;
    // Whether an element lies deeper than the limit given; nothing is taken out then.
    bool tooDeep = false;
    // Everything the loader reads, when the file needs no DOM.
    std::optional<ProjectOutline> outline;

    // Views in `artwork` and `outline` point into `contents`, which must outlive the result.
    // Text the stream reader cannot read (not well-formed, another encoding, a document type
    // that may declare entities) is handed on whole, so the DOM reader reports what it always
    // did.
    static ProjectText split(const QByteArray &contents, int depthLimit);

    // The two passes split() makes. The scanner's answers only where it read the whole text and
    // is sure to give what the stream reader's would; the stream reader's answers for any text.
    static std::optional<ProjectText> splitFast(const QByteArray &contents, int depthLimit);
    static ProjectText splitByStreamReader(const QByteArray &contents, int depthLimit);
};
