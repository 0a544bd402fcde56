#pragma once

#include <document/documentptr.h>
#include <document/laserparametervalue.h>
#include <document/textimagedata.h>

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUndoCommand>

class Project;

// Adds a new text item: its artwork, its item with the given laser settings and one placement
// whose bounds are centred on a scene point. The item is shared with the document, the
// placement and any clipboard copy of it, so it lives as long as one of them needs it.
class CreateTextCommand : public QUndoCommand
{
public:
    CreateTextCommand(Project *project, const QString &text, const TextLayout &layout,
                      ProcessType processType, const LaserParameterValue &value,
                      const QPointF &point);
    ~CreateTextCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 81; }

    SymbolPtr symbol() const { return m_symbol; }
    GraphicDataPtr placement() const { return m_placement; }

private:
    Project *m_project;
    SymbolPtr m_symbol;
    GraphicDataPtr m_placement;
};

// Changes the text, layout and processing of text artwork. A step is a step even when nothing
// changed: the user accepted the dialog. The artwork belongs to its item; should the item be
// gone, the command does nothing.
class TextEditCommand : public QUndoCommand
{
public:
    TextEditCommand(TextImageData *target, const QString &text, const TextLayout &layout,
                    ProcessType processType);
    ~TextEditCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 80; }

private:
    void apply(const QString &text, const TextLayout &layout, ProcessType processType);

    QPointer<TextImageData> m_target;
    QString m_oldText;
    TextLayout m_oldLayout;
    ProcessType m_oldProcessType = ProcessType::Fill;
    QString m_newText;
    TextLayout m_newLayout;
    ProcessType m_newProcessType = ProcessType::Fill;
};
