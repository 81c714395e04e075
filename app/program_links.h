// Linking profiles to programs: the chooser behind each watched list's link button, unlinking
// through the link check, and the note shown where the desktop names no foreground program.
#pragma once

#include <string>
#include <string_view>

#include "platform/foreground_process.h"
#include "profiles/profile_ops.h"

namespace tavrix::app {

// The watched set whose link control this is (the control's name is the set's prefix then
// `suffix`, such as "_profile_link_btn"); null for any other control.
const ProfileSet* WatchedSetOfControl(std::string_view controlName, std::string_view suffix);

// Shows, next to every set's link controls, whether programs in the foreground can be
// recognised on this desktop.
void ShowLinkSupport(ui::Window& window, const ForegroundProcess& foreground);

// Links the selected entry of the set to `path`, a program path or a window class or app id
// (link flag "1" and the value, in one write of the index file) and shows the link; false,
// with nothing written, for a value that is not linkable or an index file that cannot be
// written.
bool LinkSelectedProfile(ProfileUi& ui, const ProfileSet& set, const std::string& path);
// Unlinks the selected entry (link flag "0"; the stored path stays for the other sets that
// share it) and hides its link row.
bool UnlinkSelectedProfile(ProfileUi& ui, const ProfileSet& set);

// The language key of the text saying where the program in front is learnt from, or what to
// do where it is not ("ui_link_source_x11", "ui_link_source_kwin_off", …).
std::string LinkSourceTextKey(const ForegroundProcess& foreground);

// The chooser's list: the programs whose windows are open first (by class or app id where no
// process is known), then every running program, each with its application's icon where a
// desktop entry gives one.
void FillProgramList(ui::Control& list, ForegroundProcess& foreground);

// The chooser: the programs whose windows are open (by path, or by window class or app id
// where no process is known), running programs, or any executable file; where the desktop's
// script is not running, a button that turns it on. Runs modally; on OK the selected entry
// is linked.
void ChooseLinkedProgram(ProfileUi& ui, const ProfileSet& set, ForegroundProcess& foreground);

}  // namespace tavrix::app
