/*
 * Declares the form as a set of plain pointers, with one method to fill them and one to label what
 * they point to. Pointers need only forward declarations, so code that calls through a member must
 * include that class's own header. The form has no destructor of its own and frees nothing: the
 * objects go with the window, and the pointers must not be used after it.
 */
#pragma once

#include <QCoreApplication>

class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;
class ToolTipPushButton;

// The form of the main window, written out by hand in the shape uic gives a form: setupUi builds
// every object as a child of the window, retranslateUi gives them their texts. Other parts of
// the program reach the objects through these members or by object name.
class Ui_MainWindow
{
    // The class is no QObject, so this macro gives it tr(), with MainWindow as the context under
    // which translations are looked up. The macro ends in a private section, hence the public
    // label below.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // No pointer here has an initialiser, so none may be followed before setupUi has run. The
    // tests find actionNew, actionOpen, actionSaveAs and actionTextItem by object name, so those
    // names must stay as they are.
    QAction *actionNew;
    QAction *actionOpen;
    QAction *actionSave;
    QAction *actionSaveAs;
    QAction *actionSelectFile;
    QAction *actionFromCatalog;
    QAction *actionTextItem;
    QAction *actionFromScan;
    QAction *actionSendProcessFile;
    QAction *actionExportProcessFile;
    QAction *actionUndo;
    QAction *actionRedo;
    QAction *actionCopy;
    QAction *actionPaste;
    QAction *actionPasteInPlace;
    QAction *actionDelete;
    QAction *actionGroup;
    QAction *actionUngroup;
    QAction *actionSelectAll;
    QAction *actionDeselect;
    QAction *actionStop;
    QAction *actionGoToOrigin;
    QAction *actionCreateGrid;
    QAction *actionEditUserParameter;
    QAction *actionCreateParameterItems;
    QAction *actionUserSetting;
    QAction *actionNibbetLaser;
    QAction *actionDunmore;
    QAction *actionOrrinSeries;
    QAction *actionCameraSetting;
    QAction *actionAbout;
    QAction *actionManual;

    QWidget *centralWidget;
    QHBoxLayout *horizontalLayout;
    QWidget *frameWidget;
    QVBoxLayout *verticalLayout;
    QFrame *line_11;
    QFrame *utilityFrame;
    QHBoxLayout *utilityLayout;
    QFrame *stateFrame;
    QFrame *frame_4;
    QLabel *connectionColorLabel;
    QFrame *machineLabelFrame;
    QLabel *machineNameLabel;
    QLabel *machineStateLabel;
    QFrame *timeFrame;
    QLabel *label;
    QLabel *estimateTimeLabel;
    QFrame *maintenanceFrame;
    QToolButton *originButton;
    QToolButton *positionButton;
    QToolButton *areaButton;
    QToolButton *stopButton;
    QFrame *controlFrame;
    // A stacked widget shows one page at a time; widgets on its other pages report isVisible() as
    // false.
    QStackedWidget *controlStackedWidget;
    QWidget *startPage;
    ToolTipPushButton *startButton;
    QWidget *sendPage;
    ToolTipPushButton *sendButton;
    QFrame *line_20;
    QWidget *toolWidgets;
    QFrame *frameTools;
    ToolTipPushButton *selectToolButton;
    ToolTipPushButton *panToolButton;
    ToolTipPushButton *zoomToolButton;
    QFrame *line1;
    QFrame *framePreview;
    ToolTipPushButton *previewButton;
    QFrame *line;
    QFrame *frameControls;
    ToolTipPushButton *copyButton;
    ToolTipPushButton *pasteButton;
    ToolTipPushButton *deleteButton;
    ToolTipPushButton *undoButton;
    ToolTipPushButton *redoButton;
    QFrame *line2;
    QFrame *frameOther;
    ToolTipPushButton *captureButton;
    QStackedWidget *propertyStackedWidget;
    QWidget *propertyPage;
    QFrame *propertyPaletteFrame;
    QWidget *headPositionPage;
    QFrame *headPositionPaletteFrame;
    QWidget *Workarea;
    QSplitter *splitter;
    QFrame *graphicsViewFrame;
    QFrame *sidePanelFrame;

    QMenuBar *menuBar;
    QMenu *menuFile;
    QMenu *menuOpenRecentProject;
    QMenu *menuAdd_Item;
    QMenu *menuEdit;
    QMenu *menuSelection;
    QMenu *menuMachine;
    QMenu *menuParameter;
    QMenu *menuSetting;
    QMenu *menuHelp_;

    void setupUi(QMainWindow *MainWindow);
    // Works on the objects setupUi made, so it must come after it.
    void retranslateUi(QMainWindow *MainWindow);
};

namespace Ui {
// Adds nothing; the namespace lets the form share its name with the window class MainWindow.
class MainWindow : public Ui_MainWindow
{};
} // namespace Ui
