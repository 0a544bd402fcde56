#include "projectcontroller.h"

#include "canvasgrid.h"
#include "canvasitemcontroller.h"
#include "canvasscene.h"
#include "loadcommand.h"
#include "texteditcommand.h"
#include "texteditdialog.h"
#include "viewcentre_p.h"

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/graphicnode.h>
#include <document/laserparameter.h>
#include <document/symbol.h>
#include <document/textimagedata.h>

#include <QMessageBox>
#include <QPushButton>
#include <QUndoStack>

#include <cmath>

namespace {

// The work area counts as reaching this far beyond its edges, so that artwork drawn exactly
// to the edge is not taken for artwork outside it.
constexpr double EdgeTolerance = 0.005;

// A coordinate as the questions show it. A value a hair below zero, as drawings exported with
// rounding errors hold, would read "-0.00"; what shows as zero carries no sign.
QString twoDecimals(double value)
{
    QString text = QString::number(value, 'f', 2);
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2)
        text.remove(0, 1);
    return text;
}

// Moves every placement under node after its own transform.
void appendToPlacements(const GraphicNodePtr &node, const QTransform &transform)
{
    for (const GraphicDataPtr &data : GraphicNode::getChildrenGraphicDatas(node.data()))
        data->setSceneTransform(data->sceneTransform() * transform);
}

// Kept out of line: inlined beside the conversion to a node pointer, GCC 12 reports a use
// after free in QSharedPointer's shared-from-this set-up that is not there.
Q_NEVER_INLINE GraphicNodePtr newPlacement(const SymbolPtr &symbol)
{
    return GraphicDataPtr::create(symbol, QTransform());
}

TextLayout defaultTextLayout()
{
    TextLayout layout;
    layout.font = QFont();
    layout.font.setPixelSize(12);
    layout.lineHeight = 1.0;
    layout.alignment = Qt::AlignLeft;
    return layout;
}

} // namespace

ProjectController::ProjectController(GraphicsScene *scene, QUndoStack *undoStack)
    : m_scene(scene)
    , m_undoStack(undoStack)
{}

ProjectController::~ProjectController() = default;

void ProjectController::setProject(Project *project)
{
    m_project = project;
}

void ProjectController::setAsker(const Asker &asker)
{
    m_asker = asker;
}

bool ProjectController::ask(Question question, const QString &text,
                            const QString &informativeText) const
{
    if (m_asker)
        return m_asker(question, text, informativeText);
    return askWithMessageBox(question, text, informativeText);
}

