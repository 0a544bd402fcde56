#pragma once

#include <document/textimagedata.h>

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextEdit>

#include <functional>

class QFontComboBox;
class QFontMetricsF;
class QTextBlock;
class QTextBlockFormat;
class Ui_TextEditDialog;

// The dialog's text field. A paste or a drop is announced with the text it brings before the
// field lays it out, so that the dialog can make the preview fit first, or turn it away: the
// text goes in only when the answer is true.
class TextPreviewEdit : public QTextEdit
{
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

    std::function<bool(const QString &text)> beforeInsert;

protected:
    void insertFromMimeData(const QMimeData *source) override;
};

// The dialog in which the user writes a text item and chooses its font, size, line height,
// alignment and how the laser processes it. The text box previews the text at twice the item's
// pixel size. Run it modally and read text(), textLayout() and processType() once accepted.
class TextEditDialog : public QDialog
{
    Q_OBJECT

public:
    TextEditDialog(const QString &text, const TextLayout &layout, QWidget *parent = nullptr);
    ~TextEditDialog() override;

    // Loads a text to edit. A family that is not installed falls back to the first installed
    // family, a style the family lacks to the family's first style.
    void setData(const QString &text, const TextLayout &layout, ProcessType type);

    QString text() const { return m_text; }
    // What the rest of the document holds of text, and what to do with a paste or a drop that
    // would take the document beyond what it may hold (TextCost::withinDocument), given the
    // whole document's text with it. Such a text is not inserted: laying it out in the preview
    // would keep the window busy for seconds, only for it to be refused on OK.
    void setTextBudget(const TextCost &others, std::function<void(const TextCost &total)> refuse);
    TextLayout textLayout() const;
    ProcessType processType() const;
    void setProcessType(ProcessType type);

public slots:
    void onTextChanged();
    void onFamilyChanged(const QFont &font);
    void onStyleChanged(const QString &styleName);
    void onSizeChanged(int size);
    void onLineHeightChanged(double factor);
    void onAlignChanged(Qt::Alignment alignment);
    void onFontChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString typedText() const;
    void updateStyleList();
    // Formats the whole preview, at a size that leaves room for what is about to join it.
    void updateTextEdit(qsizetype addedLines = 0, double addedWidth = 0);
    void onContentsChange(int position, int charsRemoved, int charsAdded);
    void formatChangedLines();
    QFont previewFont() const;
    QTextBlockFormat lineFormat(QTextBlockFormat format) const;
    static int measureLine(const QTextBlock &block, const QFontMetricsF &metrics);
    int widestLine() const;
    void setFrameWidth(int widest);
    void fitPreview(qsizetype addedLines, double addedWidth);
    void fitPreviewFor(const QString &text);
    int previewDivisorFor(qsizetype lines, double widest) const;

    Ui_TextEditDialog *m_form = nullptr;
    QFont m_font;
    double m_lineHeight = 1.0;
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    // The span of the text that edits changed since the preview was last formatted.
    int m_changedFrom = -1;
    int m_changedTo = -1;
    bool m_linesRemoved = false;
    bool m_formatting = false;
    int m_frameWidth = -1;
    // The widest line, in pixels of the preview as it is.
    int m_widest = 0;
    // The preview is drawn at twice the item's size divided by this.
    int m_previewDivisor = 1;
    TextCost m_otherText;
    std::function<void(const TextCost &total)> m_refuseText;
};

// Paints the rows of the font list: the family's name in the list's own font, then the user's
// text (or a sample) set in that family, filling the row's height.
class FontListDelegate : public QStyledItemDelegate
{
public:
    FontListDelegate(QFontComboBox *fontComboBox, QObject *parent);
    ~FontListDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // What a row of family shows after its name.
    QString sampleText(const QString &family) const;

private:
    QPointer<QFontComboBox> m_fontComboBox;
};
