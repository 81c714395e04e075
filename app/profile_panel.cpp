// The mouse profile panel's placements, in the skin's pixels.
#include "app/profile_panel.h"

#include "platform/variant.h"
#include "profiles/profile_set.h"

namespace tavrix::app {
namespace {

// Shows, hides and places the parts of the profile panel: the panel itself, the menu beside the
// selected list entry and the edit field laid over an entry being renamed. Positions are computed
// from the selected index and a fixed row height, so the constants must agree with the layout. The
// functions work on the window in ProfileUi, and the menu and renaming do nothing without a
// selection.
constexpr const char* kListEdit = "list_edit";
constexpr const char* kMenuPanel = "menu_clicked";
constexpr const char* kConfigPanel = "config_display";
constexpr int kListEntryHeight = 20;
constexpr int kListTop = 57;
constexpr int kListWidth = 264;
constexpr int kPanelHeight = 600;
constexpr int kItemMenuWidth = 61, kItemMenuHeight = 64;

ui::Control* PanelList(ProfileUi& ui) {
    return ui.window ? ui.window->FindControl(kMouseDeviceSet.listControl) : nullptr;
}

}  // namespace

void ShowProfilePanel(ProfileUi& ui, bool show) {
    if (!ui.window) return;
    ui::Window& window = *ui.window;
    ui::WithControl(window, kConfigPanel, [&](ui::Control& c) {
        if (show) c.SetPosition(ui::Rect{0, 0, kListWidth, kPanelHeight});
        c.SetVisible(show);
    });
    ui::WithControl(window, "close_label", [&](ui::Control& c) { c.SetVisible(show); });
    // The item menu of the list goes with the list.
    if (!show) ui::WithControl(window, kMenuPanel, [](ui::Control& c) { c.SetVisible(false); });
}

void HideProfileItemMenu(ProfileUi& ui) {
    // Hidden by an empty rectangle, while ShowProfilePanel clears the visibility;
    // ShowProfileItemMenu therefore sets both again.
    if (ui.window) ui::WithControl(*ui.window, kMenuPanel, [](ui::Control& c) { c.SetPosition(ui::Rect{}); });
}

void ShowProfileItemMenu(ProfileUi& ui) {
    ui::Control* list = PanelList(ui);
    const int k = list ? list->SelectedIndex() : -1;
    // This also covers a missing window, as PanelList then returns null; ui.window can be used
    // below.
    if (k < 0) return;
    const ui::Rect l = list->Position();
    ui::WithControl(*ui.window, kMenuPanel, [&](ui::Control& c) {
        // The menu opens at the list's right edge, level with the bottom of the selected row: for
        // a list at y 57 and index 2 that is 57 + 20 * 3 = 117.
        c.SetPosition(ui::Rect{l.x + l.width, l.y + kListEntryHeight * (k + 1), kItemMenuWidth, kItemMenuHeight});
        c.SetVisible(true);
    });
}

void StartRenameDevarProfile(ProfileUi& ui) {
    ui::Control* list = PanelList(ui);
    if (!list || list->SelectedIndex() < 0) return;
    // The index is stored in ui, so it outlasts this call and does not depend on a later
    // selection.
    ui.renaming = list->SelectedIndex();
    const std::string text = list->ItemText(ui.renaming);
    ui::WithControl(*ui.window, kListEdit, [&](ui::Control& c) {
        c.SetText(text);
        // The field covers the row exactly: index 2 puts it at 57 + 20 * 2 = 97.
        c.SetPosition(ui::Rect{0, kListTop + kListEntryHeight * ui.renaming, kListWidth, kListEntryHeight});
        c.SetVisible(true);
        c.SetFocus();
    });
}

void CreateDevarProfileInPanel(ProfileUi& ui) {
    CreateDevarProfile(ui);
    if (kReducedVariant) ShowProfilePanel(ui, true);
}

}  // namespace tavrix::app
