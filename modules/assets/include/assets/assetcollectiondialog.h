#pragma once

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QStyledItemDelegate>

#include <memory>

class AssetData;
class AssetDataSet;
class QDomNode;
class Ui_AssetCollectionDialog;
class Ui_AssetCollectionCell;

// The built-in artwork catalogue: three groups of entries shown as thumbnails; Import closes the
// dialog with the chosen entry. Made once by the main window and run modally each time.
class AssetCollectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AssetCollectionDialog(QWidget *parent = nullptr);
    ~AssetCollectionDialog() override;

    // The entry of the last import, or null; it stays set between runs.
    AssetData *selectedAssetData() const { return m_selectedAssetData; }
    void setAssetList(QList<AssetData *> list);

public slots:
    void onShapeButtonPushed();
    void onEngraveButtonPushed();
    void onProductButtonPushed();
    void onItemClicked(QModelIndex index);
    void onItemDoubleClicked(QModelIndex index);
    void onImportButtonPushed();
    void onCloseButtonPushed();
    void onWebLinkButtonPushed();

private:
    void checkGroupButton(int type);

    std::unique_ptr<Ui_AssetCollectionDialog> ui;
    AssetDataSet *m_assetDataSet = nullptr;
    AssetData *m_selectedAssetData = nullptr;
};

// One entry of the catalogue: its thumbnail, drawn with thin strokes whatever the scale, and its
// title.
class AssetCollectionCell : public QWidget
{
public:
    explicit AssetCollectionCell(AssetData *data, QWidget *parent = nullptr);
    ~AssetCollectionCell() override;

    AssetData *assetData() const { return m_assetData; }

    // Outlines and class-styled drawings get a one-pixel stroke in the program's blue.
    static void applyNonScalingStrokeStyle(const QDomNode &node);

private:
    std::unique_ptr<Ui_AssetCollectionCell> ui;
    AssetData *m_assetData = nullptr;
};

// Paints the grey behind the selected cell; the cell itself has no background.
class ListItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
