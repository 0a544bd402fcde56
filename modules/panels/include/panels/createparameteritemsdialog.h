#pragma once

#include "parameteritems.h"

#include <document/imagedata.h>

#include <QDialog>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <memory>

class QComboBox;
class QGraphicsScene;
class Ui_CreateParameterItemsDialog;

// Generates a test grid of laser settings: squares whose settings change from column to column
// and from row to row, with the axis names and values as single-stroke labels beside them. The
// preview follows every edit; Create hands the squares and the labels to the main window.
class CreateParameterItemsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CreateParameterItemsDialog(QWidget *parent = nullptr);
    ~CreateParameterItemsDialog() override;

    // The squares of the last rebuild, row after row; owned by the dialog until the next one.
    const QList<ParameterItem *> &parameterItems() const { return items; }
    ParameterItemsConfig *configuration() const { return config.get(); }
    QPainterPath nameLabelPath() const { return nameLabel->path; }
    QPainterPath valueLabelPath() const { return valueLabel->path; }
    QGraphicsScene *previewScene() const { return scene; }

    // The single-stroke font of the labels: 3 mm high glyphs of open strokes, y down.
    static QPainterPath pathTexts0();
    static QPainterPath pathTexts1();
    static QPainterPath pathTexts2();
    static QPainterPath pathTexts3();
    static QPainterPath pathTexts4();
    static QPainterPath pathTexts5();
    static QPainterPath pathTexts6();
    static QPainterPath pathTexts7();
    static QPainterPath pathTexts8();
    static QPainterPath pathTexts9();
    static QPainterPath pathTextsDot();
    static QPainterPath pathTextsDpi();
    static QPainterPath pathTextsHatch();
    static QPainterPath pathTextsPower();
    static QPainterPath pathTextsSpeed();
    static QPainterPath pathTextsTimes();
    static QPainterPath craeteAxisNamePath(int type);
    static QPainterPath createNumberPath(const QString &text);
    static QPainterPath createNumberPath(double value, int decimals);
    static QPainterPath createNumberPath(int value);
    // A sample sheet of every glyph in the preview, for checking the font by eye.
    void pathPreview();

signals:
    // The receiver owns `labels`; the items stay the dialog's (take what you need at once).
    void created(QList<ParameterItem *> items, ImageData *labels);

private:
    void createProcessTypeCombobox();
    void createAxisTypeCombobox(QComboBox *box);
    void blockSpinboxSignals(bool block);
    void updateUiValues();
    void setBaseParameterEditable();
    void onValueChanged();
    void onBaseParameterChanged();
    void axisTypeChanged(int orientation);
    void onProcessTypeChanged();
    void clearItems();
    void createParameterItems();
    void update();
    void create();
    void showLimitNotice(bool shown);

    std::unique_ptr<Ui_CreateParameterItemsDialog> ui;
    QGraphicsScene *scene = nullptr;
    std::unique_ptr<ParameterItemsConfig> config;
    QList<ParameterItem *> items;
    std::unique_ptr<LabelItem> nameLabel;
    std::unique_ptr<LabelItem> valueLabel;
    QRectF itemsRect;
};
