/*
 * Drives a TextEditDialog as a user would, with key presses, mouse clicks, the clipboard and its
 * named child widgets, and compares what the widgets show with what text(), textLayout() and
 * processType() return. OpenedDialog builds and fills the dialog for the test slots, so no dialog
 * state passes from one test to the next; the system clipboard is shared, and a test that pastes
 * sets it first. A function ending in _data supplies the rows that Qt Test feeds one at a time to
 * the slot of the same name. Tests that depend on window visibility or on focus show the dialog
 * and wait until it is exposed before they send keys.
 */
#include <canvas/texteditdialog.h>

#include <document/textimagedata.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>

namespace {

// The layout the project controller opens the dialog with.
TextLayout defaultLayout()
{
    TextLayout layout;
    layout.font = QFont();
    // Sized in pixels because the tests read the size back with pixelSize(), which gives -1 for a
    // font sized in points.
    layout.font.setPixelSize(12);
    layout.lineHeight = 1.0;
    layout.alignment = Qt::AlignLeft;
    return layout;
}

// Starts from defaultLayout(), so the alignment stays left, and replaces the font and the line
// height. The family and style are only requested here: neither has to be installed, which the
// fallback tests rely on.
TextLayout layoutOf(const QString &family, const QString &style, int size, double lineHeight)
{
    TextLayout layout = defaultLayout();
    // A new QFont drops the 12 pixels set by defaultLayout(), so the size has to be set after this
    // line.
    layout.font = QFont(family);
    layout.font.setStyleName(style);
    layout.font.setPixelSize(size);
    layout.lineHeight = lineHeight;
    return layout;
}

// Opened the way the project controller opens it.
struct OpenedDialog
{
    // Constructed empty before the constructor body runs; setData() then brings in the values
    // under test, so every test goes through that call as well.
    TextEditDialog dialog{QString(), defaultLayout()};

    OpenedDialog(const QString &text, const TextLayout &layout, ProcessType type)
    {
        dialog.setData(text, layout, type);
    }

    // Looks a child widget up by class and object name, so the names used in these tests must
    // match the ones the dialog gives its widgets. A renamed widget, or one of another class,
    // gives null and trips the assertion.
    template<typename T>
    T *find(const char *name) const
    {
        T *widget = dialog.findChild<T *>(QLatin1String(name));
        Q_ASSERT(widget);
        return widget;
    }
    QTextEdit *textEdit() const { return find<QTextEdit>("textEdit"); }
    QPushButton *ok() const { return find<QPushButton>("acceptButton"); }
};

} // namespace

// Each private slot is a test that Qt Test finds by name and runs in the order declared. A slot
// ending in _data is not a test of its own: it must keep the name of its partner plus that suffix,
// or the partner runs without its rows.
class TestTextEditDialog : public QObject
{
    Q_OBJECT

private slots:
    void newTextDefaults();
    void typingEnablesOkAndSetsTheSamples();
    void familyNotInstalledFallsBack();
    void familyWithoutTheStyleKeepsTheStyleName();
    void checkedAlignmentStaysChecked();
    void processTypes_data();
    void processTypes();
    void lineHeightIsRoundedByTheBox();
    void returnAcceptsOnlyWithText_data();
    void returnAcceptsOnlyWithText();
    void returnInTheTextMakesANewLine_data();
    void returnInTheTextMakesANewLine();
    void noBreakSpacesAreKept_data();
    void noBreakSpacesAreKept();
    void tabsAreAsWideAsShown_data();
    void tabsAreAsWideAsShown();
    void escapeRejects();
    void fontRowsAreTall();
    void longTextsAreAccepted_data();
    void longTextsAreAccepted();
    void pasteBeyondTheDocumentIsRefused_data();
    void pasteBeyondTheDocumentIsRefused();
};