bool ProjectController::askWithMessageBox(Question question, const QString &text,
                                          const QString &informativeText)
{
    QMessageBox box;
    box.setText(text);
    box.setInformativeText(informativeText);
    if (question == Question::PartlyImported || question == Question::TextTooLong
        || question == Question::TextDrawsNothing) {
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return false;
    }
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(tr("Yes"));
    box.button(QMessageBox::No)->setText(tr("No"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QRectF ProjectController::workArea() const
{
    if (m_scene && m_scene->canvasGrid())
        return m_scene->canvasGrid()->rect();
    return {};
}

void ProjectController::placeInsideWorkArea(const GraphicNodePtr &node)
{
    const QRectF canvas = workArea();
    const QRectF allowed
            = canvas.adjusted(-EdgeTolerance, -EdgeTolerance, EdgeTolerance, EdgeTolerance);
    QRectF bounds = node->sceneBoundingRect();
    if (allowed.contains(bounds))
        return;
    // Artwork that starts at the origin was put there on purpose, large or not.
    if (std::abs(bounds.x()) <= 1e-12 && std::abs(bounds.y()) <= 1e-12)
        return;

    const QString where = tr("The image is outside the canvas area.") + QLatin1Char('\n')
                          + QStringLiteral("X:%1 Y:%2\nW:%3 H:%4")
                                    .arg(twoDecimals(bounds.x()), twoDecimals(bounds.y()),
                                         twoDecimals(bounds.width()), twoDecimals(bounds.height()));
    if (!ask(Question::MoveToOrigin, tr("Move the image to the origin?"), where))
        return;
    appendToPlacements(node, QTransform::fromTranslate(-bounds.x(), -bounds.y()));
    bounds = node->sceneBoundingRect();
    if (allowed.contains(bounds))
        return;

    const QString size = tr("The image is too large.") + QLatin1Char('\n')
                         + QStringLiteral("W:%1 H:%2")
                                   .arg(twoDecimals(bounds.width()), twoDecimals(bounds.height()));
    if (!ask(Question::FitToCanvas, tr("Do you fit the image to the canvas size?"), size))
        return;
    const double w = bounds.width();
    const double h = bounds.height();
    const double cw = canvas.width();
    const double ch = canvas.height();
    double scale = 1.0;
    if (w > cw || h > ch)
        scale = (h > 0 && w / h > cw / ch) ? cw / w : ch / h;
    if (!std::isfinite(scale) || scale <= 0)
        return;
    appendToPlacements(node, QTransform::fromScale(scale, scale));
}

bool ProjectController::loadImage(const QString &path, ImageLoadConfig config,
                                  const LaserParameterValue &value)
{
    if (!m_project)
        return false;
    return addImage(ImageDataLoader::loadAndInstantiate(path, config), path, value);
}

bool ProjectController::addImage(const ImageLoadResult &result, const QString &path,
                                 const LaserParameterValue &value)
{
    if (!m_project || result.symbols.isEmpty() || !result.node)
        return false;
    for (const SymbolPtr &symbol : result.symbols)
        symbol->laserParameter()->setValues(value);
    placeInsideWorkArea(result.node);
    m_undoStack->push(new AddSymboslAndNodeCommand(m_project, result.symbols, result.node));
    if (!result.warnings.isEmpty()) {
        // A hostile file can give thousands of warnings; a message box shows the first few.
        constexpr int MaxWarningLines = 10;
        QStringList lines = result.warnings.mid(0, MaxWarningLines);
        if (result.warnings.size() > MaxWarningLines)
            lines << tr("... and %n more.", nullptr, int(result.warnings.size() - MaxWarningLines));
        ask(Question::PartlyImported, tr("Only part of the file was imported."),
            path + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    }
    return true;
}

void ProjectController::loadAsset(const QString &path, const QString &name,
                                  const LaserParameterValue &value)
{
    if (!m_project)
        return;
    ImageLoadConfig config;
    config.integratePath = false;
    config.integrateTolerance = 0.001;
    config.scale = 1.0;
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, config);
    if (result.symbols.isEmpty() || !result.node)
        return;
    for (const SymbolPtr &symbol : result.symbols) {
        symbol->setName(name);
        symbol->laserParameter()->setValues(value);
    }
    // After the node's own transform: a single placement keeps its scale.
    const QRectF bounds = result.node->sceneBoundingRect();
    result.node->setSceneTransform(result.node->sceneTransform()
                                   * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
    m_undoStack->push(new AddSymboslAndNodeCommand(m_project, result.symbols, result.node));
}

void ProjectController::loadImage(const QList<SymbolPtr> &symbols)
{
    if (!m_project || symbols.isEmpty())
        return;
    GraphicNodePtr node;
    if (symbols.size() == 1) {
        node = newPlacement(symbols.constFirst());
    } else {
        const GraphicGroupPtr group = GraphicGroup::createGroup(nullptr, {});
        for (const SymbolPtr &symbol : symbols)
            group->addChild(newPlacement(symbol));
        node = group;
    }
    m_undoStack->push(new AddSymboslAndNodeCommand(m_project, symbols, node));
}

void ProjectController::loadImage(const QList<SymbolPtr> &symbols,
                                  const QList<GraphicNodePtr> &nodes)
{
    if (!m_project || symbols.isEmpty() || nodes.isEmpty())
        return;
    GraphicNodePtr node = nodes.constFirst();
    if (nodes.size() > 1)
        node = GraphicGroup::createGroup(nullptr, nodes);
    m_undoStack->push(new AddSymboslAndNodeCommand(m_project, symbols, node));
}

void ProjectController::createTextItem(const LaserParameterValue &value)
{
    if (!m_project)
        return;
    const TextLayout layout = defaultTextLayout();
    TextEditDialog dialog(QString(), layout, nullptr);
    dialog.setData(QString(), layout, ProcessType::Fill);
    if (!execTextDialog(dialog, nullptr))
        return;
    const QPointF centre = viewCentreOf(m_scene, workArea().center());
    m_undoStack->push(new CreateTextCommand(m_project, dialog.text(), dialog.textLayout(),
                                            dialog.processType(), value, centre));
}

bool ProjectController::execTextDialog(TextEditDialog &dialog,
                                       const QPointer<TextImageData> &edited)
{
    const bool editing = !edited.isNull();
    // The other texts stay as they are while the dialog is open: a paste that is too long is
    // refused as it comes, before the dialog spends seconds laying it out.
    if (m_project)
        dialog.setTextBudget(TextCost::ofProject(*m_project, edited.data()),
                             [this](const TextCost &total) { refuseText(total); });
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || !m_project || (editing && !edited))
            return false;
        const TextCost own = TextCost::of(dialog.text());
        if (own.drawn == 0) {
            // Only blanks and line breaks: an item nobody could see, select or burn.
            ask(Question::TextDrawsNothing, tr("The text draws nothing."),
                tr("A text of only blanks and line breaks would make an item that cannot be seen "
                   "or burnt. Write something that draws, or cancel."));
            continue;
        }
        // A document holds no more text than it lays out in reasonable time (as Paste keeps
        // it); more is refused here, where the user can still shorten it.
        TextCost cost = TextCost::ofProject(*m_project, edited.data());
        cost += own;
        if (cost.withinDocument())
            return true;
        refuseText(cost);
    }
}

void ProjectController::refuseText(const TextCost &total) const
{
    ask(Question::TextTooLong, tr("The text is too long."),
        tr("The texts of one project may have at most %L1 characters that draw something "
           "(blanks and line breaks aside) and %L2 characters in all. With this text the "
           "project would have %L3 and %L4.")
                .arg(TextCost::MaxDrawnCharacters)
                .arg(TextCost::MaxCharacters)
                .arg(total.drawn)
                .arg(total.characters));
}

void ProjectController::editTextImageData(TextImageData *data)
{
    if (!data)
        return;
    if (m_scene && m_scene->itemController() && m_scene->itemController()->hasItem())
        m_scene->itemController()->removeItems();
    QPointer<TextImageData> target(data);
    TextEditDialog dialog(QString(), defaultTextLayout(), nullptr);
    dialog.setData(data->text(), data->textLayout(), data->processType());
    // The artwork's item may have gone while the dialog was open.
    if (!execTextDialog(dialog, target) || !target)
        return;
    m_undoStack->push(
            new TextEditCommand(target, dialog.text(), dialog.textLayout(), dialog.processType()));
}
