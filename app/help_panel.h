// The help panel of the title bar and what its entries run: the maker's web site and the updater.
#pragma once

#include <string>

#include "ui/ui.h"

namespace tavrix::app {

// The maker's home page, the default of the setting below.
inline constexpr const char* kDefaultWebsite = "https://www.example.com/tavrix";
// The web address the help panel and the about window open: main.ini [HELP] WEBSITE.
std::string MakerWebsite();

// The updater, a program of this name in the program's folder.
inline constexpr const char* kUpdaterName = "Update_ms";
// Starts the updater of `folder` with the argument "NULL", in that folder, and does not wait
// for it. 1 started; 0 when the folder has no updater or it could not be started (the message
// box over `owner` says so).
int RunUpdater(ui::Window* owner, const std::string& folder);

// The panel `ques_click` under the title bar's `quesbtn`.
class HelpPanel {
public:
    // The button's press: the panel at full size when the next press is to show it, otherwise
    // collapsed to nothing.
    void Toggle(ui::Window& window);
    // After one of its entries ran: collapsed, and the next press shows it.
    void Collapse(ui::Window& window);
    // A press elsewhere (the mouse picture) hides it; the next press shows it.
    void Hide(ui::Window& window);
    bool NextPressShows() const { return m_nextShows; }

private:
    bool m_nextShows = true;
};

}  // namespace tavrix::app
