#pragma once

#include <QLabel>
#include <QString>

// A label that shortens its text to its width when painting. text() keeps the whole text, so
// forms can read back what they set; only what is drawn is cut.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // Qt::ElideNone paints the whole text, clipped as a plain label would.
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_elideMode; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    QString m_elidedText;
    // The label text m_elidedText was computed for; the cache holds while text() equals it.
    QString m_fullText;
};
