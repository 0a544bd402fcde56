#include "texteditdialog.h"

#include "ui_texteditdialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cmath>

namespace {

// The family's style that the font is drawn with now (its own weight and slant), or an empty
// name when the family does not list it.
QString plainStyleOf(const QFont &font, const QStringList &styles)
{
    const QString matched = QFontInfo(font).styleName();
    if (styles.contains(matched))
        return matched;
    for (const QString &style : styles) {
        // italic() does not tell an oblique style from an upright one; the font does.
        const QFont candidate = QFontDatabase::font(font.family(), style, 12);
        if (candidate.weight() == font.weight() && candidate.style() == font.style())
            return style;
    }
    return {};
}

// The family the system draws sans-serif text with, when it is installed; otherwise the first.
QString sansSerifFamily(const QStringList &families)
{
    QFont probe(QStringLiteral("sans-serif"));
    probe.setStyleHint(QFont::SansSerif);
    const QString family = QFontInfo(probe).family();
    return families.contains(family) ? family : families.constFirst();
}

} // namespace

TextEditDialog::TextEditDialog(const QString &text, const TextLayout &layout, QWidget *parent)
    : QDialog(parent)
    , m_form(new Ui_TextEditDialog)
{
    m_form->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_form->processTypeComboBox->addItems({tr("Fill"), tr("Stroke"), tr("Fill+Stroke")});

    // Before any connection, so that loading fires none of the reactions.
    setData(text, layout, ProcessType::Fill);

    QAbstractItemView *list = m_form->fontComboBox->view();
    list->setItemDelegate(new FontListDelegate(m_form->fontComboBox, list));

    connect(m_form->acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_form->fontComboBox, &QFontComboBox::currentFontChanged, this,
            &TextEditDialog::onFamilyChanged);
    connect(m_form->styleComboBox, &QComboBox::currentTextChanged, this,
            &TextEditDialog::onStyleChanged);
    connect(m_form->sizeSpinBox, &QSpinBox::valueChanged, this, &TextEditDialog::onSizeChanged);
    connect(m_form->lineHeightSpinBox, &QDoubleSpinBox::valueChanged, this,
            &TextEditDialog::onLineHeightChanged);
    connect(m_form->textEdit->document(), &QTextDocument::contentsChange, this,
            &TextEditDialog::onContentsChange);
    connect(m_form->textEdit, &QTextEdit::textChanged, this, &TextEditDialog::onTextChanged);
    const auto alignOn = [this](QToolButton *button, Qt::Alignment alignment) {
        connect(button, &QToolButton::clicked, this,
                [this, alignment] { onAlignChanged(alignment); });
    };
    alignOn(m_form->alignLeftButton, Qt::AlignLeft);
    alignOn(m_form->alignCenterButton, Qt::AlignCenter);
    alignOn(m_form->alignRightButton, Qt::AlignRight);
    m_form->textEdit->installEventFilter(this);
    // A pasted or dropped text makes the preview smaller first when it would be too long for
    // it; one that would take the document beyond its text is counted before anything of it is
    // laid out, and turned away.
    m_form->textEdit->beforeInsert = [this](const QString &text) {
        if (m_refuseText) {
            TextCost total = m_otherText;
            total += TextCost::of(m_text);
            const TextCost replaced = TextCost::of(m_form->textEdit->textCursor().selectedText());
            total.drawn -= replaced.drawn;
            total.characters -= replaced.characters;
            total += TextCost::of(text);
            if (!total.withinDocument()) {
                m_refuseText(total);
                return false;
            }
        }
        fitPreviewFor(text);
        return true;
    };
}

void TextEditDialog::setTextBudget(const TextCost &others,
                                   std::function<void(const TextCost &total)> refuse)
{
    m_otherText = others;
    m_refuseText = std::move(refuse);
}

TextEditDialog::~TextEditDialog()
{
    delete m_form;
}

