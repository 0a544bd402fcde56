#pragma once

#include <QPageSize>
#include <QWidget>

class ItemController;
class QUndoStack;
class Ui_PropertyPalette;

// The numeric strip over the canvas: position, size and turn of the selection frame in the
// display unit. Every finished entry goes through one of the controller's complete edits, so
// it becomes one undo command; the palette pushes nothing itself.
class PropertyPalette : public QWidget
{
    Q_OBJECT

public:
    PropertyPalette(QUndoStack *undoStack, QWidget *parent = nullptr);
    ~PropertyPalette() override;

    Ui_PropertyPalette *form() const { return m_ui; }
    ItemController *controller() const { return m_controller; }
    QPageSize::Unit displayUnit() const { return m_unit; }
    double factor() const { return m_factor; }

    void setController(ItemController *controller);
    void setDisplayUnit(QPageSize::Unit unit);

    void updateValues();
    void clearValues();
    void updateSize(double width, double height);

public slots:
    void onTargetItemsChanged();
    void onTransformChanged();
    void onPositionChanged();
    void onWidthChanged();
    void onHeightChanged();
    void onRotateChanged();

private:
    void fitFieldsToTheirValues();

    void applySizeMm(double width, double height);

    Ui_PropertyPalette *m_ui = nullptr;
    ItemController *m_controller = nullptr;
    QUndoStack *m_undoStack = nullptr;
    QPageSize::Unit m_unit = QPageSize::Millimeter;
    // Scene millimetres per shown unit. Millimetres until the main window says otherwise, so
    // nothing is scaled by a value never set.
    double m_factor = 1.0;
};
