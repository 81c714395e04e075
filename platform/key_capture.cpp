// Key capture: message numbers of the capture modes and the Linux-to-Windows key table.
#include "platform/key_capture.h"

#include <array>

namespace tavrix {
namespace {

// One row per capture mode. A mouse number of 0 means the mode has no mouse message, and its
// mouseName is then null.
struct ModeMessages {
    int mode, keyboard, mouse;
    const char* keyboardName;
    const char* mouseName;
};
// No message number occurs twice, so CaptureMessageName can search the rows backwards from number
// to name without ambiguity.
constexpr ModeMessages kModes[] = {
    {kCaptureKeyboardSingleKey, 2049, 0, "WM_HOOK_KEY_SINGLEKEY", nullptr},
    {kCaptureKeyboardHitKey, 2050, 0, "WM_HOOK_KEY_KBHITKEY", nullptr},
    {kCaptureKeyboardMacro, 2051, 2052, "WM_HOOK_KEY_MACRO", "WM_HOOK_KEY_MACRO"},
    {kCaptureDevarSingleKey, 2064, 0, "WM_HOOK_MOU_SINGLEKEY", nullptr},
    {kCaptureDevarHitKey, 2065, 0, "WM_HOOK_MOU_HitKEY", nullptr},
    {kCaptureDevarMacro, 2066, 2067, "WM_HOOK_MOU_MACRO", "WM_HOOK_MOU_MACRO"},
};

// Linux key code, virtual key, PC scan code, extended. The keypad's digit keys give their
// keypad codes whatever the Num Lock state, as the keyboard's own table does.
constexpr NativeKey kKeys[] = {
    {1, 0x1B, 0x01, false},   {2, 0x31, 0x02, false},   {3, 0x32, 0x03, false},   {4, 0x33, 0x04, false},
    {5, 0x34, 0x05, false},   {6, 0x35, 0x06, false},   {7, 0x36, 0x07, false},   {8, 0x37, 0x08, false},
    {9, 0x38, 0x09, false},   {10, 0x39, 0x0A, false},  {11, 0x30, 0x0B, false},  {12, 0xBD, 0x0C, false},
    {13, 0xBB, 0x0D, false},  {14, 0x08, 0x0E, false},  {15, 0x09, 0x0F, false},  {16, 0x51, 0x10, false},
    {17, 0x57, 0x11, false},  {18, 0x45, 0x12, false},  {19, 0x52, 0x13, false},  {20, 0x54, 0x14, false},
    {21, 0x59, 0x15, false},  {22, 0x55, 0x16, false},  {23, 0x49, 0x17, false},  {24, 0x4F, 0x18, false},
    {25, 0x50, 0x19, false},  {26, 0xDB, 0x1A, false},  {27, 0xDD, 0x1B, false},  {28, 0x0D, 0x1C, false},
    {29, 0xA2, 0x1D, false},  {30, 0x41, 0x1E, false},  {31, 0x53, 0x1F, false},  {32, 0x44, 0x20, false},
    {33, 0x46, 0x21, false},  {34, 0x47, 0x22, false},  {35, 0x48, 0x23, false},  {36, 0x4A, 0x24, false},
    {37, 0x4B, 0x25, false},  {38, 0x4C, 0x26, false},  {39, 0xBA, 0x27, false},  {40, 0xDE, 0x28, false},
    {41, 0xC0, 0x29, false},  {42, 0xA0, 0x2A, false},  {43, 0xDC, 0x2B, false},  {44, 0x5A, 0x2C, false},
    {45, 0x58, 0x2D, false},  {46, 0x43, 0x2E, false},  {47, 0x56, 0x2F, false},  {48, 0x42, 0x30, false},
    {49, 0x4E, 0x31, false},  {50, 0x4D, 0x32, false},  {51, 0xBC, 0x33, false},  {52, 0xBE, 0x34, false},
    {53, 0xBF, 0x35, false},  {54, 0xA1, 0x36, false},  {55, 0x6A, 0x37, false},  {56, 0xA4, 0x38, false},
    {57, 0x20, 0x39, false},  {58, 0x14, 0x3A, false},  {59, 0x70, 0x3B, false},  {60, 0x71, 0x3C, false},
    {61, 0x72, 0x3D, false},  {62, 0x73, 0x3E, false},  {63, 0x74, 0x3F, false},  {64, 0x75, 0x40, false},
    {65, 0x76, 0x41, false},  {66, 0x77, 0x42, false},  {67, 0x78, 0x43, false},  {68, 0x79, 0x44, false},
    {69, 0x90, 0x45, true},   {70, 0x91, 0x46, false},  {71, 0x67, 0x47, false},  {72, 0x68, 0x48, false},
    {73, 0x69, 0x49, false},  {74, 0x6D, 0x4A, false},  {75, 0x64, 0x4B, false},  {76, 0x65, 0x4C, false},
    {77, 0x66, 0x4D, false},  {78, 0x6B, 0x4E, false},  {79, 0x61, 0x4F, false},  {80, 0x62, 0x50, false},
    {81, 0x63, 0x51, false},  {82, 0x60, 0x52, false},  {83, 0x6E, 0x53, false},  {86, 0xE2, 0x56, false},
    {87, 0x7A, 0x57, false},  {88, 0x7B, 0x58, false},  {96, 0x0D, 0x1C, true},   {97, 0xA3, 0x1D, true},
    {98, 0x6F, 0x35, true},   {99, 0x2C, 0x37, true},   {100, 0xA5, 0x38, true},  {102, 0x24, 0x47, true},
    {103, 0x26, 0x48, true},  {104, 0x21, 0x49, true},  {105, 0x25, 0x4B, true},  {106, 0x27, 0x4D, true},
    {107, 0x23, 0x4F, true},  {108, 0x28, 0x50, true},  {109, 0x22, 0x51, true},  {110, 0x2D, 0x52, true},
    {111, 0x2E, 0x53, true},  {113, 0xAD, 0x20, true},  {114, 0xAE, 0x2E, true},  {115, 0xAF, 0x30, true},
    {116, 0x103, 0x5E, true}, {119, 0x13, 0x45, false}, {125, 0x5B, 0x5B, true},  {126, 0x5C, 0x5C, true},
    {127, 0x5D, 0x5D, true},  {140, 0xB7, 0x21, true},  {142, 0x104, 0x5F, true}, {143, 0x105, 0x63, true},
    {155, 0xB4, 0x6C, true},  {156, 0xAB, 0x66, true},  {157, 0xB6, 0x6B, true},  {158, 0xA6, 0x6A, true},
    {159, 0xA7, 0x69, true},  {163, 0xB0, 0x19, true},  {164, 0xB3, 0x22, true},  {165, 0xB1, 0x10, true},
    {166, 0xB2, 0x24, true},  {172, 0xAC, 0x32, true},  {173, 0xA8, 0x67, true},  {217, 0xAA, 0x65, true},
    {226, 0xB5, 0x6D, true},
};

}  // namespace

// Modes are compared as whole values, not tested as bits: 1 gives 2049 and 2 gives 2050, but 3
// matches no row and gives 0.
int CaptureKeyboardMessage(int mode) {
    for (const auto& m : kModes)
        if (m.mode == mode) return m.keyboard;
    return 0;
}

// The result 0 covers both an unknown mode and a known one without mouse events: 64 gives 2067,
// while 16 gives 0.
int CaptureMouseMessage(int mode) {
    for (const auto& m : kModes)
        if (m.mode == mode) return m.mouse;
    return 0;
}

// The keyboard and mouse messages of a macro mode share one name, so 2051 and 2052 read the same
// in a log. The 0 of a row without a mouse message is not treated as a number to match.
const char* CaptureMessageName(int message) {
    for (const auto& m : kModes) {
        if (m.keyboard == message) return m.keyboardName;
        if (m.mouse != 0 && m.mouse == message) return m.mouseName;
    }
    return nullptr;
}

// From the lowest bits up, 16 each: virtual key, scan code, flags, time. Each field is widened to
// 64 bits before its shift, since shifting a 32-bit value by 32 or more is undefined. Key 0x41,
// scan code 0x1E, flags 0x80 and time 0x12345 give 0x23450080001E0041; the time's leading 1 is
// lost.
int64_t PackKeyEvent(const KeyEventRecord& r) {
    return static_cast<int64_t>(static_cast<uint64_t>(r.virtualKey) | static_cast<uint64_t>(r.scanCode) << 16 |
                                static_cast<uint64_t>(r.flags & 0xFFFF) << 32 |
                                static_cast<uint64_t>(r.time & 0xFFFF) << 48);
}

// Goes through an unsigned value because a time with its top bit set makes the packed number
// negative. Flags and time come back equal only if they fitted in 16 bits. Times taken from here
// wrap at 65536, so intervals have to be computed modulo that: 65530 followed by 4 is 10 ms.
KeyEventRecord UnpackKeyEvent(int64_t packed) {
    const auto u = static_cast<uint64_t>(packed);
    KeyEventRecord r;
    r.virtualKey = static_cast<uint16_t>(u & 0xFFFF);
    r.scanCode = static_cast<uint16_t>((u >> 16) & 0xFFFF);
    r.flags = static_cast<uint32_t>((u >> 32) & 0xFFFF);
    r.time = static_cast<uint32_t>((u >> 48) & 0xFFFF);
    return r;
}

// These are the virtual keys that kKeys gives for the Linux codes 58, 69 and 70, so the test
// belongs after the translation, not on a raw code.
bool KeyPassesThrough(uint16_t virtualKey) { return virtualKey == 0x14 || virtualKey == 0x90 || virtualKey == 0x91; }

// The span points at the constant table itself, which lives as long as the program, so callers may
// keep it.
std::span<const NativeKey> NativeKeyTable() { return kKeys; }

// Expects the code with kNativeKeyCodeOffset already subtracted. Display code 38 is Linux code 30,
// virtual key 0x41; passing 38 unchanged would find a different key, 0x4C. Codes absent from the
// table, such as 84, give no value.
std::optional<NativeKey> TranslateLinuxKey(uint32_t linuxCode) {
    for (const auto& k : kKeys)
        if (k.linuxCode == linuxCode) return k;
    return std::nullopt;
}

// The exact pair has to be tried over the whole table first: 0x0D is Linux code 28 when not
// extended and 96 when extended, and a search by virtual key alone would always stop at 28. Asking
// for 0x41 as extended falls to the second pass and returns code 30, so the flag in the result can
// differ from the one asked for.
std::optional<NativeKey> NativeKeyFor(uint16_t virtualKey, bool extended) {
    for (const auto& k : kKeys)
        if (k.virtualKey == virtualKey && k.extended == extended) return k;
    // Keys that have only one form (most of them) whichever flag is asked for.
    for (const auto& k : kKeys)
        if (k.virtualKey == virtualKey) return k;
    return std::nullopt;
}

}  // namespace tavrix
