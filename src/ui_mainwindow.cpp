/*
 * Builds the main window's whole widget tree in code: a status strip, a tool row and a split work
 * area stacked in one column, with a menu bar above. setupUi creates the actions first, then the
 * widgets from top to bottom, then the menus that show the actions. The small factories in the
 * unnamed namespace give related widgets the same look and an object name, which the style sheets
 * and the automatic slot connection match against. Visible texts, tool tips and shortcut keys are
 * set in retranslateUi, which setupUi calls once everything exists and before it connects slots.
 * Objects are owned by their Qt parents, so the member pointers must not be deleted separately.
 */
#include "ui_mainwindow.h"

#include <widgets/tooltippushbutton.h>

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The window becomes the action's parent, which settles ownership only. The action is not added to
// the window as a widget action, so its key works through the menu it is put in later. The text
// and the key stay empty until retranslateUi.
QAction *makeAction(QMainWindow *window, const char *name)
{
    auto *action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Passing parent to the constructor installs the layout on it, and a widget holds just one layout,
// so call this once per widget. Margins are zeroed because the style's default margins would leave
// gaps between nested frames; callers that want an inset set their own margins afterwards.
QHBoxLayout *hbox(QWidget *parent, int spacing)
{
    auto *layout = new QHBoxLayout(parent);
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Creates the frame as a child of parent but does not place it in a layout; the caller has to add
// it, or it stays at the parent's top left corner. The name must match the #name selectors in the
// style sheets.
QFrame *frame(QWidget *parent, const char *name)
{
    auto *result = new QFrame(parent);
    result->setObjectName(QLatin1String(name));
    result->setFrameShape(QFrame::NoFrame);
    return result;
}

// The visible rule is the background colour of a widget limited to one pixel in height, so
// changing the colour means changing the style sheet, not the palette.
QFrame *horizontalLine(QWidget *parent, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setMaximumHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: rgb(224, 224, 224);"));
    line->setLineWidth(0);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// Same idea as horizontalLine, turned upright. The minimum height of 32 makes the divider slightly
// taller than the 30-pixel icon buttons beside it, and also keeps the tool row from shrinking
// below that.
QFrame *verticalLine(QWidget *parent, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFixedWidth(1);
    line->setMinimumHeight(32);
    line->setStyleSheet(QStringLiteral("background-color: rgb(200, 200, 200);"));
    line->setLineWidth(0);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// The caption under the icon is filled in by retranslateUi. Each button may be at most 65 x 60,
// which has to hold the 38-pixel icon and one line of text, so a long translated caption gets cut
// off.
QToolButton *maintenanceButton(QWidget *parent, const char *name, const char *icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMaximumSize(65, 60);
    // Without a focus policy a click leaves the keyboard focus where it was, and the Tab key skips
    // the button.
    button->setFocusPolicy(Qt::NoFocus);
    // A duration of -1 lets Qt work out the display time from the length of the tip.
    button->setToolTipDuration(-1);
    // The path points into the program's compiled-in resources. A wrong path raises no error; the
    // button just appears without a picture.
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(38, 38));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

// The flat 30 x 30 icon buttons of the tool row.
ToolTipPushButton *iconButton(QWidget *parent, const char *name, const char *icon)
{
    auto *button = new ToolTipPushButton(parent);
    button->setObjectName(QLatin1String(name));
    // This is an upper limit only, so a tight layout may still make the button smaller than 30 x
    // 30.
    button->setMaximumSize(30, 30);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(24, 24));
    button->setFlat(true);
    return button;
}

// The three colours are style sheet values for the normal, hovered and pressed states; the
// disabled colour is the same for every caller. Border, rounded corners, white text and font size
// are not set here but come from the sheet on controlFrame, so a button made for another parent
// would lack them.
ToolTipPushButton *controlButton(QWidget *parent, const char *name, const char *background,
                                 const char *hover, const char *pressed)
{
    auto *button = new ToolTipPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedWidth(160);
    button->setMinimumHeight(40);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setCheckable(false);
    button->setAutoDefault(false);
    button->setFlat(true);
    button->setIconSize(QSize(24, 24));
    // The order of the rules matters: a pressed button is usually hovered too, and between rules
    // of equal weight the later one wins, so pressed has to follow hover and disabled comes last.
    // The three-argument arg() fills %1 to %3 in one pass. For startButton this gives #587499,
    // then #6683aa under the mouse and #496283 while held down.
    button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; }"
                           "QPushButton:hover { background-color: %2; }"
                           "QPushButton:pressed { background-color: %3; }"
                           "QPushButton:disabled { background-color: lightgray; }")
                    .arg(QLatin1String(background), QLatin1String(hover), QLatin1String(pressed)));
    return button;
}

} // namespace

