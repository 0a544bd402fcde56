#pragma once

#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTransform>
#include <QUrl>

#include <functional>

class AdditionGuard;
class GraphicNode;
class GraphicsScene;
class GraphicsView;
class Project;
class ProjectController;
class ProjectFileController;
class QImage;
class Symbol;
class QWidget;

// Brings artwork into the open project: files chosen in the file dialog or dropped on the
// canvas, raster pictures through the image editor when the user wants it, and dropped project
// files, which go to the project commands instead. Each file becomes one undo step.
//
// GUI thread only.
class ImportController : public QObject
{
    Q_OBJECT

public:
    // Chooses artwork files: caption, start folder and name filter in, chosen paths out (none
    // when cancelled). Replaceable so that tests can answer it.
    using FilesChooser = std::function<QStringList(const QString &caption, const QString &folder,
                                                   const QString &filter)>;
    // Runs the image editor on a grey picture. Returns false when the user cancelled;
    // otherwise fills the kind (0 raster, 1 outline, 2 fill), the edited picture and the
    // traced outline. Replaceable so that tests can answer it.
    using ImageEditor = std::function<bool(const QImage &picture, int *editType, QImage *edited,
                                           QPainterPath *traced)>;

    explicit ImportController(ProjectFileController *projectFiles, QObject *parent = nullptr);

    void setFilesChooser(FilesChooser chooser) { m_chooser = std::move(chooser); }
    // Runs once a file has been read, before anything of it is added or the image editor
    // opens; tests make an allocation fail there, as a file too large for the memory left
    // would.
    void setReadProbe(std::function<void()> probe) { m_readProbe = std::move(probe); }
    void setImageEditor(ImageEditor editor) { m_editor = std::move(editor); }
    // Where new artwork goes into the document: one undo step per file, with the questions
    // about artwork outside the work area.
    void setProjectController(ProjectController *controller) { m_projectController = controller; }
    // Takes an addition back when memory runs out while the canvas or the item list shows it.
    void setAdditionGuard(AdditionGuard *guard) { m_guard = guard; }
    // Where items dragged from the item list land.
    void setCanvas(GraphicsScene *scene, GraphicsView *view)
    {
        m_scene = scene;
        m_view = view;
    }

public slots:
    void loadImageFileWithDialog();
    void loadImageFile(const QString &path);
    void onFilesDropedToGraphicsView(const QList<QUrl> &urls);
    void importImageWithImageEditor(const QImage &image, const QString &name,
                                    const QTransform &transform);
    // Told when the editor's fill or outline was accepted with nothing traced.
    static QString nothingTracedText();
    // The item list's image edit: the editor on the item's picture, whose result is a new item
    // beside the old one. Items of other artwork are left alone.
    void editImageOfItem(Symbol *item);
    // An item dragged from the item list and dropped on the canvas: one more placement of it,
    // under the point (view coordinates).
    void onSymbolsDropedToGraphicsView(int index, const QPointF &viewPoint);

private:
    // A refusal shows no more of what a drawing was denied: a hostile file can ask for much.
    static constexpr qsizetype MaxReasonLines = 10;

    Project *project() const;
    // Tells that the file at path could not be imported, and why when there is a reason.
    static void refuse(const QString &path, const QString &reason);
    // Runs an addition through the guard when there is one; whether it ran whole.
    bool guarded(const std::function<void()> &addition);
    // The editor road; source names what is refused when memory runs out.
    void importEdited(const QImage &image, const QString &name, const QTransform &transform,
                      const QString &source);

    QPointer<ProjectFileController> m_projectFiles;
    ProjectController *m_projectController = nullptr;
    AdditionGuard *m_guard = nullptr;
    GraphicsScene *m_scene = nullptr;
    GraphicsView *m_view = nullptr;
    FilesChooser m_chooser;
    ImageEditor m_editor;
    std::function<void()> m_readProbe;
};
