// The text dialog with the longest texts an item takes: the time from a paste into the empty
// field to the dialog accepted with OK, and the time of one more typed key once the text is
// there. Both are the window thread's CPU time, as the user waits for it; the target is 2 s
// from paste to OK for 100,000 lines (5,000 drawn letters) and for 20,000 lines at size 200.
// Also the time from the paste of a text longer than a document holds to its refusal, with the
// dialog told the document's budget as the program tells it, and without (the text laid out
// whole, as it was before the paste was counted); the target is 0.2 s.

#include <canvas/texteditdialog.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <time.h>

namespace {

void press(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &up);
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QString longText(int lines, int every)
{
    QString text;
    for (int line = 0; line < lines; ++line) {
        if (line > 0)
            text += u'\n';
        if (line % every == 0)
            text += QChar(u'A' + line / every % 26);
    }
    return text;
}

// Arguments: lines, one letter every so many lines, the item's pixel size.
void BM_PasteAndAccept(benchmark::State &state)
{
    const QString text = longText(int(state.range(0)), int(state.range(1)));
    double pasteMs = 0;
    double keyMs = 0;
    double acceptMs = 0;
    for (auto _ : state) {
        TextLayout layout;
        layout.font.setPixelSize(int(state.range(2)));
        layout.lineHeight = 1.0;
        layout.alignment = Qt::AlignLeft;
        TextEditDialog dialog(QString(), layout);
        dialog.show();
        QCoreApplication::processEvents();
        auto *edit = dialog.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("acceptButton"));
        edit->setFocus();
        QGuiApplication::clipboard()->setText(text);

        double start = threadCpuMs();
        press(edit, Qt::Key_V, Qt::ControlModifier, QString());
        pasteMs = threadCpuMs() - start;
        start = threadCpuMs();
        press(edit, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        keyMs = threadCpuMs() - start;
        start = threadCpuMs();
        ok->click();
        acceptMs = threadCpuMs() - start;
        state.SetIterationTime((pasteMs + keyMs + acceptMs) / 1000.0);
        if (dialog.result() != QDialog::Accepted || dialog.text().size() != text.size() + 1)
            state.SkipWithError("the text was not accepted whole");
    }
    state.counters["paste_cpu_ms"] = pasteMs;
    state.counters["key_cpu_ms"] = keyMs;
    state.counters["accept_cpu_ms"] = acceptMs;
}
BENCHMARK(BM_PasteAndAccept)
        ->Args({1000, 20, 12})
        ->Args({100000, 20, 12})
        ->Args({20000, 4, 200})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

// Arguments: short lines pasted, whether the dialog knows the document's budget.
void BM_PasteTooLong(benchmark::State &state)
{
    const QString text = QStringList(int(state.range(0)), QStringLiteral("abc")).join(u'\n');
    const bool budget = state.range(1) != 0;
    double pasteMs = 0;
    for (auto _ : state) {
        TextLayout layout;
        layout.font.setPixelSize(12);
        layout.lineHeight = 1.0;
        layout.alignment = Qt::AlignLeft;
        TextEditDialog dialog(QString(), layout);
        int refusals = 0;
        if (budget)
            dialog.setTextBudget(TextCost(), [&refusals](const TextCost &) { ++refusals; });
        dialog.show();
        QCoreApplication::processEvents();
        auto *edit = dialog.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        edit->setFocus();
        QGuiApplication::clipboard()->setText(text);

        const double start = threadCpuMs();
        press(edit, Qt::Key_V, Qt::ControlModifier, QString());
        pasteMs = threadCpuMs() - start;
        state.SetIterationTime(pasteMs / 1000.0);
        if (budget && (refusals != 1 || !dialog.text().isEmpty()))
            state.SkipWithError("the text was not refused");
        if (!budget && dialog.text().size() != text.size())
            state.SkipWithError("the text was not taken whole");
    }
    state.counters["paste_cpu_ms"] = pasteMs;
}
BENCHMARK(BM_PasteTooLong)
        ->Args({100000, 1})
        ->Args({100000, 0})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
