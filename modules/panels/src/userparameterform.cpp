#include "userparameterform.h"

#include "parametertexts_p.h"
#include "ui_userparameterform.h"
#include "userparametertreeview.h"

#include <document/laserparameter.h>
#include <setting/filepaths.h>

#include <QHeaderView>
#include <QStandardItemModel>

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
    // The file's stamp alone misses a write within the file system's time resolution; the
    // library's write count catches every write of this program.
    if (m_read && UserParameterLibrary::stampOf(path) == m_recordedStamp
        && UserParameterLibrary::revision() == m_recordedRevision)
        return;
    m_tree->loadLibrary(path);
    m_read = true;
    // The tab no longer writes on every hide, so what it read is its reference too; a damaged
    // file has been moved aside by the read.
    recordFile(path);
}

void UserParameterForm::saveToFile()
{
    // Rewriting an unchanged library of 150,000 entries froze the window for seconds at every
    // hide, and a file that cannot be written asked for a box each time.
    if (!m_tree->isModified())
        return;
    const QString path = FilePaths::userParameterFilePath();
    if (!m_tree->saveLibrary(path))
        return;
    recordFile(path);
}

void UserParameterForm::recordFile(const QString &path)
{
    m_recordedStamp = UserParameterLibrary::stampOf(path);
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
