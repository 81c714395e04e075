// The rows of the title bar: close, minimise, maximise and restore, the skin chooser, the menu
// button, and the help panel with its entries (web site, updater).
#include "app/app_context.h"
#include "app/dispatch.h"
#include "app/help_panel.h"
#include "app/main_wnd.h"
#include "platform/paths.h"

namespace tavrix::app {
namespace {

void Close(const RouteCall& c) {
    if (c.target.shell) c.target.shell->CloseRequested();
}

void Minimise(const RouteCall& c) {
    if (c.target.window) c.target.window->Minimize();
}

// Of the two size buttons the one that applies shows.
void ShowSizeButton(ui::Window& window, bool maximised) {
    ui::WithControl(window, "maxbtn", [&](ui::Control& b) { b.SetVisible(!maximised); });
    ui::WithControl(window, "restorebtn", [&](ui::Control& b) { b.SetVisible(maximised); });
}

void Maximise(const RouteCall& c) {
    if (!c.target.window) return;
    c.target.window->Maximize();
    ShowSizeButton(*c.target.window, true);
}

void Restore(const RouteCall& c) {
    if (!c.target.window) return;
    c.target.window->Restore();
    ShowSizeButton(*c.target.window, false);
}

void ChooseSkin(const RouteCall& c) {
    if (c.target.shell) c.target.shell->OpenSkinChooser();
}

// Below the button, as the skin chooser opens below its own.
void OpenMenu(const RouteCall& c) {
    if (!c.target.shell || !c.target.window) return;
    if (ui::Control* button = c.target.window->FindControl(c.row.control)) {
        const ui::Rect b = button->Position();
        const ui::Rect main = c.target.window->Geometry();
        c.target.shell->OpenTrayMenu(main.x + b.x, main.y + b.y + b.height);
    }
}

// The help panel's rows need the window and the panel's state, which the shell keeps.
template <void (*Op)(ui::Window&, HelpPanel&)>
void Help(const RouteCall& c) {
    if (c.target.window && c.target.shell) Op(*c.target.window, c.target.shell->Help());
}

void ToggleHelp(ui::Window& w, HelpPanel& help) { help.Toggle(w); }
void CollapseHelp(ui::Window& w, HelpPanel& help) { help.Collapse(w); }
void HideHelp(ui::Window& w, HelpPanel& help) { help.Hide(w); }

// The entries collapse the panel first: a message they show is not covered by it.
void OpenWebsite(ui::Window& w, HelpPanel& help) {
    help.Collapse(w);
    Toolkit().OpenUrl(MakerWebsite());
}

void Update(ui::Window& w, HelpPanel& help) {
    help.Collapse(w);
    RunUpdater(&w, ExecutableFolder());
}

constexpr Route kClicks[] = {
    {"closebtn", "CloseRequested", Close},
    {"minbtn", "Minimize", Minimise},
    {"maxbtn", "Maximize", Maximise},
    {"restorebtn", "Restore", Restore},
    {"skinbtn", "OpenSkinChooser", ChooseSkin},
    {"menubtn", "OpenTrayMenu", OpenMenu},
    {"quesbtn", "HelpPanel::Toggle", Help<ToggleHelp>},
    {"menu_website", "HelpPanel::Collapse", Help<CollapseHelp>},
    {"menu_restore", "OpenUrl(MakerWebsite)", Help<OpenWebsite>},
    {"menu_update", "RunUpdater", Help<Update>},
};

// The mouse picture takes the focus when clicked: the help panel goes away.
constexpr Route kFocus[] = {
    {"devar_map", "HelpPanel::Hide", Help<HideHelp>},
};

constexpr EventRoutes kEvents[] = {
    {ui::kEventClick, kClicks},
    {ui::kEventSetFocus, kFocus},
};

}  // namespace

const PageRoutes kShellRoutes = {"shell", kEvents};

}  // namespace tavrix::app
