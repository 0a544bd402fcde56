#pragma once

#include <QByteArray>

#include <optional>

// The version service's answer: a JSON object whose "latestVersion" is three decimal numbers
// joined by dots. The answer is data from the network, read apart from the network access so
// that it can be tried on any bytes.
namespace VersionReply {

// A real answer is a few dozen bytes; anything larger is no answer.
constexpr qsizetype MaxBytes = 64 * 1024;

struct Version
{
    int major = -1;
    int minor = -1;
    int build = -1;
};

// The version of an answer, or nothing for an empty, oversized or malformed one.
std::optional<Version> read(const QByteArray &body);

} // namespace VersionReply
