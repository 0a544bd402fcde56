/*
 * Offers the built-in presets for the configured laser in a column view, with categories on the
 * first level and their settings on the second. The presets are read from a JSON resource into the
 * item model, and each setting item carries its whole JSON object. A click on a setting remembers
 * that object and enables the apply button, which turns it into a laser parameter and emits its
 * values. At each showing the stored laser type is compared with the one the model was built for,
 * and the model is rebuilt if they differ.
 */
#include "presetparameterform.h"

#include "ui_presetparameterform.h"

#include <document/laserparameter.h>
#include <setting/usersetting.h>

#include <QColumnView>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QStandardItemModel>

namespace {

// Marks a key that holds the Japanese text for the key of the same name without the suffix.
constexpr QLatin1String TwinSuffix{"_ja"};

} // namespace

PresetParameterForm::PresetParameterForm(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui_PresetParameterForm>())
    , m_model(new QStandardItemModel(this))
{
    ui->setupUi(this);

    // Has to be set before createPresetDataModel, which picks the list of presets by it.
    m_laserType = storedLaserType();

    connect(ui->applyButton, &QPushButton::clicked, this,
            &PresetParameterForm::onApplyButtonPushed);
    connect(ui->presetListView, &QAbstractItemView::clicked, this,
            &PresetParameterForm::onListItemClicked);

    ui->presetListView->setColumnWidths({120, 250, 0});

    createPresetDataModel();
}

LaserType PresetParameterForm::storedLaserType()
{
    return UserSetting::instance ? UserSetting::instance->laserType() : LaserType::TolvarDL1_6W;
}

// Gives the key under which the resource lists the presets of a laser. Several types may share a
// key and then show the same presets.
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

// For a Japanese display language the value of "name_ja" overwrites that of "name", so the code
// that follows reads the plain keys in any language. Only the top level of the object is covered,
// which is why categories and their parameters are localized separately.
void PresetParameterForm::localize(QJsonObject &object)
{
    if (!UserSetting::instance
        || UserSetting::instance->displayLocale().language() != QLocale::Japanese)
        return;
    // A copy of the keys, since the loop inserts into the object it goes through.
    const QStringList keys = object.keys();
    for (const QString &key : keys) {
        if (key.endsWith(TwinSuffix, Qt::CaseSensitive))
            object.insert(key.chopped(TwinSuffix.size()), object.value(key));
    }
}

void PresetParameterForm::createPresetDataModel()
{
    // The chosen preset goes together with the model; otherwise the apply button could still emit
    // a setting of the former laser.
    m_model->clear();
    m_chosenPreset = QJsonObject();
    ui->applyButton->setEnabled(false);

    QFile file{QString(ResourcePath)};
    QJsonObject root;
    // If the resource cannot be opened or parsed, root stays empty. The lookups below then give
    // empty values in turn, and the view has no entries.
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
            // Only settings get this data. Its absence is how onListItemClicked recognizes a
            // category.
            item->setData(parameter, PresetRole);
            categoryItem->appendRow(item);
        }
        m_model->appendRow(categoryItem);
    }
    ui->presetListView->setModel(m_model);
}

void PresetParameterForm::onListItemClicked(const QModelIndex &index)
{
    const QVariant data = index.data(PresetRole);
    // A category was clicked: it opens its column but cannot be applied, so an earlier choice is
    // dropped.
    if (!data.isValid()) {
        m_chosenPreset = QJsonObject();
        ui->applyButton->setEnabled(false);
        ui->presetListView->scrollTo(index);
        ui->presetListView->viewport()->update();
        return;
    }
    m_chosenPreset = data.toJsonObject();
    ui->applyButton->setEnabled(true);
    // Keep the material marked in the left column while its setting is chosen.
    if (QItemSelectionModel *selection = ui->presetListView->selectionModel())
        selection->select(index.parent(), QItemSelectionModel::Select);
}

void PresetParameterForm::onApplyButtonPushed()
{
    if (m_chosenPreset.isEmpty())
        return;
    // Building a parameter from the object fills in defaults for missing keys and applies the
    // machine's limits, so the values emitted can differ from those in the resource.
    const LaserParameter parameter(m_chosenPreset);
    emit applyParameter(parameter.speed(), parameter.power(), parameter.times(), parameter.dpi(),
                        parameter.hatch(), parameter.blow());
}

// The settings may have changed while the form was hidden. The label is renewed at each showing,
// the model only for another laser, so that the user's choice otherwise survives.
void PresetParameterForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const LaserType laser = storedLaserType();
    const MachineType machine
            = UserSetting::instance ? UserSetting::instance->machineType() : MachineType(0);
    // Only these two machines have their laser named in the label; for others the second part
    // stays empty.
    const bool laserChoice
            = machine == MachineType::TolvarLaserMini || machine == MachineType::NibbetLaser;
    ui->machineLaserLabel->setText(QStringLiteral("%1 %2").arg(
            MachineInfo::getMachineDisplayName(machine),
            laserChoice ? MachineInfo::getLaserDisplayName(laser) : QString()));
    if (laser != m_laserType) {
        m_laserType = laser;
        createPresetDataModel();
    }
}

// Defined here because unique_ptr needs the full definition of the Ui class to delete it, and this
// is where it is included.
PresetParameterForm::~PresetParameterForm() = default;

QColumnView *PresetParameterForm::presetListView() const
{
    return ui->presetListView;
}

QPushButton *PresetParameterForm::applyButton() const
{
    return ui->applyButton;
}

QLabel *PresetParameterForm::machineLaserLabel() const
{
    return ui->machineLaserLabel;
}
