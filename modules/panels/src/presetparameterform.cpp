#include "presetparameterform.h"

#include <document/laserparameter.h>
#include <setting/usersetting.h>

#include <QColumnView>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>

namespace {

constexpr QLatin1String TwinSuffix{"_ja"};

// The columns a column view makes for each level bring scroll bars of their own; the lists are
// short enough to show whole, and a bar would only narrow the names.
class PresetColumnView : public QColumnView
{
public:
    using QColumnView::QColumnView;

protected:
    QAbstractItemView *createColumn(const QModelIndex &rootIndex) override
    {
        QAbstractItemView *column = QColumnView::createColumn(rootIndex);
        column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return column;
    }
};

} // namespace

PresetParameterForm::PresetParameterForm(QWidget *parent)
    : QWidget(parent)
    , m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("PresetParameterForm"));
    setWindowTitle(QStringLiteral("PresetParameterForm"));
    setFixedSize(380, 270);

    m_cautionLabel = new QLabel(
            tr("Processing result depends on the material and the adjustment accuracy of the "
               "machine."),
            this);
    m_cautionLabel->setObjectName(QStringLiteral("cautionLabel"));
    m_cautionLabel->setGeometry(15, 15, 340, 35);
    m_cautionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_cautionLabel->setWordWrap(true);
    m_cautionLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: #666666;"));

    m_presetListView = new PresetColumnView(this);
    m_presetListView->setObjectName(QStringLiteral("presetListView"));
    m_presetListView->setGeometry(10, 55, 355, 160);
    m_presetListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_presetListView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_presetListView->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_presetListView->setAutoScroll(false);
    m_presetListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_presetListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_presetListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_presetListView->setResizeGripsVisible(false);
    m_presetListView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_presetListView->setStyleSheet(QStringLiteral(
            "QColumnView { font-size: 14px; }"
            "QColumnView::item:selected { background-color: #587499; color: white; }"
            "QAbstractItemView { font-size: 14px; selection-background-color: #587499;"
            " selection-color: white; }"));

    m_machineLaserLabel = new QLabel(this);
    m_machineLaserLabel->setObjectName(QStringLiteral("machineLaserLabel"));
    m_machineLaserLabel->setGeometry(15, 225, 181, 20);
    m_machineLaserLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_machineLaserLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: #666666;"));

    m_applyButton = new QPushButton(tr("Apply"), this);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    m_applyButton->setGeometry(265, 223, 100, 32);
    m_applyButton->setStyleSheet(
            QStringLiteral("QPushButton { background-color: #587499; color: white; font-size: 16px;"
                           " border: none; border-radius: 3px; }"
                           "QPushButton:hover { background-color: #6683aa; }"
                           "QPushButton:pressed { background-color: #496283; }"
                           "QPushButton:disabled { background-color: silver; }"));

    m_laserType = storedLaserType();

    connect(m_applyButton, &QPushButton::clicked, this, &PresetParameterForm::onApplyButtonPushed);
    connect(m_presetListView, &QAbstractItemView::clicked, this,
            &PresetParameterForm::onListItemClicked);

    m_presetListView->setColumnWidths({120, 250, 0});
    m_applyButton->setEnabled(false);

    createPresetDataModel();
}

LaserType PresetParameterForm::storedLaserType()
{
    return UserSetting::instance ? UserSetting::instance->laserType() : LaserType::TolvarDL1_6W;
}

