// The help panel, the maker's web address and the updater's start.
#include "app/help_panel.h"

#include <unistd.h>

#include "app/app_context.h"
#include "app/language_settings.h"
#include "app/msg_wnd.h"
#include "platform/ini_file.h"
#include "platform/log.h"

namespace tavrix::app {
namespace {

// Places the help panel under its button, starts the updater and reads the web address. One flag,
// m_nextShows, says what the next button press does: Toggle flips it, while Collapse and Hide set
// it back to true.
constexpr const char* kPanel = "ques_click";
constexpr const char* kButton = "quesbtn";
constexpr int kPanelWidth = 151, kPanelHeight = 85;

}  // namespace

std::string MakerWebsite() { return ReadIniString(MainIniPath(), "HELP", "WEBSITE", kDefaultWebsite); }

int RunUpdater(ui::Window* owner, const std::string& folder) {
    const std::string program = folder + "/" + kUpdaterName;
    // An empty folder would turn the path into "/Update_ms", so it is ruled out before the file is
    // looked at.
    if (!folder.empty() && ::access(program.c_str(), X_OK) == 0 && Toolkit().StartProgram(program, {"NULL"}, folder))
        return 1;
    LogDebug("updater %s could not be started", program.c_str());
    ShowMessage(owner, "", "message_updater_missing", true);
    return 0;
}

void HelpPanel::Toggle(ui::Window& window) {
    ui::Control* panel = window.FindControl(kPanel);
    if (!panel) return;
    // Right-aligned under its button, inside the window.
    ui::Rect at{0, 0, 0, 0};
    if (ui::Control* button = window.FindControl(kButton)) {
        const ui::Rect b = button->Position();
        // A button at x 700, 30 wide, puts the panel at 579, so both end at 730.
        at = ui::Rect{b.x + b.width - kPanelWidth, b.y + b.height + 4, kPanelWidth, kPanelHeight};
    }
    // Collapsing shrinks the panel to nothing at its right edge; it stays visible, so Hide still
    // acts on it.
    if (!m_nextShows) at = ui::Rect{at.x + at.width, at.y, 0, 0};
    panel->SetPosition(at);
    panel->SetVisible(true);
    m_nextShows = !m_nextShows;
}

void HelpPanel::Collapse(ui::Window& window) {
    ui::WithControl(window, kPanel, [](ui::Control& c) { c.SetPosition(ui::Rect{0, 0, 0, 0}); });
    m_nextShows = true;
}

void HelpPanel::Hide(ui::Window& window) {
    ui::WithControl(window, kPanel, [this](ui::Control& c) {
        if (!c.Visible()) return;
        c.SetVisible(false);
        m_nextShows = true;
    });
}

}  // namespace tavrix::app
