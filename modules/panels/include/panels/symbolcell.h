#pragma once

#include <QWidget>

#include <memory>

class ElidedLabel;
class ImageData;
class QCheckBox;
class QFrame;
class QGraphicsColorizeEffect;
class QLabel;
class QPropertyAnimation;
class Symbol;
class Ui_ShrinkCell;
class Ui_ThumbnailCell;

// The widget that draws one row of the item list: the item's picture, name and laser values,
// and the list's interaction state (hover, multi-select check box and dimming, a flash of the
// values when they change). A cell follows its item through the item's own signals, so undo
// and redo reach it without the list rebuilding.
class SymbolCell : public QWidget
{
    Q_OBJECT

public:
    // Cell colours of the list's states.
    static inline const QColor HoverColor{220, 220, 220};
    static inline const QColor SelectedColor{220, 220, 255};
    // A row whose item is chosen on the canvas: a tint of the accent colour, told apart from
    // the check of multi-select mode.
    static inline const QColor ChosenColor{197, 206, 219};

    SymbolCell(Symbol *symbol, QWidget *parent = nullptr);
    ~SymbolCell() override;

    Symbol *symbol() const { return m_symbol; }
    QCheckBox *selectedCheckbox() const { return m_selectedCheck; }
    bool isSelected() const { return m_selected; }
    bool isMultiSelectMode() const { return m_multiSelectMode; }
    // Whether the item is among those chosen on the canvas, which the list shows in every mode.
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

    // Ignored outside multi-select mode.
    void setSelected(bool selected);
    void setMultiSelectMode(bool on);

    void applytHoverColor();
    void applySelectedColor();
    // A selected or chosen cell keeps its colour.
    void resetColor();

    // Flashes the widget's contents from white back to normal at every change of the values.
    void setAnimation(QWidget *widget);
    void setPseudoDisabled(QWidget *widget, bool on);

    QPropertyAnimation *flashAnimation() const { return m_animation; }

public slots:
    void onSymbolChanged();
    void onParameterChanged();
    virtual void updateImageLabel() = 0;
    virtual void updateParameterLabel() = 0;
    virtual void updateNameLabel() = 0;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

    // The frame that holds the whole layout; dimmed in multi-select mode.
    QFrame *mainFrame() const;
    void setImage(QLabel *label) const;
    // Drops the pictures kept on the artwork, after it changed.
    void forgetPictures() const;

    ImageData *m_imageData = nullptr;
    Symbol *m_symbol = nullptr;

private:
    void applyColor(const QColor &color);
    void applyDefaultPalette();
    // The colour of the cell's state without the pointer over it.
    void applyRestingColor();

    bool m_selected = false;
    bool m_chosen = false;
    bool m_multiSelectMode = false;
    QCheckBox *m_selectedCheck = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    QGraphicsColorizeEffect *m_effect = nullptr;
};

// The default layout: a large picture over one line of values; the name is the tool tip.
class ThumbnailCell : public SymbolCell
{
    Q_OBJECT

public:
    static constexpr QSize CellSize{120, 110};

    ThumbnailCell(Symbol *symbol, QWidget *parent = nullptr);
    ~ThumbnailCell() override;

    QLabel *imageLabel() const;
    QLabel *parameterLabel() const;

public slots:
    void updateImageLabel() override;
    void updateParameterLabel() override;
    void updateNameLabel() override;

private:
    std::unique_ptr<Ui_ThumbnailCell> ui;
};

// The detailed layout: a small picture beside the name and four value fields.
class ShrinkCell : public SymbolCell
{
    Q_OBJECT

public:
    // The size of the form; the list lays rows out at it before their cells exist.
    static constexpr QSize CellSize{160, 60};

    ShrinkCell(Symbol *symbol, QWidget *parent = nullptr);
    ~ShrinkCell() override;

    QLabel *imageLabel() const;
    ElidedLabel *nameLabel() const;
    QFrame *parameterFrame() const;
    QLabel *speedLabel() const;
    QLabel *powerLabel() const;
    QLabel *timesLabel() const;
    QLabel *pitchLabel() const;

public slots:
    void updateImageLabel() override;
    void updateParameterLabel() override;
    void updateNameLabel() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitValueColumns();

    std::unique_ptr<Ui_ShrinkCell> ui;
    int m_leftColumnWidth = 0;
    int m_valuePixels = 0;
    bool m_smallValues = false;
};
