#pragma once

#include <document/blow.h>
#include <document/hatch.h>
#include <machine/machineinfo.h>

#include <QJsonObject>
#include <QWidget>

#include <memory>

class QColumnView;
class QLabel;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class Ui_PresetParameterForm;

// The "Preset" tab of the parameter panel: built-in settings for common materials, for the
// laser the settings name as installed. Materials on the left, their settings on the right;
// "Apply" hands the chosen one to the panel.
class PresetParameterForm : public QWidget
{
    Q_OBJECT

public:
    // Where the settings of a setting object sit in the model.
    static constexpr int PresetRole = Qt::UserRole + 2;
    static constexpr QLatin1String ResourcePath{":data/data/presetParameters.json"};

    explicit PresetParameterForm(QWidget *parent = nullptr);
    ~PresetParameterForm() override;

    // The key of the resource's "laserTypes" that serves a laser; empty for lasers without
    // presets.
    static QString presetKey(LaserType type);

    // Replaces every text that has a "_ja" twin by the twin, when the display language is
    // Japanese.
    static void localize(QJsonObject &object);

    // Rebuilds the browser for the stored laser. A choice made for the former laser cannot be
    // applied to the new one, so the choice is cleared with the rebuild.
    void createPresetDataModel();

    QStandardItemModel *model() const { return m_model; }
    QColumnView *presetListView() const;
    QPushButton *applyButton() const;
    QLabel *machineLaserLabel() const;
    QJsonObject chosenPreset() const { return m_chosenPreset; }

signals:
    void applyParameter(int speed, int power, int times, int dpi, Hatch hatch, Blow blow);

public slots:
    void onApplyButtonPushed();
    void onListItemClicked(const QModelIndex &index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    static LaserType storedLaserType();

    std::unique_ptr<Ui_PresetParameterForm> ui;
    QStandardItemModel *m_model = nullptr;
    QJsonObject m_chosenPreset;
    LaserType m_laserType = LaserType::TolvarDL1_6W;
};
