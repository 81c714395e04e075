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
// still compare with the byte directly.
struct FunctionType {
    enum : uint8_t {
        Default = 0x00,          // shown for a slot equal to its default entry; never sent
        DevarButton = 0x10,      // p1 button mask
        HorizontalWheel = 0x11,  // p1 two 4-bit settings; p2 bit 7 right, bits 0-6 amount
        VerticalWheel = 0x12,    // as 0x11, p2 bit 7 down
        Dpi = 0x13,              // p1 1 higher, 2 lower, 3 cycle
        FireKey = 0x14,          // p1 setting, p2 click count
        Reserved15 = 0x15,
        Keyboard = 0x20,         // p1 modifier mask, p2 HID keyboard usage
        ConsumerAlias = 0x21,    // no screen makes it; named like 0x30
        Consumer = 0x30,         // p1/p2 low/high byte of a HID consumer usage
        SystemControl = 0x40,    // p1 1 power, 2 sleep, 4 wake
        Macro = 0x70,            // p1 macro number, p2 play mode 0-3
        MacroRepeat = 0x71,      // p1 macro number, p2 repeat count
        Gun = 0x72,              // p1 cursor-macro slot 0-3
        Special = 0xA0,          // 00 00 button off, 02 02 the keyboard's Fn key
    };
};

// Play modes of a Macro function (p2): until the button is released, until pressed again.
constexpr uint8_t kMacroPlayUntilReleased = 1;
constexpr uint8_t kMacroPlayUntilPressedAgain = 2;

// Modifier bits of a Keyboard function's p1.
constexpr uint8_t kModLeftCtrl = 0x01, kModLeftShift = 0x02, kModLeftAlt = 0x04,
                  kModLeftWin = 0x08, kModRightCtrl = 0x10, kModRightShift = 0x20,
                  kModRightAlt = 0x40, kModRightWin = 0x80;

// Devar button masks (DevarButton p1, and the code of mouse-button macro actions).
constexpr uint8_t kButtonLeft = 0x01, kButtonRight = 0x02, kButtonMiddle = 0x04,
                  kButtonBack = 0x08, kButtonForward = 0x10;

}  // namespace tavrix
