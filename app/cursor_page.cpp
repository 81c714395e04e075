// The mouse's cursor panel.
#include "app/cursor_page.h"

#include <optional>

#include "macros/cursor_macro.h"

namespace tavrix::app {

// Shows and edits one step of one cursor macro file, picked by m_slot and m_step. The two Choose
// methods move that position and refill the panel; CursorFieldChanged goes the other way, reading
// all five fields and writing the step back to the file. The file list is read anew on each call
// rather than kept. Fills run under LoadingScope and the handlers return while m_shared.loading is
// set, so a fill is not taken for a user's edit.
void CursorPage::FillCursorPanel() {
    const LoadingScope loading(m_shared);
    ui::WithControl(Window(), "ms_gun_op_" + std::to_string(m_slot), [](ui::Control& c) { c.SetChecked(true); });
    const std::vector<std::string> list = readCursorList(Paths(false));
    // A slot past the end of the list gives an empty path: with two files, slot 2 shows no steps,
    // zeroed selection and disabled fields.
    const std::string path = m_slot < static_cast<int>(list.size())
                                 ? cursorFilePath(Paths(false), list[static_cast<size_t>(m_slot)])
                                 : std::string();
    const size_t steps = path.empty() ? 0 : CursorStepCount(path);
    ui::WithControl(Window(), "ms_cursor_step_combo", [&](ui::Control& c) {
        c.RemoveAllItems();
        for (size_t s = 0; s < steps; ++s) c.AddItem(std::to_string(s + 1));
        // The step chosen in another file may not exist here: step 5 of a file with three steps
        // falls back to 0. This is also the upper bound that ChooseCursorStep leaves out.
        if (m_step >= static_cast<int>(steps)) m_step = 0;
        c.SelectItem(steps > 0 ? m_step : -1);
    });
    const auto step = path.empty() ? std::nullopt : ReadCursorStep(path, static_cast<size_t>(m_step));
    const tavrix::CursorStep shown = step.value_or(tavrix::CursorStep{});
    SetText("ms_cursor_delay_eidt", std::to_string(shown.delay));
    SetText("ms_cursor_x_eidt", std::to_string(shown.x));
    SetText("ms_cursor_y_eidt", std::to_string(shown.y));
    ui::WithControl(Window(), "ms_cursor_x_check", [&](ui::Control& c) { c.SetChecked(shown.left); });
    ui::WithControl(Window(), "ms_cursor_y_check", [&](ui::Control& c) { c.SetChecked(shown.up); });
    for (const char* field :
         {"ms_cursor_delay_eidt", "ms_cursor_x_eidt", "ms_cursor_y_eidt", "ms_cursor_x_check", "ms_cursor_y_check"})
        ui::WithControl(Window(), field, [&](ui::Control& c) { c.SetEnabled(step.has_value()); });
}

void CursorPage::ChooseCursorSlot(int slot) {
    if (m_shared.loading || slot < 0 || slot >= static_cast<int>(kCursorSlotCount)) return;
    m_slot = slot;
    m_step = 0;
    FillCursorPanel();
}

void CursorPage::ChooseCursorStep(int step) {
    if (m_shared.loading || step < 0) return;
    m_step = step;
    FillCursorPanel();
}

void CursorPage::CursorFieldChanged(std::string_view field) {
    if (m_shared.loading) return;
    const std::vector<std::string> list = readCursorList(Paths(false));
    if (m_slot >= static_cast<int>(list.size())) return;
    const std::string path = cursorFilePath(Paths(false), list[static_cast<size_t>(m_slot)]);
    if (path.empty()) return;
    auto read = [&](const char* name, uint32_t max) {
        uint32_t value = 0;
        ui::WithControl(Window(), name, [&](ui::Control& c) {
            const std::string text = c.Text();
            value = ClampFieldText(text, max);
            // The clamped value is shown in the changed field.
            if (ui::SameName(field, name) && text != std::to_string(value)) {
                // Without the scope, the corrected text could come back as another change of the
                // same field.
                const LoadingScope loading(m_shared);
                c.SetText(std::to_string(value));
            }
        });
        return value;
    };
    // The step is written whole, so all five fields are read even though one changed.
    tavrix::CursorStep step;
    step.delay = read("ms_cursor_delay_eidt", kCursorMaxDelay);
    step.x = read("ms_cursor_x_eidt", kCursorMaxDistance);
    step.y = read("ms_cursor_y_eidt", kCursorMaxDistance);
    ui::WithControl(Window(), "ms_cursor_x_check", [&](ui::Control& c) { step.left = c.Checked(); });
    ui::WithControl(Window(), "ms_cursor_y_check", [&](ui::Control& c) { step.up = c.Checked(); });
    EditCursorStep(path, static_cast<size_t>(m_step), step);
}

}  // namespace tavrix::app
