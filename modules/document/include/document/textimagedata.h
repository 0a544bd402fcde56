#pragma once

#include "documentptr.h"
#include "imagedata.h"

#include <QBrush>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <memory>

class QThreadPool;

// How text is burnt; the numbers are stored in project files.
enum class ProcessType { Fill = 1, Stroke = 2, FillAndStroke = 3 };

// Layout settings of text artwork. One text unit is one pixel of the font's pixel size.
struct TextLayout
{
    // Line heights beyond this factor (either way) are taken as this factor: the text dialog
    // offers no more, and larger ones from a file only throw lines out of reach.
    static constexpr double MaxLineHeight = 10.0;

    TextLayout();

    QFont font;
    // Distance between baselines as a factor of the pixel size.
    double lineHeight = 1.0;
    // Exactly Qt::AlignRight aligns right and exactly Qt::AlignCenter centres; every other
    // value aligns left.
    Qt::Alignment alignment = Qt::AlignLeft;
};

// One laid-out line: the left end of its baseline, in whole text units.
struct PositionedText
{
    QPointF position;
    QString text;
};

class Project;

// What laying out text costs, and how much of it one document may have. Every character that
// draws something costs its glyph's outline, about a millisecond; blanks of every kind and line
// breaks draw nothing and cost only their shaping. Text is counted as the project file holds it
// (TextImageData::storedText); files of earlier versions hold U+FFFD, which draws, where the
// text had a vertical tab or a form feed. Every road that adds text to a document (the text
// dialog, Paste) refuses to take it beyond, with a sentence; a file is read with a bound that
// grows with it (fileLimit), so that whatever the program saved reads back whole.
struct TextCost
{
    static constexpr qsizetype MaxDrawnCharacters = 10000;
    static constexpr qsizetype MaxCharacters = 200000;

    qsizetype drawn = 0;
    qsizetype characters = 0;

    static TextCost of(QStringView text);
    // The text items among symbols, but for the one whose artwork is except.
    static TextCost ofSymbols(const QList<SymbolPtr> &symbols, const ImageData *except = nullptr);
    // The text items of project, but for the one whose artwork is except.
    static TextCost ofProject(const Project &project, const ImageData *except = nullptr);
    // What the texts of a project file of fileBytes bytes may cost: what a document may hold,
    // or as many characters of either kind as the file has bytes. The writer spends at least a
    // byte on every character, so a file holds no more than that of its own; only the entities
    // of a document type expand beyond it. Files that hold more than a document may (saved
    // before every road was bounded, or with blanks that were counted as free then) still read
    // back whole, at a cost in proportion to their size.
    static TextCost fileLimit(qint64 fileBytes);

    TextCost &operator+=(const TextCost &other)
    {
        drawn += other.drawn;
        characters += other.characters;
        return *this;
    }
    bool within(const TextCost &limit) const
    {
        return drawn <= limit.drawn && characters <= limit.characters;
    }
    bool withinDocument() const { return within(TextCost{MaxDrawnCharacters, MaxCharacters}); }
};

// Lines of text set in a system font, kept as one path of glyph outlines.
class TextImageData : public ImageData
{
    Q_OBJECT

public:
    // The text is kept as storedText gives it.
    TextImageData(const QString &text, const TextLayout &layout, ProcessType type);
    // Waits for a layout of this text still running behind: it reads the fonts, which go with
    // the program.
    ~TextImageData() override;
    // A copy of this text as it stands, for another thread to read: it shares the outline,
    // which is never changed in place (a change lays out a new one) and is not laid out again.
    TextImageData *frozenCopy() const;

    // The text as a project file can hold it, so that what is saved reopens as it was made:
    // the vertical tab and the form feed break the line, as they are meant to; any other
    // character XML cannot carry becomes U+FFFD, as the writer writes it.
    static QString storedText(const QString &text);

