// How a program is named where the desktop reports it: the full path of its executable, and
// its window class (X11 WM_CLASS) or app id (Wayland), which is all there is when no process
// is known for a window.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

struct ForegroundProgram {
    std::string path;   // the executable's full path; empty when its process is not known
    std::string appId;  // the window class or app id; empty when the window has none
    bool operator==(const ForegroundProgram&) const = default;
};

// Longest window class or app id taken from a desktop; longer ones are not names.
constexpr size_t kMaxAppIdLength = 255;

// A window class or app id a link may name: 1 to kMaxAppIdLength bytes, no control
// characters, no '/' or '\' (a stored value with one is a path), no space at either end (the
// index file would drop it), and not "0" (what a missing stored path reads as).
bool ValidAppId(std::string_view appId);

// Whether a stored link value names a program by its class or app id rather than by its path.
bool IsAppIdLink(std::string_view stored);

// The class of an X11 WM_CLASS property value: two NUL-terminated strings, the instance then
// the class. The class, or the instance when the class is missing or empty; empty when
// neither is a valid app id.
std::string ClassOfWmClass(std::string_view property);

}  // namespace tavrix
