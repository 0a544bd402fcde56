#pragma once

#include <document/textimagedata.h>

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QStyledItemDelegate>

class QFontComboBox;
class Ui_TextEditDialog;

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
    void updateTextEdit();

    Ui_TextEditDialog *m_form = nullptr;
    QFont m_font;
    double m_lineHeight = 1.0;
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft;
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