// Call this once per window, before any member is used, since the members are assigned here.
// Widgets are built parent first, and a frame is added to the layout around it once its own
// contents are in place. The order of the addWidget and addAction calls is the order on screen.
void Ui_MainWindow::setupUi(QMainWindow *MainWindow)
{
    // A name the caller has already given the window is kept.
    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName(QStringLiteral("MainWindow"));
    MainWindow->resize(1227, 760);
    // The font is copied, changed and set again, so family and weight stay as they were. Child
    // widgets inherit the 12-point size unless a style sheet below gives them a font-size of their
    // own.
    QFont windowFont = MainWindow->font();
    windowFont.setPointSize(12);
    MainWindow->setFont(windowFont);
    // This only lets drag and drop events reach the window; what happens with them is decided by
    // its event handlers.
    MainWindow->setAcceptDrops(true);
    MainWindow->setAutoFillBackground(false);
    MainWindow->setStyleSheet(QString());

    actionNew = makeAction(MainWindow, "actionNew");
    actionOpen = makeAction(MainWindow, "actionOpen");
    actionSave = makeAction(MainWindow, "actionSave");
    actionSaveAs = makeAction(MainWindow, "actionSaveAs");
    actionSelectFile = makeAction(MainWindow, "actionSelectFile");
    actionFromCatalog = makeAction(MainWindow, "actionFromCatalog");
    actionTextItem = makeAction(MainWindow, "actionTextItem");
    actionFromScan = makeAction(MainWindow, "actionFromScan");
    actionSendProcessFile = makeAction(MainWindow, "actionSendProcessFile");
    actionExportProcessFile = makeAction(MainWindow, "actionExportProcessFile");
    // Undo, redo, copy and paste keys belong to the tool row's buttons everywhere but in the
    // menus, or the window would see each of those shortcuts twice and fire neither.
    actionUndo = makeAction(MainWindow, "actionUndo");
    // The key itself is assigned in retranslateUi, to the action and to the matching button alike.
    // With this context the menu still displays the key, while pressing it elsewhere in the window
    // goes to the button. The same holds for redo, copy and paste.
    actionUndo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actionRedo = makeAction(MainWindow, "actionRedo");
    actionRedo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actionCopy = makeAction(MainWindow, "actionCopy");
    actionCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actionPaste = makeAction(MainWindow, "actionPaste");
    actionPaste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actionPasteInPlace = makeAction(MainWindow, "actionPasteInPlace");
    // Keeps the default window-wide context, because its key (Del) differs from that of
    // deleteButton (Backspace) and the two cannot collide.
    actionDelete = makeAction(MainWindow, "actionDelete");
    actionGroup = makeAction(MainWindow, "actionGroup");
    actionUngroup = makeAction(MainWindow, "actionUngroup");
    actionSelectAll = makeAction(MainWindow, "actionSelectAll");
    actionDeselect = makeAction(MainWindow, "actionDeselect");
    actionStop = makeAction(MainWindow, "actionStop");
    actionGoToOrigin = makeAction(MainWindow, "actionGoToOrigin");
    actionCreateGrid = makeAction(MainWindow, "actionCreateGrid");
    actionEditUserParameter = makeAction(MainWindow, "actionEditUserParameter");
    actionCreateParameterItems = makeAction(MainWindow, "actionCreateParameterItems");
    actionUserSetting = makeAction(MainWindow, "actionUserSetting");
    actionNibbetLaser = makeAction(MainWindow, "actionNibbetLaser");
    actionDunmore = makeAction(MainWindow, "actionDunmore");
    actionOrrinSeries = makeAction(MainWindow, "actionOrrinSeries");
    actionCameraSetting = makeAction(MainWindow, "actionCameraSetting");
    actionAbout = makeAction(MainWindow, "actionAbout");
    actionManual = makeAction(MainWindow, "actionManual");

    centralWidget = new QWidget(MainWindow);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout = hbox(centralWidget, 0);

    frameWidget = new QWidget(centralWidget);
    frameWidget->setObjectName(QStringLiteral("frameWidget"));
    // The bottom border of the strip is set here, on the parent, while the strip's own sheet sets
    // its background. Qt merges both, so the border shows as long as the inner sheet names no
    // border itself.
    frameWidget->setStyleSheet(
            QStringLiteral("#utilityFrame { border-bottom: 1px solid #bdbdbd; }"));
    verticalLayout = new QVBoxLayout(frameWidget);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addWidget(frameWidget);

    line_11 = horizontalLine(frameWidget, "line_11");
    verticalLayout->addWidget(line_11);

    // The status strip: machine, estimate, maintenance buttons, START/SEND.
    utilityFrame = frame(frameWidget, "utilityFrame");
    {
        // The Fixed vertical policy holds the strip at its preferred height, so its stretch of 1
        // does not make it grow. When the window gets taller, the extra height goes to Workarea,
        // which is Expanding with a stretch of 10.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setVerticalStretch(1);
        utilityFrame->setSizePolicy(policy);
    }
    utilityFrame->setMinimumHeight(80);
    // The background on the strip alone: children painting it too would cover its bottom line.
    utilityFrame->setStyleSheet(QStringLiteral(
            "QWidget { color: #666666; } #utilityFrame { background-color: #efefef; }"));
    // Four groups share this row with 20 pixels between them: state, time, maintenance and
    // control.
    utilityLayout = hbox(utilityFrame, 20);

    stateFrame = frame(utilityFrame, "stateFrame");
    // The Expanding policy makes this group take the spare width, which pushes the time,
    // maintenance and control groups to the right edge.
    stateFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *stateLayout = hbox(stateFrame, 0);
    frame_4 = frame(stateFrame, "frame_4");
    frame_4->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    frame_4->setMinimumWidth(400);
    auto *frame4Layout = hbox(frame_4, 6);
    connectionColorLabel = new QLabel(frame_4);
    connectionColorLabel->setObjectName(QStringLiteral("connectionColorLabel"));
    connectionColorLabel->setFixedWidth(20);
    // The label carries no text and serves as a 20-pixel colour bar. It starts red, in line with
    // the initial "No Connection" text. The colour lives in the label's own style sheet, so a
    // change of state has to replace that sheet.
    connectionColorLabel->setStyleSheet(QStringLiteral("background-color:red"));
    frame4Layout->addWidget(connectionColorLabel);
    machineLabelFrame = frame(frame_4, "machineLabelFrame");
    auto *machineLabelLayout = new QVBoxLayout(machineLabelFrame);
    machineLabelLayout->setSpacing(6);
    machineLabelLayout->setContentsMargins(11, 11, 11, 11);
    machineNameLabel = new QLabel(machineLabelFrame);
    machineNameLabel->setObjectName(QStringLiteral("machineNameLabel"));
    machineNameLabel->setStyleSheet(QStringLiteral("font-size: 26px;"));
    machineNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    machineNameLabel->setMargin(0);
    machineNameLabel->setIndent(0);
    machineLabelLayout->addWidget(machineNameLabel);
    machineStateLabel = new QLabel(machineLabelFrame);
    machineStateLabel->setObjectName(QStringLiteral("machineStateLabel"));
    // The label's own sheet outranks the #666666 text colour that utilityFrame sets for its
    // descendants, which is why the state text appears red.
    machineStateLabel->setStyleSheet(
            QStringLiteral("font-size: 14px; font-weight: bold; color: #d00;"));
    machineLabelLayout->addWidget(machineStateLabel);
    frame4Layout->addWidget(machineLabelFrame);
    stateLayout->addWidget(frame_4);
    utilityLayout->addWidget(stateFrame);

    timeFrame = frame(utilityFrame, "timeFrame");
    auto *timeLayout = new QVBoxLayout(timeFrame);
    timeLayout->setSpacing(6);
    timeLayout->setContentsMargins(0, 12, 12, 12);
    // The expanding spacer above the two labels takes up the free height and keeps them at the
    // bottom of the group.
    timeLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    label = new QLabel(timeFrame);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("font-size:13px;"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timeLayout->addWidget(label);
    estimateTimeLabel = new QLabel(timeFrame);
    estimateTimeLabel->setObjectName(QStringLiteral("estimateTimeLabel"));
    estimateTimeLabel->setStyleSheet(QStringLiteral("font-size:22px;"));
    estimateTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timeLayout->addWidget(estimateTimeLabel);
    utilityLayout->addWidget(timeFrame);

    maintenanceFrame = frame(utilityFrame, "maintenanceFrame");
    maintenanceFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    maintenanceFrame->setMinimumSize(280, 0);
    maintenanceFrame->setMaximumWidth(260);
    {
        QFont font = maintenanceFrame->font();
        font.setPointSize(13);
        maintenanceFrame->setFont(font);
    }
    // These rules decide the look of the tool buttons below, including their 14-pixel bold font,
    // which overrides font sizes set through QFont. The checked rules name positionButton, the one
    // checkable button in this group. Its checked:hover rule is needed because the plain hover
    // colour would otherwise compete with the checked one.
    maintenanceFrame->setStyleSheet(QStringLiteral(
            "QToolButton { background-color: transparent; border: none; font-weight: bold;"
            " font-size: 14px; border-radius: 3px; }"
            "QToolButton:hover { background-color: #cdcdcd; }"
            "QToolButton:pressed { background-color: #c0c0c0; }"
            "#positionButton:checked { background-color: #7c8a99; color: white; }"
            "#positionButton:checked:hover { background-color: #91a5b8; }"));
    auto *maintenanceLayout = hbox(maintenanceFrame, 6);
    originButton = maintenanceButton(maintenanceFrame, "originButton",
                                     ":/uiIcon/icon/icon_return_to_origin.svg");
    {
        QFont font = originButton->font();
        font.setWeight(QFont::Bold);
        originButton->setFont(font);
    }
    originButton->setAutoRaise(false);
    maintenanceLayout->addWidget(originButton);
    positionButton = maintenanceButton(maintenanceFrame, "positionButton",
                                       ":/uiIcon/icon/icon_check_position.svg");
    {
        // Replaces the single-picture icon from maintenanceButton with one that holds two
        // pictures. Qt draws the Off picture while the button is unchecked and the On picture
        // while it is checked, when the style sheet above gives it a dark background and white
        // text.
        QIcon icon;
        icon.addFile(QStringLiteral(":/uiIcon/icon/icon_check_position.svg"), QSize(),
                     QIcon::Normal, QIcon::Off);
        icon.addFile(QStringLiteral(":/uiIcon/icon/icon_check_position_white.svg"), QSize(),
                     QIcon::Normal, QIcon::On);
        positionButton->setIcon(icon);
    }
    // Without this the button would never reach the checked state, and neither the On picture nor
    // the checked colours would appear.
    positionButton->setCheckable(true);
    positionButton->setChecked(false);
    maintenanceLayout->addWidget(positionButton);
    areaButton = maintenanceButton(maintenanceFrame, "areaButton",
                                   ":/uiIcon/icon/icon_check_area.svg");
    {
        QFont font = areaButton->font();
        font.setWeight(QFont::Bold);
        areaButton->setFont(font);
    }
    // With a delayed popup, a menu attached to the button opens on press and hold, while a short
    // click still counts as an ordinary click. No menu is attached here.
    areaButton->setPopupMode(QToolButton::DelayedPopup);
    maintenanceLayout->addWidget(areaButton);
    stopButton = maintenanceButton(maintenanceFrame, "stopButton",
                                   ":/uiIcon/icon/icon_process_stop.svg");
    maintenanceLayout->addWidget(stopButton);
    utilityLayout->addWidget(maintenanceFrame);

    controlFrame = frame(utilityFrame, "controlFrame");
    // The Fixed policy stops this group from taking spare width. Its minimum of 160 equals the
    // fixed width of the buttons made by controlButton.
    controlFrame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    controlFrame->setMinimumSize(160, 40);
    controlFrame->setMaximumWidth(260);
    // The sheet supplies what the buttons' own sheets leave out: border, corners, white text and
    // size. Where both set a value, the button's own sheet wins, so a disabled button shows
    // lightgray and not silver.
    controlFrame->setStyleSheet(QStringLiteral(
            "QPushButton { border: 1px solid; border-radius: 3px; color: white; font-size: 24px; }"
            "QPushButton:hover, QPushButton:pressed, QPushButton:disabled { color: white; }"
            "QPushButton:disabled { background-color: silver; }"));
    auto *controlLayout = hbox(controlFrame, 0);
    controlStackedWidget = new QStackedWidget(controlFrame);
    controlStackedWidget->setObjectName(QStringLiteral("controlStackedWidget"));
    controlStackedWidget->setMinimumSize(160, 40);
    controlStackedWidget->setMaximumWidth(260);
    // Pages are created without a parent because addWidget hands them to the stacked widget, which
    // then owns them. Their order fixes the index: startPage is 0 and sendPage is 1, so inserting
    // a page before them would break code that selects by number.
    startPage = new QWidget();
    startPage->setObjectName(QStringLiteral("startPage"));
    auto *startLayout = new QVBoxLayout(startPage);
    // The 12-pixel margins above and below, plus the button's minimum height of 40, need 64
    // pixels, which fits the strip's minimum of 80.
    startLayout->setContentsMargins(0, 12, 0, 12);
    startButton = controlButton(startPage, "startButton", "#587499", "#6683aa", "#496283");
    startLayout->addWidget(startButton);
    controlStackedWidget->addWidget(startPage);
    sendPage = new QWidget();
    sendPage->setObjectName(QStringLiteral("sendPage"));
    auto *sendLayout = new QVBoxLayout(sendPage);
    sendLayout->setContentsMargins(0, 12, 0, 12);
    sendButton = controlButton(sendPage, "sendButton", "#489e44", "#4ba847", "#469942");
    sendLayout->addWidget(sendButton);
    controlStackedWidget->addWidget(sendPage);
    controlLayout->addWidget(controlStackedWidget);
    utilityLayout->addWidget(controlFrame);
    verticalLayout->addWidget(utilityFrame);

    line_20 = horizontalLine(frameWidget, "line_20");
    verticalLayout->addWidget(line_20);

    // The tool row: canvas tools, preview, edit buttons, capture and the palettes.
    toolWidgets = new QWidget(frameWidget);
    toolWidgets->setObjectName(QStringLiteral("toolWidgets"));
    toolWidgets->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    toolWidgets->setMinimumHeight(40);
    toolWidgets->setMaximumHeight(100);
    // The background is tied to the #toolWidgets name so that the children do not paint it as
    // well. The QPushButton rules match derived classes too and reach all descendants, so push
    // buttons placed later in the palette frames take on this look unless they have a sheet of
    // their own.
    toolWidgets->setStyleSheet(QStringLiteral(
            "#toolWidgets { background-color: #efefef; }"
            "QPushButton { border-radius: 3px; }"
            "QPushButton:hover { background-color: #cdcdcd; }"
            "QPushButton:pressed, QPushButton:checked { background-color: #c0c0c0; }"));
    auto *toolLayout = hbox(toolWidgets, 16);
    toolLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    frameTools = frame(toolWidgets, "frameTools");
    auto *toolsLayout = hbox(frameTools, 18);
    selectToolButton = iconButton(frameTools, "selectToolButton", ":/uiIcon/icon/icon_select.svg");
    panToolButton = iconButton(frameTools, "panToolButton", ":/uiIcon/icon/icon_pan.svg");
    zoomToolButton = iconButton(frameTools, "zoomToolButton", ":/uiIcon/icon/icon_zoom.svg");
    toolsLayout->addWidget(selectToolButton);
    toolsLayout->addWidget(panToolButton);
    toolsLayout->addWidget(zoomToolButton);
    toolLayout->addWidget(frameTools);
    line1 = verticalLine(toolWidgets, "line1");
    toolLayout->addWidget(line1);

    framePreview = frame(toolWidgets, "framePreview");
    auto *previewLayout = hbox(framePreview, 18);
    previewButton = iconButton(framePreview, "previewButton", ":/uiIcon/icon/icon_preview.svg");
    // The one checkable button this function sets up in the tool row; the checked colour in the
    // row's sheet shows that preview is on.
    previewButton->setCheckable(true);
    previewButton->setFlat(false);
    previewLayout->addWidget(previewButton);
    toolLayout->addWidget(framePreview);
    line = verticalLine(toolWidgets, "line");
    toolLayout->addWidget(line);

    frameControls = frame(toolWidgets, "frameControls");
    // Five buttons of 30 and four gaps of 18 need 150 + 72 = 222 pixels, which fits the limit of
    // 260. A sixth button would need 270 and no longer fit at full size.
    frameControls->setMaximumSize(260, 60);
    auto *controlsLayout = hbox(frameControls, 18);
    copyButton = iconButton(frameControls, "copyButton", ":/uiIcon/icon/icon_copy.svg");
    pasteButton = iconButton(frameControls, "pasteButton", ":/uiIcon/icon/icon_paste.svg");
    deleteButton = iconButton(frameControls, "deleteButton", ":/uiIcon/icon/icon_delete.svg");
    // Fixed where the other icon buttons only have an upper limit, so this one keeps its size when
    // the row gets tight.
    deleteButton->setFixedSize(30, 30);
    // The picture names are crosswise: "icon_redo" is the arrow turning back.
    undoButton = iconButton(frameControls, "undoButton", ":/uiIcon/icon/icon_redo.svg");
    redoButton = iconButton(frameControls, "redoButton", ":/uiIcon/icon/icon_undo.svg");
    // The list order is the order on screen, left to right. The casts give the braced list one
    // element type, which the loop needs to deduce it.
    for (QWidget *button : {static_cast<QWidget *>(copyButton), static_cast<QWidget *>(pasteButton),
                            static_cast<QWidget *>(deleteButton),
                            static_cast<QWidget *>(undoButton), static_cast<QWidget *>(redoButton)})
        controlsLayout->addWidget(button);
    toolLayout->addWidget(frameControls);
    line2 = verticalLine(toolWidgets, "line2");
    toolLayout->addWidget(line2);

    frameOther = frame(toolWidgets, "frameOther");
    frameOther->setMaximumSize(60, 60);
    auto *otherLayout = hbox(frameOther, 18);
    captureButton = iconButton(frameOther, "captureButton", ":/uiIcon/icon/icon_capture.svg");
    otherLayout->addWidget(captureButton);
    toolLayout->addWidget(frameOther);

    // The two pages share one place in the row: propertyPage is index 0 and headPositionPage is
    // index 1. No index is set here, so the page added first is the one shown. A stacked widget
    // reserves room for its largest page, so the row needs at least 620 + 24 + 24 = 668 pixels
    // here whichever page is visible.
    propertyStackedWidget = new QStackedWidget(toolWidgets);
    propertyStackedWidget->setObjectName(QStringLiteral("propertyStackedWidget"));
    propertyPage = new QWidget();
    propertyPage->setObjectName(QStringLiteral("propertyPage"));
    auto *propertyLayout = hbox(propertyPage, 6);
    // Overrides the zero margins that hbox has just set.
    propertyLayout->setContentsMargins(24, 0, 24, 0);
    // The spacer comes before the palette frame and pushes it to the right. On headPositionPage
    // the spacer comes after the frame, so that one sits on the left.
    propertyLayout->addItem(new QSpacerItem(120, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    propertyPaletteFrame = frame(propertyPage, "propertyPaletteFrame");
    propertyPaletteFrame->setMinimumWidth(620);
    propertyLayout->addWidget(propertyPaletteFrame);
    propertyStackedWidget->addWidget(propertyPage);
    headPositionPage = new QWidget();
    headPositionPage->setObjectName(QStringLiteral("headPositionPage"));
    auto *headLayout = hbox(headPositionPage, 6);
    headLayout->setContentsMargins(24, 0, 24, 0);
    headPositionPaletteFrame = frame(headPositionPage, "headPositionPaletteFrame");
    headPositionPaletteFrame->setMinimumWidth(620);
    headLayout->addWidget(headPositionPaletteFrame);
    headLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    propertyStackedWidget->addWidget(headPositionPage);
    toolLayout->addWidget(propertyStackedWidget);
    verticalLayout->addWidget(toolWidgets);

    // The work area: the canvas frame and the side panel frame, split.
    Workarea = new QWidget(frameWidget);
    Workarea->setObjectName(QStringLiteral("Workarea"));
    {
        // Expanding in both directions, with the largest stretch in the column, so this area takes
        // up the height left by the strip and the tool row.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        policy.setVerticalStretch(10);
        Workarea->setSizePolicy(policy);
    }
    Workarea->setStyleSheet(QStringLiteral("QSplitter::handle:horizontal { width: 2px; }"));
    auto *workareaLayout = hbox(Workarea, 0);
    splitter = new QSplitter(Workarea);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setOrientation(Qt::Horizontal);
    splitter->setOpaqueResize(true);
    // Dragging the handle stops at a pane's minimum width, 400 for the canvas side and 120 for the
    // side panel, instead of hiding the pane.
    splitter->setChildrenCollapsible(false);
    graphicsViewFrame = frame(splitter, "graphicsViewFrame");
    {
        // The splitter reads its stretch factors from the size policies. With 100 here against 1
        // for the side panel, almost all extra width goes to the canvas when the window grows.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHorizontalStretch(100);
        graphicsViewFrame->setSizePolicy(policy);
    }
    graphicsViewFrame->setMinimumSize(400, 400);
    // A sheet without a selector applies to the frame and to the widgets inside it, so a view
    // placed here loses its border as well.
    graphicsViewFrame->setStyleSheet(QStringLiteral("border: 0px;"));
    graphicsViewFrame->setLineWidth(0);
    // The returned pointer is not kept because the frame owns the layout. Code that fills the
    // frame can get it through graphicsViewFrame->layout().
    hbox(graphicsViewFrame, 0);
    // Being created with the splitter as parent already makes the frame one of its panes; adding
    // it again does not duplicate it. The calls settle the order, canvas on the left and side
    // panel on the right.
    splitter->addWidget(graphicsViewFrame);
    sidePanelFrame = frame(splitter, "sidePanelFrame");
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHorizontalStretch(1);
        sidePanelFrame->setSizePolicy(policy);
    }
    // The panel can be dragged between 120 and 320 pixels; beyond that, width goes to the canvas.
    sidePanelFrame->setMinimumWidth(120);
    sidePanelFrame->setMaximumWidth(320);
    auto *sideLayout = new QVBoxLayout(sidePanelFrame);
    sideLayout->setSpacing(6);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(sidePanelFrame);
    workareaLayout->addWidget(splitter);
    verticalLayout->addWidget(Workarea);

    MainWindow->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(MainWindow);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setEnabled(true);
    // On platforms with a system menu bar, such as macOS, the menus move there and the style sheet
    // below does not shape the bar.
    menuBar->setNativeMenuBar(true);
    // The menus are children of the bar, and the submenus children of menuFile, so the * rule sets
    // their font size too.
    menuBar->setStyleSheet(
            QStringLiteral("* { font-size: 16px; }"
                           "QMenuBar, QMenuBar::item { background-color: #e2e2e2; color: #333; }"
                           "QMenuBar::item:selected { background-color: #c2c2c2; }"));
    menuFile = new QMenu(menuBar);
    menuFile->setObjectName(QStringLiteral("menuFile"));
    menuOpenRecentProject = new QMenu(menuFile);
    menuOpenRecentProject->setObjectName(QStringLiteral("menuOpenRecentProject"));
    menuAdd_Item = new QMenu(menuFile);
    menuAdd_Item->setObjectName(QStringLiteral("menuAdd_Item"));
    menuEdit = new QMenu(menuBar);
    menuEdit->setObjectName(QStringLiteral("menuEdit"));
    menuSelection = new QMenu(menuBar);
    menuSelection->setObjectName(QStringLiteral("menuSelection"));
    menuMachine = new QMenu(menuBar);
    menuMachine->setObjectName(QStringLiteral("menuMachine"));
    menuParameter = new QMenu(menuBar);
    menuParameter->setObjectName(QStringLiteral("menuParameter"));
    menuSetting = new QMenu(menuBar);
    menuSetting->setObjectName(QStringLiteral("menuSetting"));
    menuHelp_ = new QMenu(menuBar);
    menuHelp_->setObjectName(QStringLiteral("menuHelp_"));
    MainWindow->setMenuBar(menuBar);

    // Adding a menu's own action is what makes it appear in the bar; being a child of menuBar is
    // not enough. The order of the list is the order from left to right.
    for (QMenu *menu :
         {menuFile, menuEdit, menuSelection, menuMachine, menuParameter, menuSetting, menuHelp_})
        menuBar->addAction(menu->menuAction());
    menuFile->addAction(actionNew);
    menuFile->addAction(actionOpen);
    // Places the submenu between the other entries. It gets a title in retranslateUi but no
    // entries in this function.
    menuFile->addAction(menuOpenRecentProject->menuAction());
    menuFile->addSeparator();
    menuFile->addAction(actionSave);
    menuFile->addAction(actionSaveAs);
    menuFile->addSeparator();
    menuFile->addAction(menuAdd_Item->menuAction());
    menuFile->addSeparator();
    menuFile->addAction(actionSendProcessFile);
    menuFile->addAction(actionExportProcessFile);
    menuAdd_Item->addAction(actionSelectFile);
    menuAdd_Item->addAction(actionFromCatalog);
    menuAdd_Item->addAction(actionTextItem);
    menuAdd_Item->addAction(actionFromScan);
    menuEdit->addAction(actionUndo);
    menuEdit->addAction(actionRedo);
    menuEdit->addSeparator();
    menuEdit->addAction(actionCopy);
    menuEdit->addAction(actionPaste);
    menuEdit->addAction(actionPasteInPlace);
    menuEdit->addAction(actionDelete);
    menuEdit->addSeparator();
    menuEdit->addAction(actionGroup);
    menuEdit->addAction(actionUngroup);
    menuSelection->addAction(actionSelectAll);
    menuSelection->addAction(actionDeselect);
    menuMachine->addAction(actionStop);
    menuMachine->addAction(actionGoToOrigin);
    menuMachine->addSeparator();
    menuMachine->addAction(actionCreateGrid);
    menuParameter->addAction(actionEditUserParameter);
    menuParameter->addSeparator();
    menuParameter->addAction(actionCreateParameterItems);
    menuSetting->addAction(actionUserSetting);
    menuSetting->addAction(actionNibbetLaser);
    menuSetting->addAction(actionDunmore);
    menuSetting->addAction(actionOrrinSeries);
    menuSetting->addAction(actionCameraSetting);
    menuHelp_->addAction(actionAbout);
    menuHelp_->addAction(actionManual);

    // Has to come after the last widget, action and menu is created, since it uses those members
    // without checking them for null. Running before the slots are connected by name, its text
    // changes do not trigger those slots.
    retranslateUi(MainWindow);

    // Opens on the START page; the SEND page stays hidden until the index changes.
    controlStackedWidget->setCurrentIndex(0);
    deleteButton->setDefault(true);

    // Connects slots of the window named on_<object name>_<signal> to the children with those
    // names. It has to run after the objects exist and have their names. Renaming an object
    // without renaming its slot breaks the connection while the code still compiles.
    QMetaObject::connectSlotsByName(MainWindow);
}

// Touches no layout or connection, so it can run again after a language change; texts already set
// do not follow a new translator on their own. A repeated call also puts the initial texts back
// into the machine name, machine state and estimate labels, so live values have to be written
// again afterwards.
void Ui_MainWindow::retranslateUi(QMainWindow *MainWindow)
{
    MainWindow->setWindowTitle(tr("DesktopApp"));
    actionNew->setText(tr("New Project"));
    // Keys pass through tr() as well, so a translation can change them. The translated text must
    // still be one that QKeySequence can parse, or the action ends up without its key.
    actionNew->setShortcut(QKeySequence(tr("Ctrl+N")));
    actionOpen->setText(tr("Open Project..."));
    actionOpen->setShortcut(QKeySequence(tr("Ctrl+O")));
    actionSave->setText(tr("Save Project"));
    actionSave->setShortcut(QKeySequence(tr("Ctrl+S")));
    actionSaveAs->setText(tr("Save Project As..."));
    actionSaveAs->setShortcut(QKeySequence(tr("Ctrl+Shift+S")));
    actionSelectFile->setText(tr("Select File..."));
    actionFromCatalog->setText(tr("From Catalog..."));
    actionTextItem->setText(tr("Text Item..."));
    actionFromScan->setText(tr("From Scan..."));
    actionSendProcessFile->setText(tr("Send Process File..."));
    actionExportProcessFile->setText(tr("Export Process File..."));
    actionUndo->setText(tr("Undo"));
    // The same source text is used for undoButton below. Keep the two in step, because the menu
    // displays this key while the button is what reacts to it; redo, copy and paste work the same
    // way.
    actionUndo->setShortcut(QKeySequence(tr("Ctrl+Z")));
    actionRedo->setText(tr("Redo"));
    actionRedo->setShortcut(QKeySequence(tr("Ctrl+Y")));
    actionCopy->setText(tr("Copy"));
    actionCopy->setShortcut(QKeySequence(tr("Ctrl+C")));
    actionPaste->setText(tr("Paste"));
    actionPaste->setShortcut(QKeySequence(tr("Ctrl+V")));
    actionPasteInPlace->setText(tr("Paste in Place"));
    actionPasteInPlace->setShortcut(QKeySequence(tr("Ctrl+Shift+V")));
    actionDelete->setText(tr("Delete"));
    actionDelete->setShortcut(QKeySequence(tr("Del")));
    actionGroup->setText(tr("Group"));
    actionGroup->setShortcut(QKeySequence(tr("Ctrl+G")));
    actionUngroup->setText(tr("Ungroup"));
    actionUngroup->setShortcut(QKeySequence(tr("Ctrl+Shift+G")));
    actionSelectAll->setText(tr("Select All"));
    actionSelectAll->setShortcut(QKeySequence(tr("Ctrl+A")));
    actionDeselect->setText(tr("Deselect"));
    actionDeselect->setShortcut(QKeySequence(tr("Ctrl+Shift+A")));
    actionStop->setText(tr("Stop"));
    actionGoToOrigin->setText(tr("Go to origin"));
    actionCreateGrid->setText(tr("Create Grid Item..."));
    actionEditUserParameter->setText(tr("UserDictionary Manager"));
    actionCreateParameterItems->setText(tr("Create Parameter Items..."));
    actionUserSetting->setText(tr("User Setting..."));
    actionUserSetting->setShortcut(QKeySequence(tr("Ctrl+,")));
    actionNibbetLaser->setText(tr("NibbetLaser..."));
    actionDunmore->setText(tr("Dunmore..."));
    actionOrrinSeries->setText(tr("OrrinB..."));
    actionCameraSetting->setText(tr("Camera Setting..."));
    actionAbout->setText(tr("About Halvanest Creator"));
    actionManual->setText(tr("Open Software Manual"));

    connectionColorLabel->setText(QString());
    machineNameLabel->setText(tr("No Connection"));
    machineStateLabel->setText(tr("MachineState"));
    label->setText(tr("Estimate Time"));
    estimateTimeLabel->setText(tr("00:00"));
    originButton->setText(tr("Origin"));
    originButton->setToolTip(tr("Return to origin"));
    positionButton->setText(tr("Position"));
    positionButton->setToolTip(tr("Check Position"));
    areaButton->setText(tr("Area"));
    areaButton->setToolTip(tr("Check Area"));
    stopButton->setText(tr("Stop"));
    stopButton->setToolTip(tr("Stop"));
    startButton->setText(tr("START"));
    startButton->setToolTip(tr("Process Start"));
    // Must follow setText: setting a button's text replaces its shortcut with the mnemonic found
    // in that text, or clears it when there is none. The icon buttons below have no text set here,
    // so their keys are not affected.
    startButton->setShortcut(QKeySequence(tr("Ctrl+Return")));
    sendButton->setText(tr("SEND"));
    sendButton->setToolTip(tr("Send Data"));
    selectToolButton->setToolTip(tr("Selection Tool"));
    // A single letter without a modifier, as for the pan and zoom tools. A focused Qt line edit
    // claims such keys for typing before they count as shortcuts.
    selectToolButton->setShortcut(QKeySequence(tr("V")));
    panToolButton->setToolTip(tr("Pan Tool"));
    panToolButton->setShortcut(QKeySequence(tr("H")));
    zoomToolButton->setToolTip(tr("Zoom Tool"));
    zoomToolButton->setShortcut(QKeySequence(tr("Z")));
    previewButton->setToolTip(tr("Preview"));
    copyButton->setToolTip(tr("Copy"));
    copyButton->setShortcut(QKeySequence(tr("Ctrl+C")));
    pasteButton->setToolTip(tr("Paste"));
    pasteButton->setShortcut(QKeySequence(tr("Ctrl+V")));
    deleteButton->setToolTip(tr("Delete"));
    deleteButton->setShortcut(QKeySequence(tr("Backspace")));
    undoButton->setToolTip(tr("Undo"));
    undoButton->setShortcut(QKeySequence(tr("Ctrl+Z")));
    redoButton->setToolTip(tr("Redo"));
    redoButton->setShortcut(QKeySequence(tr("Ctrl+Y")));
    captureButton->setToolTip(tr("Capture"));

    menuFile->setTitle(tr("File"));
    menuOpenRecentProject->setTitle(tr("Open Recent Project"));
    menuAdd_Item->setTitle(tr("Add Item"));
    menuEdit->setTitle(tr("Edit"));
    menuSelection->setTitle(tr("Selection"));
    menuMachine->setTitle(tr("Machine"));
    menuParameter->setTitle(tr("Parameter"));
    menuSetting->setTitle(tr("Setting"));
    menuHelp_->setTitle(tr("Help"));
}
