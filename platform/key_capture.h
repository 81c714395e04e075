// Key capture: what a capture delivers (capture modes, message numbers, the key event record)
// and the one table that turns the Linux key codes of the display server into Windows
// virtual-key codes with their extended flag. The grab itself lives in the toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavrix {

// Capture modes: who receives the captured keys and by which message.
constexpr int kCaptureKeyboardSingleKey = 1;  // the keyboard's function tabs
constexpr int kCaptureKeyboardHitKey = 2;     // no receiver
constexpr int kCaptureKeyboardMacro = 4;      // keyboard page recording (nothing starts it)
constexpr int kCaptureDevarSingleKey = 16;    // the mouse's function tabs and the key-set dialog
constexpr int kCaptureDevarHitKey = 32;       // no receiver
constexpr int kCaptureDevarMacro = 64;        // recording in the macro manager

// The window message a mode's keyboard (or mouse) events arrive as; 0 for a mode without one.
int CaptureKeyboardMessage(int mode);
int CaptureMouseMessage(int mode);
// "WM_HOOK_KEY_SINGLEKEY" … for the diagnostic log; null for other numbers.
const char* CaptureMessageName(int message);

// The keyboard message numbers a captured event carries.
constexpr int kKeyMessageDown = 256;
constexpr int kKeyMessageUp = 257;
constexpr int kKeyMessageSysDown = 260;
constexpr int kKeyMessageSysUp = 261;
constexpr bool IsKeyPress(int keyboardMessage) {
    return keyboardMessage == kKeyMessageDown || keyboardMessage == kKeyMessageSysDown;
}

// Flags of a key event record: the extended key bit and the release bit.
constexpr uint32_t kKeyFlagExtended = 0x01;
constexpr uint32_t kKeyFlagUp = 0x80;

// What a captured key event tells its receiver.
struct KeyEventRecord {
    uint16_t virtualKey = 0;
    uint16_t scanCode = 0;
    uint32_t flags = 0;
    uint32_t time = 0;  // milliseconds, wrapping
    bool operator==(const KeyEventRecord&) const = default;
};
// A record travels in the message's second parameter: virtual key, scan code, flags and the
// low 16 bits of the time, so that a receiver on the same thread needs no pointer.
int64_t PackKeyEvent(const KeyEventRecord& record);
KeyEventRecord UnpackKeyEvent(int64_t packed);

// Caps Lock, Num Lock and Scroll Lock keep working for the rest of the desktop during a
// capture; every other key is kept from other programs.
bool KeyPassesThrough(uint16_t virtualKey);

// One key of the translation table.
struct NativeKey {
    uint16_t linuxCode;  // the kernel's key code (the display server's key code minus 8)
    uint16_t virtualKey;
    uint16_t scanCode;  // the PC scan code Windows reports with the key
    bool extended;
};
std::span<const NativeKey> NativeKeyTable();
// The display server's key code offset: X11 and Wayland key codes are Linux codes + 8.
constexpr uint32_t kNativeKeyCodeOffset = 8;
std::optional<NativeKey> TranslateLinuxKey(uint32_t linuxCode);
// The key that produces a virtual key with the given extended flag (scripts press keys so).
std::optional<NativeKey> NativeKeyFor(uint16_t virtualKey, bool extended);

}  // namespace tavrix
