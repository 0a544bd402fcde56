#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>

// Starts the Qt application object the readers need (fonts, pictures) once per process, on
// the offscreen platform, with the program's own limits on pictures, and silences Qt's log so
// that only crashes speak.
void startFuzzApplication();

// Stack sizes for runOnSmallStack. The small one suits a reader whose every level is its own.
// Readers that stand on Qt's JSON or XML readers go as deep as those take them (1024 JSON levels
// take about 320 KB) and walk the tree to bounds of their own; they get the stack the program's
// GUI thread has on Windows, which they must fit in the sanitizer build too.
constexpr size_t SmallStackBytes = 256 * 1024;
constexpr size_t GuiThreadStackBytes = 1024 * 1024;

// Runs work to its end on a thread with a small stack. A reader whose recursion follows the
// file then overflows it on a few thousand levels, which a fuzzer makes, instead of hiding
// behind the main thread's 8 MB until a file asks for a hundred thousand. Everything the reader
// makes, Qt objects included, is made and destroyed inside work.
void runOnSmallStack(const std::function<void()> &work, size_t stackBytes = SmallStackBytes);

inline QByteArray fuzzInput(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
