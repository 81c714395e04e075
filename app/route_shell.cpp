// The rows of the title bar: close, minimise, restore, the skin chooser and the menu button.
#include "app/dispatch.h"
#include "app/main_wnd.h"

namespace tavrix::app {
namespace {

void Close(const RouteCall& c) {
    if (c.target.shell) c.target.shell->CloseRequested();
}

void Minimise(const RouteCall& c) {
    if (c.target.window) c.target.window->Minimize();
}

void Restore(const RouteCall& c) {
    if (c.target.window) c.target.window->Restore();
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

constexpr Route kClicks[] = {
    {"closebtn", "CloseRequested", Close},
    {"minbtn", "Minimize", Minimise},
    {"maxbtn", "Restore", Restore},
    {"restorebtn", "Restore", Restore},
    {"skinbtn", "OpenSkinChooser", ChooseSkin},
    {"menubtn", "OpenTrayMenu", OpenMenu},
};

constexpr EventRoutes kEvents[] = {
    {ui::kEventClick, kClicks},
};

}  // namespace

const PageRoutes kShellRoutes = {"shell", kEvents};

}  // namespace tavrix::app
