// The key-set, macro choice and delay dialogs.
#include "app/key_dialogs.h"

#include <algorithm>
#include <memory>

#include "app/app_context.h"
#include "app/msg_wnd.h"
#include "macros/macro_action.h"
#include "macros/macro_library.h"
#include "platform/key_capture.h"
#include "platform/log.h"
#include "profiles/button_name_file.h"

namespace tavrix::app {
namespace {

// Runs the modal dialogs of key assignment. Each builds its window from a skin file, lets the
// notify handler fill a local result and blocks in ShowModal. Close(1) confirms and Close(0)
// cancels; the result is handed back only for 1, so a key or macro noted before a cancel is
// dropped. The key-set dialog also uses the toolkit's keyboard capture, which has to be released
// when the window ends.
bool IsEnd(const ui::Notification& n) { return n.type == ui::kEventWindowClose || n.type == ui::kEventEscape; }

bool Clicked(const ui::Notification& n, std::string_view name) {
    return n.type == ui::kEventClick && ui::SameName(n.senderName, name);
}

// Starts a capture once the dialog's modal run has shown it (a window not yet on screen cannot
// take the keyboard); the capture goes with the window.
// `open` is cleared when the modal run ends, so a capture never starts for a window gone.
void CaptureWhenShown(ui::Window& window, int mode, const std::shared_ptr<bool>& open) {
    // The lambda holds its own share of `open`, so the flag can still be read after
    // RunKeySetDialog has returned. `window` is a bare reference and must not be touched before
    // the flag is checked.
    Toolkit().Post([&window, mode, open] {
        if (*open) Toolkit().Capture().Install(mode, window, true, false);
    });
}

// The key-set dialog opened from the macro manager sits up and left of the pointer, its
// title bar under it.
constexpr int kKeySetPointerOffsetX = 10;
constexpr int kKeySetPointerOffsetY = 30;

void EndCaptureOf(ui::Window& window) {
    ui::KeyCapture& capture = Toolkit().Capture();
    // A capture aimed at another window is left running.
    if (capture.Target() == &window) capture.Remove();
}

}  // namespace

void PlaceDialog(ui::Window& dialog, ui::Window* owner) { dialog.CenterOn(owner); }

std::optional<KeySetResult> RunKeySetDialog(ui::Window* owner, bool atPointer) {
    std::unique_ptr<ui::Window> window = Toolkit().CreateWindow("Kbkeyset.xml", owner);
    if (!window) return std::nullopt;
    std::optional<KeySetResult> kept;
    window->SetTitle("KbSetWnd");
    window->SetMessageHandler([&kept](ui::Window& w, int message, int64_t wParam, int64_t lParam) {
        if (message != CaptureKeyboardMessage(kCaptureDevarSingleKey) || !IsKeyPress(static_cast<int>(wParam))) return;
        const KeyEventRecord record = UnpackKeyEvent(lParam);
        const auto row = findByVirtualKey(record.virtualKey, record.flags);
        // A key without a keyboard code is ignored and the key kept before it stays. Otherwise
        // each press replaces the last one.
        if (!row || kVirtualKeyMap[*row].code.type != FunctionType::Keyboard) return;
        const VirtualKeyRow& r = kVirtualKeyMap[*row];
        // The label is the row's name with the prefix cut off by length: "keyboard_key_a" gives
        // "a". A row shorter than the prefix would make substr throw.
        kept = KeySetResult{r.code, *row, std::string(std::string_view(r.name).substr(kKeyNamePrefix.size()))};
        ui::WithControl(w, "kb_name_edit", [&](ui::Control& c) { c.SetText(kept->label); });
    });
    window->SetNotifyHandler([](ui::Window& w, const ui::Notification& n) {
        // Confirming before any key was pressed also closes with 1; the caller then gets the empty
        // `kept`, the same as a cancel.
        if (Clicked(n, "kb_set_confirm")) {
            EndCaptureOf(w);
            w.Close(1);
        } else if (Clicked(n, "kb_set_cancel") || Clicked(n, "closebtn") || IsEnd(n)) {
            EndCaptureOf(w);
            w.Close(0);
        }
    });
    ui::WithControl(*window, "kb_capture_scope", [](ui::Control& c) {
        c.SetTextKey(Toolkit().Capture().Global() ? "ui_capture_global" : "ui_capture_window");
    });
    if (atPointer) {
        int x = 0, y = 0;
        Toolkit().CursorPosition(x, y);
        const ui::Rect size = window->Geometry();
        // A pointer at (500, 400) asks for (490, 370); PlaceInside then fits that into the screen
        // area around the pointer.
        const ui::Rect place = PlaceInside(x - kKeySetPointerOffsetX, y - kKeySetPointerOffsetY, size.width,
                                           size.height, Toolkit().AvailableArea(x, y));
        window->Move(place.x, place.y);
    } else {
        PlaceDialog(*window, owner);
    }
    auto open = std::make_shared<bool>(true);
    CaptureWhenShown(*window, kCaptureDevarSingleKey, open);
    const int result = window->ShowModal();
    *open = false;
    // Covers a modal run that ended by some way other than the notifications handled above.
    EndCaptureOf(*window);
    return result == 1 ? kept : std::nullopt;
}

std::optional<MacroChoice> RunMacroChoiceDialog(ui::Window* owner, const ButtonNameFile& names) {
    std::unique_ptr<ui::Window> window = Toolkit().CreateWindow("marcoset.xml", owner);
    if (!window) return std::nullopt;
    window->SetTitle("MarcoSetWnd");
    const std::vector<std::string> macros = readIndexForDialogs(libraryPaths(DeviceKind::Mouse));
    ui::Control* combo = window->FindControl("macro_combo_select");
    ui::Control* confirm = window->FindControl("macro_select_confirm");
    if (combo) {
        combo->RemoveAllItems();
        for (const auto& name : macros) combo->AddItem(name, name);
    }
    // With an empty library the list stays empty and the skin's own state of the confirm button
    // and the end style options is kept.
    if (!macros.empty()) {
        if (confirm) confirm->SetEnabled(false);
        // A profile without a stored number reads "0" and so preselects the first macro. A number
        // past the end of the list, left from a longer library, selects nothing, and confirm stays
        // disabled until an item is picked.
        const int64_t preselect = ReadDecimal(names.Read(kMacroSetSection, kMacroNameKey, "0"));
        if (combo && preselect >= 0 && preselect < static_cast<int64_t>(macros.size())) {
            combo->SelectItem(static_cast<int>(preselect));
            if (confirm) confirm->SetEnabled(true);
        }
        const int64_t style = ReadDecimal(names.Read(kMacroSetSection, kEndStyleKey, "0"));
        // 0 and 1 pick their own options; every other number falls to the third.
        const char* option = style == 0 ? "end_num_check" : style == 1 ? "end_down_check" : "end_up_check";
        ui::WithControl(*window, option, [](ui::Control& c) { c.SetChecked(true); });
    }
    std::optional<MacroChoice> chosen;
    // Only the upper limit is put right in the field. A "0" stays on show, but the confirm step
    // below counts it as 1.
    auto clampCount = [](ui::Window& w) {
        ui::WithControl(w, "num_edit", [](ui::Control& c) {
            if (ReadDecimal(c.Text()) > 255) c.SetText("255");
        });
    };
    window->SetNotifyHandler([&](ui::Window& w, const ui::Notification& n) {
        if (n.type == ui::kEventItemSelect && ui::SameName(n.senderName, "macro_combo_select")) {
            ui::WithControl(w, "macro_select_confirm", [](ui::Control& c) { c.SetEnabled(true); });
        } else if ((n.type == ui::kEventKillFocus || n.type == ui::kEventReturn) &&
                   ui::SameName(n.senderName, "num_edit")) {
            clampCount(w);
        } else if (Clicked(n, "macro_select_confirm")) {
            // Clamped here too, so the result does not depend on the field having lost the focus
            // first.
            clampCount(w);
            const int m = combo ? combo->SelectedIndex() : -1;
            // The function code holds the macro's index in one byte: index 256 would wrap to 0 and
            // run another macro, so it is refused. `chosen` then stays empty and the dialog ends
            // as if cancelled.
            if (m >= 0 && m < static_cast<int>(macros.size()) && m <= 255) {
                MacroChoice c;
                c.macro = m;
                c.name = macros[static_cast<size_t>(m)];
                auto checked = [&](const char* name) {
                    ui::Control* o = w.FindControl(name);
                    return o && o->Checked();
                };
                int64_t count = 1;
                // The count is one byte as well and at least 1; a missing field also leaves it at
                // 1.
                ui::WithControl(w, "num_edit",
                                [&](ui::Control& e) { count = std::clamp<int64_t>(ReadDecimal(e.Text()), 1, 255); });
                if (checked("end_num_check"))
                    c.style = MacroEndStyle::FixedCount;
                else if (checked("end_down_check"))
                    c.style = MacroEndStyle::UntilPressedAgain;
                else
                    c.style = MacroEndStyle::UntilReleased;
                c.code = MacroFunction(c.style, static_cast<uint8_t>(m), static_cast<uint8_t>(count));
                chosen = c;
            }
            w.Close(1);
        } else if (Clicked(n, "macro_select_cancel") || Clicked(n, "closebtn") || IsEnd(n)) {
            w.Close(0);
        }
    });
    PlaceDialog(*window, owner);
    const int result = window->ShowModal();
    return result == 1 ? chosen : std::nullopt;
}

std::optional<uint32_t> RunDelayDialog(ui::Window* owner) {
    std::unique_ptr<ui::Window> window = Toolkit().CreateWindow("delay.xml", owner);
    if (!window) return std::nullopt;
    window->SetTitle("DelayWnd");
    ui::WithControl(*window, "x_edit", [](ui::Control& c) { c.SetText("10"); });
    uint32_t value = 0;
    window->SetNotifyHandler([&value](ui::Window& w, const ui::Notification& n) {
        if (Clicked(n, "confirm_btn") || (n.type == ui::kEventReturn && ui::SameName(n.senderName, "x_edit"))) {
            ui::WithControl(w, "x_edit", [&](ui::Control& c) {
                // The delay has to fit 16 bits: "70000" becomes 65535 and a negative number 0.
                value = static_cast<uint32_t>(std::clamp<int64_t>(ReadDecimal(c.Text()), 0, 65535));
            });
            w.Close(1);
        } else if (Clicked(n, "cancel_btn") || Clicked(n, "closebtn") || IsEnd(n)) {
            w.Close(0);
        }
    });
    PlaceDialog(*window, owner);
    // A confirmed 0 comes back as an optional holding 0, so callers must test for a value, not for
    // a nonzero number.
    return window->ShowModal() == 1 ? std::optional<uint32_t>(value) : std::nullopt;
}

}  // namespace tavrix::app
