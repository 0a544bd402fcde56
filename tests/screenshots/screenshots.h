#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// Pictures of the windows and dialogs for the documentation. Each module's windows register
// themselves from a file of their own (shots_<module>.cpp) with a static:
//
//     static const bool registered = Screenshots::add("message-caution", [] { ... });
namespace Screenshots {

struct Scene
{
    // Everything the window needs alive (a parent, a document); deleted after the picture.
    std::unique_ptr<QWidget> keep;
    // The window to show and grab: `keep` itself or a window it owns.
    QWidget *window = nullptr;
};

using Factory = std::function<Scene()>;

// Registers a picture saved as <name>.png. Returns true, to initialise the static with.
bool add(const char *name, Factory make);

// The factory registered under name, for a scene made from another (the same window in another
// language); empty when none is registered.
Factory find(const char *name);

// A scene whose window is the widget itself.
inline Scene of(QWidget *window)
{
    return Scene{std::unique_ptr<QWidget>(window), window};
}

} // namespace Screenshots
