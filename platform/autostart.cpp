// The autostart entry: the desktop entry the desktop starts at login from its autostart folder.
#include "platform/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace tavrix {
namespace {

// One argument of an Exec line: quoted when it holds a reserved character, with the quoting
// escapes; then '%' doubled (field codes) and '\' doubled (the value's own escapes). Empty
// when it holds a control character, which no Exec line can carry.
std::string ExecArgument(const std::string& arg) {
    constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
    bool quote = arg.empty();
    std::string quoted;
    for (const char c : arg) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
        if (kReserved.find(c) != std::string_view::npos) quote = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    std::string out;
    for (const char c : quote ? '"' + quoted + '"' : quoted) {
        if (c == '%') out += '%';
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string AutostartEntryPath(std::string_view desktopId) {
    const std::string config = UserConfigFolder();
    if (config.empty() || desktopId.empty()) return {};
    return config + "/autostart/" + std::string(desktopId) + ".desktop";
}

bool AutostartEnabled(std::string_view desktopId) {
    const std::string path = AutostartEntryPath(desktopId);
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string AutostartEntryText(std::string_view desktopId, const std::string& program) {
    const std::string exec = ExecArgument(program);
    if (program.empty() || exec.empty()) return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tavrix\n"
           "Comment=Applies the settings of your mouse, keyboard and mousepad when they are plugged in\n"
           "Exec=" +
           exec + " " + kHiddenOption +
           "\n"
           "Icon=" +
           std::string(desktopId) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool SetAutostart(std::string_view desktopId, bool enabled, const std::string& program) {
    const std::string path = AutostartEntryPath(desktopId);
    if (path.empty()) return false;
    if (!enabled) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    const std::string text = AutostartEntryText(desktopId, program);
    if (text.empty()) return false;
    if (!MakeFolders(path.substr(0, path.rfind('/')))) return false;
    return WriteFileAtomically(path, text);
}

}  // namespace tavrix
