#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class GraphicsScene;
class QUndoCommand;
class QUndoStack;
class SymbolListPanel;

// Keeps the document as it was when the canvas or the item list cannot show a change for want
// of memory. Both catch the failure themselves, while the change is still under way inside its
// undo command, and say so; the guard takes the change back once the command is done: a new
// step is undone and dropped from the stack, an undo or a redo is reverted. Roads that add to
// the document (imports, pastes) run through run() and tell the user themselves; any other
// failure is told here, after the event that caused it.
class AdditionGuard : public QObject
{
    Q_OBJECT

public:
    AdditionGuard(QUndoStack *undoStack, GraphicsScene *scene, SymbolListPanel *panel,
                  QObject *parent = nullptr);

    // Whether road ran whole. false: memory ran out while it added to the document, and
    // everything it added is gone again with its undo step.
    bool run(const std::function<void()> &road);

private:
    void noteFailure();
    // Takes back the change under way at the failure; then the canvas shows the document again.
    void takeBack();
    void takeBackAndSaySo();

    QUndoStack *m_undoStack = nullptr;
    QPointer<GraphicsScene> m_scene;
    QPointer<SymbolListPanel> m_panel;
    // Inside run() or takeBack(): failures are collected, not told.
    bool m_running = false;
    bool m_failed = false;
    bool m_told = false;
    // The stack at the first failure: its index, and the step at that index, which a push
    // replaces and a redo keeps.
    int m_indexAtFailure = -1;
    const QUndoCommand *m_stepAtFailure = nullptr;
};
