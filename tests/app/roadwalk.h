#pragma once

// Walks the editing roads of the main window: a sequence of the user's own commands (text,
// pictures, drawings, copy, paste, delete, group, undo, dragging an item from the list, laser
// settings, the image editor, the catalogue, handles and size fields...),
// each pressed as the user presses it, and after it, or wherever a step asks, the document
// saved with File > Save As and opened again with File > Open. What comes back must be what was
// saved, item for item, placement for placement, letter for letter, and the opening must tell
// of nothing left out. The same walk runs from the fixed sequences of tst_app_roadwalk and from
// the bytes of the roadwalk fuzz target, which decode() turns into steps.

#include "apptest.h"
#include "documentroundtrip.h"

#include <canvas/canvasview.h>
#include <canvas/projectcontroller.h>
#include <importcontroller.h>
#include <mainwindow.h>
#include <panels/symbollistmodel.h>
#include <panels/symbollistpanel.h>
#include <projectfilecontroller.h>

#include <document/textimagedata.h>
#include <setting/usersetting.h>

#include <panels/creategriditemdialog.h>
#include <panels/parametersettingpanel.h>

#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasitemgrip.h>
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>

#include <QAction>
#include <QByteArrayView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace RoadWalk {

enum class Road : quint8 {
    Text,    // the text dialog, text put in its field
    Picture, // File > Add Item with a small picture
    Drawing, // File > Add Item with a small drawing
    Copy,
    Paste,
    PasteInPlace,
    Delete,
    Group,
    Ungroup,
    Undo,
    Redo,
    DragFromList, // an item-list row dropped on the canvas
    SelectAll,
    Deselect,
    SelectRow,   // the item list's "Select" on a row
    DeleteRow,   // the item list's "Delete" on a row
    EditTextRow, // the item list's "Text Edit" on a row, text put in the dialog's field
    Nest,        // count times: a row dropped on the canvas, Select All, Group
    PasteMany,   // count times Paste
    Arrange,     // an entry of the canvas menu's Transform or Alignment submenu
    SendToBack,
    Move,       // an arrow key on the canvas, by a millimetre or (with Shift) by five
    Grid,       // Create Grid Item with the size it proposes
    StyledText, // the text dialog with a family, style, size, line height, alignment and
                // processing kind of count
    Laser,      // a row clicked in the item list and a field of its laser settings changed
    ImageEdit,  // the image editor on a picture item (or on a picture imported), its settings
                // changed, traced and imported
    Catalogue,  // a drawing of the built-in catalogue imported
    Resize,     // a handle of the selection dragged with the mouse, or a size field typed in
    Reopen,     // Save As and Open, and the comparison
    Roads
};

// One command. count is the row, the repeat or the entry, as the road takes it; choice is the
// control and what is done with it, and text what is typed into it, for the roads that take them.
struct Step
{
    Road road = Road::SelectAll;
    int count = 0;
    QString text;
    int choice = 0;
};

inline QString roadName(Road road)
{
    static const char *const names[]
            = {"text",           "picture",        "drawing",    "copy",        "paste",
               "paste-in-place", "delete",         "group",      "ungroup",     "undo",
               "redo",           "drag-from-list", "select-all", "deselect",    "select-row",
               "delete-row",     "edit-text-row",  "nest",       "paste-many",  "arrange",
               "send-to-back",   "move",           "grid",       "styled-text", "laser",
               "image-edit",     "catalogue",      "resize",     "reopen"};
    static_assert(std::size(names) == size_t(Road::Roads));
    return QString::fromLatin1(names[int(road)]);
}

