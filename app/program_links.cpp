// Linking profiles to programs from the pages.
#include "app/program_links.h"

#include <algorithm>

#include "app/app_context.h"
#include "app/msg_wnd.h"
#include "platform/desktop_entries.h"
#include "platform/desktop_scripts.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "profiles/profile_index.h"
#include "profiles/profile_watcher.h"

namespace tavrix::app {
namespace {

// The entry the link controls of the set act on: the one its list shows selected.
int SelectedEntry(const ProfileUi& ui, const ProfileSet& set) {
    // No window, no list control and no selection are treated alike: callers take any negative
    // index as nothing to act on and stop.
    const ui::Control* list = ui.window ? ui.window->FindControl(set.listControl) : nullptr;
    return list ? list->SelectedIndex() : -1;
}

// An entry's position in its list is its key in the index file, so the flag and the program of
// entry 3 both sit under "3", each in its own section.
std::string Key(int k) { return std::to_string(k); }

// Whether the backend is a desktop script the user turns on ("kwin", "gnome-shell").
bool ReportedByScript(const ForegroundProcess& foreground) {
    const std::string_view name = foreground.Name();
    return name == "kwin" || name == "gnome-shell";
}

// The backend's name as it appears in language keys ("gnome-shell": "gnome_shell").
std::string KeyName(const ForegroundProcess& foreground) {
    // The hyphen is replaced in a copy used for language keys only; EnableDesktopScript still gets
    // the name as the backend spells it.
    std::string name = foreground.Name();
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

// The chooser's line for a program whose window is open: its title, then its class or file.
std::string OpenProgramText(const OpenProgram& open) {
    // The app id is preferred and the file name stands in when it is empty. Caption "Notes", app
    // id "org.notes" and path "/usr/bin/notes" give "Notes  —  org.notes   /usr/bin/notes";
    // without a caption the line starts at the name, and without a path it ends there.
    const std::string name = !open.program.appId.empty() ? open.program.appId : ProgramFileName(open.program.path);
    std::string text = open.caption.empty() ? name : open.caption + "  —  " + name;
    if (!open.program.path.empty()) text += "   " + open.program.path;
    return text;
}

// Turns the desktop's script on after saying what it does; the outcome in a second message.
void EnableReportingScript(ui::Window& dialog, ForegroundProcess& foreground) {
    const std::string source = foreground.Name();
    // Any answer but 1 leaves the desktop unchanged. For gnome-shell the explanation is looked up
    // as "ui_link_enable_gnome_shell_info".
    if (ShowMessage(&dialog, "", "ui_link_enable_" + KeyName(foreground) + "_info", true) != 1) return;
    const int result = EnableDesktopScript(source, InstallationFolder());
    // Results other than the three named ones all end in the failure text, so a new result code
    // needs its own branch here to be told apart.
    const char* outcome = result == kScriptRunning      ? "ui_link_enabled_now"
                          : result == kScriptNextLogin  ? "ui_link_enabled_next_login"
                          : result == kScriptNotShipped ? "ui_link_enable_missing"
                                                        : "ui_link_enable_failed";
    LogDebug("link chooser: turning on the %s script gave %d", source.c_str(), result);
    ShowMessage(&dialog, "", outcome, true);
}

}  // namespace

std::string LinkSourceTextKey(const ForegroundProcess& foreground) {
    const std::string name = KeyName(foreground);
    // Script backends are tested first because they have two texts, "ui_link_source_kwin" once
    // programs are recognised and "ui_link_source_kwin_off" before. With the general test first, a
    // script that is not running would get the plain unrecognised text, which does not name the
    // desktop.
    if (ReportedByScript(foreground)) return "ui_link_source_" + name + (foreground.Recognises() ? "" : "_off");
    if (!foreground.Recognises()) return "ui_link_unrecognised";
    return "ui_link_source_" + name;
}

const ProfileSet* WatchedSetOfControl(std::string_view controlName, std::string_view suffix) {
    // The whole name has to match, prefix plus suffix: for a prefix "ms", the suffix
    // "_profile_link_btn" finds "ms_profile_link_btn" and nothing longer. The result points to the
    // set the table row refers to, so the caller does not own it.
    for (const ProfileWatcherRow& row : kProfileWatchers)
        if (ui::SameName(controlName, std::string(ProfileControlPrefix(*row.set)) + std::string(suffix)))
            return row.set;
    return nullptr;
}

void ShowLinkSupport(ui::Window& window, const ForegroundProcess& foreground) {
    // The text depends on the backend alone, so it is looked up once and shared by the notes of
    // all watched sets.
    const std::string tip = Toolkit().LanguageText(LinkSourceTextKey(foreground));
    for (const ProfileWatcherRow& row : kProfileWatchers)
        ui::WithControl(window, std::string(ProfileControlPrefix(*row.set)) + "_profile_link_note",
                        [&](ui::Control& c) {
                            // The note shows only while nothing can be recognised. Calling this
                            // again after the backend starts to recognise programs hides it.
                            c.SetVisible(!foreground.Recognises());
                            c.SetToolTip(tip);
                        });
}

bool LinkSelectedProfile(ProfileUi& ui, const ProfileSet& set, const std::string& path) {
    const int k = SelectedEntry(ui, set);
    // Both checks come before the index is opened, so a missing selection or an unlinkable value
    // never gets as far as a write.
    if (k < 0 || !LinkableProgram(path)) return false;
    ProfileIndex index(set.kind);
    // The flag and the program are set inside one Change, and && turns a failure of either into a
    // failed change. For entry 2, key "2" gets "1" in the link section and the path in the process
    // section.
    const bool written = index.Change([&](IniFile& file) {
        return file.SetString(set.linkSection, Key(k), "1") && file.SetString(set.processSection, Key(k), path);
    });
    if (!written) return false;
    // The link shown is read back from the index values instead of taken from `path`, so the page
    // agrees with what was stored. Without a window the link is still saved and the result is
    // true.
    if (ui.window) ShowProfileLink(*ui.window, set, ProfileLinkOf(index.Values(), set, k));
    return true;
}

bool UnlinkSelectedProfile(ProfileUi& ui, const ProfileSet& set) {
    const int k = SelectedEntry(ui, set);
    if (k < 0) return false;
    ProfileIndex index(set.kind);
    if (!index.Change([&](IniFile& file) { return file.SetString(set.linkSection, Key(k), "0"); })) return false;
    if (ui.window) {
        ShowProfileLink(*ui.window, set, ProfileLinkOf(index.Values(), set, k));
        // Hiding comes after ShowProfileLink so that it has the last word on whether the row is
        // visible.
        ui::WithControl(*ui.window, std::string(ProfileControlPrefix(set)) + "_profile_link_name_hor",
                        [](ui::Control& c) { c.SetVisible(false); });
    }
    return true;
}

void FillProgramList(ui::Control& list, ForegroundProcess& foreground) {
    // The desktop entries are read once for the whole list.
    const DesktopIcons icons = DesktopIcons::Load();
    // The item's user data, not its text, is what later lands in the edit and gets linked: the
    // path where there is one, else the app id.
    for (const OpenProgram& open : foreground.OpenPrograms())
        list.AddItem(OpenProgramText(open), !open.program.path.empty() ? open.program.path : open.program.appId,
                     icons.IconOf(open.program));
    // The two lists are not compared, so a program with an open window can appear a second time
    // here. No app id is known for these, and the icon is sought with the path alone.
    for (const std::string& program : RunningPrograms())
        list.AddItem(ProgramFileName(program) + "   " + program, program, icons.IconOf({program, {}}));
}

void ChooseLinkedProgram(ProfileUi& ui, const ProfileSet& set, ForegroundProcess& foreground) {
    if (SelectedEntry(ui, set) < 0) return;
    auto dialog = Toolkit().CreateWindow("XML_LINK", ui.window, {}, ui::WindowStyle::Dialog);
    if (!dialog) {
        LogDebug("link chooser: no XML_LINK layout");
        return;
    }
    ui::WithControl(*dialog, "link_source", [&](ui::Control& c) { c.SetTextKey(LinkSourceTextKey(foreground)); });
    ui::WithControl(*dialog, "link_enable_btn", [&](ui::Control& c) {
        // The button is offered only for a script backend that does not recognise programs yet; on
        // other desktops there is no script to turn on.
        c.SetVisible(ReportedByScript(foreground) && !foreground.Recognises());
        if (ReportedByScript(foreground)) c.SetTextKey("ui_link_enable_" + KeyName(foreground));
    });
    ui::WithControl(*dialog, "link_program_list", [&](ui::Control& list) { FillProgramList(list, foreground); });
    // Filled only when OK is pressed on a linkable value. The handler writes it by reference and
    // it is read after ShowModal returns.
    std::string chosen;
    dialog->SetNotifyHandler([&](ui::Window& w, const ui::Notification& n) {
        if (n.type == ui::kEventEscape || n.type == ui::kEventWindowClose) w.Close(0);
        // Picking a row only copies its value into the edit. Browsing does the same, and OK reads
        // nothing but the edit, so typed, listed and browsed programs all pass the same check.
        if ((n.type == ui::kEventItemSelect || n.type == ui::kEventItemClick) &&
            ui::SameName(n.senderName, "link_program_list")) {
            const std::string path = n.sender->ItemUserData(n.sender->SelectedIndex());
            ui::WithControl(w, "link_program_edit", [&](ui::Control& c) { c.SetText(path); });
        }
        if (n.type != ui::kEventClick) return;
        if (ui::SameName(n.senderName, "closebtn") || ui::SameName(n.senderName, "cancel_btn")) {
            w.Close(0);
        } else if (ui::SameName(n.senderName, "link_enable_btn")) {
            EnableReportingScript(w, foreground);
        } else if (ui::SameName(n.senderName, "link_browse_btn")) {
            const std::string file = Toolkit().ChooseFile(&w, Toolkit().LanguageText("ui_link_choose_file"),
                                                          "/usr/bin");
            // An empty result means no file was chosen, and the edit keeps its text.
            if (!file.empty()) ui::WithControl(w, "link_program_edit", [&](ui::Control& c) { c.SetText(file); });
        } else if (ui::SameName(n.senderName, "confirm_btn")) {
            ui::Control* edit = w.FindControl("link_program_edit");
            const std::string path = edit ? edit->Text() : std::string();
            // A refused value leaves the dialog open with the edit untouched, so the user can
            // correct it.
            if (!LinkableProgram(path)) {
                ShowTimedMessage(false, &w, "", "ui_link_bad_program", true);
                return;
            }
            chosen = path;
            w.Close(1);
        }
    });
    dialog->CenterOn(ui.window);
    const int closedWith = dialog->ShowModal();
    // A script turned on meanwhile may have reported already; later the watchers' passes do it.
    if (ui.window) ShowLinkSupport(*ui.window, foreground);
    // LinkSelectedProfile looks up the selection again, so the entry linked is the one selected
    // now. The message covers each way it can fail, including a selection that has gone.
    if (closedWith == 1 && !chosen.empty() && !LinkSelectedProfile(ui, set, chosen))
        ShowTimedMessage(false, ui.window, "", "ui_link_not_saved", true);
}

}  // namespace tavrix::app
