#pragma once

#include <document/documentptr.h>
#include <document/imagedataloader.h>
#include <document/laserparametervalue.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class GraphicsScene;
class Project;
class QUndoStack;
class TextEditDialog;
struct TextCost;
class TextImageData;

// The one way new content reaches the open document: artwork files, catalogue assets, items
// other dialogs have built, and text. Every addition is one command on the undo stack, so one
// undo takes the whole addition away. Artwork that lands outside the work area is offered a
// move to the origin and then a fit to the work area.
class ProjectController : public QObject
{
    Q_OBJECT

public:
    enum class Question {
        // Yes moves the artwork's top-left corner to the origin.
        MoveToOrigin,
        // Yes scales the artwork down, about the origin, until it fits the work area.
        FitToCanvas,
        // A notice: only part of the file came in. The answer is not used.
        PartlyImported,
        // A notice: the text dialog's text would take the document beyond the text it may lay
        // out; the dialog opens again. The answer is not used.
        TextTooLong,
        // A notice: the text dialog's text has nothing that draws (blanks and line breaks
        // only); the dialog opens again. The answer is not used.
        TextDrawsNothing,
    };
    // Puts a question to the user and tells whether the answer was Yes. The default shows a
    // modal message box; tests and scripted callers put their own.
    using Asker = std::function<bool(Question question, const QString &text,
                                     const QString &informativeText)>;

    ProjectController(GraphicsScene *scene, QUndoStack *undoStack);
    ~ProjectController() override;

    void setProject(Project *project);
    Project *project() const { return m_project; }
    // An empty asker restores the message boxes.
    void setAsker(const Asker &asker);

    // Imports an artwork file with the user's import options and laser settings. A file that
    // cannot be read adds nothing and returns false, so the caller can tell the user.
    bool loadImage(const QString &path, ImageLoadConfig config, const LaserParameterValue &value);
    // Adds what was read of the artwork file at path (ImageDataLoader::loadAndInstantiate)
    // with the user's laser settings, as loadImage() does; an empty result adds nothing and
    // returns false.
    bool addImage(const ImageLoadResult &result, const QString &path,
                  const LaserParameterValue &value);
    // Imports a catalogue asset: its items take the asset's title, its top-left corner goes
    // to the origin, and no question is asked.
    void loadAsset(const QString &path, const QString &name, const LaserParameterValue &value);
    // Places each ready-made item once, grouped when there are several.
    void loadImage(const QList<SymbolPtr> &symbols);
    // Adds ready-made items with their placements, grouped when there are several.
    void loadImage(const QList<SymbolPtr> &symbols, const QList<GraphicNodePtr> &nodes);
    // Opens the text dialog and, when accepted, adds the text centred in the view.
    void createTextItem(const LaserParameterValue &value);
    // Opens the text dialog on existing text artwork; every acceptance is one undo step, even
    // when nothing changed. Needs no project.
    void editTextImageData(TextImageData *data);

    // The message box the default asker shows; the caller owns it.
    static bool askWithMessageBox(Question question, const QString &text,
                                  const QString &informativeText);

private:
    // Shows dialog until it is cancelled or its text draws something and fits in the document
    // beside the other texts (all of them but edited's); true when it was accepted with such a
    // text.
    bool execTextDialog(TextEditDialog &dialog, const QPointer<TextImageData> &edited);
    // Tells that a text would take the document to total, beyond what it may hold.
    void refuseText(const TextCost &total) const;
    bool ask(Question question, const QString &text, const QString &informativeText) const;
    // Offers the move and the fit for artwork outside the work area.
    void placeInsideWorkArea(const GraphicNodePtr &node);
    QRectF workArea() const;

    Project *m_project = nullptr;
    GraphicsScene *m_scene = nullptr;
    QUndoStack *m_undoStack = nullptr;
    Asker m_asker;
};
