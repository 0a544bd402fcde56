#pragma once

#include "colorpathgroup.h"
#include "rasterpicture.h"
#include "svgpathparser.h"
#include "svgproperties.h"
#include "svgtypes.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <memory>
#include <string>
#include <utility>

namespace SvgTree {
class Document;
struct Node;
} // namespace SvgTree

// An embedded raster picture with the transform that maps its pixels (origin at its top left
// corner) to millimetres.
struct SvgImageElement
{
    QImage image;
    QTransform transform;
};

// How much a document may make the importer draw and read. Reused elements ("use") multiply
// what a few bytes ask for; once a limit is reached the import stops, keeps what it has drawn
// and says so in SvgParser::warnings.
struct SvgImportLimits
{
    // Path elements filed into groups (moves, lines and curves), dashes drawn out included.
    // Sized for the program, not the importer alone: a drawing on the canvas, in the item list
    // and in the running-time estimate costs a few hundred bytes an element, so a million keeps
    // a file of tiny dashes (the costliest drawing per element) under 1 GB, and what the program
    // saves of it (the dashes drawn out) reads back within the same budget. Drawings people
    // engrave, traced photographs included, stay far below it.
    qint64 segments = 1000000;
    // Of those, the elements dash patterns draw out: a few bytes of pattern draw as many as a
    // file can hold. A reader whose other limits grow with its file keeps this one.
    qint64 dashSegments = 1000000;
    // Characters of path data and point lists read, clones of "use" read again included.
    qint64 pathDataCharacters = qint64(128) * 1024 * 1024;
    // Nodes that expanding "use" elements may clone.
    qint64 useClonedNodes = 100000;
    // What the embedded pictures may take once decoded (PictureBudget).
    qint64 pictureBytes = PictureBudget::DefaultBytes;
};

// What is left of the limits for one file, however many parsers read its parts. A file of many
// drawings (the pictures of a KWM or KPZ project, the items of a project file) hands one budget
// to the parser of each, so that the whole file is bounded as one SVG document of the same
// content is. Once the segments or the path data have run out no later parser draws anything;
// uses are no longer expanded once the clones have run out. Not thread-safe: the parsers of one
// file run one after the other on the calling thread.
class SvgImportBudget
{
public:
    explicit SvgImportBudget(const SvgImportLimits &limits = SvgImportLimits())
        : m_limits(limits)
        , m_left(limits)
        , m_pictures(limits.pictureBytes)
    {}

    const SvgImportLimits &limits() const { return m_limits; }
    const SvgImportLimits &left() const { return m_left; }
    // Whether the segments or the path data ran out: nothing more is drawn.
    bool exhausted() const { return m_exhausted; }
    // The imports that left something out because a limit ran out.
    qsizetype limitedImports() const { return m_limitedImports; }
    // Sentences for the user naming the limits that ran out, each once, in the order met.
    const QStringList &warnings() const { return m_warnings; }
    // What the file's pictures may take once decoded, embedded pictures of its drawings and
    // pictures the file holds beside them alike.
    PictureBudget &pictures() { return m_pictures; }
    const PictureBudget &pictures() const { return m_pictures; }

private:
    friend class SvgParser;

    SvgImportLimits m_limits;
    SvgImportLimits m_left;
    PictureBudget m_pictures;
    bool m_exhausted = false;
    qsizetype m_limitedImports = 0;
    QStringList m_warnings;
};

// The SVG importer. The whole import runs inside the constructor, on the calling thread but for
// the path data of large drawings, which helper threads read meanwhile; callers then read the
// results groups (also reachable as colorPathGroups), images, missingFonts and warnings, and
// copy what they keep: they live as long as the parser.
//
// The import reads the document into a tree of its own rather than a DOM: building a DOM alone
// takes as long as a whole import should. document() builds one on request.
class SvgParser
{
public:
    enum class Generator : qint32 {
        Inkscape = 0,
        Illustrator = 1,
        Intaglio = 2,
        CorelDraw = 3,
        Qt = 4,
        Visio = 5,
        DxfToSvg = 6,
        Other = 7
    };