// A step written out for a report: its road, its count and the text's length and characters
// beyond printable ASCII.
inline QString describeStep(const Step &step)
{
    QString line = roadName(step.road);
    if (step.count)
        line += QStringLiteral(" %1").arg(step.count);
    if (step.road == Road::Laser || step.road == Road::ImageEdit || step.road == Road::Catalogue
        || step.road == Road::Resize)
        line += QStringLiteral(" choice %1").arg(step.choice);
    if (step.road == Road::Laser || step.road == Road::Resize)
        line += QStringLiteral(" typed \"%1\"").arg(step.text);
    if (step.road == Road::Text || step.road == Road::EditTextRow
        || step.road == Road::StyledText) {
        QList<char16_t> seen;
        QString unusual;
        for (const QChar c : step.text) {
            if ((c.unicode() < 0x20 || c.unicode() > 0x7e) && !seen.contains(c.unicode())) {
                seen << c.unicode();
                unusual += QStringLiteral(" U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            }
        }
        line += QStringLiteral(" (%1 characters%2)").arg(step.text.size()).arg(unusual);
    }
    return line;
}

// What a walk decoded from bytes leaves out: the known faults that are still being mended, so
// that a long run finds the next one instead of the same ones again, or characters a run means
// to leave aside.
struct Avoid
{
    // Form feeds, vertical tabs and no-break spaces in texts.
    bool unusualBlanks = false;
    // Other characters XML cannot hold (control characters, U+FFFE, U+FFFF), which the
    // writer turns into U+FFFD.
    bool controlCharacters = false;
    // Blanks, breaks and letters of other kinds and pictographs, which the fonts the system
    // falls back on draw, for a run that looks at other roads only: such texts come back as
    // they were saved.
    bool otherScripts = false;
    // More than 250 levels of grouping, counting every Group and Nest round.
    bool deepGroups = false;
    // Texts whose characters other than plain spaces and line breaks come to more than one
    // document may draw (a text pasted back after its deletion comes back unchecked).
    bool textsBeyondTheBound = false;
};

// Characters a text is made of, by class: the bits of `mix` choose them.
inline QString textCharacters(int mix, const Avoid &avoid)
{
    QString characters;
    if (mix & 1)
        characters
                += QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    if (mix & 2)
        characters += QStringLiteral("    ");
    if (mix & 4)
        characters += QStringLiteral("\n\n");
    if (mix & 8)
        characters += QStringLiteral("\t.,;:!?-'\"()[]{}/\\");
    if ((mix & 16) && !avoid.unusualBlanks)
        characters += QStringLiteral("\f\v");
    if ((mix & 32) && !avoid.unusualBlanks)
        characters += QChar(0x00a0);
    if (mix & 64) {
        // Markup characters, and blanks, breaks and letters of other kinds, which the text's
        // font may lack and the fonts the system falls back on draw.
        if (!avoid.otherScripts)
            characters += QStringLiteral("\u3000\u2028\u2029\u200b\ufeff\u0085");
        characters += QStringLiteral("\r<>&]]>\u00e9\u00df");
        if (!avoid.otherScripts)
            characters += QStringLiteral("\u0301\u65e5\u672c\u0627\u05d0");
    }
    if (mix & 128) {
        // What XML cannot hold, and the character the writer puts in its place.
        characters += QChar(0xfffd);
        if (!avoid.controlCharacters) {
            characters += QChar(0x0001);
            characters += QChar(0x001b);
            characters += QChar(0xfffe);
            characters += QChar(0xffff);
        }
    }
    if (characters.isEmpty())
        characters = QStringLiteral("abc");
    return characters;
}

// A text of `length` characters drawn from the classes of `mix`, the same for the same seed.
// Characters of the eighth class come in pairs now and then: a letter beyond the basic plane.
inline QString makeText(int length, int mix, quint32 seed, const Avoid &avoid)
{
    const QString characters = textCharacters(mix, avoid);
    QString text;
    text.reserve(length);
    quint32 state = seed * 2654435761u + 1;
    while (text.size() < length) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        if ((mix & 64) && !avoid.otherScripts && state % 97 == 0 && text.size() + 2 <= length) {
            text += QString::fromUcs4(U"\U0001F600");
            continue;
        }
        text += characters.at(qsizetype(state % quint32(characters.size())));
    }
    return text;
}

// What a document counts of a text towards the characters it may draw, or more: everything
// but plain spaces and line breaks.
inline int drawnAtMost(const QString &text)
{
    return int(std::count_if(text.cbegin(), text.cend(),
                             [](QChar c) { return c != u' ' && c != u'\n'; }));
}

// What the user types into a field of the laser settings: values inside and beyond the bounds,
// decimals, blanks and what is no number.
inline const QStringList &laserTexts()
{
    static const QStringList texts
            = {u"0"_qs,    u"1"_qs,   u"5"_qs,    u"49"_qs,   u"50"_qs,    u"100"_qs,
               u"101"_qs,  u"300"_qs, u"1000"_qs, u"8000"_qs, u"8001"_qs,  u"30"_qs,
               u"31"_qs,   u"-1"_qs,  QString(),  u"abc"_qs,  u"0.125"_qs, u"0.005"_qs,
               u"0.01"_qs, u"2.5"_qs, u"1e3"_qs,  u"nan"_qs,  u"inf"_qs,   u"99999999999"_qs,
               u"72"_qs,   u"600"_qs, u"601"_qs,  u" 12 "_qs, u"3,5"_qs,   u"0.105"_qs};
    return texts;
}

// What the user types into a size, position or angle field of the selection.
inline const QStringList &sizeTexts()
{
    static const QStringList texts
            = {u"10"_qs,    u"0.5"_qs,    u"250"_qs,     u"0"_qs,    u"0.01"_qs, u"-5"_qs,
               u"99999"_qs, u"12.345"_qs, u"1"_qs,       u"45"_qs,   u"-90"_qs,  u"360"_qs,
               u"720"_qs,   u"1000"_qs,   u"3.14159"_qs, u"0.004"_qs};
    return texts;
}

// The steps the bytes stand for: each step a byte for its road and, for some roads, bytes for
// its count, choice or text. Bounded so that a walk takes seconds, not minutes: 48 steps, 40,000
// characters of text, 300 rounds of Nest and 400 pastes of PasteMany.
inline QList<Step> decode(QByteArrayView bytes, const Avoid &avoid = {})
{
    static const int lengths[] = {1, 2, 8, 40, 200, 1000, 3000, 5000, 6000, 9000, 12000};
    static const int rounds[] = {1, 2, 3, 10, 40, 100, 255, 257, 260, 300};
    static const int pastes[] = {1, 2, 5, 20, 100, 300};
    QList<Step> steps;
    qsizetype at = 0;
    const auto next = [&]() -> int {
        return at < bytes.size() ? quint8(bytes.at(at++)) : 0;
    };
    int textLeft = 40000;
    int drawnLeft = avoid.textsBeyondTheBound ? 10000 : 1 << 30;
    int levelsLeft = avoid.deepGroups ? 250 : 1 << 30;
    int roundsLeft = 300;
    int pastesLeft = 400;
    while (at < bytes.size() && steps.size() < 48) {
        Step step;
        step.road = Road(next() % int(Road::Roads));
        switch (step.road) {
        case Road::Text:
        case Road::StyledText:
        case Road::EditTextRow: {
            if (step.road != Road::Text)
                step.count = next();
            const int length = std::min(lengths[next() % std::size(lengths)], textLeft);
            const int mix = next();
            const int seed = next();
            step.text = makeText(std::max(length, 1), mix, quint32(seed), avoid);
            while (drawnAtMost(step.text) > drawnLeft)
                step.text.chop(std::max<qsizetype>(1, step.text.size() / 2));
            if (step.text.isEmpty())
                continue;
            textLeft -= int(step.text.size());
            drawnLeft -= drawnAtMost(step.text);
            break;
        }
        case Road::Nest: {
            step.count = std::min({rounds[next() % std::size(rounds)], roundsLeft, levelsLeft});
            if (step.count <= 0)
                continue;
            roundsLeft -= step.count;
            levelsLeft -= step.count;
            break;
        }
        case Road::Group:
            if (levelsLeft <= 0)
                continue;
            --levelsLeft;
            break;
        case Road::PasteMany:
            step.count = std::min(pastes[next() % std::size(pastes)], pastesLeft);
            if (step.count <= 0)
                continue;
            pastesLeft -= step.count;
            break;
        case Road::DragFromList:
        case Road::SelectRow:
        case Road::DeleteRow:
        case Road::Arrange:
        case Road::Move:
            step.count = next();
            break;
        case Road::Laser:
        case Road::Resize: {
            step.count = next();
            step.choice = next();
            const QStringList &texts = step.road == Road::Laser ? laserTexts() : sizeTexts();
            step.text = texts.at(next() % texts.size());
            break;
        }
        case Road::ImageEdit:
            step.count = next();
            step.choice = next();
            break;
        case Road::Catalogue:
            step.choice = next();
            break;
        default:
            break;
        }
        steps << step;
    }
    return steps;
}

// Walks steps on a window: presses each command, answers the boxes the user would answer, and
// saves and reopens the document where a step asks and at the end.
class Walker
{
public:
    // folder receives the pictures and drawings to import and the saved projects.
    Walker(MainWindow *window, const QString &folder)
        : m_window(window)
        , m_folder(folder)
    {
        UserSetting::instance->setOpenEditorOnRasterImport(false);
        // Artwork beyond the work area stays where it lands; a text too long is refused, which
        // the walk notes, and the dialog that opens again is cancelled.
        m_window->contentFlows()->setAsker(
                [this](ProjectController::Question question, const QString &text, const QString &) {
                    if (question == ProjectController::Question::TextTooLong)
                        m_refusals << text;
                    return false;
                });
        writeArtwork();
    }
    ~Walker() { m_window->contentFlows()->setAsker({}); }
    Walker(const Walker &) = delete;
    Walker &operator=(const Walker &) = delete;

    // The seconds a walk may take: HC_ROADWALK_BOUND, or 300. A walk past it is a finding.
    static int boundSeconds()
    {
        bool ok = false;
        const int bound = qEnvironmentVariableIntValue("HC_ROADWALK_BOUND", &ok);
        return ok && bound > 0 ? bound : 300;
    }

    // Runs the steps on a new document and gives the first difference between what was saved
    // and what came back, with the steps that led to it; empty when there was none. A walk
    // that outlasts the bound is reported as it stands, with every step it was given: between
    // two steps as a difference, and from a watch of its own, which ends the process, when a
    // single step never ends.
    QString walk(const QList<Step> &steps)
    {
        const int bound = boundSeconds();
        QStringList all;
        for (const Step &step : steps)
            all << describeStep(step);
        Watch watch(bound, [this, all, bound] {
            std::fprintf(stderr, "stuck walk: not done after %d s\n%s\nsteps: %s\n", bound,
                         qPrintable(trail()), qPrintable(all.join(u", "_qs)));
        });
        QElapsedTimer clock;
        clock.start();
        m_window->undoStackForTests()->setClean();
        trigger("actionNew");
        setTrail({});
        for (const Step &step : steps) {
            addToTrail(describeStep(step));
            if (const QString difference = take(step); !difference.isEmpty())
                return report(difference);
            if (clock.elapsed() > qint64(bound) * 1000)
                return report(QStringLiteral("the walk took longer than %1 s").arg(bound))
                       + u"\nsteps: "_qs + all.join(u", "_qs);
        }
        addToTrail(u"reopen"_qs);
        if (const QString difference = reopen(); !difference.isEmpty())
            return report(difference);
        return {};
    }

    // The sentences the text dialog's refusals began with, since the walker was made.
    QStringList refusals() const { return m_refusals; }

private:
    // Calls `stuck` and ends the process unless it is destroyed within `seconds`.
    class Watch
    {
    public:
        Watch(int seconds, std::function<void()> stuck)
            : m_thread([this, seconds, stuck = std::move(stuck)] {
                std::unique_lock lock(m_mutex);
                if (!m_done.wait_for(lock, std::chrono::seconds(seconds),
                                     [this] { return m_over; })) {
                    stuck();
                    std::abort();
                }
            })
        {}
        ~Watch()
        {
            {
                std::lock_guard lock(m_mutex);
                m_over = true;
            }
            m_done.notify_all();
            m_thread.join();
        }
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;

    private:
        std::mutex m_mutex;
        std::condition_variable m_done;
        bool m_over = false;
        std::thread m_thread;
    };

    QString trail() const
    {
        std::lock_guard lock(m_trailMutex);
        return u"after: "_qs + m_trail.join(u", "_qs);
    }
    void setTrail(const QStringList &trail)
    {
        std::lock_guard lock(m_trailMutex);
        m_trail = trail;
    }
    void addToTrail(const QString &step)
    {
        std::lock_guard lock(m_trailMutex);
        m_trail << step;
    }

    QString report(const QString &difference) const { return difference + u'\n' + trail(); }

    void trigger(const char *name)
    {
        if (auto *action = m_window->findChild<QAction *>(QLatin1String(name)))
            action->trigger();
    }

    // Presses a command that may refuse with a sentence (paste, group): the box is
    // acknowledged and the refusal noted, as the user would read it and go on.
    void triggerRefusable(const char *name)
    {
        ModalLog boxes(acknowledge, ModalLog::EveryBox);
        trigger(name);
        m_refusals << boxes.seen;
    }

    SymbolListPanel *list() const { return m_window->itemList(); }
    GraphicsScene *scene() const { return m_window->findChild<GraphicsScene *>(); }
    GraphicsView *view() const { return m_window->findChild<GraphicsView *>(); }

    int rowOf(int count) const
    {
        const int rows = list()->model()->rowCount();
        return rows ? count % rows : -1;
    }

    // Opens the item list's menu on a row, as a right click on its cell does.
    bool prepareRow(int count)
    {
        const int row = rowOf(count);
        if (row < 0)
            return false;
        QListView *rows = list()->listView();
        const QModelIndex index = list()->model()->index(row, 0);
        rows->scrollTo(index);
        return list()->prepareContextMenu(rows->visualRect(index).center());
    }

    // Puts text in the text dialog that opens next and accepts it; the dialog opening again
    // with it (refused) is cancelled, and any other box acknowledged.
    void answerTextDialog(const QString &text, const std::function<void()> &open, int style = -1)
    {
        bool typed = false;
        ModalLog boxes(
                [&](QWidget *box) {
                    auto *field = box->findChild<QTextEdit *>(QStringLiteral("textEdit"));
                    auto *accept = box->findChild<QPushButton *>(QStringLiteral("acceptButton"));
                    if (field && accept && !typed) {
                        typed = true;
                        if (style >= 0)
                            chooseStyle(box, style);
                        field->setPlainText(text);
                        accept->click();
                    } else if (field) {
                        static_cast<QDialog *>(box)->reject();
                    } else {
                        acknowledge(box);
                    }
                },
                ModalLog::EveryBox);
        open();
    }

    // Chooses in the text dialog what the bits of `style` say, as the user picks them: a family,
    // a style and a processing kind from the lists, a size and a line height in the boxes, an
    // alignment button.
    static void chooseStyle(QWidget *dialog, int style)
    {
        const auto pick = [dialog](const char *name, int index) {
            if (auto *box = dialog->findChild<QComboBox *>(QLatin1String(name))) {
                if (box->count() > 0)
                    box->setCurrentIndex(index % box->count());
            }
        };
        pick("fontComboBox", style * 7);
        pick("styleComboBox", style / 3);
        pick("processTypeComboBox", style / 33);
        if (auto *size = dialog->findChild<QSpinBox *>(QStringLiteral("sizeSpinBox"))) {
            static const int sizes[] = {1, 6, 12, 48, 200};
            size->setValue(sizes[style % std::size(sizes)]);
        }
        if (auto *height
            = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("lineHeightSpinBox"))) {
            static const double heights[] = {1.0, 0.5, 2.35, -1.0};
            height->setValue(heights[style / 5 % std::size(heights)]);
        }
        static const char *const alignments[]
                = {"alignLeftButton", "alignCenterButton", "alignRightButton"};
        if (auto *button = dialog->findChild<QToolButton *>(
                    QLatin1String(alignments[style / 11 % std::size(alignments)])))
            button->click();
    }

    void dropRow(int count, int place)
    {
        const int row = rowOf(count);
        if (row < 0)
            return;
        QWidget *viewport = view()->viewport();
        const QPoint at = viewport->rect().center()
                          + QPoint((place % 7 - 3) * 23, (place / 7 % 5 - 2) * 17);
        std::unique_ptr<QMimeData> data(
                list()->model()->mimeData({list()->model()->index(row, 0)}));
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted())
            return;
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
    }

    void import(const QString &file, const std::function<void(QWidget *)> &answer = acknowledge)
    {
        ModalLog boxes(answer, ModalLog::EveryBox);
        m_window->importFlows()->setFilesChooser(
                [file](const QString &, const QString &, const QString &) {
                    return QStringList{file};
                });
        trigger("actionSelectFile");
    }

    QString take(const Step &step)
    {
        switch (step.road) {
        case Road::Text: {
            const qsizetype before = m_window->currentProject()->symbols().size();
            answerTextDialog(step.text, [this] { trigger("actionTextItem"); });
            return keptAsTyped(step.text, before);
        }
        case Road::Picture:
            import(m_folder + (m_pictures++ % 2 ? u"/grey.png"_qs : u"/mark.png"_qs));
            break;
        case Road::Drawing:
            import(m_folder + (m_drawings++ % 2 ? u"/lines.svg"_qs : u"/shapes.svg"_qs));
            break;
        case Road::Copy:
            trigger("actionCopy");
            break;
        case Road::Paste:
            triggerRefusable("actionPaste");
            break;
        case Road::PasteInPlace:
            triggerRefusable("actionPasteInPlace");
            break;
        case Road::Delete:
            trigger("actionDelete");
            break;
        case Road::Group:
            triggerRefusable("actionGroup");
            break;
        case Road::Ungroup:
            trigger("actionUngroup");
            break;
        case Road::Undo:
            trigger("actionUndo");
            break;
        case Road::Redo:
            trigger("actionRedo");
            break;
        case Road::DragFromList:
            dropRow(step.count, step.count);
            break;
        case Road::SelectAll:
            trigger("actionSelectAll");
            break;
        case Road::Deselect:
            trigger("actionDeselect");
            break;
        case Road::SelectRow:
            if (prepareRow(step.count))
                list()->selectAction()->trigger();
            break;
        case Road::DeleteRow:
            if (prepareRow(step.count))
                list()->deleteAction()->trigger();
            break;
        case Road::EditTextRow:
            if (prepareRow(step.count) && list()->textEditAction()->isEnabled())
                answerTextDialog(step.text, [this] { list()->textEditAction()->trigger(); });
            break;
        case Road::Nest:
            for (int round = 0; round < step.count; ++round) {
                dropRow(0, round);
                trigger("actionSelectAll");
                triggerRefusable("actionGroup");
            }
            break;
        case Road::PasteMany:
            for (int paste = 0; paste < step.count; ++paste)
                triggerRefusable("actionPaste");
            break;
        case Road::Arrange: {
            QList<QAction *> entries;
            scene()->updateContextMenu();
            for (QMenu *menu : {scene()->transformMenu(), scene()->alignmentMenu()}) {
                for (QAction *action : menu->actions()) {
                    if (!action->isSeparator() && !action->menu())
                        entries << action;
                }
            }
            if (!entries.isEmpty())
                entries.at(step.count % entries.size())->trigger();
            break;
        }
        case Road::SendToBack:
            scene()->updateContextMenu();
            scene()->sendToBackAction()->trigger();
            break;
        case Road::StyledText: {
            const qsizetype before = m_window->currentProject()->symbols().size();
            answerTextDialog(
                    step.text, [this] { trigger("actionTextItem"); }, step.count);
            return keptAsTyped(step.text, before);
        }
        case Road::Move: {
            static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
            view()->setFocus();
            QTest::keyClick(view(), keys[step.count % 4],
                            step.count & 4 ? Qt::ShiftModifier : Qt::NoModifier);
            break;
        }
        case Road::Grid: {
            trigger("actionCreateGrid");
            CreateGridItemDialog *dialog = m_window->gridItemDialog();
            if (!dialog || !dialog->isVisible())
                break;
            auto *create = dialog->findChild<QPushButton *>(QStringLiteral("createButton"));
            if (create && create->isEnabled())
                create->click();
            else
                dialog->reject();
            break;
        }
        case Road::Laser:
            editLaser(step);
            break;
        case Road::ImageEdit:
            return editImage(step);
        case Road::Catalogue:
            importFromCatalogue(step.choice);
            break;
        case Road::Resize:
            resize(step);
            break;
        case Road::Reopen:
            return reopen();
        case Road::Roads:
            break;
        }
        return {};
    }

    // Chooses everything in a field and types the text over it, as the user does.
    static void typeInto(QWidget *field, const QString &text)
    {
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }

    // Drags a slider's handle with the mouse to `fraction` of its groove.
    static void dragSlider(QSlider *slider, double fraction)
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.singleStep = slider->singleStep();
        option.pageStep = slider->pageStep();
        option.tickPosition = slider->tickPosition();
        option.tickInterval = slider->tickInterval();
        if (slider->orientation() == Qt::Horizontal) {
            option.state |= QStyle::State_Horizontal;
            option.upsideDown
                    = slider->invertedAppearance() != (option.direction == Qt::RightToLeft);
        } else {
            option.upsideDown = !slider->invertedAppearance();
        }
        const QStyle *style = slider->style();
        const QRect handle = style->subControlRect(QStyle::CC_Slider, &option,
                                                   QStyle::SC_SliderHandle, slider);
        const QRect groove = style->subControlRect(QStyle::CC_Slider, &option,
                                                   QStyle::SC_SliderGroove, slider);
        const QPoint from = handle.center();
        const QPoint to
                = slider->orientation() == Qt::Horizontal
                          ? QPoint(groove.left() + int(fraction * groove.width()), from.y())
                          : QPoint(from.x(), groove.top() + int(fraction * groove.height()));
        QTest::mousePress(slider, Qt::LeftButton, {}, from);
        QTest::mouseMove(slider, (from + to) / 2);
        QTest::mouseMove(slider, to);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
    }

    // Clicks a row of the item list, which opens its laser settings; with `kind` (1 to 3), the
    // list first selects the items processed as Vector Fill, Vector Stroke or Raster through its
    // menu, and the first of them is clicked, so that an edit reaches all of them.
    ParameterSettingPanel *openLaserSettings(int count, int kind)
    {
        SymbolListPanel *panel = list();
        // The list ignores clicks for a moment after the settings closed.
        if (rowOf(count) < 0 || !QTest::qWaitFor([panel] { return panel->isClickEnabled(); }))
            return nullptr;
        int row = rowOf(count);
        if (kind > 0) {
            if (!prepareRow(count))
                return nullptr;
            QAction *const kinds[] = {panel->vectorFillAction(), panel->vectorStrokeAction(),
                                      panel->rasterAction()};
            kinds[(kind - 1) % 3]->trigger();
            row = -1;
            for (int each = 0; each < panel->model()->rowCount() && row < 0; ++each) {
                if (panel->model()
                            ->data(panel->model()->index(each, 0), SymbolListModel::SelectedRole)
                            .toBool())
                    row = each;
            }
            if (row < 0)
                return nullptr;
        }
        QListView *rows = panel->listView();
        const QModelIndex index = panel->model()->index(row, 0);
        rows->scrollTo(index);
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(index).center());
        ParameterSettingPanel *settings = panel->parameterPanel();
        return settings->isVisible() ? settings : nullptr;
    }

    // A row's laser settings changed as the user changes them: a value typed into a field and
    // the edit finished with Return, with Tab or by closing the settings with Escape; a
    // pattern or a blower chosen; the switch turned; a slider dragged; or the list menu's
    // Enable. The settings are closed after it and the list leaves its multiple selection.
    void editLaser(const Step &step)
    {
        const int field = step.choice % 10;
        const int finish = step.choice / 10 % 3;
        const int kind = step.choice / 30 % 4;
        const int pick = int(laserTexts().indexOf(step.text));
        if (field == 9) {
            if (prepareRow(step.count) && list()->enableAction()->isEnabled())
                list()->enableAction()->trigger();
            return;
        }
        ParameterSettingPanel *settings = openLaserSettings(step.count, kind);
        if (settings) {
            QLineEdit *const fields[]
                    = {settings->speedForm(), settings->powerForm(), settings->timesForm(),
                       settings->pitchForm(), settings->dpiForm()};
            if (field < 5 && fields[field]->isVisible()) {
                QLineEdit *edit = fields[field];
                typeInto(edit, step.text);
                if (finish == 0)
                    QTest::keyClick(edit, Qt::Key_Return);
                else if (finish == 1)
                    QTest::keyClick(edit, Qt::Key_Tab);
            } else if (field == 5 || field == 6) {
                QComboBox *box = field == 5 ? static_cast<QComboBox *>(settings->patternForm())
                                            : static_cast<QComboBox *>(settings->blowForm());
                if (box->isVisible() && box->count() > 0)
                    box->setCurrentIndex(pick % box->count());
            } else if (field == 7) {
                settings->enableSwitch()->click();
            } else if (field == 8) {
                dragSlider(pick % 2 ? settings->powerSlider() : settings->speedSlider(),
                           (pick % 7) / 6.0);
            }
            if (settings->isVisible())
                QTest::keyClick(settings, Qt::Key_Escape);
            if (settings->isVisible())
                settings->close();
        }
        if (list()->isMultiSelectionMode())
            list()->disableMultiSelectAction()->trigger();
    }

    // Drives the image editor that opens next: quarter turns, a crop dragged from the lower
    // right corner, a tone slider dragged, the kind chosen (raster, fill or outline), and
    // Import once the trace is done. False when the trace never ended.
    static bool answerImageEditor(QWidget *editor, int choice, int bound)
    {
        auto *rotate = editor->findChild<QPushButton *>(QStringLiteral("rotateButton"));
        auto *crop = editor->findChild<QPushButton *>(QStringLiteral("cropButton"));
        auto *kind = editor->findChild<QComboBox *>(QStringLiteral("typeComboBox"));
        auto *importButton = editor->findChild<QPushButton *>(QStringLiteral("importButton"));
        auto *view = editor->findChild<QGraphicsView *>(QStringLiteral("graphicsView"));
        for (int turn = 0; turn < choice % 4; ++turn)
            QTest::mouseClick(rotate, Qt::LeftButton);
        if (choice / 60 % 2) {
            QTest::mouseClick(crop, Qt::LeftButton);
            QRectF picture;
            for (QGraphicsItem *item : view->scene()->items()) {
                if (qgraphicsitem_cast<QGraphicsPixmapItem *>(item))
                    picture = item->sceneBoundingRect();
            }
            if (!picture.isEmpty()) {
                const QPoint from = view->mapFromScene(picture.bottomRight());
                const QPoint to = view->mapFromScene(
                        picture.topLeft() + QPointF(picture.width() * 0.6, picture.height() * 0.7));
                QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
                QTest::mouseMove(view->viewport(), (from + to) / 2);
                QTest::mouseMove(view->viewport(), to);
                QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
            }
            QTest::mouseClick(crop, Qt::LeftButton);
        }
        static const char *const sliders[]
                = {"contrastSlider", "inWhiteSlider", "inBlackSlider", "gammaSlider"};
        if (const int slider = choice / 12 % 5) {
            if (auto *each = editor->findChild<QSlider *>(QLatin1String(sliders[slider - 1])))
                dragSlider(each, choice / 120 % 2 ? 0.25 : 0.8);
        }
        kind->setCurrentIndex(choice / 4 % 3);
        if (!QTest::qWaitFor([importButton] { return importButton->isEnabled(); }, bound * 1000)) {
            static_cast<QDialog *>(editor)->reject();
            return false;
        }
        QTest::mouseClick(importButton, Qt::LeftButton);
        return true;
    }

    // The item list's Image Edit on a picture's row, or, when the row is no picture, a picture
    // imported with the editor opening on it.
    QString editImage(const Step &step)
    {
        bool answered = false;
        bool traced = true;
        const int bound = boundSeconds();
        const auto answer = [&](QWidget *box) {
            if (!answered && box->findChild<QPushButton *>(QStringLiteral("rotateButton"))) {
                answered = true;
                traced = answerImageEditor(box, step.choice, bound);
            } else {
                m_refusals << modalText(box);
                acknowledge(box);
            }
        };
        if (prepareRow(step.count) && list()->imageEditAction()->isVisible()
            && list()->imageEditAction()->isEnabled()) {
            ModalLog boxes(answer, ModalLog::EveryBox);
            list()->imageEditAction()->trigger();
        } else {
            UserSetting::instance->setOpenEditorOnRasterImport(true);
            import(m_folder + (m_pictures++ % 2 ? u"/grey.png"_qs : u"/mark.png"_qs), answer);
            UserSetting::instance->setOpenEditorOnRasterImport(false);
        }
        return traced ? QString() : u"the image editor's trace never ended"_qs;
    }

    // Catalogue > a group > a drawing > Import.
    void importFromCatalogue(int choice)
    {
        bool chosen = false;
        ModalLog boxes(
                [&](QWidget *box) {
                    auto *rows = box->findChild<QListWidget *>(QStringLiteral("listWidget"));
                    auto *importButton
                            = box->findChild<QPushButton *>(QStringLiteral("importButton"));
                    if (chosen || !rows || !importButton) {
                        acknowledge(box);
                        return;
                    }
                    chosen = true;
                    static const char *const groups[]
                            = {"shapeButton", "engraveButton", "productButton"};
                    if (auto *group
                        = box->findChild<QPushButton *>(QLatin1String(groups[choice % 3])))
                        QTest::mouseClick(group, Qt::LeftButton);
                    if (rows->count() > 0) {
                        QListWidgetItem *item = rows->item(choice / 3 % rows->count());
                        rows->scrollToItem(item);
                        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                                          rows->visualItemRect(item).center());
                        QTest::mouseClick(importButton, Qt::LeftButton);
                    }
                    if (box->isVisible())
                        static_cast<QDialog *>(box)->reject();
                },
                ModalLog::EveryBox);
        trigger("actionFromCatalog");
    }

    // The selection (all items when none is chosen) resized or turned by a handle dragged with
    // the mouse, with or without Shift and Alt, or by a value typed into a size, position or
    // angle field.
    void resize(const Step &step)
    {
        ItemController *controller = scene()->itemController();
        if (!controller->hasItem())
            trigger("actionSelectAll");
        if (!controller->hasItem())
            return;
        const int mode = step.count % 4;
        if (mode < 2) {
            const auto role = mode == 0 ? ItemControlGrip::ScaleRole : ItemControlGrip::RotateRole;
            QList<ItemControlGrip *> grips;
            for (ItemControlGrip *grip : controller->grips()) {
                if (grip->role() == role && grip->isVisible())
                    grips << grip;
            }
            if (grips.isEmpty())
                return;
            ItemControlGrip *grip = grips.at(step.count / 4 % grips.size());
            static const QPoint motions[]
                    = {{40, 25}, {-30, 10}, {5, -60}, {-120, -90}, {200, 0},
                       {0, 1},   {-1, -1},  {15, 15}, {-300, 40},  {60, -200}};
            static const Qt::KeyboardModifiers modifiers[]
                    = {Qt::NoModifier, Qt::ShiftModifier, Qt::AltModifier,
                       Qt::ShiftModifier | Qt::AltModifier};
            const QPoint motion = motions[step.choice % std::size(motions)];
            const Qt::KeyboardModifiers held
                    = modifiers[step.choice / std::size(motions) % std::size(modifiers)];
            GraphicsView *canvas = view();
            const auto handle = [canvas, grip] {
                return grip->deviceTransform(canvas->viewportTransform())
                        .map(grip->rect().center())
                        .toPoint();
            };
            // The user scrolls the handle into sight first.
            if (!canvas->viewport()->rect().contains(handle()))
                canvas->centerOn(canvas->mapToScene(handle()));
            const QPoint from = handle();
            QWidget *viewport = canvas->viewport();
            QTest::mousePress(viewport, Qt::LeftButton, held, from);
            QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, held, from + motion / 2);
            QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, held, from + motion);
            QTest::mouseRelease(viewport, Qt::LeftButton, held, from + motion);
            return;
        }
        static const char *const sizes[] = {"spinBoxWidth", "spinBoxHeight"};
        static const char *const places[] = {"spinBoxX", "spinBoxY", "spinBoxRotate"};
        const char *name = mode == 2 ? sizes[step.count / 4 % 2] : places[step.count / 4 % 3];
        auto *field = m_window->findChild<QDoubleSpinBox *>(QLatin1String(name));
        if (!field || !field->isVisible() || !field->isEnabled())
            return;
        if (mode == 2 && step.count / 8 % 2) {
            if (auto *keep
                = m_window->findChild<QAbstractButton *>(QStringLiteral("keepAspectButton")))
                QTest::mouseClick(keep, Qt::LeftButton);
        }
        typeInto(field, step.text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // The text item the dialog added, if any, holds the text as it was typed, but for the
    // breaks of every kind that the text field shows as line breaks and gives back as such, and
    // as its file will hold it.
    QString keptAsTyped(QString typed, qsizetype before) const
    {
        typed.replace(u"\r\n"_qs, u"\n"_qs);
        for (const char16_t lineBreak : {u'\r', u'\u2028', u'\u2029'})
            typed.replace(QChar(lineBreak), u'\n');
        typed = TextImageData::storedText(typed);
        const QList<SymbolPtr> symbols = m_window->currentProject()->symbols();
        for (qsizetype i = before; i < symbols.size(); ++i) {
            const auto *made = qobject_cast<const TextImageData *>(symbols.at(i)->imageData());
            if (!made || made->text() == typed)
                continue;
            const QString kept = made->text();
            qsizetype at = 0;
            while (at < typed.size() && at < kept.size() && typed.at(at) == kept.at(at))
                ++at;
            const auto code = [](const QString &text, qsizetype at) {
                return at < text.size() ? QStringLiteral("U+%1").arg(text.at(at).unicode(), 4, 16,
                                                                     QLatin1Char('0'))
                                        : u"the end"_qs;
            };
            return QStringLiteral("the text dialog kept another text than was typed: at %1 of "
                                  "%2 characters, typed %3, kept %4")
                    .arg(at)
                    .arg(typed.size())
                    .arg(code(typed, at), code(kept, at));
        }
        return {};
    }

    // Saves with File > Save As, makes a new document and opens the file with File > Open; the
    // first difference between the two documents, or the boxes the opening showed.
    QString reopen()
    {
        const QStringList saved = describeDocument(m_window->currentProject());
        const QString path = m_folder + QStringLiteral("/walk-%1.hvpj").arg(m_saves++ % 2);
        QFile::remove(path);
        ProjectFileController *files = m_window->projectFiles();
        files->setSaveFileChooser(
                [path](const QString &, const QString &, const QString &) { return path; });
        files->setOpenFileChooser(
                [path](const QString &, const QString &, const QString &) { return path; });
        QStringList told;
        {
            ModalLog boxes(
                    [](QWidget *box) {
                        if (!clickButton(box, u"Don't Save"_qs))
                            acknowledge(box);
                    },
                    ModalLog::EveryBox);
            trigger("actionSaveAs");
            if (!m_window->undoStackForTests()->isClean())
                return u"not saved: "_qs + boxes.seen.join(u" / "_qs);
            trigger("actionNew");
            if (!boxes.seen.isEmpty())
                return u"saving told: "_qs + boxes.seen.join(u" / "_qs);
        }
        {
            QStringList details;
            ModalLog boxes(
                    [&details](QWidget *box) {
                        if (auto *message = qobject_cast<QMessageBox *>(box))
                            details << message->informativeText();
                        acknowledge(box);
                    },
                    ModalLog::EveryBox);
            trigger("actionOpen");
            told = boxes.seen + details;
            if (!boxes.description.isEmpty())
                told << boxes.description;
        }
        if (m_window->currentProject()->path() != path)
            return u"not opened: "_qs + told.join(u" / "_qs);
        if (!told.isEmpty())
            return u"opening told: "_qs + told.join(u" / "_qs);
        const QString difference
                = firstDifference(describeDocument(m_window->currentProject()), saved);
        return difference.isEmpty() ? QString() : u"reopened differs at "_qs + difference;
    }

    void writeArtwork()
    {
        QImage mark(40, 30, QImage::Format_RGB32);
        mark.fill(Qt::white);
        QPainter(&mark).fillRect(5, 5, 20, 12, Qt::black);
        mark.save(m_folder + u"/mark.png"_qs);
        QImage grey(24, 24, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) {
            for (int x = 0; x < grey.width(); ++x)
                grey.setPixel(x, y, qRgb(x * 10, x * 10, x * 10));
        }
        grey.save(m_folder + u"/grey.png"_qs);
        const auto writeSvg = [this](const QString &name, const QByteArray &body) {
            QFile file(m_folder + u'/' + name);
            if (file.open(QIODevice::WriteOnly))
                file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40mm\" "
                           "height=\"20mm\" viewBox=\"0 0 40 20\">"
                           + body + "</svg>");
        };
        writeSvg(u"shapes.svg"_qs,
                 "<rect x=\"2\" y=\"2\" width=\"30\" height=\"10\" fill=\"#000\"/>"
                 "<circle cx=\"30\" cy=\"12\" r=\"5\" fill=\"none\" stroke=\"#000\"/>");
        writeSvg(u"lines.svg"_qs, "<path d=\"M1,1 L39,19 M1,19 C10,0 30,20 39,1\" fill=\"none\" "
                                  "stroke=\"#f00\"/>");
    }

    MainWindow *m_window = nullptr;
    QString m_folder;
    // The steps taken so far; the watch reads it from its own thread.
    QStringList m_trail;
    mutable std::mutex m_trailMutex;
    QStringList m_refusals;
    int m_pictures = 0;
    int m_drawings = 0;
    int m_saves = 0;
};

} // namespace RoadWalk