void TextEditDialog::setData(const QString &text, const TextLayout &layout, ProcessType type)
{
    // Blocks only the dialog's own signals: the widgets still reach the reactions, so the
    // boxes' clamping and rounding end up in what the dialog stores.
    const bool wasBlocked = blockSignals(true);
    m_text = text;
    m_font = layout.font;
    m_lineHeight = layout.lineHeight;
    m_alignment = layout.alignment;
    // The whole text is formatted below, not line by line as it is loaded; the preview is made
    // small enough for it first.
    m_formatting = true;
    m_form->textEdit->clear();
    fitPreviewFor(text);
    m_form->textEdit->setPlainText(text);
    m_formatting = false;

    const QStringList families = QFontDatabase::families();
    if (families.contains(m_font.family())) {
        const QStringList styles = QFontDatabase::styles(m_font.family());
        // A font that names no style asks for its own weight and slant, not for whatever
        // style the family lists first (often an oblique one).
        const QString own = plainStyleOf(m_font, styles);
        if (m_font.styleName().isEmpty() && !own.isEmpty())
            m_font.setStyleName(own);
        else if (!styles.contains(m_font.styleName()))
            m_font.setStyleName(styles.value(0));
    } else if (!families.isEmpty()) {
        // The program's own default font is missing on most systems: the regular face of the
        // system's sans-serif stands in, not the family that sorts first in its first style.
        m_font.setFamily(sansSerifFamily(families));
        m_font.setStyleName(QString());
        m_font.setWeight(QFont::Normal);
        m_font.setItalic(false);
        const QStringList styles = QFontDatabase::styles(m_font.family());
        const QString regular = plainStyleOf(m_font, styles);
        m_font.setStyleName(regular.isEmpty() ? styles.value(0) : regular);
    }

    updateStyleList();
    m_form->fontComboBox->setCurrentText(m_font.family());
    m_form->styleComboBox->setCurrentText(m_font.styleName());
    m_form->sizeSpinBox->setValue(m_font.pixelSize());
    m_form->lineHeightSpinBox->setValue(m_lineHeight);
    onAlignChanged(m_alignment);
    setProcessType(type);
    blockSignals(wasBlocked);
    updateTextEdit();
}

TextLayout TextEditDialog::textLayout() const
{
    TextLayout layout;
    layout.font = m_font;
    layout.lineHeight = m_lineHeight;
    layout.alignment = m_alignment;
    return layout;
}

ProcessType TextEditDialog::processType() const
{
    switch (m_form->processTypeComboBox->currentIndex()) {
    case 1:
        return ProcessType::Stroke;
    case 2:
        return ProcessType::FillAndStroke;
    default:
        return ProcessType::Fill;
    }
}

void TextEditDialog::setProcessType(ProcessType type)
{
    int index = 0;
    if (type == ProcessType::Stroke)
        index = 1;
    else if (type == ProcessType::FillAndStroke)
        index = 2;
    m_form->processTypeComboBox->setCurrentIndex(index);
}

// The text edit's text as typed, as the item will hold it: the plain text of the field turns
// no-break spaces into plain ones, which the item would then hold and save instead.
QString TextEditDialog::typedText() const
{
    QString text = m_form->textEdit->document()->toRawText();
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0xfdd0: // the beginning and the end of a frame
        case 0xfdd1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        default:
            break;
        }
    }
    return TextImageData::storedText(text);
}

void TextEditDialog::onTextChanged()
{
    m_text = typedText();
    formatChangedLines();
    m_form->textEdit->viewport()->repaint();
    m_form->acceptButton->setEnabled(!m_text.isEmpty());
    for (const QString &family : QFontDatabase::families())
        m_form->fontComboBox->setSampleTextForFont(family, m_text);
}

void TextEditDialog::onContentsChange(int position, int charsRemoved, int charsAdded)
{
    if (m_formatting)
        return;
    const int end = position + charsAdded;
    if (m_changedFrom < 0) {
        m_changedFrom = position;
        m_changedTo = end;
    } else {
        // An earlier change of the same edit moves with this one.
        if (m_changedTo > position)
            m_changedTo = std::max(position, m_changedTo - charsRemoved) + charsAdded;
        m_changedFrom = std::min(m_changedFrom, position);
        m_changedTo = std::max(m_changedTo, end);
    }
    m_linesRemoved = m_linesRemoved || charsRemoved > 0;
}

