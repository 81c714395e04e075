// libFuzzer target: the event streams of the Sway and Hyprland sockets, received in pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ipc_events.h"

// Feeds the same bytes, piece by piece, to an I3IpcStream and a LineStream, taking out what is
// complete after each piece, so messages and lines can arrive cut in two. A payload or line over
// its limit, or a line holding a line break, traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the size of the pieces the bytes arrive in.
    const size_t piece = 1 + data[0] % 64;
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    tavrix::I3IpcStream frames;
    tavrix::LineStream lines;
    bool broken = false;
    uint32_t type = 0;
    std::string payload, line;
    // With a first byte of 2 and 7 bytes after it, the pieces hold 3, 3 and 1 bytes.
    for (size_t at = 0; at < length; at += piece) {
        const size_t n = std::min(piece, length - at);
        if (!broken) {
            frames.Append(bytes + at, n);
            for (;;) {
                const auto next = frames.Take(type, payload);
                // The flag is never cleared within a run: later pieces skip the frame stream but
                // still reach the line stream.
                if (next == tavrix::I3IpcStream::Next::kBroken) broken = true;
                if (next != tavrix::I3IpcStream::Next::kMessage) break;
                if (payload.size() > tavrix::kMaxI3IpcPayload) __builtin_trap();
                (void)tavrix::SwayEventMovesFocus(type, payload);
                (void)tavrix::I3IpcSubscribed(payload);
            }
        }
        lines.Append(bytes + at, n);
        while (lines.Take(line)) {
            if (line.size() > tavrix::kMaxEventLine || line.find('\n') != std::string::npos) __builtin_trap();
            (void)tavrix::HyprlandEventMovesFocus(line);
        }
    }
    return 0;
}
