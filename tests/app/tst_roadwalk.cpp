// Walks of the editing commands pressed on the main window, each saved with File > Save As and
// opened again with File > Open: what comes back is what was saved. The roadwalk fuzz target
// walks the same roads on random sequences; these are the sequences worth keeping.

#include "apptest.h"
#include "roadwalk.h"

#include <mainwindow.h>

#include <QRegularExpression>
#include <QTest>

#include <memory>

using RoadWalk::Road;
using RoadWalk::Step;

Q_DECLARE_METATYPE(QList<RoadWalk::Step>)

namespace {

Step step(Road road, int count = 0)
{
    return {road, count, {}};
}

Step text(Road road, const QString &text, int row = 0)
{
    return {road, row, text};
}

// A road that presses one control chosen by `choice`, with `typed` typed into it.
Step control(Road road, int count, int choice, const QString &typed = {})
{
    return {road, count, typed, choice};
}

// `letters` letters with `blank` after every `every` of them.
QString lettersWith(int letters, QChar blank, int every)
{
    QString text;
    for (int i = 0; i < letters; ++i) {
        text += QChar(u'a' + i % 26);
        if ((i + 1) % every == 0)
            text += blank;
    }
    return text;
}

} // namespace

class tst_RoadWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void walk_reopensAsSaved_data();
    void walk_reopensAsSaved();
    void roads_reachTheDocument_data();
    void roads_reachTheDocument();
    void decode_reachesTheBounds();
    void compare_keepsWhatAFileKeeps_data();
    void compare_keepsWhatAFileKeeps();

private:
    AppTestHome m_home;
    std::unique_ptr<MainWindow> m_window;
};

void tst_RoadWalk::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void tst_RoadWalk::init()
{
    m_home.seedSettings();
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_window->show();
}

void tst_RoadWalk::cleanup()
{
    m_window->undoStackForTests()->setClean();
    m_window.reset();
}