// Opens the dialog with no text and checks the state a new text item starts from, first in the
// widgets and then in the values read back. OK must be disabled, since there is nothing to accept
// yet.
void TestTextEditDialog::newTextDefaults()
{
    OpenedDialog d(QString(), defaultLayout(), ProcessType::Fill);
    QVERIFY(!d.ok()->isEnabled());
    QCOMPARE(d.find<QSpinBox>("sizeSpinBox")->value(), 12);
    QCOMPARE(d.find<QDoubleSpinBox>("lineHeightSpinBox")->value(), 1.0);
    QVERIFY(d.find<QToolButton>("alignLeftButton")->isChecked());
    QVERIFY(!d.find<QToolButton>("alignCenterButton")->isChecked());
    QVERIFY(!d.find<QToolButton>("alignRightButton")->isChecked());
    QCOMPARE(d.find<QComboBox>("processTypeComboBox")->currentText(), QStringLiteral("Fill"));
    // The field previews the text at twice the item's size, 2 * 12 = 24, while textLayout() must
    // still give the item's own 12. Mixing the two up would double the size of the text on each
    // edit.
    QCOMPARE(d.textEdit()->font().pixelSize(), 24);
    QCOMPARE(d.dialog.windowTitle(), QStringLiteral("TextItem"));
    QCOMPARE(d.dialog.textLayout().font.pixelSize(), 12);
    QCOMPARE(d.dialog.processType(), ProcessType::Fill);
    QVERIFY(!(d.dialog.windowFlags() & Qt::WindowContextHelpButtonHint));

    // A font that names no style keeps its upright, regular look.
    TextLayout unstyled = defaultLayout();
    unstyled.font = QFont(QStringLiteral("DejaVu Sans"));
    unstyled.font.setPixelSize(12);
    // Without this family the dialog would fall back to another one, and the check of its style
    // would say nothing about an unstyled font, so the test ends here.
    if (!QFontDatabase::families().contains(unstyled.font.family()))
        return;
    // Filling the same dialog a second time also shows that setData() can be called again on an
    // open dialog.
    d.dialog.setData(QString(), unstyled, ProcessType::Fill);
    const QString style = d.dialog.textLayout().font.styleName();
    // Style names differ between families, so the name is turned back into a font and its slant
    // and weight are compared instead of the name. The 12 here is a point size and has no bearing
    // on either.
    const QFont chosen = QFontDatabase::font(unstyled.font.family(), style, 12);
    QCOMPARE(chosen.style(), QFont::StyleNormal);
    QCOMPARE(chosen.weight(), QFont::Normal);
}

// Follows the sample text of the font list through typing and clearing. The typed text becomes the
// sample of every installed family; once the field is empty, each family returns to a sample that
// suits its writing systems.
void TestTextEditDialog::typingEnablesOkAndSetsTheSamples()
{
    OpenedDialog d(QString(), defaultLayout(), ProcessType::Fill);
    auto *fonts = d.find<QFontComboBox>("fontComboBox");
    // The samples are read in two places, from the combo box and from the delegate that paints the
    // rows, so the delegate must be the dialog's own class. Any other delegate makes the cast give
    // null and ends the test.
    auto *delegate = dynamic_cast<FontListDelegate *>(fonts->view()->itemDelegate());
    QVERIFY(delegate);

    QTest::keyClicks(d.textEdit(), QStringLiteral("abc"));
    QCOMPARE(d.dialog.text(), QStringLiteral("abc"));
    QVERIFY(d.ok()->isEnabled());
    const QStringList families = QFontDatabase::families();
    QVERIFY(!families.isEmpty());
    for (const QString &family : families) {
        QCOMPARE(fonts->sampleTextForFont(family), QStringLiteral("abc"));
        QCOMPARE(delegate->sampleText(family), QStringLiteral("abc"));
    }

    d.textEdit()->clear();
    QVERIFY(!d.ok()->isEnabled());
    // An empty text would leave the rows without a sample, so the delegate supplies one: Japanese
    // characters for a family that supports Japanese, the word "Sample" for the rest.
    for (const QString &family : families) {
        const bool japanese
                = QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese);
        QCOMPARE(delegate->sampleText(family),
                 japanese ? QStringLiteral("文字もじモジ") : QStringLiteral("Sample"));
    }
}

