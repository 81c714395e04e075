// Button assignment without a screen: tab categories and codes, field clamps, picture menu.
#include "keys/assignment.h"

#include <algorithm>
#include <cstdlib>

namespace tavrix {
namespace {

// Turns what the function tabs of a key-assignment screen hold into a three-part key code (type,
// p1, p2) and finds the tab item that shows an existing code. Two category lists, one for mice and
// one for keyboards, drive both directions: BuildTabCode looks up the item's type and fills the
// parameters from list choices and number fields, while TabItemForCode searches the same lists by
// type. The picture menu is plain constant data, looked up by control name without regard to ASCII
// case. Nothing here keeps state between calls, and bad input gives an empty result or a clamped
// number.
constexpr uint8_t kMouseCategories[] = {
    FunctionType::Default,       FunctionType::DevarButton, FunctionType::HorizontalWheel,
    FunctionType::VerticalWheel, FunctionType::Dpi,         FunctionType::FireKey,
    FunctionType::Keyboard,      FunctionType::Consumer,    FunctionType::SystemControl,
    FunctionType::Macro,         FunctionType::Gun,         FunctionType::Keyboard,
};
// The position in the list is the item number, so a moved entry changes what a selection means.
// Keyboard stands in both lists twice, once for single-key capture and once for the office
// shortcuts.
constexpr uint8_t kKeyboardCategories[] = {
    FunctionType::Default,       FunctionType::Keyboard, FunctionType::DevarButton, FunctionType::HorizontalWheel,
    FunctionType::VerticalWheel, FunctionType::Dpi,      FunctionType::FireKey,     FunctionType::Consumer,
    FunctionType::SystemControl, FunctionType::Macro,    FunctionType::Keyboard,
};
// These must follow the two Keyboard positions in the lists above. A shifted list without a change
// here would make BuildTabCode read the captured key where an office shortcut was chosen, or the
// reverse.
constexpr int kMouseCaptureItem = 6, kMouseOfficeItem = 11;
constexpr int kKeyboardCaptureItem = 1, kKeyboardOfficeItem = 10;

// The table entry behind a list selection. A list without a selection holds -1, which is refused
// before the cast to size_t could turn it into a huge index.
std::optional<KeyFunction> Entry(const CatalogueTable& table, int item) {
    if (item < 0 || static_cast<size_t>(item) >= table.entries.size()) return std::nullopt;
    return table.entries[static_cast<size_t>(item)].code;
}

// A wheel: the entry of the chosen direction seeds the type; both parameters come from the
// fields (direction bit 7 of p2 for item 1).
KeyFunction Wheel(const CatalogueTable& table, int direction, int amount, int high, int low) {
    // Direction 1 takes the second entry, any other value the first. Only the type of that entry
    // survives, since p1 and p2 are both replaced below.
    const bool second = direction == 1;
    KeyFunction code = table.entries[second ? 1 : 0].code;
    // The mask keeps the amount out of bit 7, which carries the direction: amount 5 with direction
    // 1 gives 0x85, with direction 0 it gives 0x05.
    code.p2 = static_cast<uint8_t>((amount & 0x7F) | (second ? 0x80 : 0));
    // Two four-bit values share p1: high 2 and low 3 give 0x23.
    code.p1 = static_cast<uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
    return code;
}

// The second column ties an item to its list: the main picture menu or one of the lists that
// kSubMenus opens. Only items with MenuAction::Code carry a function to write; the others hold a
// default-constructed code, so check the action before using it. Consumer codes store the usage's
// low byte in p1 and the high byte in p2, so 0x83, 0x01 is usage 0x0183.
constexpr MenuItemDef kMenuItems[] = {
    {"left_key", kPictureMenu, MenuAction::Code, {FunctionType::DevarButton, kButtonLeft, 0}},
    {"middle_key", kPictureMenu, MenuAction::Code, {FunctionType::DevarButton, kButtonMiddle, 0}},
    {"right_key", kPictureMenu, MenuAction::Code, {FunctionType::DevarButton, kButtonRight, 0}},
    {"forward_key", kPictureMenu, MenuAction::Code, {FunctionType::DevarButton, kButtonForward, 0}},
    {"back_key", kPictureMenu, MenuAction::Code, {FunctionType::DevarButton, kButtonBack, 0}},
    {"left_key_double_click", kPictureMenu, MenuAction::Code, kDoubleClickFunction},
    {"function_close_key", kPictureMenu, MenuAction::Code, kButtonOffFunction},
    {"gunlun_key", kPictureMenu, MenuAction::KeySetDialog, {}},
    {"marco_key", kPictureMenu, MenuAction::MacroDialog, {}},
    {"DPI_key_add", "DPI_key_list", MenuAction::Code, {FunctionType::Dpi, 0x01, 0}},
    {"DPI_key_sub", "DPI_key_list", MenuAction::Code, {FunctionType::Dpi, 0x02, 0}},
    {"DPI_key_loop", "DPI_key_list", MenuAction::Code, {FunctionType::Dpi, 0x03, 0}},
    {"open_key", "office_key_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftCtrl, 0x12}},
    {"new_key", "office_key_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftCtrl, 0x11}},
    {"cancel_key", "office_key_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftCtrl, 0x1D}},
    {"save_key", "office_key_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftCtrl, 0x16}},
    {"copy_key", "office_key_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftCtrl, 0x06}},
    {"cut_key", "office_key_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftCtrl, 0x1B}},
    {"paste_key", "office_key_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftCtrl, 0x19}},
    {"all_key", "office_key_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftCtrl, 0x04}},
    {"print_key", "office_key_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftCtrl, 0x13}},
    {"repeat_key", "office_key_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftCtrl, 0x09}},
    {"open_play_key", "media_key_list", MenuAction::Code, {FunctionType::Consumer, 0x83, 0x01}},
    {"play_pause_key", "media_key_list", MenuAction::Code, {FunctionType::Consumer, 0xCD, 0x00}},
    {"previous_key", "media_key_list", MenuAction::Code, {FunctionType::Consumer, 0xB6, 0x00}},
    {"next_key", "media_key_list", MenuAction::Code, {FunctionType::Consumer, 0xB5, 0x00}},
    {"voice_sub_key", "media_key_list", MenuAction::Code, {FunctionType::Consumer, 0xEA, 0x00}},
    {"voice_add_key", "media_key_list", MenuAction::Code, {FunctionType::Consumer, 0xE9, 0x00}},
    {"quiet_key", "media_key_list", MenuAction::Code, {FunctionType::Consumer, 0xE2, 0x00}},
    {"stop_key", "media_key_list", MenuAction::Code, {FunctionType::Consumer, 0x26, 0x02}},
    {"web_page_key", "window_manager_list", MenuAction::Code, {FunctionType::Consumer, 0x23, 0x02}},
    {"computer_key", "window_manager_list", MenuAction::Code, {FunctionType::Consumer, 0x94, 0x01}},
    {"close_find_key", "window_manager_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftAlt, 0x3D}},
    {"show_desktop_key", "window_manager_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftWin, 0x07}},
    {"run_key", "window_manager_list", MenuAction::Code, {FunctionType::Keyboard, kModLeftWin, 0x15}},
    {"max_key", "window_manager_list", MenuAction::LabelOnly, {}},
    {"min_key", "window_manager_list", MenuAction::LabelOnly, {}},
};

// The left edge of 360 puts each sub-list just right of the picture menu, whose right edge is 359.
// Add the menu's top to the vertical values: with a top of 162 the media list spans 300 to 435.
constexpr SubMenu kSubMenus[] = {
    {"switch_DPI_key", "DPI_key_list", {360, 120, 455, 174}},
    {"media_set_key", "media_key_list", {360, 138, 457, 273}},
    {"office_key", "office_key_list", {360, 118, 459, 286}},
    {"window_manager_key", "window_manager_list", {360, 135, 457, 223}},
};

// The size check must come first, because std::equal reads as many characters of b as a has.
bool Same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Folds only A to Z, so the result doesn't depend on the locale.
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

}  // namespace

std::optional<uint8_t> TabCategory(bool keyboard, int item) {
    // The span gives both arrays one type, though they differ in length: item 11 exists for the
    // mouse only.
    const std::span<const uint8_t> list = keyboard ? std::span<const uint8_t>(kKeyboardCategories)
                                                   : std::span<const uint8_t>(kMouseCategories);
    if (item < 0 || static_cast<size_t>(item) >= list.size()) return std::nullopt;
    return list[static_cast<size_t>(item)];
}

// The category type can't answer this, because the office shortcuts item has the Keyboard type
// too.
bool IsCaptureItem(bool keyboard, int item) { return item == (keyboard ? kKeyboardCaptureItem : kMouseCaptureItem); }

// The default flag wins over the code's own type, so a slot that still holds its default shows
// item 0 whatever that default is.
int TabItemForCode(bool keyboard, const KeyFunction& code, bool isDefaultCode) {
    if (isDefaultCode) return 0;
    if (code.type == FunctionType::Keyboard) {
        // A shortcut of the office list that is no single key shows in that list.
        bool singleKey = false;
        // A plain C key {Keyboard, 0, 0x06} equals a row and goes to the capture item. Ctrl+C has
        // the modifier and the key in one code, equals no row and is then found among the office
        // shortcuts. A combination found in neither table also goes to the capture item.
        for (const auto& row : kVirtualKeyMap)
            if (row.code == code) singleKey = true;
        if (!singleKey && findInTable(kOfficeShortcuts, code.p1, code.p2))
            return keyboard ? kKeyboardOfficeItem : kMouseOfficeItem;
        return keyboard ? kKeyboardCaptureItem : kMouseCaptureItem;
    }
    // Neither list holds MacroRepeat, as the macro page builds both types.
    const uint8_t type = code.type == FunctionType::MacroRepeat ? FunctionType::Macro : code.type;
    const std::span<const uint8_t> list = keyboard ? std::span<const uint8_t>(kKeyboardCategories)
                                                   : std::span<const uint8_t>(kMouseCategories);
    // Starts at 1 because item 0 is reached through isDefaultCode alone. A type the list lacks,
    // such as Gun on a keyboard, ends in -1.
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i] == type && list[i] != FunctionType::Keyboard) return static_cast<int>(i);
    return -1;
}

// The item picks the type, and each type reads only its own fields of v. An empty result tells the
// caller to leave the slot alone.
std::optional<KeyFunction> BuildTabCode(bool keyboard, int item, const TabValues& v,
                                        std::span<const uint8_t> defaultTable, size_t slot) {
    const auto category = TabCategory(keyboard, item);
    if (!category) return std::nullopt;
    switch (*category) {
    // A slot past the end of the default table gives a default-constructed code here, not an empty
    // optional.
    case FunctionType::Default: return KeyAt(defaultTable, slot);
    case FunctionType::DevarButton: return Entry(kDevarButtonFunctions, v.combo11);
    case FunctionType::HorizontalWheel:
        // The fields don't pair up in number order: 15, 17 and 20 belong to the horizontal wheel,
        // 16, 18 and 19 to the vertical one.
        return Wheel(kHorizontalWheelFunctions, v.combo12, v.edit15, v.edit17, v.edit20);
    case FunctionType::VerticalWheel: return Wheel(kVerticalWheelFunctions, v.combo13, v.edit16, v.edit18, v.edit19);
    case FunctionType::Dpi: return Entry(kDpiFunctions, v.combo14);
    case FunctionType::FireKey:
        // Clamps before the cast, which would otherwise wrap 300 to 44.
        return KeyFunction{FunctionType::FireKey, static_cast<uint8_t>(std::clamp(v.edit11, 0, 255)),
                           static_cast<uint8_t>(std::clamp(v.edit12, 0, 255))};
    case FunctionType::Consumer: return Entry(kMediaKeys, v.combo21);
    case FunctionType::SystemControl: return Entry(kSystemKeys, v.combo22);
    case FunctionType::Macro: {
        // The macro index has to fit p1; -1 means no macro is chosen.
        if (v.combo23 < 0 || v.combo23 > 255) return std::nullopt;
        const auto macro = static_cast<uint8_t>(v.combo23);
        // Item 4 plays a fixed number of times and needs its own type, since p2 then holds the
        // count. The count is at least 1.
        if (v.combo24 == 4)
            return KeyFunction{FunctionType::MacroRepeat, macro, static_cast<uint8_t>(std::clamp(v.edit25, 1, 255))};
        // For the other items p2 is the play mode itself; no selection (-1) becomes mode 0.
        return KeyFunction{FunctionType::Macro, macro, static_cast<uint8_t>(std::clamp(v.combo24, 0, 3))};
    }
    case FunctionType::Gun:
        // Four choices, matching the four entries of kGunNames.
        if (v.combo25 < 0 || v.combo25 > 3) return std::nullopt;
        return KeyFunction{FunctionType::Gun, static_cast<uint8_t>(v.combo25), 0};
    case FunctionType::Keyboard:
        // Without a captured key this is an empty optional, so nothing is written.
        if (IsCaptureItem(keyboard, item)) return v.captured;
        return Entry(kOfficeShortcuts, v.combo26);
    default: return std::nullopt;
    }
}

// The ranges match the bits BuildTabCode has for each field: a whole byte, the seven-bit wheel
// amount, or half a byte. Field 25 starts at 1 because it is a repeat count.
std::optional<FieldLimits> TabFieldLimits(int field) {
    switch (field) {
    case 11:
    case 12: return FieldLimits{0, 255};
    case 15:
    case 16: return FieldLimits{0, 127};
    case 17:
    case 18:
    case 19:
    case 20: return FieldLimits{0, 15};
    case 25: return FieldLimits{1, 255};
    default: return std::nullopt;
    }
}

// Reading stops at the first character that is no digit, so "12a" gives 12 and "-5" gives 0. The
// limits apply last: empty text with limits 1 to 255 gives 1. The minimum must not exceed the
// maximum, as std::clamp requires.
int ClampFieldValue(std::string_view text, FieldLimits limits) {
    // Digits only, as a number field holds; anything else reads 0. Long numbers saturate.
    long long value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        // Capping at every step keeps a long run of digits from overflowing, and the cap still
        // lies above every maximum TabFieldLimits gives.
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1000000);
    }
    if (!digits) value = 0;
    return static_cast<int>(std::clamp<long long>(value, limits.minimum, limits.maximum));
}

std::span<const MenuItemDef> PictureMenuItems() { return kMenuItems; }

// Searches the items of all lists. The entries that open sub-lists are not among them;
// FindSubMenuEntry knows those.
const MenuItemDef* FindMenuItem(std::string_view name) {
    for (const auto& item : kMenuItems)
        if (Same(item.name, name)) return &item;
    return nullptr;
}

std::optional<MenuRect> PictureMenuPlace(int button) {
    static constexpr int kTops[] = {162, 183, 205, 228, 250, 272};
    // The guard must stay ahead of the index below, and its bounds must match the six tops.
    if (button < 2 || button > 7) return std::nullopt;
    const int top = kTops[button - 2];
    // Every place has the same size and only the top moves: button 4 gives 253, 205, 359, 420.
    return MenuRect{253, top, 359, top + 215};
}

std::span<const SubMenu> PictureSubMenus() { return kSubMenus; }

// The list name found here selects the matching rows of PictureMenuItems by their list column.
const SubMenu* FindSubMenuEntry(std::string_view entry) {
    for (const auto& s : kSubMenus)
        if (Same(s.entry, entry)) return &s;
    return nullptr;
}

const char* DefaultButtonLabel(int button) {
    static constexpr const char* kLabels[] = {"Middle Click", "Right Click", "Forward", "Backward", "DPI Loop", "DPI-"};
    // Returns an empty string, not null, so the result can be used as text directly.
    if (button < 2 || button > 7) return "";
    return kLabels[button - 2];
}

std::string KeyTooltip(std::string_view defaultText, std::string_view keySetText, std::string_view assignedText,
                       bool holdsDefault) {
    std::string tip(defaultText);
    // Otherwise the three texts are joined with single spaces, in the order of the parameters.
    if (holdsDefault) return tip;
    tip += ' ';
    tip += keySetText;
    tip += ' ';
    tip += assignedText;
    return tip;
}

}  // namespace tavrix