void tst_RoadWalk::walk_reopensAsSaved_data()
{
    QTest::addColumn<QList<Step>>("steps");

    QTest::newRow("copy-paste-delete-undo-redo") << QList<Step>{text(Road::Text, u"hello"_qs),
                                                                step(Road::SelectAll),
                                                                step(Road::Copy),
                                                                step(Road::Paste),
                                                                step(Road::PasteInPlace),
                                                                step(Road::Delete),
                                                                step(Road::Undo),
                                                                step(Road::Redo),
                                                                step(Road::Undo)};
    QTest::newRow("picture-drawing-group-reopen-ungroup") << QList<Step>{
            step(Road::Picture), step(Road::Drawing), step(Road::Picture),   step(Road::SelectAll),
            step(Road::Group),   step(Road::Reopen),  step(Road::SelectAll), step(Road::Ungroup),
            step(Road::Undo),    step(Road::Drawing), step(Road::SelectAll), step(Road::Group)};
    QTest::newRow("dragged-from-the-list-grouped-and-turned") << QList<Step>{
            step(Road::Drawing),      step(Road::DragFromList, 0), step(Road::DragFromList, 3),
            step(Road::SelectRow, 0), step(Road::Group),           step(Road::Arrange, 1),
            step(Road::Arrange, 4),   step(Road::SendToBack)};
    QTest::newRow("text-edited-from-the-list")
            << QList<Step>{text(Road::Text, u"first"_qs), step(Road::Picture),
                           text(Road::EditTextRow, u"second\n\nthird line"_qs, 0), step(Road::Undo),
                           step(Road::Redo)};
    QTest::newRow("item-deleted-from-the-list-and-back")
            << QList<Step>{step(Road::Picture),         text(Road::Text, u"kept"_qs),
                           step(Road::DragFromList, 1), step(Road::DeleteRow, 1),
                           step(Road::Reopen),          step(Road::Undo),
                           step(Road::DeleteRow, 0),    step(Road::Undo)};
    QTest::newRow("many-pastes") << QList<Step>{text(Road::Text, u"ab"_qs), step(Road::Drawing),
                                                step(Road::SelectAll), step(Road::Copy),
                                                step(Road::PasteMany, 300)};
    QTest::newRow("groups-250-deep") << QList<Step>{step(Road::Drawing), step(Road::Nest, 250)};
    QTest::newRow("unusual-characters") << QList<Step>{text(
            Road::Text, u"<a & b> ]]> \u3000x\u200by\ufeff \u00e9\u0301 \u65e5\u672c "_qs
                                + QString::fromUcs4(U"\U0001F600") + u"\t|\ufffd|\u2028\u0085"_qs)};
    // Through the text dialog, a page of text at the bound: letters, blanks and lines.
    QTest::newRow("text-at-the-bound") << QList<Step>{
            text(Road::Text, lettersWith(10000, u' ', 5).replace(u"z "_qs, u"z\n"_qs)),
            step(Road::SelectAll), step(Road::Copy), step(Road::PasteMany, 3)};

    // A text copied, deleted, a new one made through the dialog (which no longer counts the
    // deleted one) and the copy pasted back: the document holds more than it may draw.
    QTest::newRow("text-pasted-back-after-its-deletion")
            << QList<Step>{text(Road::Text, QString(6000, u'x')),
                           step(Road::SelectAll),
                           step(Road::Copy),
                           step(Road::Delete),
                           text(Road::Text, QString(5000, u'y')),
                           step(Road::Paste)};
    // The same with the text taken back by Undo instead of deleted.
    QTest::newRow("text-pasted-back-after-its-undo")
            << QList<Step>{text(Road::Text, QString(6000, u'x')),
                           step(Road::SelectAll),
                           step(Road::Copy),
                           step(Road::Undo),
                           text(Road::Text, QString(5000, u'y')),
                           step(Road::PasteInPlace)};
    // Moved by arrows, a grid made through its dialog, and texts set in chosen families,
    // styles, sizes, line heights and alignments.
    QTest::newRow("moved-gridded-and-styled")
            << QList<Step>{step(Road::Drawing),
                           step(Road::SelectAll),
                           step(Road::Move, 2),
                           step(Road::Move, 5),
                           step(Road::Grid),
                           text(Road::StyledText, u"Styled\ntext"_qs, 12),
                           text(Road::StyledText, u"centre"_qs, 11 + 5),
                           step(Road::SelectAll),
                           step(Road::Move, 7),
                           step(Road::Reopen),
                           text(Road::StyledText, u"right and tall"_qs, 22 + 4),
                           step(Road::Undo)};
    // Laser settings typed, dragged and switched, one of them for every fill at once; a picture
    // traced in the image editor; a drawing of the catalogue resized by a handle and the fields.
    QTest::newRow("laser-image-catalogue-resize")
            << QList<Step>{step(Road::Drawing),
                           text(Road::Text, u"fill"_qs),
                           control(Road::Laser, 0, 0, u"300"_qs),
                           control(Road::Laser, 2, 3, u"0.125"_qs),
                           control(Road::Laser, 2, 5, u"1"_qs),
                           control(Road::Laser, 1, 31, u"49"_qs),
                           step(Road::Picture),
                           control(Road::ImageEdit, 3, 4 + 12 + 1),
                           control(Road::ImageEdit, 3, 60 + 8),
                           control(Road::Laser, 3, 8, u"101"_qs),
                           step(Road::Reopen),
                           control(Road::Catalogue, 0, 7 * 3),
                           control(Road::Resize, 4, 1),
                           control(Road::Resize, 1, 3),
                           control(Road::Resize, 2 + 8, 0, u"12.345"_qs),
                           control(Road::Resize, 3 + 8, 0, u"45"_qs),
                           step(Road::Undo),
                           control(Road::Laser, 5, 7)};
    // A picture made faint in the editor, then traced as a fill of what a crop leaves: nothing.
    QTest::newRow("nothing-left-to-trace")
            << QList<Step>{control(Road::ImageEdit, 0, 135), control(Road::ImageEdit, 0, 211)};
    QTest::newRow("form-feeds") << QList<Step>{text(Road::Text, lettersWith(9000, u'\f', 3))};
    QTest::newRow("vertical-tabs-in-two-texts")
            << QList<Step>{text(Road::Text, lettersWith(5000, u'\v', 2)),
                           text(Road::Text, lettersWith(4000, u'\v', 2))};
    QTest::newRow("groups-258-deep") << QList<Step>{step(Road::Drawing), step(Road::Nest, 258)};
    // The text field gives back no-break spaces as plain ones.
    QTest::newRow("no-break-spaces") << QList<Step>{text(Road::Text, u"a\u00a0\u00a0\u00a0b"_qs)};
    // Characters XML cannot hold, written as U+FFFD.
    QTest::newRow("control-characters")
            << QList<Step>{text(Road::Text, u"a\u0001b\u001bc\ufffed\uffffe"_qs)};
}