    QString text() const { return m_text; }
    TextLayout textLayout() const { return m_textLayout; }
    ProcessType processType() const { return m_processType; }
    QPen pen() const { return m_pen; }
    // Whether the outline pen leaves any mark: a filled text's pen is transparent, and the
    // paint engine, given the outline for it, still converts the whole outline.
    bool penDraws() const;
    QBrush brush() const { return m_brush; }
    // The outline of the text as it stands. While its layout runs behind (LayoutTogether::
    // finishBehind), this waits for it, on any thread: whoever reads the outline (a job, an
    // estimate) reads the finished one.
    QPainterPath painterPath() const;
    QRectF boundingRect() const override;
    // Whether the text has taken its outline: false from finishBehind() until the text's own
    // thread takes the finished outline, when dataChanged() is emitted.
    bool isLaidOut() const { return !m_pending; }
    // The outline and its bounds as far as the text has taken them, without waiting: while a
    // layout runs behind, those the text had before it (none for a text just read). For views,
    // which show the finished outline once dataChanged() says it is there.
    QPainterPath outlineSoFar() const { return m_path; }
    QRectF boundsSoFar() const { return m_boundingRect; }

    void setText(const QString &text);
    // A font sized in points is given the same number of pixels, since text units are pixels.
    // A line height that is no number becomes 1.0; one beyond MaxLineHeight is limited to it.
    void setTextLayout(const TextLayout &layout);
    // Sets the display colours; a value outside the enumeration keeps the current ones.
    void setProcessType(ProcessType type);

    // The lines that have glyphs; an empty line takes its line step but gives no entry.
    QList<PositionedText> layoutText() const;
    // Every line, the empty ones too (at x 0), as the project file keeps them.
    QList<PositionedText> layoutEveryLine() const;
    // Lays the text out again. The outline is made on another thread while this one waits, or,
    // while a LayoutTogether lives on this thread, when it finishes.
    void updateTextPath();

    // While one lives on a thread, the texts made or changed there are laid out when it
    // finishes, all at once, each on a thread of its own: the texts of a file take about as
    // long as the longest of them, and a change of words and settings lays its text out once.
    // Until then a new text has no outline and a changed one keeps its old outline.
    class LayoutTogether
    {
    public:
        LayoutTogether();
        // Finishes, unless an exception is passing; a failure then is not told.
        ~LayoutTogether();
        LayoutTogether(const LayoutTogether &) = delete;
        LayoutTogether &operator=(const LayoutTogether &) = delete;

        // Lays out the texts waiting, rethrowing what a layout threw; those made or changed
        // later on this thread are laid out at once, as without it.
        void finish();
        // Starts laying out the texts waiting and returns at once: each text takes its outline
        // when its layout ends, on its own thread's event loop. Meanwhile painterPath() and
        // boundingRect() wait for it, and the views show outlineSoFar(). A layout that fails
        // leaves its text without outline, and says so in the log.
        void finishBehind();

    private:
        friend class TextImageData;
        QList<QPointer<TextImageData>> m_texts;
        LayoutTogether *m_outer = nullptr;
        int m_exceptions = 0;
        bool m_finished = false;
    };
    // The threads texts are laid out on, one a text; nothing else runs there.
    static QThreadPool &layoutThreads();
    // How far apart the stops of a tab lie, from a line's start: two ems. The text dialog
    // sets its tabs the same, so that a tab is as wide in the item as where it was typed.
    static double tabStopDistance(const QFont &font);
    // The text with its line breaks removed, for display names.
    QString singleLineText() const;

    QImage createThumbnail(int size) const override;
    std::function<QImage()> costlyThumbnail(int size) const override;
    // A "g" holding one "text" with a "tspan" per laid-out line; when the text has empty lines,
    // a "tspan" per line, the empty ones included, marked on "text" (EmptyLinesAttribute).
    void writeElement(QXmlStreamWriter &writer) const override;

    // Set to 1 on a "text" element whose "tspan" elements are all of its lines, the empty ones
    // included. Without it, as in files of earlier versions, an empty "tspan" stands for no line
    // before the first text and for an empty line after it.
    static constexpr QLatin1String EmptyLinesAttribute{"data-empty-lines"};

private:
    struct Unlaid
    {};
    struct Behind;
    explicit TextImageData(Unlaid) {}
    // Takes an outline laid out for the text as it stands.
    void setOutline(QPainterPath outline);
    // Takes the outline laid out behind, unless the text has changed since it was started.
    void takeOutline(const std::shared_ptr<Behind> &behind);

    // The layout running behind, shared with the frozen copies taken meanwhile; none once the
    // text has taken its outline.
    std::shared_ptr<Behind> m_pending;
    bool m_frozen = false;
    QPainterPath m_path;
    QString m_text;
    TextLayout m_textLayout;
    ProcessType m_processType = ProcessType::Fill;
    QPen m_pen;
    QBrush m_brush{Qt::SolidPattern};
};
