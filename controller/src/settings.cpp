/*
 * Turns environment variables into connection settings, reading them anew on each call and keeping
 * no state; a number that is missing or unusable quietly becomes its default.
 */
#include "settings.h"

#include "protocolconstants.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vexmo::settings {

namespace {

std::optional<std::string> environment(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    // Copied because a later change to the environment may invalidate the pointer from getenv.
    return std::string(value);
}

std::uint16_t port(const char *name, std::uint16_t fallback)
{
    const auto text = environment(name);
    if (!text || text->empty())
        return fallback;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be decimal digits up to 65535: "80x", " 80", "-1" and "70000" all give
    // the fallback, but "0" passes.
    if (error != std::errc() || end != text->data() + text->size() || value > 65535)
        return fallback;
    return static_cast<std::uint16_t>(value);
}

void replaceAll(std::string &text, std::string_view token, const std::string &value)
{
    // Searching resumes after the inserted value, so inserted text is never replaced again.
    for (auto at = text.find(token); at != std::string::npos;
         at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

} // namespace

std::string comDevicePath(unsigned number)
{
    auto pattern = environment("VEXMO_COM_DEVICE");
    std::string path = pattern && !pattern->empty() ? *pattern : std::string("/dev/ttyS{n-1}");
    // COM3 gives "/dev/ttyS2" by default; 0 stays 0, since the unsigned subtraction would wrap.
    replaceAll(path, "{n-1}", std::to_string(number == 0 ? 0 : number - 1));
    replaceAll(path, "{n}", std::to_string(number));
    return path;
}

std::uint16_t udpLocalPort()
{
    return port("VEXMO_UDP_LOCAL_PORT", UdpLocalPort);
}

std::uint16_t udpBoardPort()
{
    return port("VEXMO_UDP_BOARD_PORT", UdpBoardPort);
}

std::uint16_t readTimeoutMs()
{
    const std::uint16_t value = port("VEXMO_READ_TIMEOUT_MS", DefaultReadTimeoutMs);
    // Zero is valid for a port but not here; the shared parser also caps the time-out at 65535 ms.
    return value == 0 ? DefaultReadTimeoutMs : value;
}

std::optional<std::string> ftdiVirtualDevices()
{
    // Set but empty still yields a string, not nullopt.
    return environment("VEXMO_FTDI_VIRTUAL_DEVICES");
}

} // namespace vexmo::settings
