// The Japanese translation as the program loads it, against the labels of the dialogs: each
// label shows its whole text, and says what the glossary (docs/translation.md) says.

#include <canvas/texteditdialog.h>
#include <panels/userparametereditdialog.h>
#include <widgets/blowcombobox.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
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

private:
    QTranslator m_translator;
};

void tst_JapaneseLabels::initTestCase()
{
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

QTEST_MAIN(tst_JapaneseLabels)
#include "tst_japaneselabels.moc"