void TextEditDialog::onFamilyChanged(const QFont &font)
{
    m_font.setFamily(font.family());
    updateStyleList();
    updateTextEdit();
}

void TextEditDialog::onStyleChanged(const QString &styleName)
{
    m_font.setStyleName(styleName);
    updateTextEdit();
}

void TextEditDialog::onSizeChanged(int size)
{
    m_font.setPixelSize(size);
    updateTextEdit();
}

void TextEditDialog::onLineHeightChanged(double factor)
{
    m_lineHeight = factor;
    updateTextEdit();
}

void TextEditDialog::onAlignChanged(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_form->alignLeftButton->setChecked(false);
    m_form->alignCenterButton->setChecked(false);
    m_form->alignRightButton->setChecked(false);
    if (alignment == Qt::AlignLeft)
        m_form->alignLeftButton->setChecked(true);
    else if (alignment == Qt::AlignCenter)
        m_form->alignCenterButton->setChecked(true);
    else if (alignment == Qt::AlignRight)
        m_form->alignRightButton->setChecked(true);
    updateTextEdit();
}

void TextEditDialog::onFontChanged()
{
    updateTextEdit();
}

bool TextEditDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_form->textEdit || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool lineBreak = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!lineBreak || (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))
        return QDialog::eventFilter(watched, event);
    // The text field's own Return, in an empty line, only takes back a line format that
    // differs from the default and adds no line; every line here carries the preview's format,
    // so it would never add an empty line. The new line keeps the format of the one it splits.
    QTextCursor cursor = m_form->textEdit->textCursor();
    cursor.insertBlock(cursor.blockFormat(), cursor.charFormat());
    m_form->textEdit->setTextCursor(cursor);
    m_form->textEdit->ensureCursorVisible();
    return true;
}

void TextEditDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Like the disabled OK: an empty text would make an item nobody can see or select.
        if (!m_text.isEmpty())
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TextEditDialog::showEvent(QShowEvent *event)
{
    updateTextEdit();
    QDialog::showEvent(event);
}

void TextEditDialog::updateStyleList()
{
    QComboBox *box = m_form->styleComboBox;
    const bool wasBlocked = box->blockSignals(true);
    box->clear();
    box->addItems(QFontDatabase::styles(m_font.family()));
    box->setCurrentText(m_font.styleName());
    box->blockSignals(wasBlocked);
}

namespace {

// Qt lays a text out in units that no longer tell pixels apart at about 8 million pixels: a
// preview taller or wider than that takes minutes to lay out, and any edit of it as long. A
// long text is previewed smaller instead, by halves, so that it stays within half of that.
constexpr double MaxPreviewExtent = 4.0e6;

// What a line of the preview may take up, as a multiple of the font's pixel size: the line
// height the user chose, and at least what a line of the font takes before it is formatted.
double lineExtent(double lineHeight)
{
    return std::max(std::abs(lineHeight), 1.5);
}

} // namespace

void TextPreviewEdit::insertFromMimeData(const QMimeData *source)
{
    if (beforeInsert && source && source->hasText() && !beforeInsert(source->text()))
        return;
    QTextEdit::insertFromMimeData(source);
}

QFont TextEditDialog::previewFont() const
{
    QFont font = m_font;
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(std::max(1, 2 * std::max(1, m_font.pixelSize()) / m_previewDivisor));
    return font;
}

QTextBlockFormat TextEditDialog::lineFormat(QTextBlockFormat format) const
{
    format.setLineHeight(previewFont().pixelSize() * m_lineHeight, QTextBlockFormat::FixedHeight);
    format.setAlignment(m_alignment);
    return format;
}

// Each line keeps its width in the preview font in its user state, so that a change measures
// only the lines it touched and the widest line is found without laying the text out.
int TextEditDialog::measureLine(const QTextBlock &block, const QFontMetricsF &metrics)
{
    const double advance = std::min(metrics.horizontalAdvance(block.text()), 1.0e9);
    const int width = int(std::ceil(advance));
    QTextBlock line = block;
    line.setUserState(width);
    return width;
}

int TextEditDialog::widestLine() const
{
    int widest = 0;
    for (QTextBlock block = m_form->textEdit->document()->begin(); block.isValid();
         block = block.next())
        widest = std::max(widest, block.userState());
    return widest;
}

