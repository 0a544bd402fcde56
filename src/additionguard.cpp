#include "additionguard.h"

#include "projectfilecontroller.h"

#include <canvas/canvasscene.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/symbol.h>
#include <panels/symbollistpanel.h>
#include <widgets/messagedialog.h>

#include <QSet>
#include <QUndoStack>

#include <new>

AdditionGuard::AdditionGuard(QUndoStack *undoStack, GraphicsScene *scene, SymbolListPanel *panel,
                             QObject *parent)
    : QObject(parent)
    , m_undoStack(undoStack)
    , m_scene(scene)
    , m_panel(panel)
{
    connect(scene, &GraphicsScene::outOfMemory, this, &AdditionGuard::noteFailure);
    connect(panel, &SymbolListPanel::outOfMemory, this, &AdditionGuard::noteFailure);
}

bool AdditionGuard::run(const std::function<void()> &road)
{
    Project *project = m_scene ? m_scene->project() : nullptr;
    // Shared copies: what the road adds is told from what was there by these.
    const QList<GraphicNodePtr> nodesBefore
            = project ? project->rootGroup()->children() : QList<GraphicNodePtr>();
    const QList<SymbolPtr> symbolsBefore = project ? project->symbols() : QList<SymbolPtr>();

    m_running = true;
    bool thrown = false;
    try {
        road();
    } catch (const std::bad_alloc &) {
        // Out of an undo command the stack never took over: the project may hold part of it.
        thrown = true;
        if (!m_failed) {
            m_failed = true;
            m_indexAtFailure = m_undoStack->index();
            m_stepAtFailure = m_undoStack->command(m_indexAtFailure);
        }
    }
    m_running = false;
    if (!m_failed)
        return true;

    takeBack();
    if (thrown && project && project == (m_scene ? m_scene->project() : nullptr)) {
        QSet<const GraphicNode *> hadNodes;
        for (const GraphicNodePtr &node : nodesBefore)
            hadNodes.insert(node.data());
        QList<GraphicNodePtr> addedNodes;
        for (const GraphicNodePtr &node : project->rootGroup()->children()) {
            if (!hadNodes.contains(node.data()))
                addedNodes.append(node);
        }
        QSet<const Symbol *> hadSymbols;
        for (const SymbolPtr &symbol : symbolsBefore)
            hadSymbols.insert(symbol.data());
        QList<SymbolPtr> addedSymbols;
        for (const SymbolPtr &symbol : project->symbols()) {
            if (!hadSymbols.contains(symbol.data()))
                addedSymbols.append(symbol);
        }
        m_running = true;
        try {
            if (!addedNodes.isEmpty())
                project->removeGraphicData(addedNodes);
            if (!addedSymbols.isEmpty())
                project->removeSymbol(addedSymbols);
            if (m_scene)
                m_scene->syncFromProject();
        } catch (const std::bad_alloc &) {
            // What could be taken back is; the canvas may stay empty until the next change.
        }
        m_running = false;
        m_failed = false;
    }
    return false;
}

void AdditionGuard::noteFailure()
{
    if (!m_failed) {
        m_failed = true;
        m_indexAtFailure = m_undoStack->index();
        m_stepAtFailure = m_undoStack->command(m_indexAtFailure);
    }
    if (m_running || m_told)
        return;
    // After the event under way: the command that failed is not done yet.
    m_told = true;
    QMetaObject::invokeMethod(this, &AdditionGuard::takeBackAndSaySo, Qt::QueuedConnection);
}

void AdditionGuard::takeBack()
{
    m_running = true;
    const int index = m_undoStack->index();
    if (index == m_indexAtFailure + 1
        && m_undoStack->command(m_indexAtFailure) != m_stepAtFailure) {
        // A new step: undone by hand, then dropped as obsolete, so that the stack holds the
        // steps it held before and its clean state is kept.
        auto *step = const_cast<QUndoCommand *>(m_undoStack->command(m_indexAtFailure));
        step->undo();
        step->setObsolete(true);
        m_undoStack->undo();
    } else if (index == m_indexAtFailure + 1) {
        m_undoStack->undo();
    } else if (index == m_indexAtFailure - 1) {
        m_undoStack->redo();
    }
    m_running = false;
    m_failed = false;
    m_stepAtFailure = nullptr;
    m_indexAtFailure = -1;
}

void AdditionGuard::takeBackAndSaySo()
{
    try {
        takeBack();
    } catch (const std::bad_alloc &) {
        m_running = false;
        m_failed = false;
    }
    m_told = false;
    MessageDialog::showCaution(ProjectFileController::notEnoughMemoryText(), QString());
}