// Asks for a family that is not installed, in bold italic at 20 pixels. The family and the style
// both give way to the regular sans-serif face, but the size of 20 must survive.
void TestTextEditDialog::familyNotInstalledFallsBack()
{
    OpenedDialog d(QStringLiteral("x"),
                   layoutOf(QStringLiteral("No Such Family 0xC0FFEE"),
                            QStringLiteral("Bold Italic"), 20, 1.0),
                   ProcessType::Fill);
    // The system's sans-serif in its regular face, whatever family sorts first (the test fonts
    // begin with "DejaVu Math TeX Gyre").
    QFont sans(QStringLiteral("sans-serif"));
    sans.setStyleHint(QFont::SansSerif);
    // QFontInfo gives the family the system really matched, whereas QFont::family() would only
    // return the requested "sans-serif".
    const QString family = QFontInfo(sans).family();
    QVERIFY(QFontDatabase::families().contains(family));
    const QFont chosen = d.dialog.textLayout().font;
    QCOMPARE(chosen.family(), family);
    QCOMPARE(d.find<QFontComboBox>("fontComboBox")->currentText(), family);
    // The weight and slant are read from the font the database finds for the chosen style name,
    // since the name itself may be worded differently in each family.
    const QFont drawn = QFontDatabase::font(family, chosen.styleName(), 20);
    QCOMPARE(drawn.weight(), QFont::Normal);
    QCOMPARE(drawn.style(), QFont::StyleNormal);
    QCOMPARE(d.find<QComboBox>("styleComboBox")->currentText(), chosen.styleName());
    QCOMPARE(chosen.pixelSize(), 20);
}

// Switches from a family that has a style to one that lacks it. The layout must keep the requested
// style name, while the style box, which can only list what the new family offers, shows that
// family's first style.
void TestTextEditDialog::familyWithoutTheStyleKeepsTheStyleName()
{
    // Any installed family with a style that another installed family lacks.
    QString family, style, other;
    const QStringList families = QFontDatabase::families();
    // The loops run on after a match, so the last fitting pair is the one used; any pair will do.
    // A family without styles is passed over, because the style box would then have no first entry
    // to compare with.
    for (const QString &a : families) {
        for (const QString &s : QFontDatabase::styles(a)) {
            for (const QString &b : families) {
                const QStringList styles = QFontDatabase::styles(b);
                if (b != a && !styles.isEmpty() && !styles.contains(s)) {
                    family = a;
                    style = s;
                    other = b;
                }
            }
        }
    }
    // All three strings are set together, so an empty family means that no pair was found.
    if (family.isEmpty())
        QSKIP("needs two installed families with different styles");

    OpenedDialog d(QStringLiteral("x"), layoutOf(family, style, 20, 1.0), ProcessType::Fill);
    QCOMPARE(d.dialog.textLayout().font.styleName(), style);
    d.find<QFontComboBox>("fontComboBox")->setCurrentFont(QFont(other));
    QCOMPARE(d.dialog.textLayout().font.family(), other);
    QCOMPARE(d.dialog.textLayout().font.styleName(), style);
    QCOMPARE(d.find<QComboBox>("styleComboBox")->currentText(),
             QFontDatabase::styles(other).value(0));
}

void TestTextEditDialog::checkedAlignmentStaysChecked()
{
    OpenedDialog d(QStringLiteral("x"), defaultLayout(), ProcessType::Fill);
    auto *centre = d.find<QToolButton>("alignCenterButton");
    // The first click moves the check mark from left to centre. The second falls on a button that
    // is already checked and must not clear it, or no alignment would be chosen.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(centre, Qt::LeftButton);
        QVERIFY(centre->isChecked());
        QVERIFY(!d.find<QToolButton>("alignLeftButton")->isChecked());
        // 132 is Qt::AlignCenter, that is Qt::AlignHCenter (4) plus Qt::AlignVCenter (128).
        // Centring therefore sets a vertical flag too, unlike the right alignment below, which is
        // compared with Qt::AlignRight alone.
        QCOMPARE(int(d.dialog.textLayout().alignment), 132);
    }
    QTest::mouseClick(d.find<QToolButton>("alignRightButton"), Qt::LeftButton);
    QVERIFY(!centre->isChecked());
    QCOMPARE(int(d.dialog.textLayout().alignment), int(Qt::AlignRight));
}

