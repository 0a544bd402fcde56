/*
 * Shows the bundled pictures as thumbnails in a window-modal dialog and lets the user choose one.
 * The constructor loads a JSON catalogue from the resources into an AssetDataSet, and the group
 * buttons refill the list with one subset of it. Each entry gets a cell widget that renders its
 * SVG file. Importing stores the current cell's data and accepts the dialog; closing it or
 * following the web link rejects it.
 */
#include "assetcollectiondialog.h"

#include "assetdata.h"
#include "ui_assetcollectioncell.h"
#include "ui_assetcollectiondialog.h"

#include <setting/urladdresses.h>

#include <QDesktopServices>
#include <QDomDocument>
#include <QFile>
#include <QJsonDocument>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtGlobal>

#include <cmath>

namespace {

const QString IndexResource = QStringLiteral(":/assets/assets/assets.json");
constexpr int ThumbnailSize = 128;

} // namespace

AssetCollectionDialog::AssetCollectionDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui_AssetCollectionDialog>())
{
    ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    QByteArray content;
    QFile index(IndexResource);
    // A catalogue that cannot be opened leaves content empty, which parses to a null document: the
    // dialog still opens, with no entries in any group.
    if (index.open(QIODevice::ReadOnly))
        content = index.readAll();
    else
        qWarning("file open error");
    m_assetDataSet = new AssetDataSet(QJsonDocument::fromJson(content));

    ui->listWidget->setViewMode(QListView::IconMode);
    ui->listWidget->setMovement(QListView::Static);
    ui->listWidget->setResizeMode(QListView::Adjust);
    // A view does not own its delegate; the list is passed as parent so that it is freed.
    ui->listWidget->setItemDelegate(new ListItemDelegate(ui->listWidget));

    connect(ui->closeButton, &QPushButton::clicked, this,
            &AssetCollectionDialog::onCloseButtonPushed);
    connect(ui->shapeButton, &QPushButton::clicked, this,
            &AssetCollectionDialog::onShapeButtonPushed);
    connect(ui->engraveButton, &QPushButton::clicked, this,
            &AssetCollectionDialog::onEngraveButtonPushed);
    connect(ui->productButton, &QPushButton::clicked, this,
            &AssetCollectionDialog::onProductButtonPushed);
    connect(ui->importButton, &QPushButton::clicked, this,
            &AssetCollectionDialog::onImportButtonPushed);
    connect(ui->webLinkButton, &QPushButton::clicked, this,
            &AssetCollectionDialog::onWebLinkButtonPushed);
    connect(ui->listWidget, &QListWidget::clicked, this, &AssetCollectionDialog::onItemClicked);
    connect(ui->listWidget, &QListWidget::doubleClicked, this,
            &AssetCollectionDialog::onItemDoubleClicked);

    ui->importButton->setEnabled(false);
    setAssetList(m_assetDataSet->subset(AssetData::Shape));
}

AssetCollectionDialog::~AssetCollectionDialog()
{
    // The cells point into the catalogue: they go first.
    ui->listWidget->clear();
    delete m_assetDataSet;
}

// A click toggles a checkable button, so a second click on the current group would clear its mark;
// setting all three states restores it.
void AssetCollectionDialog::checkGroupButton(int type)
{
    ui->shapeButton->setChecked(type == AssetData::Shape);
    ui->engraveButton->setChecked(type == AssetData::Engrave);
    ui->productButton->setChecked(type == AssetData::Product);
}

void AssetCollectionDialog::onShapeButtonPushed()
{
    checkGroupButton(AssetData::Shape);
    setAssetList(m_assetDataSet->subset(AssetData::Shape));
}

void AssetCollectionDialog::onEngraveButtonPushed()
{
    checkGroupButton(AssetData::Engrave);
    setAssetList(m_assetDataSet->subset(AssetData::Engrave));
}

void AssetCollectionDialog::onProductButtonPushed()
{
    checkGroupButton(AssetData::Product);
    setAssetList(m_assetDataSet->subset(AssetData::Product));
}

void AssetCollectionDialog::setAssetList(QList<AssetData *> list)
{
    QListWidget *listWidget = ui->listWidget;
    listWidget->clear();
    for (AssetData *data : std::as_const(list)) {
        auto *item = new QListWidgetItem(listWidget);
        auto *cell = new AssetCollectionCell(data, listWidget);
        // The list lays items out by this hint, not by the size of the widget set on them.
        item->setSizeHint(cell->size());
        listWidget->addItem(item);
        // The list takes ownership of the cell and deletes it along with its item.
        listWidget->setItemWidget(item, cell);
    }
    listWidget->updateGeometry();
    listWidget->repaint();
    listWidget->adjustSize();
}

