// Linking profiles to programs from the pages.
#include "app/program_links.h"

#include <algorithm>

#include "app/app_context.h"
#include "app/msg_wnd.h"
#include "platform/log.h"
#include "profiles/profile_index.h"
#include "profiles/profile_watcher.h"

namespace tavrix::app {
namespace {

// The entry the link controls of the set act on: the one its list shows selected.
int SelectedEntry(const ProfileUi& ui, const ProfileSet& set) {
    const ui::Control* list = ui.window ? ui.window->FindControl(set.listControl) : nullptr;
    return list ? list->SelectedIndex() : -1;
}

std::string Key(int k) { return std::to_string(k); }

}  // namespace

const ProfileSet* WatchedSetOfControl(std::string_view controlName, std::string_view suffix) {
    for (const ProfileWatcherRow& row : kProfileWatchers)
        if (ui::SameName(controlName, std::string(ProfileControlPrefix(*row.set)) + std::string(suffix)))
            return row.set;
    return nullptr;
}

void ShowLinkSupport(ui::Window& window, const ForegroundProcess& foreground) {
    for (const ProfileWatcherRow& row : kProfileWatchers)
        ui::WithControl(window, std::string(ProfileControlPrefix(*row.set)) + "_profile_link_note",
                        [&](ui::Control& c) { c.SetVisible(!foreground.Recognises()); });
}

bool LinkSelectedProfile(ProfileUi& ui, const ProfileSet& set, const std::string& path) {
    const int k = SelectedEntry(ui, set);
    if (k < 0 || !LinkablePath(path)) return false;
    const bool written = EditProfileIndex(set.kind, [&](IniFile& index) {
        return index.SetString(set.linkSection, Key(k), "1") && index.SetString(set.processSection, Key(k), path);
    });
    if (!written) return false;
    if (ui.window) ShowProfileLink(*ui.window, set, ReadProfileLink(set, k));
    return true;
}

bool UnlinkSelectedProfile(ProfileUi& ui, const ProfileSet& set) {
    const int k = SelectedEntry(ui, set);
    if (k < 0 || !WriteLinkFlag(set, k, "0")) return false;
    if (ui.window) {
        ShowProfileLink(*ui.window, set, ReadProfileLink(set, k));
        ui::WithControl(*ui.window, std::string(ProfileControlPrefix(set)) + "_profile_link_name_hor",
                        [](ui::Control& c) { c.SetVisible(false); });
    }
    return true;
}

void ChooseLinkedProgram(ProfileUi& ui, const ProfileSet& set, const ForegroundProcess& foreground) {
    if (SelectedEntry(ui, set) < 0) return;
    auto dialog = Toolkit().CreateWindow("XML_LINK", ui.window, {}, ui::WindowStyle::Dialog);
    if (!dialog) {
        LogDebug("link chooser: no XML_LINK layout");
        return;
    }
    ui::WithControl(*dialog, "link_note", [&](ui::Control& c) { c.SetVisible(!foreground.Recognises()); });
    ui::WithControl(*dialog, "link_program_list", [](ui::Control& list) {
        for (const std::string& program : RunningPrograms())
            list.AddItem(ProgramFileName(program) + "   " + program, program);
    });
    std::string chosen;
    dialog->SetNotifyHandler([&](ui::Window& w, const ui::Notification& n) {
        if (n.type == ui::kEventEscape || n.type == ui::kEventWindowClose) w.Close(0);
        if ((n.type == ui::kEventItemSelect || n.type == ui::kEventItemClick) &&
            ui::SameName(n.senderName, "link_program_list")) {
            const std::string path = n.sender->ItemUserData(n.sender->SelectedIndex());
            ui::WithControl(w, "link_program_edit", [&](ui::Control& c) { c.SetText(path); });
        }
        if (n.type != ui::kEventClick) return;
        if (ui::SameName(n.senderName, "closebtn") || ui::SameName(n.senderName, "cancel_btn")) {
            w.Close(0);
        } else if (ui::SameName(n.senderName, "link_browse_btn")) {
            const std::string file = Toolkit().ChooseFile(&w, Toolkit().LanguageText("ui_link_choose_file"),
                                                          "/usr/bin");
            if (!file.empty()) ui::WithControl(w, "link_program_edit", [&](ui::Control& c) { c.SetText(file); });
        } else if (ui::SameName(n.senderName, "confirm_btn")) {
            ui::Control* edit = w.FindControl("link_program_edit");
            const std::string path = edit ? edit->Text() : std::string();
            if (!LinkablePath(path)) {
                ShowTimedMessage(false, &w, "", "ui_link_bad_program", true);
                return;
            }
            chosen = path;
            w.Close(1);
        }
    });
    dialog->CenterOn(ui.window);
    if (dialog->ShowModal() == 1 && !chosen.empty() && !LinkSelectedProfile(ui, set, chosen))
        ShowTimedMessage(false, ui.window, "", "ui_link_not_saved", true);
}

}  // namespace tavrix::app
