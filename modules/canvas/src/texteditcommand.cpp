/*
 * Two undoable text steps. One builds a symbol holding new text and a placement centred on a
 * point, then adds both to the project or takes them out. The other keeps the text, layout and
 * process type from before and after an edit, and both directions write one of these sets through
 * apply().
 */
#include "texteditcommand.h"

#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/symbol.h>

namespace {

// Kept out of line: inlined beside the conversion to a node pointer, GCC 12 reports a use
// after free in QSharedPointer's shared-from-this set-up that is not there.
Q_NEVER_INLINE GraphicDataPtr newPlacement(const SymbolPtr &symbol)
{
    return GraphicDataPtr::create(symbol, QTransform());
}

} // namespace

CreateTextCommand::CreateTextCommand(Project *project, const QString &text,
                                     const TextLayout &layout, ProcessType processType,
                                     const LaserParameterValue &value, const QPointF &point)
    : m_project(project)
    , m_symbol(SymbolPtr::create(new TextImageData(text, layout, processType), QString()))
    , m_placement(newPlacement(m_symbol))
{
    m_symbol->laserParameter()->setValues(value);
    // The placement starts with an identity transform, so these bounds show where the text lies by
    // itself. Shifting by the point minus their centre puts the middle there: centre (30, 10) and
    // point (100, 50) give a shift of (70, 40).
    const QRectF bounds = m_placement->sceneBoundingRect();
    m_placement->setSceneTransform(QTransform::fromTranslate(point.x() - bounds.center().x(),
                                                             point.y() - bounds.center().y()));
}

CreateTextCommand::~CreateTextCommand() = default;

void CreateTextCommand::redo()
{
    // The objects built in the constructor are added each time, so a repeated redo brings back the
    // same symbol and placement.
    m_project->addSymbol(m_symbol);
    m_project->addGraphicData(m_placement);
}

void CreateTextCommand::undo()
{
    m_project->removeSymbol(m_symbol);
    m_project->removeGraphicData(m_placement);
}

TextEditCommand::TextEditCommand(TextImageData *target, const QString &text,
                                 const TextLayout &layout, ProcessType processType)
    : m_target(target)
    , m_newText(text)
    , m_newLayout(layout)
    , m_newProcessType(processType)
{
    // The old state is read here, not in redo(), so the command must be created before the target
    // is changed.
    if (target) {
        m_oldText = target->text();
        m_oldLayout = target->textLayout();
        m_oldProcessType = target->processType();
    }
}

TextEditCommand::~TextEditCommand() = default;

void TextEditCommand::apply(const QString &text, const TextLayout &layout, ProcessType processType)
{
    // With no target, redo and undo do nothing.
    if (!m_target)
        return;
    // Words and settings are laid out once, together.
    TextImageData::LayoutTogether together;
    m_target->setText(text);
    m_target->setTextLayout(layout);
    m_target->setProcessType(processType);
    together.finish();
}

void TextEditCommand::redo()
{
    apply(m_newText, m_newLayout, m_newProcessType);
}

void TextEditCommand::undo()
{
    apply(m_oldText, m_oldLayout, m_oldProcessType);
}
