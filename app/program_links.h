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

// Links the selected entry of the set to `path` (link flag "1" and the path, in one write
// of the index file) and shows the link; false, with nothing written, for a path that is not
// linkable or an index file that cannot be written.
bool LinkSelectedProfile(ProfileUi& ui, const ProfileSet& set, const std::string& path);
// Unlinks the selected entry (link flag "0"; the stored path stays for the other sets that
// share it) and hides its link row.
bool UnlinkSelectedProfile(ProfileUi& ui, const ProfileSet& set);

// The chooser: running programs (as the foreground backend would name them) or any
// executable file. Runs modally; on OK the selected entry is linked.
void ChooseLinkedProgram(ProfileUi& ui, const ProfileSet& set, const ForegroundProcess& foreground);

}  // namespace tavrix::app
