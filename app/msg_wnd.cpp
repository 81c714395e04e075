// Message box, palette dialog and about window.
#include "app/msg_wnd.h"

#include <algorithm>
#include <vector>

#include "app/app_context.h"
#include "app/help_panel.h"
#include "platform/log.h"

namespace tavrix::app {
namespace {

// Runs modal message boxes, a colour picker and a modeless about window, each built from a layout
// and driven by a notification handler that compares control names. The message functions all end
// in RunMessageBox, which lists its box in g_openBoxes just before the modal loop and removes it
// right after. MessageShown and OpenMessageBox read that list, so they give useful answers only
// while such a loop is running. The handlers pass their answer to Close, and ShowModal returns it
// to the caller.
struct OpenBox {
    std::string text;
    std::string key;  // of a text filled in by ShowMessageWith
    ui::Window* window;
};
std::vector<OpenBox> g_openBoxes;  // UI thread only

// Escape, and the window manager's close (Alt+F4 included).
bool ClosesTheWindow(const ui::Notification& n) {
    return n.type == ui::kEventEscape || n.type == ui::kEventWindowClose;
}

constexpr int kAutoCloseTimer = 1;
constexpr int kAutoCloseMs = 500;

}  // namespace

ui::Rect PlaceInside(int x, int y, int width, int height, const ui::Rect& area) {
    // An area without size gives nothing to fit into, so the requested position is kept.
    if (area.width <= 0 || area.height <= 0) return ui::Rect{x, y, width, height};
    // The outer max makes the left edge win when the window is too wide. In an area from 0 to
    // 1920, x 1900 with width 300 becomes 1620; with width 2000 the min gives -80 and the max
    // brings it back to 0.
    x = std::max(area.x, std::min(x, area.x + area.width - width));
    y = std::max(area.y, std::min(y, area.y + area.height - height));
    return ui::Rect{x, y, width, height};
}

const ui::Argb kPalettePresets[30] = {
    0xFFFF0000, 0xFF00F6FF, 0xFF6CFF00, 0xFF7E00FF, 0xFF008AFF, 0xFF2400FF, 0xFFADFE00, 0xFFFE5400,
    0xFFFE8300, 0xFF8300E7, 0xFFB700AC, 0xFFFEB300, 0xFFFEF500, 0xFFFF0000, 0xFFFF00F6, 0xFF21B309,
    0xFF48B1FA, 0xFFFA48A4, 0xFFFDFDFC, 0xFF4900E7, 0xFFFFC480, 0xFF000000, 0xFF1B48A3, 0xFF1B1A77,
    0xFF4877A3, 0xFF76A348, 0xFFACD55B, 0xFF7576D2, 0xFF7675FF, 0xFF4776A4,
};

namespace {

// The box of ShowTimedMessage; key names a filled-in text for MessageShown.
int RunMessageBox(bool autoClose, ui::Window* owner, std::string_view title, std::string_view text, bool textIsKey,
                  std::string_view key, bool withCancel = true) {
    auto box = Toolkit().CreateWindow("XML_MSG", owner, {}, ui::WindowStyle::Dialog);
    // Without the layout the answer is 0, the same as a cancel, and the box never enters
    // g_openBoxes.
    if (!box) {
        LogDebug("message box: no XML_MSG layout; text %.*s", static_cast<int>(text.size()), text.data());
        return 0;
    }
    // Hiding the button takes away only that way out: "closebtn", Escape and the window manager's
    // close still answer 0.
    if (!withCancel) ui::WithControl(*box, "cancel_btn", [](ui::Control& c) { c.SetVisible(false); });
    if (!title.empty()) ui::WithControl(*box, "MessageTitle", [&](ui::Control& c) { c.SetText(title); });
    if (!text.empty())
        ui::WithControl(*box, "MessageText", [&](ui::Control& c) {
            if (textIsKey)
                c.SetTextKey(text);
            else
                c.SetText(text);
        });
    box->SetNotifyHandler([](ui::Window& w, const ui::Notification& n) {
        // Escape, Alt+F4 and the window manager's close answer as "Cancel" does.
        if (ClosesTheWindow(n)) w.Close(0);
        if (n.type != ui::kEventClick) return;
        if (ui::SameName(n.senderName, "closebtn") || ui::SameName(n.senderName, "cancel_btn"))
            w.Close(0);
        else if (ui::SameName(n.senderName, "confirm_btn"))
            w.Close(1);
    });
    if (autoClose) {
        box->SetTimerHandler([](ui::Window& w, int id) {
            if (id != kAutoCloseTimer) return;
            // The timer is stopped before closing, so that it acts once.
            w.KillTimer(id);
            w.Close(0);
        });
        box->SetTimer(kAutoCloseTimer, kAutoCloseMs);
    }
    box->CenterOn(owner);
    // The views are copied into strings owned by the list. The window pointer is borrowed: box
    // owns the window until this function returns, so the entry must be erased before then.
    g_openBoxes.push_back({std::string(text), std::string(key), box.get()});
    const int result = box->ShowModal();
    // The entry is found by its window, not by its text, since two open boxes may show the same
    // text.
    g_openBoxes.erase(std::remove_if(g_openBoxes.begin(), g_openBoxes.end(),
                                     [&](const OpenBox& b) { return b.window == box.get(); }),
                      g_openBoxes.end());
    return result;
}

}  // namespace

int ShowTimedMessage(bool autoClose, ui::Window* owner, std::string_view title, std::string_view text, bool textIsKey) {
    return RunMessageBox(autoClose, owner, title, text, textIsKey, {});
}

int ShowNotice(ui::Window* owner, std::string_view text, bool textIsKey) {
    return RunMessageBox(false, owner, {}, text, textIsKey, {}, false);
}

int ShowMessage(ui::Window* owner, std::string_view title, std::string_view text, bool textIsKey) {
    return ShowTimedMessage(false, owner, title, text, textIsKey);
}

int ShowMessageWith(ui::Window* owner, std::string_view key, std::string_view argument) {
    std::string text = Toolkit().LanguageText(key);
    // Only the one "%s" is filled in: the text is the language file's, not a format of ours.
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument);
    else
        text += "\n" + std::string(argument);
    // The text is already resolved, so textIsKey is false; the key goes along only for
    // MessageShown to compare.
    return RunMessageBox(false, owner, "", text, false, key);
}