void tst_RoadWalk::walk_reopensAsSaved()
{
    QFETCH(QList<Step>, steps);
    RoadWalk::Walker walker(m_window.get(), m_home.home.path());
    const QString difference = walker.walk(steps);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Each road of the controls reaches the document as the user's press does: a walk that left
// the document as it was would compare equal and find nothing.
void tst_RoadWalk::roads_reachTheDocument_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("pattern");

    // Laser: field = choice % 10 (speed, power, passes, pitch, dpi, pattern, blower, switch,
    // slider, list menu), finish = choice / 10 % 3 (Return, Tab, Escape), kind = choice / 30.
    QTest::newRow("speed-with-return")
            << QList<Step>{step(Road::Drawing), control(Road::Laser, 0, 0, u"300"_qs)}
            << u"^item \"[^\"]*\" kind \\d+ laser 300/"_qs;
    QTest::newRow("power-with-tab")
            << QList<Step>{step(Road::Drawing), control(Road::Laser, 0, 11, u"5"_qs)}
            << u"^item \"[^\"]*\" kind \\d+ laser \\d+/5/"_qs;
    QTest::newRow("passes") << QList<Step>{step(Road::Drawing),
                                           control(Road::Laser, 0, 2, u"30"_qs)}
                            << u"^item \"[^\"]*\" kind \\d+ laser \\d+/\\d+/30/"_qs;
    QTest::newRow("pitch-of-a-text")
            << QList<Step>{text(Road::Text, u"x"_qs), control(Road::Laser, 0, 3, u"0.125"_qs)}
            << u"\\(0.13\\)=0.13/"_qs;
    QTest::newRow("dpi-of-a-picture")
            << QList<Step>{step(Road::Picture), control(Road::Laser, 0, 4, u"600"_qs)}
            << u"laser \\d+/\\d+/\\d+/600/"_qs;
    QTest::newRow("pattern") << QList<Step>{text(Road::Text, u"x"_qs),
                                            control(Road::Laser, 0, 5, u"1"_qs)}
                             << u"laser \\d+/\\d+/\\d+/\\d+/vertical"_qs;
    QTest::newRow("switch") << QList<Step>{step(Road::Picture), control(Road::Laser, 0, 7)}
                            << u"/0 bounds"_qs;
    QTest::newRow("list-menu-enable")
            << QList<Step>{step(Road::Picture), control(Road::Laser, 0, 9)} << u"/0 bounds"_qs;
    QTest::newRow("speed-slider") << QList<Step>{step(Road::Picture),
                                                 control(Road::Laser, 0, 8, u"101"_qs)}
                                  << u"laser 50/"_qs;
    QTest::newRow("every-fill-at-once")
            << QList<Step>{text(Road::Text, u"a"_qs), step(Road::Picture),
                           text(Road::Text, u"b"_qs), control(Road::Laser, 1, 31, u"49"_qs)}
            << u"laser \\d+/49/.*\n.*\n.*laser \\d+/49/"_qs;
    // Image editor: turns = choice % 4, kind = choice / 4 % 3 (raster, fill, outline), slider
    // = choice / 12 % 5, crop = choice / 60 % 2.
    QTest::newRow("picture-traced-to-a-fill")
            << QList<Step>{step(Road::Picture), control(Road::ImageEdit, 0, 4 + 1)}
            << u"\nitem \"[^\"]*\" kind 1 "_qs;
    QTest::newRow("picture-imported-as-outline-cropped")
            << QList<Step>{text(Road::Text, u"t"_qs), control(Road::ImageEdit, 0, 60 + 12 + 8)}
            << u"item \"mark\" kind 2 .* 1.90x1.20"_qs;
    QTest::newRow("catalogue-star")
            << QList<Step>{control(Road::Catalogue, 0, 7 * 3)} << u"^item \"Star\""_qs;
    // Resize: mode = count % 4 (scale handle, turn handle, size field, place field).
    QTest::newRow("corner-dragged")
            << QList<Step>{step(Road::Picture), control(Road::Resize, 4, 0)}
            << u"placement of item 0 at (?!0.10 0.00 0.00 0.10 0.00 0.00)"_qs;
    QTest::newRow("width-typed") << QList<Step>{step(Road::Picture),
                                                control(Road::Resize, 2, 0, u"10"_qs)}
                                 << u"placement of item 0 at .* bounds [-\\d.]+,[-\\d.]+ 10.00x"_qs;
}

void tst_RoadWalk::roads_reachTheDocument()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QString, pattern);
    RoadWalk::Walker walker(m_window.get(), m_home.home.path());
    const QString difference = walker.walk(steps);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    const QString described = describeDocument(m_window->currentProject()).join(u'\n');
    QVERIFY2(QRegularExpression(pattern, QRegularExpression::MultilineOption)
                     .match(described)
                     .hasMatch(),
             qPrintable(described));
}