QString PresetParameterForm::presetKey(LaserType type)
{
    switch (type) {
    case LaserType::TolvarDL1_6W:
    case LaserType::NibbetDL1_6W:
        return QStringLiteral("TVLD_1.6W");
    case LaserType::TolvarDL3_5W:
    case LaserType::NibbetDL3_5W:
        return QStringLiteral("TVLD_3.5W");
    case LaserType::TolvarCO2L_TCO2:
        return QStringLiteral("TVCO2");
    case LaserType::TolvarCO2L_KWM:
        return QStringLiteral("TVDS");
    case LaserType::NibbetProCO2_30W:
        return QStringLiteral("NBLP");
    case LaserType::Pellam_20W:
        return QStringLiteral("Pellam_20W");
    case LaserType::DunmoreCO2_80W:
        return QStringLiteral("Dunmore_80W");
    case LaserType::OrrinBCO2_80W:
        return QStringLiteral("OrrinB_80W");
    case LaserType::OrrinCRFCO2_60W:
        return QStringLiteral("OrrinC_60W");
    case LaserType::OrrinDRFCO2_80W:
        return QStringLiteral("OrrinD_80W");
    case LaserType::OrrinARFCO2_40W:
        break;
    }
    return QString();
}

void PresetParameterForm::localize(QJsonObject &object)
{
    if (!UserSetting::instance
        || UserSetting::instance->displayLocale().language() != QLocale::Japanese)
        return;
    const QStringList keys = object.keys();
    for (const QString &key : keys) {
        if (key.endsWith(TwinSuffix, Qt::CaseSensitive))
            object.insert(key.chopped(TwinSuffix.size()), object.value(key));
    }
}

void PresetParameterForm::createPresetDataModel()
{
    m_model->clear();
    m_chosenPreset = QJsonObject();
    m_applyButton->setEnabled(false);

    QFile file{QString(ResourcePath)};
    QJsonObject root;
    if (file.open(QIODevice::ReadOnly))
        root = QJsonDocument::fromJson(file.readAll()).object();

    const QJsonArray categories = root.value(QStringLiteral("laserTypes"))
                                          .toObject()
                                          .value(presetKey(m_laserType))
                                          .toArray();
    for (const QJsonValue &categoryValue : categories) {
        QJsonObject category = categoryValue.toObject();
        localize(category);
        auto *categoryItem
                = new QStandardItem(category.value(QStringLiteral("category")).toString());
        const QJsonArray parameters = category.value(QStringLiteral("parameters")).toArray();
        for (const QJsonValue &parameterValue : parameters) {
            QJsonObject parameter = parameterValue.toObject();
            localize(parameter);
            auto *item = new QStandardItem(parameter.value(QStringLiteral("name")).toString());
            item->setData(parameter, PresetRole);
            categoryItem->appendRow(item);
        }
        m_model->appendRow(categoryItem);
    }
    m_presetListView->setModel(m_model);
}

void PresetParameterForm::onListItemClicked(const QModelIndex &index)
{
    const QVariant data = index.data(PresetRole);
    if (!data.isValid()) {
        m_chosenPreset = QJsonObject();
        m_applyButton->setEnabled(false);
        m_presetListView->scrollTo(index);
        m_presetListView->viewport()->update();
        return;
    }
    m_chosenPreset = data.toJsonObject();
    m_applyButton->setEnabled(true);
    // Keep the material marked in the left column while its setting is chosen.
    if (QItemSelectionModel *selection = m_presetListView->selectionModel())
        selection->select(index.parent(), QItemSelectionModel::Select);
}

void PresetParameterForm::onApplyButtonPushed()
{
    if (m_chosenPreset.isEmpty())
        return;
    const LaserParameter parameter(m_chosenPreset);
    emit applyParameter(parameter.speed(), parameter.power(), parameter.times(), parameter.dpi(),
                        parameter.hatch(), parameter.blow());
}

void PresetParameterForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const LaserType laser = storedLaserType();
    const MachineType machine
            = UserSetting::instance ? UserSetting::instance->machineType() : MachineType(0);
    const bool laserChoice
            = machine == MachineType::TolvarLaserMini || machine == MachineType::NibbetLaser;
    m_machineLaserLabel->setText(QStringLiteral("%1 %2").arg(
            MachineInfo::getMachineDisplayName(machine),
            laserChoice ? MachineInfo::getLaserDisplayName(laser) : QString()));
    if (laser != m_laserType) {
        m_laserType = laser;
        createPresetDataModel();
    }
}
