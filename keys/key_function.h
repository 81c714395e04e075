// The three-byte function a mouse button or keyboard key carries, and its type values.
#pragma once

#include <cstdint>

namespace tavrix {

// type, p1, p2: in this order on the device and in every file; slot n of a key table is
// bytes 3n, 3n+1, 3n+2.
struct KeyFunction {
    uint8_t type = 0, p1 = 0, p2 = 0;
    bool operator==(const KeyFunction&) const = default;
};

// Values of KeyFunction::type. Scoped in a struct so the short names stay readable and
// still compare with the byte directly (constants, not enumerators, so they shadow nothing).
struct FunctionType {
    static constexpr uint8_t Default = 0x00;          // a slot equal to its default; never sent
    static constexpr uint8_t DevarButton = 0x10;      // p1 button mask
    static constexpr uint8_t HorizontalWheel = 0x11;  // p1 two nibbles; p2 bit 7 right, 0-6 amount
    static constexpr uint8_t VerticalWheel = 0x12;    // as 0x11, p2 bit 7 down
    static constexpr uint8_t Dpi = 0x13;              // p1 1 higher, 2 lower, 3 cycle
    static constexpr uint8_t FireKey = 0x14;          // p1 setting, p2 click count
    static constexpr uint8_t Reserved15 = 0x15;
    static constexpr uint8_t Keyboard = 0x20;       // p1 modifier mask, p2 HID keyboard usage
    static constexpr uint8_t ConsumerAlias = 0x21;  // no screen makes it; named like 0x30
    static constexpr uint8_t Consumer = 0x30;       // p1/p2 low/high byte of a HID consumer usage
    static constexpr uint8_t SystemControl = 0x40;  // p1 1 power, 2 sleep, 4 wake
    static constexpr uint8_t Macro = 0x70;          // p1 macro number, p2 play mode 0-3
    static constexpr uint8_t MacroRepeat = 0x71;    // p1 macro number, p2 repeat count
    static constexpr uint8_t Gun = 0x72;            // p1 cursor-macro slot 0-3
    static constexpr uint8_t Special = 0xA0;        // 00 00 button off, 02 02 the keyboard's Fn key
};

// Play modes of a Macro function (p2): until the button is released, until pressed again.
constexpr uint8_t kMacroPlayUntilReleased = 1;
constexpr uint8_t kMacroPlayUntilPressedAgain = 2;

// Modifier bits of a Keyboard function's p1.
constexpr uint8_t kModLeftCtrl = 0x01, kModLeftShift = 0x02, kModLeftAlt = 0x04, kModLeftWin = 0x08,
                  kModRightCtrl = 0x10, kModRightShift = 0x20, kModRightAlt = 0x40, kModRightWin = 0x80;

// Devar button masks (DevarButton p1, and the code of mouse-button macro actions).
constexpr uint8_t kButtonLeft = 0x01, kButtonRight = 0x02, kButtonMiddle = 0x04, kButtonBack = 0x08,
                  kButtonForward = 0x10;

}  // namespace tavrix