// The bytes of the fuzz target reach the sizes where the bounds lie: texts past 10,000
// characters with form feeds, vertical tabs and no-break spaces, groups past 256 levels and
// hundreds of pastes; and a walk that avoids the known faults stays within them.
void tst_RoadWalk::decode_reachesTheBounds()
{
    // Text: length 12,000 (class 10), every class of character; Nest 300 (class 9); Paste many
    // 300 (class 5).
    const QByteArray bytes = QByteArray::fromHex("000aff07"
                                                 "1109"
                                                 "1205");
    const QList<Step> steps = RoadWalk::decode(bytes);
    QCOMPARE(steps.size(), 3);
    QCOMPARE(steps.at(0).road, Road::Text);
    QCOMPARE(steps.at(0).text.size(), 12000);
    for (const QChar c : {QChar(u'\f'), QChar(u'\v'), QChar(0x00a0), QChar(u'\n'), QChar(u' ')})
        QVERIFY2(steps.at(0).text.contains(c), qPrintable(QString::number(c.unicode(), 16)));
    QCOMPARE(steps.at(1).road, Road::Nest);
    QCOMPARE(steps.at(1).count, 300);
    QCOMPARE(steps.at(2).road, Road::PasteMany);
    QCOMPARE(steps.at(2).count, 300);

    RoadWalk::Avoid avoid;
    avoid.unusualBlanks = avoid.controlCharacters = avoid.otherScripts = true;
    avoid.deepGroups = avoid.textsBeyondTheBound = true;
    const QList<Step> avoiding = RoadWalk::decode(QByteArray(bytes + bytes), avoid);
    int drawn = 0;
    int levels = 0;
    for (const Step &each : avoiding) {
        for (const char16_t c : {u'\f', u'\v', u'\u00a0', u'\u0001', u'\ufffe', u'\u65e5'})
            QVERIFY(!each.text.contains(QChar(c)));
        QVERIFY(!each.text.contains(QString::fromUcs4(U"\U0001F600")));
        drawn += RoadWalk::drawnAtMost(each.text);
        if (each.road == Road::Nest)
            levels += each.count;
    }
    QVERIFY(drawn <= 10000);
    QVERIFY(levels <= 250);
}

// A file keeps six significant digits of a placement: a text of thousands of letters on one line,
// centred in the view, lies 18 m to the left and comes back within 0.05 mm, not 0.01.
void tst_RoadWalk::compare_keepsWhatAFileKeeps_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("reopened");
    QTest::addColumn<bool>("same");
    QTest::newRow("far-left-sixth-digit")
            << u"at -18053.35 0.00"_qs << u"at -18053.30 0.00"_qs << true;
    QTest::newRow("far-left-fifth-digit")
            << u"at -18053.35 0.00"_qs << u"at -18053.20 0.00"_qs << false;
    QTest::newRow("near-hundredth") << u"at 12.35 0.00"_qs << u"at 12.36 0.00"_qs << true;
    QTest::newRow("near-two-hundredths") << u"at 12.35 0.00"_qs << u"at 12.33 0.00"_qs << false;
    // The bounds of a placement far out inherit the error of its shift.
    QTest::newRow("far-placement-bounds")
            << u"placement of item 4 at 2.26 2.26 -2.26 2.26 1332130.00 665731.00 bounds "
               "-19009.86,-685712.97 1372159.73x1372159.73"_qs
            << u"placement of item 4 at 2.26 2.26 -2.26 2.26 1332130.29 665730.58 bounds "
               "-19012.03,-685715.86 1372162.24x1372162.24"_qs
            << true;
    QTest::newRow("far-placement-shift")
            << u"placement of item 4 at 2.26 2.26 -2.26 2.26 1332120.00 665731.00 bounds "
               "-19009.86,-685712.97 1372159.73x1372159.73"_qs
            << u"placement of item 4 at 2.26 2.26 -2.26 2.26 1332130.29 665730.58 bounds "
               "-19012.03,-685715.86 1372162.24x1372162.24"_qs
            << false;
    QTest::newRow("near-placement-bounds")
            << u"placement of item 0 at 1.00 0.00 0.00 1.00 12.00 5.00 bounds 12.00,5.00 3.00x4.00"_qs
            << u"placement of item 0 at 1.00 0.00 0.00 1.00 12.00 5.00 bounds 12.05,5.00 3.00x4.00"_qs
            << false;
    QTest::newRow("other-words") << u"at 1.00 group"_qs << u"at 1.00 item"_qs << false;
}

void tst_RoadWalk::compare_keepsWhatAFileKeeps()
{
    QFETCH(QString, saved);
    QFETCH(QString, reopened);
    QFETCH(bool, same);
    QCOMPARE(firstDifference({reopened}, {saved}).isEmpty(), same);
}

QTEST_MAIN(tst_RoadWalk)
#include "tst_roadwalk.moc"