void TestTextEditDialog::processTypes_data()
{
    // "given" is the number handed to the dialog, "shown" the entry the box selects for it and
    // "read" the number that comes back. The last row gives 7, which matches no entry: the box
    // shows Fill, so 1 is read back and the 7 is lost.
    QTest::addColumn<int>("given");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("read");
    QTest::newRow("fill") << 1 << QStringLiteral("Fill") << 1;
    QTest::newRow("stroke") << 2 << QStringLiteral("Stroke") << 2;
    QTest::newRow("fill-and-stroke") << 3 << QStringLiteral("Fill+Stroke") << 3;
    QTest::newRow("unknown-shows-fill") << 7 << QStringLiteral("Fill") << 1;
}

void TestTextEditDialog::processTypes()
{
    QFETCH(int, given);
    QFETCH(QString, shown);
    QFETCH(int, read);
    OpenedDialog d(QStringLiteral("x"), defaultLayout(), ProcessType(given));
    QCOMPARE(d.find<QComboBox>("processTypeComboBox")->currentText(), shown);
    QCOMPARE(int(d.dialog.processType()), read);
}

// The box holds one decimal, so 1.25 becomes 1.3 as soon as it is set. The layout is read back
// from the box, so an item opened with 1.25 returns 1.3 even when nobody touches the field.
void TestTextEditDialog::lineHeightIsRoundedByTheBox()
{
    OpenedDialog d(QStringLiteral("x"),
                   layoutOf(QStringLiteral("DejaVu Sans"), QString(), 12, 1.25), ProcessType::Fill);
    QCOMPARE(d.find<QDoubleSpinBox>("lineHeightSpinBox")->value(), 1.3);
    QCOMPARE(d.dialog.textLayout().lineHeight, 1.3);
}

void TestTextEditDialog::returnAcceptsOnlyWithText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("return-with-text") << QStringLiteral("Hi") << int(Qt::Key_Return) << true;
    QTest::newRow("enter-with-text") << QStringLiteral("Hi") << int(Qt::Key_Enter) << true;
    QTest::newRow("return-without-text") << QString() << int(Qt::Key_Return) << false;
    QTest::newRow("enter-without-text") << QString() << int(Qt::Key_Enter) << false;
}

void TestTextEditDialog::returnAcceptsOnlyWithText()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(bool, accepted);
    OpenedDialog d(text, defaultLayout(), ProcessType::Fill);
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    // From a spin box, which leaves the key to the dialog.
    auto *size = d.find<QSpinBox>("sizeSpinBox");
    size->setFocus();
    QTest::keyClick(size, Qt::Key(key));
    // A dialog that was never finished also has the result Rejected, so the result alone can't
    // tell "still open" from "closed without accepting"; the visibility check below settles that.
    QCOMPARE(d.dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(d.dialog.isVisible(), !accepted);
}

void TestTextEditDialog::returnInTheTextMakesANewLine_data()
{
    // What is typed: letters as they are, "R" for Return, "E" for the keypad's Enter and "L"
    // for the left arrow.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    // R, R and E each add one line break between the letters, so "aRREb" gives three of them.
    QTest::newRow("empty-lines-between") << QStringLiteral("aRREb") << QStringLiteral("a\n\n\nb");
    QTest::newRow("return-in-an-empty-text") << QStringLiteral("R") << QStringLiteral("\n");
    QTest::newRow("enter-in-an-empty-text") << QStringLiteral("E") << QStringLiteral("\n");
    QTest::newRow("empty-first-line") << QStringLiteral("Ra") << QStringLiteral("\na");
    QTest::newRow("empty-last-lines") << QStringLiteral("aRR") << QStringLiteral("a\n\n");
    QTest::newRow("only-line-breaks") << QStringLiteral("RER") << QStringLiteral("\n\n\n");
    QTest::newRow("inside-a-line") << QStringLiteral("abLR") << QStringLiteral("a\nb");
    // After "aRR" the text is "a\n\n" with the cursor on the third line. L moves it back to the
    // empty second line, and the last R breaks there, which gives "a\n\n\n".
    QTest::newRow("before-an-empty-line") << QStringLiteral("aRRLR") << QStringLiteral("a\n\n\n");
}