// The preview's lines are aligned in a frame as wide as the widest line, and at least as wide
// as the field. A new frame width lays the whole text out again, so it grows in steps of a
// quarter of the field rather than with every typed letter.
void TextEditDialog::setFrameWidth(int widest)
{
    QTextEdit *edit = m_form->textEdit;
    const int field = std::max(1, edit->viewport()->width());
    const int step = std::max(64, field / 4);
    const int width = widest <= field ? field : (widest + step - 1) / step * step;
    if (width == m_frameWidth)
        return;
    m_frameWidth = width;
    QTextFrame *root = edit->document()->rootFrame();
    QTextFrameFormat frameFormat = root->frameFormat();
    frameFormat.setWidth(QTextLength(QTextLength::FixedLength, width));
    root->setFrameFormat(frameFormat);
}

// The divisor of the preview's size that keeps a text of these lines, the widest as wide as
// given in the preview as it is, within the extent Qt lays out. It shrinks the preview as soon
// as it must, and enlarges it only once the text fits four times over, so that typing at the
// edge does not lay the whole text out again at every key.
int TextEditDialog::previewDivisorFor(qsizetype lines, double widest) const
{
    const double full = 2.0 * std::max(1, m_font.pixelSize());
    const double tall = double(std::max<qsizetype>(lines, 1)) * lineExtent(m_lineHeight);
    const double wideAtFull = widest * m_previewDivisor;
    const auto extent = [&](int divisor) {
        const double size = std::max(1.0, std::floor(full / divisor));
        return std::max(tall * size, wideAtFull / divisor);
    };
    int divisor = m_previewDivisor;
    while (extent(divisor) > MaxPreviewExtent && full / divisor > 1)
        divisor *= 2;
    while (divisor > 1 && extent(divisor / 2) <= MaxPreviewExtent / 4)
        divisor /= 2;
    return divisor;
}

void TextEditDialog::fitPreview(qsizetype addedLines, double addedWidth)
{
    const QTextDocument *document = m_form->textEdit->document();
    const int divisor
            = previewDivisorFor(document->blockCount() + addedLines, m_widest + addedWidth);
    if (divisor == m_previewDivisor)
        return;
    m_previewDivisor = divisor;
    updateTextEdit(addedLines, addedWidth);
}

// Makes the preview smaller first when the text would take it past what Qt lays out.
void TextEditDialog::fitPreviewFor(const QString &text)
{
    qsizetype lines = 0;
    qsizetype longest = 0;
    qsizetype from = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        const bool end = at == text.size();
        if (end || text.at(at) == u'\n' || text.at(at) == u'\r' || text.at(at) == u'\v'
            || text.at(at) == u'\f' || text.at(at) == QChar::LineSeparator
            || text.at(at) == QChar::ParagraphSeparator) {
            longest = std::max(longest, at - from);
            from = at + 1;
            lines += end ? 0 : 1;
        }
    }
    // A wide letter takes about the font's size.
    fitPreview(lines, double(longest) * previewFont().pixelSize());
}

void TextEditDialog::updateTextEdit(qsizetype addedLines, double addedWidth)
{
    QTextEdit *edit = m_form->textEdit;
    // Formatting the preview changes the document; that is no edit of the text.
    const bool wasBlocked = edit->blockSignals(true);
    m_formatting = true;
    QTextDocument *document = edit->document();
    // Measured first, and made smaller where it must be for the text and what is about to join
    // it, so that a long text is never laid out at a size too large for it.
    for (int round = 0;; ++round) {
        const QFontMetricsF metrics(previewFont());
        m_widest = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            m_widest = std::max(m_widest, measureLine(block, metrics));
        if (round == 2)
            break;
        const int divisor
                = previewDivisorFor(document->blockCount() + addedLines, m_widest + addedWidth);
        if (divisor == m_previewDivisor)
            break;
        m_previewDivisor = divisor;
    }

    const QFont font = previewFont();
    // One edit, so that the text is laid out once for the font, the frame and the lines.
    QTextCursor all(document);
    all.beginEditBlock();
    edit->setFont(font);
    document->setDefaultFont(font);
    // Tabs as wide as the item sets them, at the preview's size.
    QTextOption option = document->defaultTextOption();
    option.setTabStopDistance(TextImageData::tabStopDistance(font));
    document->setDefaultTextOption(option);
    edit->setFrameShape(QFrame::NoFrame);

    QTextFrame *root = document->rootFrame();
    QTextFrameFormat frameFormat = root->frameFormat();
    const double capHeight = QFontMetricsF(font).capHeight();
    frameFormat.setTopMargin(capHeight * (1.0 - m_lineHeight) + font.pixelSize() + 5);
    root->setFrameFormat(frameFormat);
    m_frameWidth = -1;
    setFrameWidth(m_widest);

    all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    all.setBlockFormat(lineFormat(document->begin().blockFormat()));
    all.endEditBlock();
    m_changedFrom = -1;
    m_linesRemoved = false;
    m_formatting = false;
    edit->blockSignals(wasBlocked);
}

