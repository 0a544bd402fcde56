#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Starts the Qt application object the readers need (fonts, pictures) once per process, on
// the offscreen platform, with the program's own limits on pictures, and silences Qt's log so
// that only crashes speak.
void startFuzzApplication();

inline QByteArray fuzzInput(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
