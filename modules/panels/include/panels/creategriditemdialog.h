#pragma once

#include <document/documentptr.h>
#include <document/symbol.h>

#include <QDialog>
#include <QList>
#include <QPainterPath>

#include <memory>

class QGraphicsScene;
class Ui_CreateGridItemDialog;

// Makes a measuring grid as new items: a rectangle ruled at the canvas grid's spacing, with its
// subdivisions as a second item. Every opening proposes the work area less 10 mm.
class CreateGridItemDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CreateGridItemDialog(QWidget *parent = nullptr);
    ~CreateGridItemDialog() override;

    double gridWidthValue() const { return gridWidth; }
    double gridHeightValue() const { return gridHeight; }
    QPainterPath mainLines() const { return gridPath; }
    QPainterPath subdivisionLines() const { return subGridPath; }

signals:
    // Main lines first, then the subdivisions when there are any; the receiver owns them.
    void created(QList<SymbolPtr> symbols);

public slots:
    void updateGrid();
    void createImageData();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reset();
    void validate();
    void createGridPath();
    void updatePreview();

    std::unique_ptr<Ui_CreateGridItemDialog> ui;
    double gridWidth = 0;
    double gridHeight = 0;
    QPainterPath gridPath;
    QPainterPath subGridPath;
    QGraphicsScene *scene = nullptr;
};
