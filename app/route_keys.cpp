// The rows of the mouse and keyboard key pages: the mouse picture and its menu, the function
// tabs of both devices and the keyboard's key controls.
#include <algorithm>

#include "app/key_pages.h"
#include "app/key_routes.h"

namespace tavrix::app {
namespace {

bool KeyboardRow(const KeyRouteCall& c) { return c.n.senderName.size() > 2 && (c.n.senderName[0] == 'k' || c.n.senderName[0] == 'K'); }
int Index(const KeyRouteCall& c) { return static_cast<int>(c.n.wParam); }

void OpenMenu(const KeyRouteCall& c) {
    // Button 1 is the left button and has no menu.
    if (c.number >= 2 && c.number <= 7) c.pages.OpenPictureMenu(c.number);
}
void Assign(const KeyRouteCall& c) { c.pages.AssignFromMenu(c.n.senderName); }
void Hover(const KeyRouteCall& c) { c.pages.HoverMenuEntry(c.n.senderName); }
void ButtonOver(const KeyRouteCall& c) {
    c.pages.HoverButton(c.number, true);
    if (c.pages.PictureMenuOpen()) c.pages.HoverMenuEntry("");
}
void ButtonOut(const KeyRouteCall& c) { c.pages.HoverButton(c.number, false); }
void DevarSlot(const KeyRouteCall& c) { c.pages.ChooseSlot(false, c.number); }
void KeyboardKey(const KeyRouteCall& c) { c.pages.ChooseKeyboardKey(c.number); }
void Category(const KeyRouteCall& c) { c.pages.SelectCategory(KeyboardRow(c), Index(c)); }
void TabList(const KeyRouteCall& c) { c.pages.TabListChanged(KeyboardRow(c), c.number); }
void TabField(const KeyRouteCall& c) { c.pages.TabFieldChanged(KeyboardRow(c), c.number); }
void Apply(const KeyRouteCall& c) { c.pages.ApplyTabs(KeyboardRow(c)); }
void Default(const KeyRouteCall& c) { c.pages.RestoreDefault(KeyboardRow(c)); }

constexpr KeyRoute kRows[] = {
    {ui::kEventClick, "devar_key_", "OpenPictureMenu", OpenMenu},
    {ui::kEventClick, "left_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "middle_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "right_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "forward_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "back_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "left_key_double_click", "AssignFromMenu", Assign},
    {ui::kEventClick, "function_close_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "gunlun_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "marco_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "DPI_key_add", "AssignFromMenu", Assign},
    {ui::kEventClick, "DPI_key_sub", "AssignFromMenu", Assign},
    {ui::kEventClick, "DPI_key_loop", "AssignFromMenu", Assign},
    {ui::kEventClick, "open_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "new_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "cancel_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "save_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "copy_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "cut_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "paste_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "all_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "print_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "repeat_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "open_play_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "play_pause_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "previous_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "next_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "voice_sub_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "voice_add_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "quiet_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "stop_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "web_page_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "computer_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "close_find_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "show_desktop_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "run_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "max_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "min_key", "AssignFromMenu", Assign},
    {ui::kEventClick, "ms_key_", "ChooseSlot", DevarSlot},
    {ui::kEventClick, "kb_key_", "ChooseKeyboardKey", KeyboardKey},
    {ui::kEventClick, "ms_key_fct_apply", "ApplyTabs", Apply},
    {ui::kEventClick, "kb_key_fct_apply", "ApplyTabs", Apply},
    {ui::kEventClick, "ms_key_fct_default", "RestoreDefault", Default},
    {ui::kEventClick, "kb_key_fct_default", "RestoreDefault", Default},
    {ui::kEventMouseEnter, "devar_key_", "HoverButton", ButtonOver},
    {ui::kEventMouseLeave, "devar_key_", "HoverButton", ButtonOut},
    {ui::kEventMouseEnter, "left_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "middle_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "right_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "forward_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "back_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "left_key_double_click", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "function_close_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "gunlun_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "marco_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "switch_DPI_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "media_set_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "office_key", "HoverMenuEntry", Hover},
    {ui::kEventMouseEnter, "window_manager_key", "HoverMenuEntry", Hover},
    {ui::kEventItemSelect, "ms_key_fct_combo", "SelectCategory", Category},
    {ui::kEventItemSelect, "kb_key_fct_combo", "SelectCategory", Category},
    {ui::kEventItemSelect, "ms_key_fct_combo_", "AssignFromTabs", TabList},
    {ui::kEventItemSelect, "kb_key_fct_combo_", "AssignFromTabs", TabList},
    {ui::kEventTextChanged, "ms_key_fct_edit_", "ClampTabField", TabField},
    {ui::kEventTextChanged, "kb_key_fct_edit_", "ClampTabField", TabField},
};

}  // namespace

const std::span<const KeyRoute> kKeyPageRoutes = kRows;

bool KeyRouteMatches(const KeyRoute& row, std::string_view name, int& number) {
    const std::string_view control = row.control;
    number = 0;
    if (control.empty() || control.back() != '_') return ui::SameName(control, name);
    if (name.size() <= control.size() || !ui::SameName(name.substr(0, control.size()), control)) return false;
    const std::string_view digits = name.substr(control.size());
    if (digits.size() > 6) return false;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return false;
        number = number * 10 + (ch - '0');
    }
    return true;
}

const KeyRoute* RouteKeyPages(KeyPages& pages, const ui::Notification& n) {
    // A click anywhere but on the menu closes the picture menu.
    if (n.type == ui::kEventClick) pages.ClickElsewhere(n.senderName);
    for (const auto& rows : {kKeyPageRoutes, kMacroPageRoutes, kCursorPageRoutes})
        for (const KeyRoute& row : rows) {
            int number = 0;
            if (n.type != row.event || !KeyRouteMatches(row, n.senderName, number)) continue;
            row.handler(KeyRouteCall{pages, n, number});
            return &row;
        }
    return nullptr;
}

}  // namespace tavrix::app
