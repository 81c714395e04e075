// The function catalogue's tables, written once, and its lookups.
#include "keys/catalogue.h"

#include <algorithm>

namespace tavrix {
namespace {

// Holds the constant tables that tie key codes to language keys, list positions and virtual keys,
// with the searches over them and the builders of whole key tables. A code is a type and two
// parameters, and a key table stores it as three bytes per slot in that order. Lookups run from a
// code to its table entry and on to a display name, or from a virtual key to a row of the key map.
// Searches take the first match, so the order of entries matters, and a failed search gives an
// empty result. The key-table builders return fresh tables by value and share no changing state.
constexpr CatalogueEntry kDevarButtonEntries[] = {
    {{FunctionType::DevarButton, kButtonLeft, 0x00}, "devar_key_left"},
    {{FunctionType::DevarButton, kButtonMiddle, 0x00}, "devar_key_middle"},
    {{FunctionType::DevarButton, kButtonRight, 0x00}, "devar_key_right"},
    {{FunctionType::DevarButton, kButtonForward, 0x00}, "devar_key_forward"},
    {{FunctionType::DevarButton, kButtonBack, 0x00}, "devar_key_back"},
};
// The wheel entries only seed the type: the screens rebuild both parameters.
constexpr CatalogueEntry kHorizontalWheelEntries[] = {
    {{FunctionType::HorizontalWheel, 0xFF, 0xFF}, nullptr},
    {{FunctionType::HorizontalWheel, 0xFF, 0x01}, nullptr},
};
// The position is the direction: the wheel page takes entry 1 for its second choice and entry 0
// otherwise.
constexpr CatalogueEntry kVerticalWheelEntries[] = {
    {{FunctionType::VerticalWheel, 0x01, 0x01}, nullptr},
    {{FunctionType::VerticalWheel, 0xFF, 0xFF}, nullptr},
};
// The DPI page's list selection indexes this table, and the built-in mouse functions take entry 2
// from it, so a new order changes both.
constexpr CatalogueEntry kDpiEntries[] = {
    {{FunctionType::Dpi, 0x01, 0x00}, "devar_key_DPI_add"},
    {{FunctionType::Dpi, 0x02, 0x00}, "devar_key_DPI_sub"},
    {{FunctionType::Dpi, 0x03, 0x00}, "devar_key_DPI_loop"},
};
// The one entry serves for its name: displayName gives it to every FireKey code, whatever the two
// parameters are.
constexpr CatalogueEntry kFireKeyEntries[] = {
    {{FunctionType::FireKey, 0x00, 0x00}, "devar_key_fire_key"},
};
// Has no name, and displayName answers for this type without reading the table.
constexpr CatalogueEntry kReserved15Entries[] = {
    {{FunctionType::Reserved15, 0x00, 0x00}, nullptr},
};
// Entries 11-15 carry names of our own: the language files need these five keys.
constexpr CatalogueEntry kOfficeEntries[] = {
    {{FunctionType::Keyboard, kModLeftCtrl, 0x12}, "combo_open"},        // Ctrl+O
    {{FunctionType::Keyboard, kModLeftCtrl, 0x11}, "combo_new"},         // Ctrl+N
    {{FunctionType::Keyboard, kModLeftCtrl, 0x1D}, "combo_revocation"},  // Ctrl+Z
    {{FunctionType::Keyboard, kModLeftCtrl, 0x16}, "combo_save"},        // Ctrl+S
    {{FunctionType::Keyboard, kModLeftCtrl, 0x06}, "combo_copy"},        // Ctrl+C
    {{FunctionType::Keyboard, kModLeftCtrl, 0x1B}, "combo_cut"},         // Ctrl+X
    {{FunctionType::Keyboard, kModLeftCtrl, 0x19}, "combo_paste"},       // Ctrl+V
    {{FunctionType::Keyboard, kModLeftCtrl, 0x09}, "combo_finde"},       // Ctrl+F
    {{FunctionType::Keyboard, kModLeftCtrl, 0x04}, "combo_all"},         // Ctrl+A
    {{FunctionType::Keyboard, kModLeftCtrl, 0x2D}, "combo_narrow"},      // Ctrl+-
    {{FunctionType::Keyboard, kModLeftCtrl, 0x2E}, "combo_magnify"},     // Ctrl+=
    {{FunctionType::Keyboard, kModLeftCtrl, 0x13}, "combo_print"},       // Ctrl+P
    {{FunctionType::Keyboard, kModLeftCtrl, 0x09}, "combo_find_again"},  // Ctrl+F again
    {{FunctionType::Keyboard, kModLeftAlt, 0x3D}, "combo_close"},        // Alt+F4
    {{FunctionType::Keyboard, kModLeftWin, 0x07}, "combo_desktop"},      // Windows+D
    {{FunctionType::Keyboard, kModLeftWin, 0x15}, "combo_run"},          // Windows+R
};
// clang-format off
constexpr CatalogueEntry kMediaEntries[] = {
    {{FunctionType::Consumer, 0x83, 0x01}, "media_text"},
    {{FunctionType::Consumer, 0xCD, 0x00}, "media_play"},
    {{FunctionType::Consumer, 0xB7, 0x00}, "media_stop"},
    {{FunctionType::Consumer, 0xB6, 0x00}, "media_prev"},
    {{FunctionType::Consumer, 0xB5, 0x00}, "media_next"},
    {{FunctionType::Consumer, 0xEA, 0x00}, "media_vol_sub"},
    {{FunctionType::Consumer, 0xE9, 0x00}, "media_vol_add"},
    {{FunctionType::Consumer, 0xE2, 0x00}, "media_mute"},
    {{FunctionType::Consumer, 0x23, 0x02}, "web_text"},
    {{FunctionType::Consumer, 0x27, 0x02}, "web_refresh"},
    {{FunctionType::Consumer, 0x26, 0x02}, "wed_stop"},
    {{FunctionType::Consumer, 0x24, 0x02}, "wed_back"},
    {{FunctionType::Consumer, 0x25, 0x02}, "wed_forward"},
    {{FunctionType::Consumer, 0x2A, 0x02}, "wed_favorite"},
    {{FunctionType::Consumer, 0x21, 0x02}, "web_search"},
    {{FunctionType::Consumer, 0x94, 0x01}, "media_mypc"},
    {{FunctionType::Consumer, 0x92, 0x01}, "media_calc"},
    {{FunctionType::Consumer, 0x8A, 0x01}, "media_mail"},
};
// clang-format on
constexpr CatalogueEntry kSystemEntries[] = {
    {{FunctionType::SystemControl, 0x01, 0x00}, "system_power"},
    {{FunctionType::SystemControl, 0x02, 0x00}, "system_sleep"},
    {{FunctionType::SystemControl, 0x04, 0x00}, "system_wake_up"},
};

// Fills all three bytes of a slot, so an unassigned slot reads 05 05 05.
constexpr uint8_t kKeyTableFiller = 0x05;
// 510 bytes are 170 slots of three bytes; the two bytes left over can't hold another slot.
constexpr size_t kKeyTableFilledBytes = 510;  // the last two bytes stay 0

// The braces zero the whole table first, which is what leaves the two bytes after the filler at 0.
KeyTableBytes FilledTable() {
    KeyTableBytes table{};
    std::fill_n(table.begin(), kKeyTableFilledBytes, kKeyTableFiller);
    return table;
}

}  // namespace

// The second value sets p1Only, so a lookup ignores p2: a mouse button code still finds its name
// when p2 is not 0.
const CatalogueTable kDevarButtonFunctions{kDevarButtonEntries, true};
// The two wheel tables carry no names. Their names come from the separate arrays below, picked by
// direction.
const CatalogueTable kHorizontalWheelFunctions{kHorizontalWheelEntries};
const CatalogueTable kVerticalWheelFunctions{kVerticalWheelEntries};
// Compared by p1 only, like the mouse buttons.
const CatalogueTable kDpiFunctions{kDpiEntries, true};
const CatalogueTable kFireKeyFunctions{kFireKeyEntries};
const CatalogueTable kReserved15Functions{kReserved15Entries};
// Ctrl+F is in this table twice, at 7 and 12. Choosing either in the list writes the same code,
// and a lookup of that code finds entry 7, so the name shown afterwards is "combo_finde".
const CatalogueTable kOfficeShortcuts{kOfficeEntries};
// The usage is split over both parameters, low byte in p1 and high byte in p2: 0x92, 0x01 is usage
// 0x0192.
const CatalogueTable kMediaKeys{kMediaEntries};
// Each entry has its own single bit in p1: 1, 2 and 4.
const CatalogueTable kSystemKeys{kSystemEntries};

// Indexed by p1 of a Gun code, so the order is part of the stored meaning.
const std::array<const char*, 4> kGunNames = {"GUN_1", "GUN_2", "GUN_3", "GUN_4"};
// Indexed by bit 7 of p2, the same bit the wheel page sets for its second direction. Both wheel
// name arrays need exactly two entries.
const std::array<const char*, 2> kHorizontalWheelNames = {"devar_key_left_Swing", "devar_key_right_Swing"};
const std::array<const char*, 2> kVerticalWheelNames = {"devar_key_up_Swing", "devar_key_down_Swing"};

// The position is the key slot: left, middle, right, forward, back and DPI loop go to slots 0 to
// 5. Taking the codes from the tables above keeps the defaults and the lists in step.
const std::array<KeyFunction, 6> kBuiltInMouseFunctions = {
    kDevarButtonEntries[0].code, kDevarButtonEntries[1].code, kDevarButtonEntries[2].code,
    kDevarButtonEntries[3].code, kDevarButtonEntries[4].code, kDpiEntries[2].code,
};

// Keyboard rows follow the HID keyboard page, the consumer rows the consumer page.
// clang-format off
const std::array<VirtualKeyRow, kVirtualKeyRowCount> kVirtualKeyMap = {{
    {0xA2, {0x20, 0x01, 0x00}, "keyboard_key_LCtrl"},  // 0
    {0xA0, {0x20, 0x02, 0x00}, "keyboard_key_LShift"},  // 1
    {0xA4, {0x20, 0x04, 0x00}, "keyboard_key_LAlt"},  // 2
    {0x5B, {0x20, 0x08, 0x00}, "keyboard_key_LWin"},  // 3
    {0xA3, {0x20, 0x10, 0x00}, "keyboard_key_RCtrl"},  // 4
    {0xA1, {0x20, 0x20, 0x00}, "keyboard_key_RShift"},  // 5
    {0xA5, {0x20, 0x40, 0x00}, "keyboard_key_RAlt"},  // 6
    {0x5C, {0x20, 0x80, 0x00}, "keyboard_key_RWin"},  // 7
    {0x41, {0x20, 0x00, 0x04}, "keyboard_key_A"},  // 8
    {0x42, {0x20, 0x00, 0x05}, "keyboard_key_B"},  // 9
    {0x43, {0x20, 0x00, 0x06}, "keyboard_key_C"},  // 10
    {0x44, {0x20, 0x00, 0x07}, "keyboard_key_D"},  // 11
    {0x45, {0x20, 0x00, 0x08}, "keyboard_key_E"},  // 12
    {0x46, {0x20, 0x00, 0x09}, "keyboard_key_F"},  // 13
    {0x47, {0x20, 0x00, 0x0A}, "keyboard_key_G"},  // 14
    {0x48, {0x20, 0x00, 0x0B}, "keyboard_key_H"},  // 15
    {0x49, {0x20, 0x00, 0x0C}, "keyboard_key_I"},  // 16
    {0x4A, {0x20, 0x00, 0x0D}, "keyboard_key_J"},  // 17
    {0x4B, {0x20, 0x00, 0x0E}, "keyboard_key_K"},  // 18
    {0x4C, {0x20, 0x00, 0x0F}, "keyboard_key_L"},  // 19
    {0x4D, {0x20, 0x00, 0x10}, "keyboard_key_M"},  // 20
    {0x4E, {0x20, 0x00, 0x11}, "keyboard_key_N"},  // 21
    {0x4F, {0x20, 0x00, 0x12}, "keyboard_key_O"},  // 22
    {0x50, {0x20, 0x00, 0x13}, "keyboard_key_P"},  // 23
    {0x51, {0x20, 0x00, 0x14}, "keyboard_key_Q"},  // 24
    {0x52, {0x20, 0x00, 0x15}, "keyboard_key_R"},  // 25
    {0x53, {0x20, 0x00, 0x16}, "keyboard_key_S"},  // 26
    {0x54, {0x20, 0x00, 0x17}, "keyboard_key_T"},  // 27
    {0x55, {0x20, 0x00, 0x18}, "keyboard_key_U"},  // 28
    {0x56, {0x20, 0x00, 0x19}, "keyboard_key_V"},  // 29
    {0x57, {0x20, 0x00, 0x1A}, "keyboard_key_W"},  // 30
    {0x58, {0x20, 0x00, 0x1B}, "keyboard_key_X"},  // 31
    {0x59, {0x20, 0x00, 0x1C}, "keyboard_key_Y"},  // 32
    {0x5A, {0x20, 0x00, 0x1D}, "keyboard_key_Z"},  // 33
    {0x31, {0x20, 0x00, 0x1E}, "keyboard_key_1"},  // 34
    {0x32, {0x20, 0x00, 0x1F}, "keyboard_key_2"},  // 35
    {0x33, {0x20, 0x00, 0x20}, "keyboard_key_3"},  // 36
    {0x34, {0x20, 0x00, 0x21}, "keyboard_key_4"},  // 37
    {0x35, {0x20, 0x00, 0x22}, "keyboard_key_5"},  // 38
    {0x36, {0x20, 0x00, 0x23}, "keyboard_key_6"},  // 39
    {0x37, {0x20, 0x00, 0x24}, "keyboard_key_7"},  // 40
    {0x38, {0x20, 0x00, 0x25}, "keyboard_key_8"},  // 41
    {0x39, {0x20, 0x00, 0x26}, "keyboard_key_9"},  // 42
    {0x30, {0x20, 0x00, 0x27}, "keyboard_key_0"},  // 43
    {0x0D, {0x20, 0x00, 0x28}, "keyboard_key_Enter"},  // 44
    {0x1B, {0x20, 0x00, 0x29}, "keyboard_key_Esc"},  // 45
    {0x08, {0x20, 0x00, 0x2A}, "keyboard_key_BackSpace"},  // 46
    {0x09, {0x20, 0x00, 0x2B}, "keyboard_key_Tab"},  // 47
    {0x20, {0x20, 0x00, 0x2C}, "keyboard_key_Space"},  // 48
    {0xBD, {0x20, 0x00, 0x2D}, "keyboard_key_-"},  // 49
    {0xBB, {0x20, 0x00, 0x2E}, "keyboard_key_="},  // 50
    {0xDB, {0x20, 0x00, 0x2F}, "keyboard_key_["},  // 51
    {0xDD, {0x20, 0x00, 0x30}, "keyboard_key_]"},  // 52
    {0xDC, {0x20, 0x00, 0x31}, "keyboard_key_xiegang"},  // 53
    {0xBA, {0x20, 0x00, 0x33}, "keyboard_key_;"},  // 54
    {0xDE, {0x20, 0x00, 0x34}, "keyboard_key_'"},  // 55
    {0xC0, {0x20, 0x00, 0x35}, "keyboard_key_`"},  // 56
    {0xBC, {0x20, 0x00, 0x36}, "keyboard_key_<"},  // 57
    {0xBE, {0x20, 0x00, 0x37}, "keyboard_key_."},  // 58
    {0xBF, {0x20, 0x00, 0x38}, "keyboard_key_/"},  // 59
    {0x14, {0x20, 0x00, 0x39}, "keyboard_key_Caplk"},  // 60
    {0x70, {0x20, 0x00, 0x3A}, "keyboard_key_F1"},  // 61
    {0x71, {0x20, 0x00, 0x3B}, "keyboard_key_F2"},  // 62
    {0x72, {0x20, 0x00, 0x3C}, "keyboard_key_F3"},  // 63
    {0x73, {0x20, 0x00, 0x3D}, "keyboard_key_F4"},  // 64
    {0x74, {0x20, 0x00, 0x3E}, "keyboard_key_F5"},  // 65
    {0x75, {0x20, 0x00, 0x3F}, "keyboard_key_F6"},  // 66
    {0x76, {0x20, 0x00, 0x40}, "keyboard_key_F7"},  // 67
    {0x77, {0x20, 0x00, 0x41}, "keyboard_key_F8"},  // 68
    {0x78, {0x20, 0x00, 0x42}, "keyboard_key_F9"},  // 69
    {0x79, {0x20, 0x00, 0x43}, "keyboard_key_F10"},  // 70
    {0x7A, {0x20, 0x00, 0x44}, "keyboard_key_F11"},  // 71
    {0x7B, {0x20, 0x00, 0x45}, "keyboard_key_F12"},  // 72
    {0x2C, {0x20, 0x00, 0x46}, "keyboard_key_Print Scr"},  // 73
    {0x91, {0x20, 0x00, 0x47}, "keyboard_key_Scroll Lock"},  // 74
    {0x13, {0x20, 0x00, 0x48}, "keyboard_key_Pause"},  // 75
    {0x2D, {0x20, 0x00, 0x49}, "keyboard_key_Insert"},  // 76
    {0x24, {0x20, 0x00, 0x4A}, "keyboard_key_Home"},  // 77
    {0x21, {0x20, 0x00, 0x4B}, "keyboard_key_Page Up"},  // 78
    {0x2E, {0x20, 0x00, 0x4C}, "keyboard_key_Delete"},  // 79
    {0x23, {0x20, 0x00, 0x4D}, "keyboard_key_End"},  // 80
    {0x22, {0x20, 0x00, 0x4E}, "keyboard_key_Page Down"},  // 81
    {0x27, {0x20, 0x00, 0x4F}, "keyboard_key_Right"},  // 82
    {0x25, {0x20, 0x00, 0x50}, "keyboard_key_Left"},  // 83
    {0x28, {0x20, 0x00, 0x51}, "keyboard_key_Down"},  // 84
    {0x26, {0x20, 0x00, 0x52}, "keyboard_key_Up"},  // 85
    {0x90, {0x20, 0x00, 0x53}, "keyboard_key_Num Lock"},  // 86
    {0x6F, {0x20, 0x00, 0x54}, "keyboard_key_Num /"},  // 87
    {0x6A, {0x20, 0x00, 0x55}, "keyboard_key_Num *"},  // 88
    {0x6D, {0x20, 0x00, 0x56}, "keyboard_key_Num -"},  // 89
    {0x6B, {0x20, 0x00, 0x57}, "keyboard_key_Num +"},  // 90
    {0x101, {0x20, 0x00, 0x58}, "keyboard_key_Num Enter"},  // 91
    {0x61, {0x20, 0x00, 0x59}, "keyboard_key_Num 1"},  // 92
    {0x62, {0x20, 0x00, 0x5A}, "keyboard_key_Num 2"},  // 93
    {0x63, {0x20, 0x00, 0x5B}, "keyboard_key_Num 3"},  // 94
    {0x64, {0x20, 0x00, 0x5C}, "keyboard_key_Num 4"},  // 95
    {0x65, {0x20, 0x00, 0x5D}, "keyboard_key_Num 5"},  // 96
    {0x66, {0x20, 0x00, 0x5E}, "keyboard_key_Num 6"},  // 97
    {0x67, {0x20, 0x00, 0x5F}, "keyboard_key_Num 7"},  // 98
    {0x68, {0x20, 0x00, 0x60}, "keyboard_key_Num 8"},  // 99
    {0x69, {0x20, 0x00, 0x61}, "keyboard_key_Num 9"},  // 100
    {0x60, {0x20, 0x00, 0x62}, "keyboard_key_Num 0"},  // 101
    {0x6E, {0x20, 0x00, 0x63}, "keyboard_key_Decimal"},  // 102
    {0x5D, {0x20, 0x00, 0x65}, "keyboard_key_App"},  // 103
    {0xB7, {0x30, 0x92, 0x01}, "keyboard_key_Launch App2"},  // 104
    {0xAC, {0x30, 0x23, 0x02}, "keyboard_key_Browaer Home"},  // 105
    {0xB3, {0x30, 0xCD, 0x00}, "keyboard_key_Media Play Pause"},  // 106
    {0xAA, {0x30, 0x21, 0x02}, "keyboard_key_Browser Search"},  // 107
    {0xB4, {0x30, 0x8A, 0x01}, "keyboard_key_Launch Mail"},  // 108
    {0xAF, {0x30, 0xE9, 0x00}, "keyboard_key_Volume Up"},  // 109
    {0xAD, {0x30, 0xE2, 0x00}, "keyboard_key_Volume Mute"},  // 110
    {0xB2, {0x30, 0xB7, 0x00}, "keyboard_key_Media Stop"},  // 111
    {0xAE, {0x30, 0xEA, 0x00}, "keyboard_key_Volume Down"},  // 112
    {0xAB, {0x30, 0x2A, 0x02}, "keyboard_key_Browser Favorites"},  // 113
    {0xA7, {0x30, 0x25, 0x02}, "keyboard_key_Browser ForWard"},  // 114
    {0xA6, {0x30, 0x24, 0x02}, "keyboard_key_Browser Back"},  // 115
    {0xB1, {0x30, 0xB6, 0x00}, "keyboard_key_Media Prev Track"},  // 116
    {0xB0, {0x30, 0xB5, 0x00}, "keyboard_key_Media Next Track"},  // 117
    {0xB6, {0x30, 0x94, 0x01}, "keyboard_key_Computer"},  // 118
    {0xA8, {0x30, 0x27, 0x02}, "keyboard_key_Browser Refresh"},  // 119
    {0xB5, {0x30, 0x83, 0x01}, "keyboard_key_Launch Media Select"},  // 120
    {0xB5, {0x30, 0x83, 0x01}, "keyboard_key_Launch Media Select"},  // 121
    {0x103, {0x40, 0x01, 0x00}, "keyboard_key_Power"},  // 122
    {0x104, {0x40, 0x02, 0x00}, "keyboard_key_Sleep"},  // 123
    {0x105, {0x40, 0x04, 0x00}, "keyboard_key_Wakeup"},  // 124
}};
// clang-format on

KeyTableBytes BuiltInMouseKeyTable() {
    // Starts from the filler and overwrites the first six slots, 18 bytes in all. Slot 5, for
    // example, takes bytes 15 to 17 and gets the DPI loop code; slot 6 and later keep the filler.
    KeyTableBytes table = FilledTable();
    for (size_t i = 0; i < kBuiltInMouseFunctions.size(); ++i) {
        table[3 * i] = kBuiltInMouseFunctions[i].type;
        table[3 * i + 1] = kBuiltInMouseFunctions[i].p1;
        table[3 * i + 2] = kBuiltInMouseFunctions[i].p2;
    }
    return table;
}

// Assigns no key at all: every slot holds filler. FactoryKeyboardKeyTable is the one that writes
// real keys, and it leaves unused slots at 0 instead.
KeyTableBytes BuiltInKeyboardKeyTable() { return FilledTable(); }

namespace {

// The keyboards' keys as HID usage ranges, in table order.
struct UsageRange {
    // Both ends are included, so {0x65, 0x65} is one key.
    uint8_t first, last;
};
// Full size: everything from A to Application except Non-US # and Non-US \, then the eight
// modifiers.
constexpr UsageRange kFullSizeKeys[] = {{0x04, 0x31}, {0x33, 0x63}, {0x65, 0x65}, {0xE0, 0xE7}};
// Tenkeyless: the same without Num Lock and the keypad (0x53..0x63).
constexpr UsageRange kTenkeylessKeys[] = {{0x04, 0x31}, {0x33, 0x52}, {0x65, 0x65}, {0xE0, 0xE7}};
// Usages from here on are modifiers and are stored as a bit in p1 instead of a usage in p2.
constexpr uint8_t kFirstModifierUsage = 0xE0;

// Counts the keys at compile time so that the assertions below can tie the ranges to the layouts.
// N is deduced from the array, so a range can be added without touching this.
template <size_t N>
constexpr size_t KeysIn(const UsageRange (&ranges)[N]) {
    size_t n = 0;
    // The +1 counts the last usage too: 0x04 to 0x31 is 46 keys.
    for (const UsageRange& r : ranges) n += static_cast<size_t>(r.last - r.first + 1);
    return n;
}
// The full-size ranges give 46 + 49 + 1 + 8 = 104 keys and the tenkeyless ones 46 + 32 + 1 + 8 =
// 87. A changed range stops the build until the layout's count agrees.
static_assert(KeysIn(kFullSizeKeys) == LayoutKeyCount(KeyLayout::FullSize));
static_assert(KeysIn(kTenkeylessKeys) == LayoutKeyCount(KeyLayout::Tenkeyless));

// Every keyboard row of the device table has the key count of its layout.
constexpr bool KeyCountsMatchLayouts() {
    // Only keyboards are compared; other device kinds pass whatever their key count is.
    for (const DeviceModel& m : kDeviceModels)
        if (m.kind == DeviceKind::Keyboard && m.keyCount != LayoutKeyCount(m.layout)) return false;
    return true;
}
// FactoryKeyboardKeyTable stops at the model's key count, so a count that was too small would
// silently drop the last keys, the modifiers first.
static_assert(KeyCountsMatchLayouts(), "a keyboard's key count differs from its layout's");

}  // namespace

// Walks the layout's usage ranges in order and gives each key the next slot. On a full-size board
// A is slot 0, Application slot 95 and the eight modifiers slots 96 to 103; on a tenkeyless one
// Application is slot 78 and the modifiers are 79 to 86.
KeyTableBytes FactoryKeyboardKeyTable(const DeviceModel& model) {
    // Starts from zeros, not from the filler, so slots past the last key stay 0.
    KeyTableBytes table{};
    // A device that is no keyboard gets the all-zero table.
    if (model.kind != DeviceKind::Keyboard) return table;
    // Any layout other than tenkeyless uses the full-size ranges.
    const std::span<const UsageRange> ranges = model.layout == KeyLayout::Tenkeyless
                                                   ? std::span<const UsageRange>(kTenkeylessKeys)
                                                   : std::span<const UsageRange>(kFullSizeKeys);
    // The second bound is the number of whole slots in a table and keeps the writes below inside
    // it, even for a larger key count.
    const size_t limit = std::min<size_t>(model.keyCount, kKeyTableSize / 3);
    size_t slot = 0;
    // slot runs on across the ranges while u restarts with each one. Once the limit is reached,
    // the remaining ranges add nothing.
    for (const UsageRange& r : ranges)
        for (unsigned u = r.first; u <= r.last && slot < limit; ++u, ++slot) {
            // Splits the two forms of a keyboard code, the same forms kVirtualKeyMap uses, so a
            // factory key compares equal to its row there.
            const bool modifier = u >= kFirstModifierUsage;
            table[3 * slot] = FunctionType::Keyboard;
            // The distance from 0xE0 is the bit number: 0xE0 (left Ctrl) gives 0x01, 0xE7 (right
            // Windows key) gives 0x80. Ordinary keys have no modifier bit.
            table[3 * slot + 1] = static_cast<uint8_t>(modifier ? 1u << (u - kFirstModifierUsage) : 0u);
            // A modifier leaves this at 0, while an ordinary key stores its usage: A is 0x04.
            table[3 * slot + 2] = static_cast<uint8_t>(modifier ? 0u : u);
        }
    return table;
}

// An unknown product id gives the all-zero table, so the result alone doesn't tell it from a table
// without keys.
KeyTableBytes FactoryKeyboardKeyTable(uint16_t productId) {
    const DeviceModel* model = FindKeyboardModel(productId);
    return model ? FactoryKeyboardKeyTable(*model) : KeyTableBytes{};
}

// Gives the position in kVirtualKeyMap, not the code. The flags matter for Enter alone and are
// ignored for every other key. The swap has to come before the search, as both Enter keys arrive
// with the same virtual key.
std::optional<size_t> findByVirtualKey(uint16_t virtualKey, uint32_t flags) {
    // The keypad Enter comes as Enter with the extended flag, pressed or released.
    if (virtualKey == kVirtualKeyEnter && (flags == 0x01 || flags == 0x81)) virtualKey = kVirtualKeyKeypadEnter;
    // The first match wins: virtual key 0xB5 is in rows 120 and 121 and gives 120.
    for (size_t r = 0; r < kVirtualKeyMap.size(); ++r)
        if (kVirtualKeyMap[r].virtualKey == virtualKey) return r;
    return std::nullopt;
}

// Like findByVirtualKey, but refuses the consumer and system rows. One comparison is enough only
// while the keyboard rows stay together at the front of the map, so add new keyboard rows ahead of
// the consumer ones.
std::optional<size_t> findKeyboardRow(uint16_t virtualKey, uint32_t flags) {
    const std::optional<size_t> row = findByVirtualKey(virtualKey, flags);
    if (row && *row < kKeyboardRowCount) return row;
    return std::nullopt;
}

// Doesn't compare the type, so the caller must pick the table that belongs to the code's type.
// Where two entries have the same parameters the lower index is returned.
std::optional<size_t> findInTable(const CatalogueTable& table, uint8_t p1, uint8_t p2) {
    for (size_t i = 0; i < table.entries.size(); ++i) {
        const KeyFunction& c = table.entries[i].code;
        // Tables marked p1Only match on the first parameter; in the others both must agree.
        if (c.p1 == p1 && (table.p1Only || c.p2 == p2)) return i;
    }
    return std::nullopt;
}

// Reads a slot's three bytes as type, p1 and p2. A slot outside the table gives a
// default-constructed code, which the caller can't tell from a stored one with the same values.
KeyFunction KeyAt(std::span<const uint8_t> table, size_t slot) {
    // The division counts whole slots only, so leftover bytes are never read as part of a key: 512
    // bytes give 170 slots. An empty table has none.
    if (slot >= table.size() / 3) return {};
    return {table[3 * slot], table[3 * slot + 1], table[3 * slot + 2]};
}

// Has its own range check because KeyAt answers an outside slot with a default-constructed code;
// without it, such a code would count as the default of a slot that doesn't exist.
bool isDefault(size_t slot, const KeyFunction& code, std::span<const uint8_t> defaultTable) {
    return slot < defaultTable.size() / 3 && KeyAt(defaultTable, slot) == code;
}

namespace {

// Turns a missing name into an empty DisplayName, so unnamed table entries need no check by the
// caller.
DisplayName Key(const char* name) {
    if (!name) return {};
    return {DisplayName::LanguageKey, name};
}

// A code the table lacks and an entry without a name both end as an empty DisplayName.
DisplayName FromTable(const CatalogueTable& table, const KeyFunction& code) {
    const std::optional<size_t> i = findInTable(table, code.p1, code.p2);
    return i ? Key(table.entries[*i].name) : DisplayName{};
}

}  // namespace

// Picks the source of the name by type. The result is a language key still to be translated, a
// literal macro name to show as it is, or empty where there is no name.
DisplayName displayName(const KeyFunction& code, std::span<const std::string> macroNames) {
    switch (code.type) {
    case FunctionType::Default:
    case FunctionType::Keyboard:
        // Single keys come first and the office shortcuts second. Ctrl+C (p1 0x01, p2 0x06)
        // matches no row of the map and gets "combo_copy" from the shortcut table.
        for (const VirtualKeyRow& row : kVirtualKeyMap)
            if (row.code.p1 == code.p1 && row.code.p2 == code.p2) return Key(row.name);
        return FromTable(kOfficeShortcuts, code);
    case FunctionType::DevarButton: return FromTable(kDevarButtonFunctions, code);
    // The shift leaves 0 or 1, so the index always fits the two names: p2 of 0x85 gives 1, the
    // right swing. The amount in the lower bits doesn't change the name.
    case FunctionType::HorizontalWheel: return Key(kHorizontalWheelNames[code.p2 >> 7]);
    case FunctionType::VerticalWheel: return Key(kVerticalWheelNames[code.p2 >> 7]);
    case FunctionType::Dpi: return FromTable(kDpiFunctions, code);
    case FunctionType::FireKey: return Key(kFireKeyEntries[0].name);
    case FunctionType::Consumer:
    // The alias type shares the media table, which works because the lookup compares only the
    // parameters.
    case FunctionType::ConsumerAlias: return FromTable(kMediaKeys, code);
    case FunctionType::SystemControl: return FromTable(kSystemKeys, code);
    case FunctionType::Macro:
    case FunctionType::MacroRepeat:
        // p1 is the macro's index. A code can name a macro that the given list doesn't reach, and
        // then it has no name.
        if (code.p1 < macroNames.size()) return {DisplayName::Literal, macroNames[code.p1]};
        return {};
    // p1 comes from the stored code and may be above 3, so it is checked before it indexes the
    // names.
    case FunctionType::Gun: return code.p1 < kGunNames.size() ? Key(kGunNames[code.p1]) : DisplayName{};
    case FunctionType::Reserved15:
    case 0x50:
    case 0x60:
    case FunctionType::Special:
    case 0xB0:
    case 0xC0: return {};  // valid codes without a name of their own
    // Types not listed above share this one label; the known types without a name return empty
    // instead.
    default: return Key("close_text");
    }
}

// Builds the same two forms as the macro page: MacroRepeat keeps a count in p2, Macro keeps a play
// mode there.
KeyFunction MacroFunction(MacroEndStyle style, uint8_t macro, uint8_t count) {
    switch (style) {
    // Only this style uses count, and it is passed on as given; the lower bound of 1 is applied in
    // BuildTabCode, not here.
    case MacroEndStyle::FixedCount: return {FunctionType::MacroRepeat, macro, count};
    case MacroEndStyle::UntilPressedAgain: return {FunctionType::Macro, macro, kMacroPlayUntilPressedAgain};
    // Leaves the switch for the return below, which also gives any value outside the enumerators a
    // defined result.
    case MacroEndStyle::UntilReleased: break;
    }
    return {FunctionType::Macro, macro, kMacroPlayUntilReleased};
}

}  // namespace tavrix