// Return and Enter in the text field make a new line wherever the cursor stands, and the
// dialog stays open: only a key the field leaves unconsumed accepts it.
void TestTextEditDialog::returnInTheTextMakesANewLine()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    OpenedDialog d(QString(), defaultLayout(), ProcessType::Fill);
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    QTextEdit *edit = d.textEdit();
    // The keys must reach the text field, not the dialog, because Return has the opposite meaning
    // there: in a spin box it accepts the dialog.
    edit->setFocus();
    for (const QChar key : keys) {
        if (key == u'R')
            QTest::keyClick(edit, Qt::Key_Return);
        else if (key == u'E')
            QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        else if (key == u'L')
            QTest::keyClick(edit, Qt::Key_Left);
        else
            QTest::keyClicks(edit, QString(key));
    }
    // The field and the dialog are compared separately, because text() is not a plain copy of
    // toPlainText(): the two differ over no-break spaces.
    QCOMPARE(edit->toPlainText(), text);
    QCOMPARE(d.dialog.text(), text);
    QVERIFY(d.dialog.isVisible());
    QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
}

void TestTextEditDialog::noBreakSpacesAreKept_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");

    const QChar nbsp(0x00a0);
    // "way" says how the characters reach the field, and "text" is what the dialog must return at
    // the end, whichever way was taken.
    QTest::newRow("typed") << QStringLiteral("typed") << QString(3, nbsp);
    QTest::newRow("pasted") << QStringLiteral("pasted") << QStringLiteral("a") + nbsp + u'b';
    QTest::newRow("pasted on two lines")
            << QStringLiteral("pasted") << QString(nbsp) + u'\n' + nbsp + u'x';
    QTest::newRow("edited") << QStringLiteral("edited") << QString(2, nbsp) + u"1 km";
}

// A no-break space stays one in the text, whether typed, pasted or already in the item: the
// text field's plain text would make each a plain space.
void TestTextEditDialog::noBreakSpacesAreKept()
{
    QFETCH(QString, way);
    QFETCH(QString, text);
    // For "edited" the dialog opens with all but the first character, and that one is typed in at
    // the start later. With two no-break spaces before "1 km", one is already in the item and one
    // is new, and both must be kept.
    OpenedDialog d(way == u"edited" ? text.mid(1) : QString(), defaultLayout(), ProcessType::Fill);
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    QTextEdit *edit = d.textEdit();
    edit->setFocus();
    if (way == u"typed") {
        QTest::keyClicks(edit, text);
    } else if (way == u"pasted") {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(edit, text.left(1));
    }
    QCOMPARE(d.dialog.text(), text);
}

void TestTextEditDialog::tabsAreAsWideAsShown_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("one tab") << 12 << QStringLiteral("A\tB");
    QTest::newRow("two tabs") << 12 << QStringLiteral("A\t\tB");
    QTest::newRow("tab after a word, large") << 60 << QStringLiteral("Width\tB");
    QTest::newRow("tab first") << 30 << QStringLiteral("\tB");
}