bool MessageShown(std::string_view text) {
    // Boxes not made by ShowMessageWith have an empty key. The check keeps an empty query from
    // matching all of them.
    return std::any_of(g_openBoxes.begin(), g_openBoxes.end(),
                       [&](const OpenBox& b) { return b.text == text || (!b.key.empty() && b.key == text); });
}

// New boxes are added at the end, so the last entry is the one opened most recently.
ui::Window* OpenMessageBox() { return g_openBoxes.empty() ? nullptr : g_openBoxes.back().window; }

// The swatch "color_show_btn" holds the current choice: the initial colour, palette changes and
// presets all write to it, and confirming reads it back. Every exit other than a confirmation
// answers 2 and leaves *chosen alone.
int PickColour(ui::Window* owner, ui::Argb initial, ui::Argb* chosen) {
    auto dialog = Toolkit().CreateWindow("GmPalletDialog.xml", owner, {}, ui::WindowStyle::Dialog);
    if (!dialog) return 2;
    dialog->SetTitle("Mirelo调色板");
    auto show = [](ui::Window& w, ui::Argb colour) {
        ui::WithControl(w, "color_show_btn", [&](ui::Control& c) {
            c.SetBkImage("");
            c.SetBkColor(colour);
        });
    };
    ui::WithControl(*dialog, "Pallet", [&](ui::Control& c) { c.SelectColor(initial); });
    show(*dialog, initial);
    // The handler captures locals by reference, which holds because ShowModal runs inside this
    // call, while they still exist.
    dialog->SetNotifyHandler([&](ui::Window& w, const ui::Notification& n) {
        if (ClosesTheWindow(n)) {
            w.Close(2);
            return;
        }
        if (n.type == ui::kEventColorChanged && ui::SameName(n.senderName, "Pallet")) {
            if (ui::Control* p = w.FindControl("Pallet")) show(w, p->SelectedColor());
            return;
        }
        if (n.type != ui::kEventClick) return;
        const std::string prefix = "ms_dpi_color_png_";
        // The size test demands at least one character after the prefix, so there is something to
        // convert: "ms_dpi_color_png_12" gives index 12. The range check below must match the
        // length of kPalettePresets.
        if (n.senderName.size() > prefix.size() && ui::SameName(n.senderName.substr(0, prefix.size()), prefix)) {
            const int index = std::atoi(n.senderName.c_str() + prefix.size());
            if (index < 0 || index > 29) return;
            LogDebug("hongse");
            show(w, kPalettePresets[index]);
            // The palette control follows the preset, so both show the same colour.
            ui::WithControl(w, "Pallet", [&](ui::Control& c) { c.SelectColor(kPalettePresets[index]); });
        } else if (ui::SameName(n.senderName, "okbtn") || ui::SameName(n.senderName, "Pallet_BTN_OK")) {
            ui::Control* swatch = w.FindControl("color_show_btn");
            if (!w.FindControl("Pallet") || !swatch) {
                w.Close(2);
                return;
            }
            if (chosen) *chosen = swatch->BkColor();
            w.Close(1);
        } else if (ui::SameName(n.senderName, "closebtn") || ui::SameName(n.senderName, "Pallet_BTN_CANCEL")) {
            w.Close(2);
        }
    });
    // At the cursor, 10 pixels left and down, but wholly on the screen the cursor is on.
    int x = 0, y = 0;
    Toolkit().CursorPosition(x, y);
    const ui::Rect size = dialog->Geometry();
    // With the cursor at 500, 300 the dialog asks for 490, 310; PlaceInside shifts that only where
    // the dialog would cross an edge.
    const ui::Rect place = PlaceInside(x - 10, y + 10, size.width, size.height, Toolkit().AvailableArea(x, y));
    dialog->Move(place.x, place.y);
    return dialog->ShowModal();
}

void OpenAbout(ui::Window& mainWindow, std::unique_ptr<ui::Window>& about) {
    // A closed window is still held by the pointer, so visibility decides whether it is reused.
    // Otherwise the assignment below destroys the old one.
    if (about && about->IsVisible()) {
        about->BringToFront();
        return;
    }
    about = Toolkit().CreateWindow("CopyRight.xml", &mainWindow, {}, ui::WindowStyle::Dialog);
    if (!about) return;
    about->SetTitle("关于");
    about->SetNotifyHandler([](ui::Window& w, const ui::Notification& n) {
        if (ClosesTheWindow(n)) w.Close(0);
        if (n.type != ui::kEventClick) return;
        if (ui::SameName(n.senderName, "closebtn"))
            w.Close(0);
        else if (ui::SameName(n.senderName, "NetText"))
            Toolkit().OpenUrl(MakerWebsite());
    });
    const ui::Rect main = mainWindow.Geometry();
    about->Move(2 * main.x, (main.y + main.height) / 2 - 80);
    about->Show();
}

}  // namespace tavrix::app
