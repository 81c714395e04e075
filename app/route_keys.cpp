// The rows of the mouse and keyboard key pages: the mouse picture and its menu, the function
// tabs of both devices and the keyboard's key controls.
#include "app/dispatch.h"
#include "app/key_pages.h"
#include "lighting/light_settings.h"

namespace tavrix::app {
namespace {

bool KeyboardRow(const RouteCall& c) {
    return c.n.senderName.size() > 2 && (c.n.senderName[0] == 'k' || c.n.senderName[0] == 'K');
}
int Index(const RouteCall& c) { return static_cast<int>(c.n.wParam); }

template <void (*Op)(KeyPage&, const RouteCall&)>
void Run(const RouteCall& c) {
    if (c.target.keys) Op(c.target.keys->Key(), c);
}

void OpenMenu(KeyPage& p, const RouteCall& c) {
    // Button 1 is the left button and has no menu.
    if (c.number >= 2 && c.number <= 7) p.OpenPictureMenu(c.number);
}
void Assign(KeyPage& p, const RouteCall& c) { p.AssignFromMenu(c.n.senderName); }
void Hover(KeyPage& p, const RouteCall& c) { p.HoverMenuEntry(c.n.senderName); }
void ButtonOver(KeyPage& p, const RouteCall& c) {
    p.HoverButton(c.number, true);
    if (p.PictureMenuOpen()) p.HoverMenuEntry("");
}
void ButtonOut(KeyPage& p, const RouteCall& c) { p.HoverButton(c.number, false); }
void DevarSlot(KeyPage& p, const RouteCall& c) { p.ChooseSlot(false, c.number); }
void Category(KeyPage& p, const RouteCall& c) { p.SelectCategory(KeyboardRow(c), Index(c)); }
void TabList(KeyPage& p, const RouteCall& c) { p.TabListChanged(KeyboardRow(c), c.number); }
void TabField(KeyPage& p, const RouteCall& c) { p.TabFieldChanged(KeyboardRow(c), c.number); }
void Apply(KeyPage& p, const RouteCall& c) { p.ApplyTabs(KeyboardRow(c)); }
void Default(KeyPage& p, const RouteCall& c) { p.RestoreDefault(KeyboardRow(c)); }

// One keyboard serves the light and key pages: the light page paints the key (only in a custom
// mode and while the key page is not the one open), then the key page chooses it.
void KeyboardKey(const RouteCall& c) {
    if (c.target.lighting && !c.target.lighting->Quiet()) c.target.lighting->PaintKey(c.number);
    if (c.target.keys) c.target.keys->Key().ChooseKeyboardKey(c.number);
}

// The button that shows and hides the function tabs.
void Panel(const RouteCall& c) {
    if (c.target.window) TogglePanel(*c.target.window, c.row.control, c.row.target);
}

// The picture's front and side views: the check chosen shows its page of the picture and clears
// the other (whose clearing changes nothing).
template <int Page>
void PictureView(const RouteCall& c) {
    const bool chosen = c.n.sender ? c.n.sender->Checked() : c.n.wParam != 0;
    if (!c.target.window || !chosen) return;
    ui::Window& w = *c.target.window;
    ui::WithControl(w, "DevarFront_check", [](ui::Control& b) { b.SetChecked(Page == 0); });
    ui::WithControl(w, "DevarSide_check", [](ui::Control& b) { b.SetChecked(Page == 1); });
    ui::WithControl(w, "devar_tab", [](ui::Control& t) { t.SelectTab(Page); });
}

// A click anywhere but on the picture menu closes it.
void CloseMenuOnClickElsewhere(RouteTarget& target, const ui::Notification& n) {
    if (target.keys && n.type == ui::kEventClick) target.keys->Key().ClickElsewhere(n.senderName);
}

constexpr Route kClicks[] = {
    {"devar_key_", "OpenPictureMenu", Run<OpenMenu>},
    {"left_key", "AssignFromMenu", Run<Assign>},
    {"middle_key", "AssignFromMenu", Run<Assign>},
    {"right_key", "AssignFromMenu", Run<Assign>},
    {"forward_key", "AssignFromMenu", Run<Assign>},
    {"back_key", "AssignFromMenu", Run<Assign>},
    {"left_key_double_click", "AssignFromMenu", Run<Assign>},
    {"function_close_key", "AssignFromMenu", Run<Assign>},
    {"gunlun_key", "AssignFromMenu", Run<Assign>},
    {"marco_key", "AssignFromMenu", Run<Assign>},
    {"DPI_key_add", "AssignFromMenu", Run<Assign>},
    {"DPI_key_sub", "AssignFromMenu", Run<Assign>},
    {"DPI_key_loop", "AssignFromMenu", Run<Assign>},
    {"open_key", "AssignFromMenu", Run<Assign>},
    {"new_key", "AssignFromMenu", Run<Assign>},
    {"cancel_key", "AssignFromMenu", Run<Assign>},
    {"save_key", "AssignFromMenu", Run<Assign>},
    {"copy_key", "AssignFromMenu", Run<Assign>},
    {"cut_key", "AssignFromMenu", Run<Assign>},
    {"paste_key", "AssignFromMenu", Run<Assign>},
    {"all_key", "AssignFromMenu", Run<Assign>},
    {"print_key", "AssignFromMenu", Run<Assign>},
    {"repeat_key", "AssignFromMenu", Run<Assign>},
    {"open_play_key", "AssignFromMenu", Run<Assign>},
    {"play_pause_key", "AssignFromMenu", Run<Assign>},
    {"previous_key", "AssignFromMenu", Run<Assign>},
    {"next_key", "AssignFromMenu", Run<Assign>},
    {"voice_sub_key", "AssignFromMenu", Run<Assign>},
    {"voice_add_key", "AssignFromMenu", Run<Assign>},
    {"quiet_key", "AssignFromMenu", Run<Assign>},
    {"stop_key", "AssignFromMenu", Run<Assign>},
    {"web_page_key", "AssignFromMenu", Run<Assign>},
    {"computer_key", "AssignFromMenu", Run<Assign>},
    {"close_find_key", "AssignFromMenu", Run<Assign>},
    {"show_desktop_key", "AssignFromMenu", Run<Assign>},
    {"run_key", "AssignFromMenu", Run<Assign>},
    {"max_key", "AssignFromMenu", Run<Assign>},
    {"min_key", "AssignFromMenu", Run<Assign>},
    {"ms_key_", "ChooseSlot", Run<DevarSlot>},
    {"kb_key_", "PaintKey, ChooseKeyboardKey", KeyboardKey},
    {"ms_key_fct_apply", "ApplyTabs", Run<Apply>},
    {"kb_key_fct_apply", "ApplyTabs", Run<Apply>},
    {"ms_key_fct_default", "RestoreDefault", Run<Default>},
    {"kb_key_fct_default", "RestoreDefault", Run<Default>},
    {"btn_distribute", "TogglePanel", Panel, "devar_key_distribute"},
};

// Check boxes report their clicks as selection changes.
constexpr Route kSelections[] = {
    {"DevarFront_check", "PictureView", PictureView<0>},
    {"DevarSide_check", "PictureView", PictureView<1>},
};

// Hovering the picture's buttons shows their highlighted images; hovering the menu's entries
// opens and closes the sub-lists.
constexpr Route kEnters[] = {
    {"devar_key_", "HoverButton", Run<ButtonOver>},
    {"left_key", "HoverMenuEntry", Run<Hover>},
    {"middle_key", "HoverMenuEntry", Run<Hover>},
    {"right_key", "HoverMenuEntry", Run<Hover>},
    {"forward_key", "HoverMenuEntry", Run<Hover>},
    {"back_key", "HoverMenuEntry", Run<Hover>},
    {"left_key_double_click", "HoverMenuEntry", Run<Hover>},
    {"function_close_key", "HoverMenuEntry", Run<Hover>},
    {"gunlun_key", "HoverMenuEntry", Run<Hover>},
    {"marco_key", "HoverMenuEntry", Run<Hover>},
    {"switch_DPI_key", "HoverMenuEntry", Run<Hover>},
    {"media_set_key", "HoverMenuEntry", Run<Hover>},
    {"office_key", "HoverMenuEntry", Run<Hover>},
    {"window_manager_key", "HoverMenuEntry", Run<Hover>},
};

constexpr Route kLeaves[] = {
    {"devar_key_", "HoverButton", Run<ButtonOut>},
};

constexpr Route kLists[] = {
    {"ms_key_fct_combo", "SelectCategory", Run<Category>},
    {"kb_key_fct_combo", "SelectCategory", Run<Category>},
    {"ms_key_fct_combo_", "AssignFromTabs", Run<TabList>},
    {"kb_key_fct_combo_", "AssignFromTabs", Run<TabList>},
};

constexpr Route kEdits[] = {
    {"ms_key_fct_edit_", "TabFieldChanged", Run<TabField>},
    {"kb_key_fct_edit_", "TabFieldChanged", Run<TabField>},
};

constexpr EventRoutes kEvents[] = {
    {ui::kEventClick, kClicks},     {ui::kEventMouseEnter, kEnters}, {ui::kEventMouseLeave, kLeaves},
    {ui::kEventItemSelect, kLists}, {ui::kEventTextChanged, kEdits}, {ui::kEventSelectChanged, kSelections},
};

}  // namespace

const PageRoutes kKeyRoutes = {"key pages", kEvents, {}, CloseMenuOnClickElsewhere};

}  // namespace tavrix::app