// A tab typed in the dialog leaves the gap the dialog shows in the item's outline, which the
// canvas draws and the job engraves: the letter after it stands where the preview puts it.
void TestTextEditDialog::tabsAreAsWideAsShown()
{
    QFETCH(int, size);
    QFETCH(QString, text);
    TextLayout layout = defaultLayout();
    layout.font.setPixelSize(size);
    OpenedDialog d(QString(), layout, ProcessType::Fill);
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    QTextEdit *edit = d.textEdit();
    edit->setFocus();
    for (const QChar c : text) {
        if (c == u'\t')
            QTest::keyClick(edit, Qt::Key_Tab);
        else
            QTest::keyClicks(edit, QString(c));
    }
    QCOMPARE(d.dialog.text(), text);

    // Where the preview, drawn at twice the size, puts the last letter, from the line's start.
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    // One step left of the end puts the cursor just before the last letter, so its x position is
    // where that letter begins, after all the tabs.
    cursor.movePosition(QTextCursor::Left);
    const double lastInPreview = edit->cursorRect(cursor).left();
    cursor.movePosition(QTextCursor::StartOfLine);
    // Measuring from the line's start takes out the field's margin, and halving turns preview
    // pixels into the item's size: a letter 96 pixels along in the preview belongs at 48.
    const double shown = (lastInPreview - edit->cursorRect(cursor).left()) / 2;

    // Where the outline puts it: the letter's outline alone, moved by its place in the line.
    const TextImageData item(d.dialog.text(), d.dialog.textLayout(), ProcessType::Fill);
    const TextImageData letter(text.right(1), d.dialog.textLayout(), ProcessType::Fill);
    // Subtracting the right edge of the letter drawn alone cancels its width and side bearing and
    // leaves only its offset. If the whole outline ends at 56 and the letter alone at 8, the
    // letter was moved by 48.
    const double engraved = item.painterPath().boundingRect().right()
                            - letter.painterPath().boundingRect().right();
    // cursorRect() works in whole pixels, so the two can't agree exactly. The tolerance grows with
    // the size: 1.24 at 12 pixels, 2.2 at 60.
    QVERIFY2(std::abs(engraved - shown) <= 0.02 * size + 1,
             qPrintable(QStringLiteral("shown %1, engraved %2").arg(shown).arg(engraved)));
}

// The result is Rejected before the key as well, so it is the dialog disappearing that shows
// Escape was handled.
void TestTextEditDialog::escapeRejects()
{
    OpenedDialog d(QStringLiteral("Hi"), defaultLayout(), ProcessType::Fill);
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    QTest::keyClick(&d.dialog, Qt::Key_Escape);
    QVERIFY(!d.dialog.isVisible());
    QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
}