// Gives the lines an edit made or touched the preview's format and measures them; the rest of
// the text is left as it is, so that the cost of a change follows the change, not the text.
void TextEditDialog::formatChangedLines()
{
    if (m_changedFrom < 0)
        return;
    QTextEdit *edit = m_form->textEdit;
    QTextDocument *document = edit->document();
    const int last = std::max(0, document->characterCount() - 1);
    const QTextBlock first = document->findBlock(std::clamp(m_changedFrom, 0, last));
    const QTextBlock end = document->findBlock(std::clamp(m_changedTo, 0, last)).next();
    const bool removed = m_linesRemoved;
    m_changedFrom = -1;
    m_linesRemoved = false;
    if (!first.isValid())
        return;

    const bool wasBlocked = edit->blockSignals(true);
    m_formatting = true;
    const QFontMetricsF metrics(previewFont());
    int widest = 0;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (QTextBlock block = first; block.isValid() && block != end; block = block.next()) {
        widest = std::max(widest, measureLine(block, metrics));
        const QTextBlockFormat format = block.blockFormat();
        const QTextBlockFormat wanted = lineFormat(format);
        if (format != wanted) {
            cursor.setPosition(block.position());
            cursor.setBlockFormat(wanted);
        }
    }
    // Only a removal can make the widest line narrower; the stored widths tell without a layout.
    m_widest = removed ? widestLine() : std::max(m_widest, widest);
    setFrameWidth(m_widest);
    cursor.endEditBlock();
    m_formatting = false;
    edit->blockSignals(wasBlocked);
    // Typed lines can take the text past what the preview holds at its size, or back.
    fitPreview(0, 0);
}

FontListDelegate::FontListDelegate(QFontComboBox *fontComboBox, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_fontComboBox(fontComboBox)
{}

FontListDelegate::~FontListDelegate() = default;

QString FontListDelegate::sampleText(const QString &family) const
{
    const QString text = m_fontComboBox ? m_fontComboBox->sampleTextForFont(family) : QString();
    if (!text.isEmpty())
        return text;
    if (QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese))
        return QStringLiteral("文字もじモジ");
    return QStringLiteral("Sample");
}

QSize FontListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 32);
}

void FontListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QString family = index.data(Qt::DisplayRole).toString();
    const QString sample = sampleText(family);

    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    painter->save();
    const QRect row = option.rect;
    const double middle = (row.top() + row.bottom()) / 2.0;
    const QFont listFont = widget ? widget->font() : option.font;
    painter->setFont(listFont);
    const QFontMetrics listMetrics(listFont);
    painter->drawText(QPointF(5, middle + listMetrics.ascent() / 2), family);

    QFont sampleFont(family);
    const QFontMetricsF sampleMetrics(sampleFont);
    const QRectF ink = sampleMetrics.tightBoundingRect(sample);
    if (ink.height() > 0) {
        const double left = std::max(160, listMetrics.tightBoundingRect(family).width() + 20);
        painter->translate(left, middle);
        const double scale = (row.height() - 8) / ink.height();
        painter->scale(scale, scale);
        painter->translate(0, -std::round(ink.center().y()));
        painter->setFont(sampleFont);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(QPointF(0, 0), sample);
    }
    painter->restore();
}
