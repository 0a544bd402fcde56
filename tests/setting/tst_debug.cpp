/*
 * Tests the logging functions of Debug by catching what they send to Qt's message handler. A
 * Capture object installs capture() for one scope, and that function appends every message to the
 * global list captured, which the tests then inspect. One table-driven test runs the same checks
 * over the five writers that add a prefix. Two further tests expect the list to stay empty: one
 * for the functions that print nothing, one for the handler that discards messages.
 */
#include <setting/debug.h>

#include <QTest>

#include <functional>

namespace {

// One caught message. The strings are copies, because the pointers in QMessageLogContext are not
// meant to be kept after the handler returns.
struct Message
{
    QtMsgType type;
    QString text;
    QString file;
    QString function;
    QString category;
};

// Global because a message handler is a plain function pointer and cannot carry state of its own.
QList<Message> captured;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    captured.append({type, text, QString::fromUtf8(context.file),
                     QString::fromUtf8(context.function), QString::fromUtf8(context.category)});
}

// Installs the capturing handler for one scope, as the application would install its own.
class Capture
{
public:
    // Empties the list before installing the handler, so each scope counts only its own messages.
    Capture()
    {
        captured.clear();
        m_previous = qInstallMessageHandler(capture);
    }
    // Also runs when a failed QCOMPARE leaves the test early, so the former handler comes back in
    // that case too.
    ~Capture() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

} // namespace

using Writer = std::function<void(const QString &)>;
// Lets QVariant hold a Writer, which the test table needs to store the functions in a column.
Q_DECLARE_METATYPE(Writer)

class tst_Debug : public QObject
{
    Q_OBJECT
private slots:
    void prefixedLines_data();
    void prefixedLines();
    void silentFunctions();
    void discardHandlerDropsEverything();
};

void tst_Debug::prefixedLines_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("function");

    // The third column is the full signature the writer must report as the function in the message
    // context, compared character by character.
    QTest::newRow("error") << Writer(Debug::error) << "[Error] "
                           << "static void Debug::error(QString)";
    QTest::newRow("strong") << Writer(Debug::strong) << ">> "
                            << "static void Debug::strong(QString)";
    QTest::newRow("console") << Writer(Debug::console) << "[Console] "
                             << "static void Debug::console(QString)";
    QTest::newRow("log") << Writer(Debug::log) << "[Log] "
                         << "static void Debug::log(QString)";
    QTest::newRow("failed") << Writer(Debug::failed) << "[Failed] "
                            << "static void Debug::failed(QString)";
}

void tst_Debug::prefixedLines()
{
    QFETCH(Writer, writer);
    QFETCH(QString, prefix);
    QFETCH(QString, function);

    Capture scope;
    writer(QStringLiteral("abc"));
    writer(QStringLiteral("two\nlines"));
    QCOMPARE(captured.size(), 2);

    const Message &first = captured.at(0);
    QCOMPARE(first.type, QtDebugMsg);
    QVERIFY2(first.text.startsWith(prefix), qPrintable(first.text));
    // The quotation marks belong to the expected output: the text must appear quoted, as QDebug
    // prints a QString.
    QVERIFY2(first.text.contains(QLatin1String("\"abc\"")), qPrintable(first.text));
    // A fixed name is expected here, not the path of a source file on the building machine.
    QCOMPARE(first.file, QStringLiteral("src/util/debug"));
    QCOMPARE(first.function, function);
    QCOMPARE(first.category, QStringLiteral("default"));
    // One call, one message, also when the text has a line break of its own.
    QVERIFY(captured.at(1).text.startsWith(prefix));
}

void tst_Debug::silentFunctions()
{
    Capture scope;
    Debug::read(QStringLiteral("G0 X1"));
    Debug::write(QStringLiteral("G0 X1"));
    Debug::status(QStringLiteral("key"), QStringLiteral("value"));
    // Three calls were made and none may reach the handler.
    QCOMPARE(captured.size(), 0);
}

void tst_Debug::discardHandlerDropsEverything()
{
    Capture scope;
    // Placed on top of the capturing handler. If it passed anything on to the handler before it,
    // the message would show up in captured.
    const QtMessageHandler outer = qInstallMessageHandler(Debug::discardMessage);
    Debug::error(QStringLiteral("abc"));
    qWarning("a warning");
    qCritical("a critical message");
    // Put back before the check, because a failing QCOMPARE returns at once and would skip this
    // line.
    qInstallMessageHandler(outer);
    QCOMPARE(captured.size(), 0);
}

// The tests need no windows, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_Debug)
#include "tst_debug.moc"
