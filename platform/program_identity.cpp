// Program identities reported by the desktop.
#include "platform/program_identity.h"

#include <algorithm>

namespace tavrix {

// Decides which strings may stand for a window class or app id, and picks one out of a raw
// WM_CLASS value. IsAppIdLink and ClassOfWmClass both rest on ValidAppId, so stored links and
// window classes meet the same rule.
bool ValidAppId(std::string_view appId) {
    if (appId.empty() || appId.size() > kMaxAppIdLength || appId == "0") return false;
    if (appId.front() == ' ' || appId.back() == ' ') return false;
    return std::none_of(appId.begin(), appId.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '/' || c == '\\';
    });
}

bool IsAppIdLink(std::string_view stored) { return ValidAppId(stored); }

std::string ClassOfWmClass(std::string_view property) {
    const size_t end = property.find('\0');
    const std::string_view instance = property.substr(0, end);
    std::string_view wmClass;
    // Without a NUL the whole value is the instance; "a\0B\0" gives "B", "a\0\0" gives "a".
    if (end != std::string_view::npos) {
        wmClass = property.substr(end + 1);
        wmClass = wmClass.substr(0, wmClass.find('\0'));
    }
    if (ValidAppId(wmClass)) return std::string(wmClass);
    if (ValidAppId(instance)) return std::string(instance);
    return {};
}

}  // namespace tavrix
