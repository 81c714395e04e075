// The event streams of the Sway (i3 IPC) and Hyprland sockets, split into messages and read
// for changes of the focused window. Pure functions of the bytes received: no sockets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrix {

// Longest i3 IPC payload taken: a workspace event carries the workspaces' whole trees, which
// on a busy desktop stay far below it. A longer one breaks the stream.
constexpr size_t kMaxI3IpcPayload = 16u << 20;
// Longest Hyprland event line kept (an event name, a class and a title); a longer one is
// dropped.
constexpr size_t kMaxEventLine = 64u << 10;

// i3 IPC framing: "i3-ipc", a 32-bit payload length and a 32-bit type in the host's byte
// order, then the payload. Events have the high bit of the type set.
constexpr uint32_t kI3IpcEventBit = 0x80000000u;
constexpr uint32_t kI3IpcSubscribe = 2;
constexpr uint32_t kI3IpcWorkspaceEvent = kI3IpcEventBit | 0;
constexpr uint32_t kI3IpcWindowEvent = kI3IpcEventBit | 3;

// The 14-byte header and payload of one i3 IPC message.
std::string I3IpcMessage(uint32_t type, std::string_view payload);

// Collects received bytes and hands out whole i3 IPC messages.
class I3IpcStream {
public:
    enum class Next { kNone, kMessage, kBroken };

    void Append(const char* data, size_t size) { m_buffer.append(data, size); }
    // kMessage with the next message's type and payload; kNone until one has arrived whole;
    // kBroken for a header without the magic or a payload above kMaxI3IpcPayload: nothing after
    // it can be trusted.
    Next Take(uint32_t& type, std::string& payload);

private:
    std::string m_buffer;
    size_t m_start = 0;
};

// Whether an i3 IPC message says the focused window may have changed: a window event whose
// "change" is "focus" or "close" (the focus moves without an event of its own when the
// focused window closes), or a workspace event whose "change" is "focus".
bool SwayEventMovesFocus(uint32_t type, std::string_view payload);

// Whether the answer to a subscribe request is {"success": true}.
bool I3IpcSubscribed(std::string_view payload);

// Collects received bytes and hands out lines without their '\n'. A line longer than
// kMaxEventLine is dropped up to its end.
class LineStream {
public:
    void Append(const char* data, size_t size);
    bool Take(std::string& line);

private:
    std::string m_buffer;
    size_t m_start = 0;
    size_t m_partial = 0;  // bytes of the line not yet ended
    size_t m_lines = 0;    // lines ended and not yet taken
    bool m_skipping = false;
};

// Whether a line of Hyprland's event socket (".socket2.sock") tells of a change of the active
// window: "activewindow>>CLASS,TITLE" or "activewindowv2>>ADDRESS", as Hyprland sends them
// when the focus moves, to nothing too.
bool HyprlandEventMovesFocus(std::string_view line);

}  // namespace tavrix