void TestTextEditDialog::fontRowsAreTall()
{
    OpenedDialog d(QStringLiteral("x"), defaultLayout(), ProcessType::Fill);
    auto *fonts = d.find<QFontComboBox>("fontComboBox");
    QAbstractItemDelegate *delegate = fonts->view()->itemDelegate();
    QStyleOptionViewItem option;
    option.initFrom(fonts->view());
    // The delegate is asked directly, without opening the list, so the row height is the one it
    // reports for the first family.
    QCOMPARE(delegate->sizeHint(option, fonts->model()->index(0, 0)).height(), 32);

    // Painting a row draws the name and the sample without touching anything else.
    QImage canvas(400, 32, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    option.rect = QRect(0, 0, 400, 32);
    delegate->paint(&painter, option, fonts->model()->index(0, 0));
    // The painter must end before the image is read, so that all drawing has reached the pixels.
    painter.end();
    bool inked = false;
    // Columns left of 160 are skipped, so ink confined to the start of the row doesn't count. One
    // pixel that isn't white is enough, and both loops stop there.
    for (int x = 160; x < 400 && !inked; ++x) {
        for (int y = 0; y < 32 && !inked; ++y)
            inked = canvas.pixelColor(x, y) != QColor(Qt::white);
    }
    QVERIFY(inked);
}

void TestTextEditDialog::longTextsAreAccepted_data()
{
    // The longest texts the item takes are mostly empty lines: what the preview lays out grows
    // with the lines, what is drawn with the letters. "paste" pastes the text into an empty
    // field; "type" pastes it, then types letters and a new line in its middle and at its end.
    QTest::addColumn<int>("lines");
    // Every line whose number divides by "every" gets one letter. 100000 lines with every 20th
    // lettered make 5000 letters and 99999 line breaks, 104999 characters; 20000 lines with every
    // 4th make 5000 letters too, in 24999 characters.
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("size");
    QTest::addColumn<Qt::Alignment>("alignment");
    QTest::addColumn<QString>("way");
    QTest::newRow("100000-lines-pasted")
            << 100000 << 20 << 12 << Qt::Alignment(Qt::AlignLeft) << QStringLiteral("paste");
    QTest::newRow("100000-lines-typed-into")
            << 100000 << 20 << 12 << Qt::Alignment(Qt::AlignCenter) << QStringLiteral("type");
    QTest::newRow("20000-lines-at-200-pasted")
            << 20000 << 4 << 200 << Qt::Alignment(Qt::AlignLeft) << QStringLiteral("paste");
    QTest::newRow("20000-lines-at-200-typed-into")
            << 20000 << 4 << 200 << Qt::Alignment(Qt::AlignRight) << QStringLiteral("type");
}

// Every change of the text costs what it changed, not what the field holds: a long text is
// taken, edited and accepted through the field and the OK button.
void TestTextEditDialog::longTextsAreAccepted()
{
    QFETCH(int, lines);
    QFETCH(int, every);
    QFETCH(int, size);
    QFETCH(Qt::Alignment, alignment);
    QFETCH(QString, way);

    QString text;
    for (int line = 0; line < lines; ++line) {
        if (line > 0)
            text += u'\n';
        if (line % every == 0)
            text += QChar(u'A' + line / every % 26);
    }
    TextLayout layout = defaultLayout();
    layout.font.setPixelSize(size);
    layout.alignment = alignment;
    OpenedDialog d(QString(), layout, ProcessType::Fill);
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    QTextEdit *edit = d.textEdit();
    edit->setFocus();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // Checked before any typing, so that a failed paste is not mistaken for a failed edit.
    QCOMPARE(d.dialog.text(), text);

    if (way == u"type") {
        QTextCursor cursor = edit->textCursor();
        // Half the size, rounded down: 52499 for a text of 104999 characters. The expected text is
        // changed at the same index further down.
        cursor.setPosition(text.size() / 2);
        edit->setTextCursor(cursor);
        QTest::keyClicks(edit, QStringLiteral("xyz"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Takes back the line break just typed, so splitting and joining a line in the middle are
        // both exercised, yet only "xyz" remains there.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("The end"));
        QTest::keyClick(edit, Qt::Key_Return);
        // The insertion must come before the addition at the end. Added first, the eight
        // characters of "The end\n" would move the halfway point away from where the cursor stood.
        text.insert(text.size() / 2, QStringLiteral("xyz"));
        text += QStringLiteral("The end\n");
        QCOMPARE(d.dialog.text(), text);
    }
    // Every line carries the preview's format, the pasted and the typed alike; a text this
    // long may be previewed smaller than twice its size.
    const int shown = edit->font().pixelSize();
    QVERIFY(shown >= 1 && shown <= 2 * size);
    const QTextBlock last = edit->document()->lastBlock();
    QCOMPARE(last.blockFormat().alignment(), alignment);
    // The layout's line height is 1.0, so a line is exactly as high as the preview's font size,
    // whatever size the preview chose.
    QCOMPARE(last.blockFormat().lineHeight(), double(shown));
    QCOMPARE(edit->document()->findBlock(text.size() / 2).blockFormat().alignment(), alignment);

    QTest::mouseClick(d.ok(), Qt::LeftButton);
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(d.dialog.text(), text);
    // A preview that was made smaller must not leak into the result: the item keeps the size it
    // was opened with.
    QCOMPARE(d.dialog.textLayout().font.pixelSize(), size);
}

void TestTextEditDialog::pasteBeyondTheDocumentIsRefused_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("pasted");
    // The two "other" columns are what the document's remaining texts already use, given to the
    // dialog as its budget. "Drawn" counts the letters that leave a mark, "characters" counts
    // everything including blanks and line breaks.
    QTest::addColumn<qsizetype>("otherDrawn");
    QTest::addColumn<qsizetype>("otherCharacters");
    // The whole document's text with the paste, as refused; none when it goes in.
    QTest::addColumn<qsizetype>("refusedDrawn");
    QTest::addColumn<qsizetype>("refusedCharacters");

    const qsizetype drawn = TextCost::MaxDrawnCharacters;
    const qsizetype all = TextCost::MaxCharacters;
    const QString shortLines = QStringList(100000, QStringLiteral("ab")).join(u'\n');
    // 100000 lines of "ab" are 200000 drawn letters; the 99999 line breaks between them bring the
    // characters to 299999.
    QTest::newRow("100,000 short lines") << QString() << 0 << shortLines << qsizetype(0)
                                         << qsizetype(0) << qsizetype(200000) << qsizetype(299999);
    // 3 letters in the field, 2 pasted and drawn - 4 elsewhere come to drawn + 1, one too many.
    // The next row pastes a single letter, reaches exactly the limit and is taken; -1 marks a
    // paste that goes in.
    QTest::newRow("one letter beyond, with the other texts")
            << QStringLiteral("abc") << 0 << QStringLiteral("de") << drawn - 4 << drawn - 4
            << drawn + 1 << drawn + 1;
    QTest::newRow("up to the letters a document holds")
            << QStringLiteral("abc") << 0 << QStringLiteral("d") << drawn - 4 << drawn - 4
            << qsizetype(-1) << qsizetype(-1);
    // Blanks draw nothing, but count among all characters.
    QTest::newRow("blanks beyond all characters")
            << QString() << 0 << QString(11, u' ') << qsizetype(0) << all - 10 << qsizetype(0)
            << all + 1;
    // The selected letters leave as the pasted ones arrive: 6 - 3 + 3 + (drawn - 6) is exactly the
    // limit. Counting the paste without deducting the selection would give 3 more and refuse it.
    QTest::newRow("replacing the selection stays within")
            << QStringLiteral("abcdef") << 3 << QStringLiteral("xyz") << drawn - 6 << drawn - 6
            << qsizetype(-1) << qsizetype(-1);
}

// A paste that would take the document beyond the text it may hold is turned away as it comes,
// with the whole document's text, and leaves the field as it was; a paste within goes in.
void TestTextEditDialog::pasteBeyondTheDocumentIsRefused()
{
    QFETCH(QString, before);
    QFETCH(int, selected);
    QFETCH(QString, pasted);
    QFETCH(qsizetype, otherDrawn);
    QFETCH(qsizetype, otherCharacters);
    QFETCH(qsizetype, refusedDrawn);
    QFETCH(qsizetype, refusedCharacters);

    OpenedDialog d(before, defaultLayout(), ProcessType::Fill);
    QList<TextCost> refusals;
    // The budget must be set before the paste, and the callback collects each refused total, so
    // the test can check both that it was called and how often.
    d.dialog.setTextBudget(TextCost{otherDrawn, otherCharacters},
                           [&refusals](const TextCost &total) { refusals.append(total); });
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    QTextEdit *edit = d.textEdit();
    edit->setFocus();
    // From the end of the text, each Shift+Left selects one more letter backwards. With 3 selected
    // in "abcdef" the paste replaces "def", and "abcxyz" is expected.
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < selected; ++i)
        QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);

    if (refusedDrawn < 0) {
        QVERIFY(refusals.isEmpty());
        QCOMPARE(d.dialog.text(), before.left(before.size() - selected) + pasted);
        return;
    }
    // One paste must report one refusal, not one for each line or each count that is exceeded.
    QCOMPARE(refusals.size(), 1);
    QCOMPARE(refusals.constFirst().drawn, refusedDrawn);
    QCOMPARE(refusals.constFirst().characters, refusedCharacters);
    QCOMPARE(d.dialog.text(), before);
    // The field is checked as well as text(), since a refused paste must not stay visible while
    // the dialog returns the old text.
    QCOMPARE(edit->toPlainText(), before);
}

// Creates the application object that widgets need and runs the test slots. The include after it
// brings in the meta-object code of the class, which is needed here because the class is declared
// in a source file and not in a header.
QTEST_MAIN(TestTextEditDialog)
#include "tst_texteditdialog.moc"
