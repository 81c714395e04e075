// The keyboard page's key layout.
#include "settings/key_layout.h"

#include <algorithm>

namespace tavrix {
namespace {

constexpr KeyCode Key(uint8_t usage) { return {kKeyTypeKeyboard, 0x00, usage}; }
constexpr KeyCode Modifier(uint8_t mask) { return {kKeyTypeKeyboard, mask, 0x00}; }
constexpr KeyCode kNone = {kKeyTypeKeyboard, 0x00, 0x00};

}  // namespace

// Six screen rows of 21 places; usages of the HID keyboard page.
// clang-format off
const std::array<KeyCode, kKeyPositionCount> kKeyLayoutTable = {
    // Esc, F1-F12, Print Screen, Scroll Lock, Pause, five empty places
    Key(0x29), Key(0x3A), Key(0x3B), Key(0x3C), Key(0x3D), Key(0x3E), Key(0x3F), Key(0x40), Key(0x41),
    Key(0x42), Key(0x43), Key(0x44), Key(0x45), Key(0x46), Key(0x47), Key(0x48), kNone, kNone, kNone,
    kNone, kNone,
    // ` 1-0 - = Backspace, Insert Home Page Up, Num Lock, keypad / * -
    Key(0x35), Key(0x1E), Key(0x1F), Key(0x20), Key(0x21), Key(0x22), Key(0x23), Key(0x24), Key(0x25),
    Key(0x26), Key(0x27), Key(0x2D), Key(0x2E), Key(0x2A), Key(0x49), Key(0x4A), Key(0x4B), Key(0x53),
    Key(0x54), Key(0x55), Key(0x56),
    // Tab Q-P [ ] \, Delete End Page Down, keypad 7 8 9, one empty place
    Key(0x2B), Key(0x14), Key(0x1A), Key(0x08), Key(0x15), Key(0x17), Key(0x1C), Key(0x18), Key(0x0C),
    Key(0x12), Key(0x13), Key(0x2F), Key(0x30), Key(0x31), Key(0x4C), Key(0x4D), Key(0x4E), Key(0x5F),
    Key(0x60), Key(0x61), kNone,
    // Caps Lock A-L ; ' Enter, keypad 4 5 6, five empty places
    Key(0x39), Key(0x04), Key(0x16), Key(0x07), Key(0x09), Key(0x0A), Key(0x0B), Key(0x0D), Key(0x0E),
    Key(0x0F), Key(0x33), Key(0x34), Key(0x28), Key(0x5C), Key(0x5D), Key(0x5E), kNone, kNone, kNone,
    kNone, kNone,
    // left Shift Z-M , . / right Shift, Up, keypad 1 2 3, two empty places, non-US backslash,
    // two empty places
    Modifier(0x02), Key(0x1D), Key(0x1B), Key(0x06), Key(0x19), Key(0x05), Key(0x11), Key(0x10),
    Key(0x36), Key(0x37), Key(0x38), Modifier(0x20), Key(0x52), Key(0x59), Key(0x5A), Key(0x5B), kNone,
    kNone, Key(0x64), kNone, kNone,
    // left Ctrl, left Windows, left Alt, Space, right Alt, Fn, Application, right Ctrl, Left Down
    // Right, keypad 0 . Enter +, five empty places, right Windows
    Modifier(0x01), Modifier(0x08), Modifier(0x04), Key(0x2C), Modifier(0x40), KeyCode{kKeyTypeSpecial, 0x02, 0x02},
    Key(0x65), Modifier(0x10), Key(0x50), Key(0x51), Key(0x4F), Key(0x62), Key(0x63), Key(0x58), Key(0x57),
    kNone, kNone, kNone, kNone, kNone, Modifier(0x80),
};
// clang-format on

void RebuildKeyPositionMap(KeyboardData& keyboard) {
    // A key count the buffers cannot hold (refused by the full read) is cut to what they hold.
    const size_t keys = std::min<size_t>(keyboard.deviceInfo[kInfoKeyCount], kMaxDataSize / kKeyEntrySize);
    const uint8_t* table = keyboard.defaultKeyTable.data();
    for (size_t i = 0; i < kKeyPositionCount; ++i) {
        uint8_t found = kNoKeyPosition;
        for (size_t j = 0; j < keys; ++j) {
            const uint8_t* entry = table + kKeyEntrySize * j;
            if (KeyCode{entry[0], entry[1], entry[2]} == kKeyLayoutTable[i]) {
                found = static_cast<uint8_t>(j);
                break;
            }
        }
        keyboard.keyPositionMap.slot[i] = found;
    }
}

}  // namespace tavrix
