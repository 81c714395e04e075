// The rows of the profile lists: the mouse profile panel with its list, item menu and
// commands, and the profile combos of every page.
#include "app/dispatch.h"
#include "app/main_wnd.h"
#include "app/profile_panel.h"
#include "app/program_links.h"
#include "profiles/profile_set.h"

namespace tavrix::app {
namespace {

// The rows of this page act on the profile side of the window; without a window, nothing.
ProfileUi* Profiles(const RouteCall& c) {
    return c.target.profiles && c.target.profiles->window ? c.target.profiles : nullptr;
}

template <void (*Op)(ProfileUi&)>
void Run(const RouteCall& c) {
    if (ProfileUi* ui = Profiles(c)) Op(*ui);
}

// The item menu's commands close it first.
template <void (*Op)(ProfileUi&)>
void FromItemMenu(const RouteCall& c) {
    if (ProfileUi* ui = Profiles(c)) {
        HideProfileItemMenu(*ui);
        Op(*ui);
    }
}

void OpenPanel(const RouteCall& c) {
    if (ProfileUi* ui = Profiles(c)) ShowProfilePanel(*ui, true);
}

void ClosePanel(const RouteCall& c) {
    if (ProfileUi* ui = Profiles(c)) ShowProfilePanel(*ui, false);
}

// The label hands the focus on first: the next click raises it again, and a message box of the
// command gives the focus back to the list, not to the label (which would run it once more).
void NewFromLabel(const RouteCall& c) {
    ProfileUi* ui = Profiles(c);
    if (!ui) return;
    ui::WithControl(*ui->window, kMouseDeviceSet.listControl, [](ui::Control& list) { list.SetFocus(); });
    CreateDevarProfileInPanel(*ui);
}

// The set a list shows: the row's own list, or the list it stands for.
const ProfileSet* SetOf(const RouteCall& c) { return ProfileSetOfList(c.row.target ? c.row.target : c.row.control); }

// A list's selection applies the entry selected, a user's pick (also of the entry the list shows
// already) the entry picked. A selection the program made itself (filling a list) is neither.
void Choose(const RouteCall& c) {
    ProfileUi* ui = Profiles(c);
    const ProfileSet* set = SetOf(c);
    if (!ui || !set || ui->quiet) return;
    if (c.n.type == ui::kEventItemClick)
        PickProfile(*ui, *set, static_cast<int>(c.n.wParam));
    else
        SelectProfile(*ui, *set);
}

// The panel's list also closes its item menu when its selection changes.
void ChooseInPanel(const RouteCall& c) {
    ProfileUi* ui = Profiles(c);
    if (ui && !ui->quiet && c.n.type == ui::kEventItemSelect) HideProfileItemMenu(*ui);
    Choose(c);
}

// The link button of a watched list opens the program chooser for the entry it shows; the
// link check, shown only while the entry is linked, unlinks it when cleared (the program
// clears it itself only for an entry that is not linked: unlinking that changes nothing).
void ChooseProgram(const RouteCall& c) {
    ProfileUi* ui = Profiles(c);
    const ProfileSet* set = WatchedSetOfControl(c.n.senderName, "_profile_link_btn");
    if (ui && set && c.target.shell) ChooseLinkedProgram(*ui, *set, c.target.shell->Foreground());
}

void LinkCheck(const RouteCall& c) {
    ProfileUi* ui = Profiles(c);
    const ProfileSet* set = WatchedSetOfControl(c.n.senderName, "_profile_link_check");
    if (!ui || !set || !c.n.sender) return;
    if (!c.n.sender->Checked()) UnlinkSelectedProfile(*ui, *set);
}

constexpr Route kClicks[] = {
    {"config_delete_btn", "DeleteDevarProfile", FromItemMenu<DeleteDevarProfile>},
    {"config_delete_btn1", "DeleteDevarProfile", FromItemMenu<DeleteDevarProfile>},
    {"config_edit_btn", "StartRenameDevarProfile", FromItemMenu<StartRenameDevarProfile>},
    {"config_edit_btn1", "StartRenameDevarProfile", FromItemMenu<StartRenameDevarProfile>},
    {"config_copy_btn", "CopyDevarProfile", FromItemMenu<CopyDevarProfile>},
    {"config_copy_btn1", "CopyDevarProfile", FromItemMenu<CopyDevarProfile>},
    {"new_config_btn", "CreateDevarProfileInPanel", Run<CreateDevarProfileInPanel>},
    {"recover_btn", "RestoreDevarDefaults", Run<RestoreDevarDefaults>},
    {"config_btn", "ShowProfilePanel", OpenPanel},
    {"config_close_btn", "ShowProfilePanel", ClosePanel},
    {"ms_device_profile_link_btn", "ChooseLinkedProgram", ChooseProgram},
    {"ms_key_profile_link_btn", "ChooseLinkedProgram", ChooseProgram},
    {"kb_device_profile_link_btn", "ChooseLinkedProgram", ChooseProgram},
    {"kb_key_profile_link_btn", "ChooseLinkedProgram", ChooseProgram},
    {"mp_deng_profile_link_btn", "ChooseLinkedProgram", ChooseProgram},
};

// Selections ("itemselect") and picks ("itemclick") in the profile lists.
constexpr Route kLists[] = {
    {"config_list", "SelectProfile, PickProfile", ChooseInPanel},
    {"ms_device_profile_combo", "SelectProfile, PickProfile", Choose, "config_list"},
    {"ms_deng_profile_combo", "SelectProfile, PickProfile", Choose},
    {"ms_key_profile_combo", "SelectProfile, PickProfile", Choose},
    {"kb_device_profile_combo", "SelectProfile, PickProfile", Choose},
    {"kb_deng_profile_combo", "SelectProfile, PickProfile", Choose},
    {"kb_key_profile_combo", "SelectProfile, PickProfile", Choose},
    {"mp_deng_profile_combo", "SelectProfile, PickProfile", Choose},
};

constexpr Route kMenus[] = {
    {"config_list", "ShowProfileItemMenu", Run<ShowProfileItemMenu>},
};

constexpr Route kFocus[] = {
    {"config_btn", "ShowProfilePanel", OpenPanel},
    {"new_label", "CreateDevarProfileInPanel", NewFromLabel},
    {"close_label", "ShowProfilePanel", ClosePanel},
};

// The link check of each watched list ("selectchanged").
constexpr Route kLinkChecks[] = {
    {"ms_device_profile_link_check", "UnlinkSelectedProfile", LinkCheck},
    {"ms_key_profile_link_check", "UnlinkSelectedProfile", LinkCheck},
    {"kb_device_profile_link_check", "UnlinkSelectedProfile", LinkCheck},
    {"kb_key_profile_link_check", "UnlinkSelectedProfile", LinkCheck},
    {"mp_deng_profile_link_check", "UnlinkSelectedProfile", LinkCheck},
};

// Leaving the rename edit ("killfocus") finishes the rename, and so does Enter ("return").
constexpr Route kRenameEdit[] = {
    {"list_edit", "FinishRenameDevarProfile", Run<FinishRenameDevarProfile>},
};

constexpr EventRoutes kEvents[] = {
    {ui::kEventClick, kClicks},      {ui::kEventItemSelect, kLists},         {ui::kEventItemClick, kLists},
    {ui::kEventMenu, kMenus},        {ui::kEventSetFocus, kFocus},           {ui::kEventKillFocus, kRenameEdit},
    {ui::kEventReturn, kRenameEdit}, {ui::kEventSelectChanged, kLinkChecks},
};

}  // namespace

const PageRoutes kProfileRoutes = {"profile lists", kEvents};

}  // namespace tavrix::app
