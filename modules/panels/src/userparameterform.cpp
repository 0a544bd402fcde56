#include "userparameterform.h"

#include "parametertexts_p.h"
#include "ui_userparameterform.h"
#include "userparametertreeview.h"

#include <document/laserparameter.h>
#include <setting/filepaths.h>

#include <QFileInfo>
#include <QHeaderView>
#include <QStandardItemModel>

namespace {

QDateTime modificationTime(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

} // namespace

UserParameterForm::UserParameterForm(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui_UserParameterForm>())
{
    ui->setupUi(this);
    m_tree = ui->parameterTreeView;

    m_tree->setCheckable(false);
    m_tree->setEditable(true);
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);
    m_tree->setDragDropOverwriteMode(false);
    m_tree->setHeaderHidden(true);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    ui->applyButton->setEnabled(false);
    connect(ui->applyButton, &QPushButton::clicked, this, &UserParameterForm::onApplyButtonPushed);
    connect(ui->deleteButton, &QPushButton::clicked, this,
            &UserParameterForm::onDeleteButtonPushed);

    loadFromFile();

    connect(m_tree, &UserParameterTreeView::selectedItemChanged, this,
            &UserParameterForm::updateForms);
    connect(m_tree, &UserParameterTreeView::parametersChanged, this,
            &UserParameterForm::saveToFile);
    connect(m_tree, &UserParameterTreeView::externalDialogClosed, this,
            &UserParameterForm::openPanelRequest);
}

UserParameterForm::~UserParameterForm() = default;

void UserParameterForm::loadFromFile()
{
    const QString path = FilePaths::userParameterFilePath();
    // The modification time alone misses a write within the file system's time resolution;
    // the library's write count catches every write of this program.
    const bool changed = modificationTime(path) != m_recordedTime
                         || UserParameterLibrary::revision() != m_recordedRevision || !m_read;
    if (!changed)
        return;
    m_tree->loadLibrary(path);
    m_read = true;
    m_recordedRevision = UserParameterLibrary::revision();
}

void UserParameterForm::saveToFile()
{
    const QString path = FilePaths::userParameterFilePath();
    if (!m_tree->saveLibrary(path))
        return;
    m_recordedTime = modificationTime(path);
    m_recordedRevision = UserParameterLibrary::revision();
}

void UserParameterForm::updateForms()
{
    const QJsonObject object = m_tree->selectedObject();
    if (object.isEmpty()) {
        clearForms();
        ui->applyButton->setEnabled(false);
        return;
    }
    ParameterTexts::of(object).showIn(ui->speedEdit, ui->powerEdit, ui->timesEdit, ui->dpiEdit,
                                      ui->hatchEdit, ui->blowEdit, ui->descriptionEdit);
    ui->applyButton->setEnabled(true);
}

void UserParameterForm::clearForms()
{
    ParameterTexts().showIn(ui->speedEdit, ui->powerEdit, ui->timesEdit, ui->dpiEdit, ui->hatchEdit,
                            ui->blowEdit, ui->descriptionEdit);
}

void UserParameterForm::onApplyButtonPushed()
{
    const QJsonObject object = m_tree->selectedObject();
    if (object.isEmpty())
        return;
    const LaserParameter parameter(object);
    emit applyParameter(parameter.speed(), parameter.power(), parameter.times(), parameter.dpi(),
                        parameter.hatch(), parameter.blow());
}

void UserParameterForm::onDeleteButtonPushed()
{
    m_tree->deleteSelectedItem();
}

void UserParameterForm::createUserParameter(const QString &name, const QString &description,
                                            int speed, int power, int times, int dpi, Hatch hatch,
                                            Blow blow)
{
    // The tab may be hidden while the manager rewrote the library; the new entry joins what the
    // file holds now, not what the tab saw last.
    loadFromFile();
    LaserParameter parameter(speed, power, times, dpi, hatch, blow);
    parameter.setName(name);
    parameter.setDescription(description);
    m_tree->addNewParameter(parameter.toJsonObject());
}

void UserParameterForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadFromFile();
}

void UserParameterForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    saveToFile();
}
