/*
 * Paints a plain-text label with its text cut to the widget's width. The cut text is cached beside
 * the full text it came from: painting computes it again when the current text differs, and a
 * resize or a change of mode empties the cache to force that.
 */
#include "elidedlabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    // What this label shows is mostly a name from a file, which must never be read as markup.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    // An empty key makes the next paint elide again, since paintEvent() hands empty text to QLabel
    // before it compares.
    m_fullText.clear();
    m_elidedText.clear();
    update();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    m_fullText.clear();
    m_elidedText.clear();
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    const QString fullText = text();
    if (m_elideMode == Qt::ElideNone || fullText.isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    if (fullText != m_fullText) {
        m_fullText = fullText;
        m_elidedText
                = fontMetrics().elidedText(fullText, m_elideMode, width(), Qt::TextShowMnemonic);
    }

    // Drawn as QLabel draws a plain-text label, only with the shortened text.
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);

    const Qt::LayoutDirection direction
            = fullText.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // Left and right swap for right-to-left text unless the alignment is absolute, so the indent
    // below goes to the side the text starts from.
    const int align = QStyle::visualAlignment(direction, alignment());
    QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int textIndent = indent();
    // A negative indent means automatic: with a frame it becomes half the width of an x less the
    // margin. An x of 8 and a margin of 1 give 3; a margin of 4 or more gives none.
    if (textIndent < 0 && frameWidth() > 0)
        textIndent = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (textIndent > 0) {
        if (align & Qt::AlignLeft)
            rect.setLeft(rect.left() + textIndent);
        if (align & Qt::AlignRight)
            rect.setRight(rect.right() - textIndent);
        if (align & Qt::AlignTop)
            rect.setTop(rect.top() + textIndent);
        if (align & Qt::AlignBottom)
            rect.setBottom(rect.bottom() - textIndent);
    }

    int flags = align
                | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight
                                                : Qt::TextForceRightToLeft);
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    // A label marks its mnemonic only when it has a buddy to hand the shortcut to.
    if (buddy() && fullText.contains(u'&')) {
        flags |= Qt::TextShowMnemonic;
        if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
            flags |= Qt::TextHideMnemonic;
    }
    style()->drawItemText(&painter, rect, flags, option.palette, isEnabled(), m_elidedText,
                          foregroundRole());
}
