// The mouse profile panel's placements: the panel at the window's left edge, the item menu
// beside the selected entry and the in-place rename edit over it.
#pragma once

#include "profiles/profile_ops.h"

namespace tavrix::app {

// The profile panel with the dimmed area beside it (a click there closes it); closing it also
// hides the list's item menu.
void ShowProfilePanel(ProfileUi& ui, bool show);
// The item menu of config_list: shown beside the selected entry (nothing when none is), or
// hidden.
void ShowProfileItemMenu(ProfileUi& ui);
void HideProfileItemMenu(ProfileUi& ui);
// The rename edit over the selected entry, with its name, focused; FinishRenameDevarProfile
// takes its text.
void StartRenameDevarProfile(ProfileUi& ui);
// CreateDevarProfile; the reduced variant then shows the profile list, whatever came of it.
void CreateDevarProfileInPanel(ProfileUi& ui);

}  // namespace tavrix::app