    // The element names the traversal enters; everything else is skipped with its subtree.
    static const QStringList VisibleNodeTags;

    // Bounds on what a document can make the importer do. Beyond them the rest is left undrawn.
    static constexpr int MaxUsePasses = 16;
    static constexpr qsizetype MaxUseClonedNodes = SvgImportLimits().useClonedNodes;
    static constexpr int MaxElementDepth = 256;

    // Imports a whole document. Throws std::runtime_error "Invalid SVG content" for bytes that
    // are no well-formed XML and "Root element is not <svg>" for any other document element.
    explicit SvgParser(const QByteArray &data, const SvgImportLimits &limits = SvgImportLimits());
    // Imports one element of another document (it is moved out of its parent) as the only
    // content of an empty "svg", with unit as the unit of unitless lengths. Never throws.
    SvgParser(const QDomElement &element, Svg::Unit unit,
              const SvgImportLimits &limits = SvgImportLimits());
    // The same for an element given as its XML text (UTF-8, with no references to entities a
    // document type declares), which spares building a DOM of it. Text that is no well-formed
    // element imports as the empty "svg". Never throws.
    SvgParser(QByteArrayView elementText, Svg::Unit unit,
              const SvgImportLimits &limits = SvgImportLimits());
    // The same three, spending from a budget that other parts of the same file share; it must
    // outlive the parser's construction.
    SvgParser(const QByteArray &data, SvgImportBudget &budget);
    SvgParser(const QDomElement &element, Svg::Unit unit, SvgImportBudget &budget);
    SvgParser(QByteArrayView elementText, Svg::Unit unit, SvgImportBudget &budget);

    SvgParser(const SvgParser &) = delete;
    SvgParser &operator=(const SvgParser &) = delete;
    ~SvgParser();

    // The most of a file load() reads: what saveAsSvg() writes of the most the importer draws
    // (SvgImportLimits::segments, some 60 bytes an element at the longest) is well within it.
    static constexpr qint64 MaxLoadBytes = qint64(256) * 1024 * 1024;

    // Imports a file; a file that cannot be opened or read gives empty results, and one larger
    // than MaxLoadBytes the same with a warning that says so.
    static std::unique_ptr<SvgParser> load(const QString &path);

    // Writes the outlines, group by group, to an SVG file in millimetres: strokes with their pen
    // colour, fills with their brush colour and fill rule; pictures are not written. Returns false
    // when the file cannot be written, leaving any earlier file in place.
    bool saveAsSvg(const QString &path) const;

    // A length text in user units; the empty text gives 0.
    double unitConvert(QStringView text) const;
    std::pair<double, Svg::Unit> parseValueAndUnit(QStringView text) const;
    void setDpiByGenerator();

    // The document as the import left it (style declarations written into the elements as
    // attributes, expanded "use" elements turned into groups), built anew on each call.
    QDomDocument document() const;
    // The ids of the document's element table, which "use" references are resolved against.
    QStringList symbolIds() const;

    QStringList errors;
    QList<ColorPathGroup> groups;
    QList<SvgImageElement> images;
    QStringList missingFonts;
    // Sentences for the user about what the import left out (content nested too deep, uses or
    // geometry beyond the limits), each once, in the order met. Empty for a complete import.
    QStringList warnings;
    // Whether this import left something out because a limit of its budget ran out (also one
    // that ran out before it began).
    bool limited = false;
    Generator generator = Generator::Other;
    Svg::Unit rootUnit = Svg::Unit::Px;
    double dpi = 72;
    QTransform rootTransform;
    QHash<QString, QHash<QString, QString>> tagStyles;
    QHash<QString, QHash<QString, QString>> classStyles;
    QHash<QString, QHash<QString, QString>> idStyles;

    // The document loader's name for groups.
    QList<ColorPathGroup> &colorPathGroups = groups;

private:
    using Node = SvgTree::Node;
    // Declarations as views of text the parser holds, ready to be written into elements.
    using Declarations = QList<std::pair<QStringView, QStringView>>;

