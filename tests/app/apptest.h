#pragma once

#include <modalanswer.h>

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <machine/machine.h>
#include <setting/usersetting.h>
#include <widgets/messagedialog.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>

#include <functional>
#include <memory>

// A home of its own for the program under test: test mode of the standard paths, and settings
// seeded as after a first run (wizard finished, no update check), with the project folder in
// the temporary home.
struct AppTestHome
{
    QTemporaryDir home;

    bool setUp()
    {
        if (!home.isValid())
            return false;
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
        QStandardPaths::setTestModeEnabled(true);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return data.startsWith(home.path()) && QDir().mkpath(data);
    }

    // A new settings store, seeded and saved, installed as the program's one store. The main
    // window deletes it.
    void seedSettings()
    {
        auto *settings = new UserSetting;
        UserSetting::instance = settings;
        settings->load();
        settings->setOnboardingFinished(true);
        settings->setAutoUpdateCheck(false);
        settings->clearRecentProjectPaths();
        settings->setProjectDirectory(home.path());
        settings->save();
    }

    QString path(const QString &name) const { return home.filePath(name); }
};

// The program's texts in the language of a translation file while it lives; none when off.
class TranslationInForce
{
public:
    TranslationInForce(bool on, const QString &file)
        : m_inForce(on && m_translator.load(file)
                    && QCoreApplication::installTranslator(&m_translator))
        , m_failed(on && !m_inForce)
    {}
    ~TranslationInForce()
    {
        if (m_inForce)
            QCoreApplication::removeTranslator(&m_translator);
    }
    TranslationInForce(const TranslationInForce &) = delete;
    TranslationInForce &operator=(const TranslationInForce &) = delete;

    // Asked for and not in force: the file did not load.
    bool failed() const { return m_failed; }

private:
    QTranslator m_translator;
    bool m_inForce = false;
    bool m_failed = false;
};

// A machine facade that finds nothing: no serial ports, no board library. For windows whose test
// is not about machines, so that no discovery of the computer's own ports runs under them.
inline Machine *quietMachine()
{
    DiscoveryEnvironment environment;
    environment.listPorts = [] {
        return QList<SerialPortEntry>();
    };
    return new Machine(&createMachineBehavior, environment);
}

// The text a modal box shows: a message box's text, or a message dialog's title.
inline QString modalText(QWidget *box)
{
    if (auto *message = qobject_cast<QMessageBox *>(box))
        return message->text();
    if (auto *title = box->findChild<QLabel *>(QStringLiteral("titleLabel")))
        return title->text();
    return box->windowTitle();
}

// Clicks the button of a modal box whose text is `text`; mnemonic marks do not count, since
// platforms differ in them.
inline bool clickButton(QWidget *box, QString text)
{
    text.remove(QLatin1Char('&'));
    for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
        if (button->text().remove(QLatin1Char('&')) == text && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}

// Answers the coming modal boxes in order, each by clicking the button named for it, and keeps
// the text of every box answered. A box whose button cannot be found is rejected, so a test
// never hangs on it.
class ModalScript
{
public:
    // With repeatLast, the last button answers every further box until the script goes.
    explicit ModalScript(QStringList buttons, bool repeatLast = false)
        : m_buttons(std::move(buttons))
        , m_repeatLast(repeatLast)
        , m_context(std::make_unique<QObject>())
    {
        next();
    }

    QStringList seen;
    QStringList missing;

private:
    void next()
    {
        if (m_buttons.isEmpty())
            return;
        const QString button = (m_repeatLast && m_buttons.size() == 1) ? m_buttons.first()
                                                                       : m_buttons.takeFirst();
        answerNextModal(m_context.get(), [this, button](QWidget *box) {
            seen << modalText(box);
            if (!clickButton(box, button)) {
                missing << button;
                if (auto *dialog = qobject_cast<QDialog *>(box))
                    dialog->reject();
            }
            next();
        });
    }

    QStringList m_buttons;
    bool m_repeatLast = false;
    std::unique_ptr<QObject> m_context;
};

// Answers the coming modal box with `answer`, or every box until the log goes, and keeps the
// text of every box answered and the description of the last one that shows one.
class ModalLog
{
public:
    enum Boxes { NextBox, EveryBox };

    explicit ModalLog(std::function<void(QWidget *)> answer, Boxes boxes = NextBox)
        : m_answer(std::move(answer))
        , m_every(boxes == EveryBox)
        , m_context(std::make_unique<QObject>())
    {
        next();
    }
    ModalLog(const ModalLog &) = delete;
    ModalLog &operator=(const ModalLog &) = delete;

    QStringList seen;
    QString description;

private:
    void next()
    {
        answerNextModal(m_context.get(), [this](QWidget *box) {
            seen << modalText(box);
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("descriptionLabel")))
                description = label->text();
            m_answer(box);
            if (m_every)
                next();
        });
    }

    std::function<void(QWidget *)> m_answer;
    bool m_every = false;
    std::unique_ptr<QObject> m_context;
};

// Closes a notice by its OK or Accept button; a box with neither is rejected.
inline void acknowledge(QWidget *box)
{
    if (!clickButton(box, QStringLiteral("OK")) && !clickButton(box, QStringLiteral("Accept")))
        static_cast<QDialog *>(box)->reject();
}

// Adds a text item as the user does: Text from the menu, the words typed into the text dialog and
// its accept button pressed. False when no text dialog came up.
inline bool addTextThroughDialog(QWidget *window, const QString &text)
{
    QObject context;
    bool typed = false;
    answerNextModal(&context, [&](QWidget *box) {
        auto *field = box->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        auto *accept = box->findChild<QPushButton *>(QStringLiteral("acceptButton"));
        if (!field || !accept) {
            static_cast<QDialog *>(box)->reject();
            return;
        }
        field->setPlainText(text);
        QTest::mouseClick(accept, Qt::LeftButton);
        typed = true;
    });
    window->findChild<QAction *>(QStringLiteral("actionTextItem"))->trigger();
    return typed;
}

// Saves a project of `count` red rings in a row, "ring 0" at the origin and each next one `step`
// to the right, `diameter` wide. False when the file could not be written.
inline bool saveRings(const QString &file, int count, qreal step, qreal diameter)
{
    Project rings;
    for (int i = 0; i < count; ++i) {
        QPainterPath path;
        path.addEllipse(i * step, 0, diameter, diameter);
        const SymbolPtr symbol = SymbolPtr::create(new VectorStrokeImageData({path}, Qt::red),
                                                   QStringLiteral("ring %1").arg(i));
        rings.addSymbol(symbol);
        rings.addGraphicData(GraphicDataPtr::create(symbol, QTransform()));
    }
    return rings.save(file);
}
