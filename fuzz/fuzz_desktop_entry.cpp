// libFuzzer target: the text of a desktop entry, as the link chooser reads it for an icon.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/desktop_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tavrix::DesktopEntry entry;
    if (!tavrix::ReadDesktopEntry(std::string_view(reinterpret_cast<const char*>(data), size), entry)) return 0;
    // What is read is an icon name or a full path, with no line break to carry elsewhere.
    if (entry.icon.empty() || entry.icon.find('\n') != std::string::npos) __builtin_trap();
    tavrix::DesktopIcons icons;
    icons.Add("id", entry);
    if (icons.IconOf({"", "id"}) != entry.icon) __builtin_trap();
    return 0;
}