void AssetCollectionDialog::onItemClicked(QModelIndex index)
{
    QListWidgetItem *item = ui->listWidget->item(index.row());
    ui->importButton->setEnabled(item && ui->listWidget->itemWidget(item));
}

// The import reads the list's current row, which the mouse press has already set, rather than
// index.
void AssetCollectionDialog::onItemDoubleClicked(QModelIndex index)
{
    onItemClicked(index);
    onImportButtonPushed();
}

void AssetCollectionDialog::onImportButtonPushed()
{
    // Refilling the list does not disable the import button, so it can be pressed with nothing
    // selected: row -1 gives a null item, and the button is disabled here.
    QListWidgetItem *item = ui->listWidget->item(ui->listWidget->currentRow());
    auto *cell = item ? static_cast<AssetCollectionCell *>(ui->listWidget->itemWidget(item))
                      : nullptr;
    if (!cell) {
        ui->importButton->setEnabled(false);
        return;
    }
    // Stored before accept(), which emits the signals and ends the exec() after which a caller may
    // read the choice.
    m_selectedAssetData = cell->assetData();
    accept();
}

void AssetCollectionDialog::onCloseButtonPushed()
{
    reject();
}

void AssetCollectionDialog::onWebLinkButtonPushed()
{
    QDesktopServices::openUrl(UrlAddresses::webAssetCatalogUrl());
    reject();
}

AssetCollectionCell::AssetCollectionCell(AssetData *data, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui_AssetCollectionCell>()), m_assetData(data)
{
    ui->setupUi(this);
    ui->titleLabel->setText(data->title());

    QDomDocument document;
    QFile file(data->filePath());
    // An unreadable or malformed file ends as an empty document; the renderer is then invalid, its
    // box empty, and the cell shows a transparent square of full thumbnail size.
    if (file.open(QIODevice::ReadOnly) && !document.setContent(&file))
        document.clear();
    applyNonScalingStrokeStyle(document.documentElement());
    QSvgRenderer renderer(document.toByteArray(1));

    const QRect box = renderer.viewBoxF().toRect();
    const int w = box.width();
    const int h = box.height();
    QSize size(ThumbnailSize, ThumbnailSize);
    // The longer side stays 128 and the other follows the proportions: a 200 x 50 box gives 128 x
    // 32, a 50 x 200 one 32 x 128. The check keeps an empty box from dividing by zero.
    if (w > 0 && h > 0) {
        if (w > h)
            size.setHeight(qRound(double(ThumbnailSize) * h / w));
        else
            size.setWidth(qRound(double(ThumbnailSize) * w / h));
    }
    // The pixmap is allocated in device pixels: at ratio 2, a 128 x 32 thumbnail takes 256 x 64.
    // With the ratio set on it, the painter works in logical units, so render() is given the
    // unscaled size.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        renderer.setViewBox(box);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    ui->iconLabel->setPixmap(pixmap);
}

AssetCollectionCell::~AssetCollectionCell() = default;

// Walks the tree depth first below node, leaving node itself unchanged. QDom handles share their
// data, so the attributes set here reach the caller's document. Without the non-scaling effect, a
// 1-unit line in a 1000-unit box would shrink to about 0.13 pixel.
void AssetCollectionCell::applyNonScalingStrokeStyle(const QDomNode &node)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        QDomElement element = child.toElement();
        if (!element.isNull()
            && (element.hasAttribute(QStringLiteral("stroke"))
                || element.hasAttribute(QStringLiteral("class")))) {
            element.setAttribute(QStringLiteral("vector-effect"),
                                 QStringLiteral("non-scaling-stroke"));
            element.setAttribute(QStringLiteral("stroke"), QStringLiteral("#587499"));
            element.setAttribute(QStringLiteral("stroke-width"), QStringLiteral("1px"));
        }
        applyNonScalingStrokeStyle(child);
    }
}

// Paints the selection background and nothing else, since the cell widget over the item shows the
// picture and title.
void ListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &) const
{
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, QColor(0xEE, 0xEE, 0xEE));
}