    [[noreturn]] void fail(const QString &message);
    void readDocument(const QByteArray &data);
    void readElement(const QDomElement &element);
    void readElementText(QByteArrayView elementText);
    void parseDocument();
    void detectGenerator();
    bool isInkscapeVersion092OrLater() const;
    void detectRootUnit();
    void adjustViewBox();
    void parseInlineStyles();
    void parseStyleSheet(const QString &text);
    void parseStyleRule(const QString &selector, const QString &body);
    static QHash<QString, QString> parseStyleProperties(const QString &text);
    void indexStyleRules();
    void applyElementStyles(Node *element);
    void applyInlineStyle(Node *element, QStringView style);
    void applyStyleProperties(Node *element, const Declarations &declarations);
    void collectSymbols();
    void expandUseElements();
    // False when the use is left as it is; refused is set when the clones have run out.
    bool expandSingleUseElement(Node *use, bool &refused);
    void placeSymbol(const Node &use, Node *symbol);
    QSizeF rootViewport() const;
    void parseElement(Node *element, const SvgProperties &parentState, int depth);
    void warn(const QString &sentence);
    // A limit of the budget ran out: the sentence goes to the budget's warnings too.
    void warnLimit(const QString &sentence);
    void warnTooDeep();
    // Takes from the budget, or stops the import with a warning when it does not hold that much.
    bool spendSegments(qint64 count);
    // Stops the import with a warning that it reached limit path segments.
    void stopAtSegments(qint64 limit);
    bool spendPathData(qint64 characters);
    void nodeRead(Node *node);
    void detectUnits();
    // Starts helpers if the paths read so far are long enough to be worth handing over.
    void startPathDataAhead(qsizetype minimumCharacters);
    bool readPathData(QStringView d, QPainterPath &path, std::string &failure) const;
    // What unitConvert() does to a plain number, for the path parser to do it alone.
    SvgPathParser::PlainNumberScale plainNumberScale() const;
    static SvgPresentation presentation(const Node &element, bool withTransform = true);

    void processSpecificElement(const Node &element, const SvgProperties &state);
    // Maps the outline into millimetres where it lies (QPainterPath has no move constructor, so
    // a path taken by value would be copied on the first change) and files it.
    void addPainterPath(QPainterPath &path, const SvgProperties &state);
    int getOrCreateGroupIndex(const QColor &color, Svg::PathStyle style);
    QList<QPointF> parsePointsString(QStringView text) const;
    void drawTextRun(const QString &text, const SvgProperties &state, QPointF &position);
    double lengthAttribute(const Node &element, QStringView name) const;

    void parseLine(const Node &element, const SvgProperties &state);
    void parseRect(const Node &element, const SvgProperties &state);
    void parseEllipse(const Node &element, const SvgProperties &state);
    void parseCircle(const Node &element, const SvgProperties &state);
    void parsePath(const Node &element, const SvgProperties &state);
    void parsePolygon(const Node &element, const SvgProperties &state);
    void parsePolyline(const Node &element, const SvgProperties &state);
    void parseText(const Node &element, const SvgProperties &state);
    void parseImage(const Node &element, const SvgProperties &state);

    class PathDataAhead;

    std::unique_ptr<SvgTree::Document> m_tree;
    // Reads the tree's text, so it goes before the tree.
    std::unique_ptr<PathDataAhead> m_pathDataAhead;
    bool m_readAhead = false;
    qsizetype m_nodesRead = 0;
    bool m_unitsKnown = false;
    // The budget of a parser that is given none.
    std::unique_ptr<SvgImportBudget> m_ownBudget;
    SvgImportBudget *m_budget = nullptr;
    bool m_stopped = false;
    bool m_warnedTooDeep = false;
    // The nesting depth of the element whose handler runs.
    int m_handlerDepth = 0;
    Node *m_root = nullptr;
    QHash<QStringView, Node *> m_symbols;
    QHash<QStringView, Declarations> m_tagRules;
    QHash<QStringView, Declarations> m_classRules;
    QHash<QStringView, Declarations> m_idRules;
};
