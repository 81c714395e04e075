// libFuzzer target: what the desktop says of a window, a WM_CLASS property value and the
// strings a script reports over the session bus.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/foreground_process.h"
#include "platform/session_bus_foreground.h"

namespace {

// Aborts the run so the fuzzer keeps the input: a broken invariant is a finding like a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The class of a WM_CLASS value is a valid app id, or nothing.
    const std::string wmClass = tavrix::ClassOfWmClass(input);
    Check(wmClass.empty() || tavrix::ValidAppId(wmClass));
    if (!wmClass.empty()) Check(tavrix::LinkNamesProgram(wmClass, {"", wmClass}));

    // A report: the first four bytes are the pid, the rest the class and the caption at the
    // first NUL. No real process is named (pids above the kernel's limit).
    int32_t pid = 0;
    if (size >= 4) std::memcpy(&pid, data, 4);
    if (pid > 0) pid |= 0x40000000;
    const std::string_view rest = size >= 4 ? input.substr(4) : std::string_view();
    const size_t cut = rest.find('\0');
    const std::string_view appId = rest.substr(0, cut);
    const std::string_view caption = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    const tavrix::OpenProgram report = tavrix::ProgramOfReport(pid, appId, caption);
    Check(report.program.path.empty());
    Check(report.program.appId.empty() || (report.program.appId == appId && tavrix::ValidAppId(appId)));
    Check(report.caption.size() <= tavrix::kMaxCaptionLength);
    for (const char c : report.caption) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return 0;
}
