// The Japanese translation as the program loads it, against the labels of the dialogs and the
// menus: each label shows its whole text, apart from the shortcut beside it, and says what the
// glossary (docs/translation.md) says.

#include "apptest.h"

#include <canvas/texteditdialog.h>
#include <mainwindow.h>
#include <panels/userparametereditdialog.h>
#include <settingsui/usersettingdialog.h>
#include <widgets/blowcombobox.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTranslator>

#include <memory>

class tst_JapaneseLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void labelsAreWholeAndTranslated_data();
    void labelsAreWholeAndTranslated();
    void seekModesAreTranslated();
    void menuLabelsStandApartFromTheirShortcuts_data();
    void menuLabelsStandApartFromTheirShortcuts();

private:
    AppTestHome m_home;
    QTranslator m_translator;
};

void tst_JapaneseLabels::initTestCase()
{
    QVERIFY(m_home.setUp());
    QVERIFY(m_translator.load(QStringLiteral(HC_TRANSLATION_FILE)));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void tst_JapaneseLabels::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&m_translator);
}

void tst_JapaneseLabels::labelsAreWholeAndTranslated_data()
{
    QTest::addColumn<QString>("dialog");
    // Labels by object name, with the text each must show.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");
    // The items of the dialog's blow level picker, where it has one.
    QTest::addColumn<QStringList>("blowLevels");
    QTest::newRow("register parameter")
            << QStringLiteral("register parameter")
            << QStringList{QStringLiteral("label_3"), QStringLiteral("label_4"),
                           QStringLiteral("label_5"), QStringLiteral("label_7"),
                           QStringLiteral("label_8")}
            << QStringList{u"速度 :"_qs, u"回数 :"_qs, u"出力 :"_qs, u"エアブロー:"_qs,
                           u"ハッチング :"_qs}
            << QStringList{u"弱"_qs, u"強"_qs};
    // "Processing:" there is the kind of processing (fill, stroke), not the laser at work.
    QTest::newRow("text") << QStringLiteral("text") << QStringList{QStringLiteral("label")}
                          << QStringList{u"加工方法:"_qs} << QStringList{};
}

void tst_JapaneseLabels::labelsAreWholeAndTranslated()
{
    QFETCH(QString, dialog);
    QFETCH(QStringList, names);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, blowLevels);
    std::unique_ptr<QDialog> shown;
    if (dialog == u"text") {
        TextLayout layout;
        layout.font.setPixelSize(12);
        shown = std::make_unique<TextEditDialog>(QString(), layout);
    } else {
        auto parameter = std::make_unique<UserParameterEditDialog>();
        parameter->createNewParameter(3000, 40, 1, 254, Hatch(Hatch::Horizontal, 0.1),
                                      Blow(Blow::High));
        shown = std::move(parameter);
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));

    for (qsizetype i = 0; i < names.size(); ++i) {
        auto *label = shown->findChild<QLabel *>(names.at(i));
        QVERIFY2(label, qPrintable(names.at(i)));
        QCOMPARE(label->text(), texts.at(i));
    }
    // Every label the dialog shows has room for its whole text.
    for (const QLabel *label : shown->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty() || label->wordWrap())
            continue;
        QVERIFY2(label->sizeHint().width() <= label->width(),
                 qPrintable(QStringLiteral("%1 \"%2\": %3 wide, needs %4")
                                    .arg(label->objectName(), label->text())
                                    .arg(label->width())
                                    .arg(label->sizeHint().width())));
    }
    if (!blowLevels.isEmpty()) {
        auto *levels = shown->findChild<BlowComboBox *>();
        QVERIFY(levels);
        QStringList items;
        for (int i = 0; i < levels->count(); ++i)
            items.append(levels->itemText(i));
        QCOMPARE(items, blowLevels);
        // The picker shows its longest level whole.
        QVERIFY(levels->sizeHint().width() <= levels->width());
    }
}

// Processing > Seek Speed: the modes are words of the program, not values of the store.
void tst_JapaneseLabels::seekModesAreTranslated()
{
    m_home.seedSettings();
    std::unique_ptr<UserSetting> store(UserSetting::instance);
    UserSettingDialog dialog;
    auto *modes = dialog.findChild<QComboBox *>(QStringLiteral("seekModeForm"));
    QVERIFY(modes);
    QStringList items;
    for (int i = 0; i < modes->count(); ++i)
        items.append(modes->itemText(i));
    QCOMPARE(items, QStringList({u"標準"_qs, u"品質優先"_qs}));
    UserSetting::instance = nullptr;
}

void tst_JapaneseLabels::menuLabelsStandApartFromTheirShortcuts_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("action");
    QTest::newRow("user setting") << u"menuSetting"_qs << u"actionUserSetting"_qs;
    QTest::newRow("save as") << u"menuFile"_qs << u"actionSaveAs"_qs;
    QTest::newRow("paste in place") << u"menuEdit"_qs << u"actionPasteInPlace"_qs;
}

// In the opened menu, the widest gap between inked columns of an entry's row lies between its
// label and its shortcut; it is at least a letter of the menu's font wide.
void tst_JapaneseLabels::menuLabelsStandApartFromTheirShortcuts()
{
    QFETCH(QString, menu);
    QFETCH(QString, action);
    m_home.seedSettings();
    MainWindow window(nullptr, quietMachine());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *opened = window.findChild<QMenu *>(menu);
    auto *entry = window.findChild<QAction *>(action);
    QVERIFY(opened && entry);
    QVERIFY(!entry->shortcut().isEmpty());
    opened->adjustSize();
    const QImage image = opened->grab().toImage();
    // Inside the menu's frame, which the first and last rows touch.
    const QRect row = opened->actionGeometry(entry).adjusted(3, 3, -3, -3);
    QVERIFY(row.isValid());

    const int background = qGray(image.pixel(row.right() - 1, row.top() + 1));
    int last = -1;
    int widest = 0;
    for (int x = row.left(); x <= row.right(); ++x) {
        bool inked = false;
        for (int y = row.top(); y <= row.bottom() && !inked; ++y)
            inked = std::abs(qGray(image.pixel(x, y)) - background) > 60;
        if (!inked)
            continue;
        if (last >= 0)
            widest = std::max(widest, x - last - 1);
        last = x;
    }
    const QFontMetrics metrics(opened->font());
    const int letter = metrics.horizontalAdvance(u'M');
    QVERIFY2(widest >= 2 * letter, qPrintable(QStringLiteral("\"%1\": %2 px apart, a letter is %3")
                                                      .arg(entry->text())
                                                      .arg(widest)
                                                      .arg(letter)));
}

QTEST_MAIN(tst_JapaneseLabels)
#include "tst_japaneselabels.moc"
