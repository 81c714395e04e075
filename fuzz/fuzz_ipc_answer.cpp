// libFuzzer target: the JSON answers of the Sway and Hyprland IPC sockets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foreground_process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    // Whatever the bytes, both readers return (a pid or 0) without throwing or crashing.
    const long sway = tavrix::SwayFocusedPid(reply);
    const long hyprland = tavrix::HyprlandWindowPid(reply);
    (void)sway;
    (void)hyprland;
    return 0;
}
