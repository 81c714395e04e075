// The rows of the light pages: per event type, the control (or the prefix of numbered
// controls) and the light-setting operation it runs.
#include "app/route_lighting.h"

#include <span>
#include <string_view>

namespace tavrix::app {
namespace {

using Handler = void (*)(LightPages& pages, const ui::Notification& n, int number);

struct LightRoute {
    // The control's name, without regard to case; a name ending in '_' is the prefix of
    // numbered controls ("kb_key_" takes "kb_key_0" .. "kb_key_125").
    const char* control;
    const char* operation;  // what the row runs, by its name in the code
    Handler handler;
};

struct LightEventRoutes {
    const char* event;
    std::span<const LightRoute> rows;
};

// Whether a control name is a row's; `number` gets the number after a prefix.
bool Matches(const LightRoute& row, std::string_view name, int& number) {
    const std::string_view control = row.control;
    number = 0;
    if (control.empty() || control.back() != '_') return ui::SameName(name, control);
    const size_t underscore = name.rfind('_');
    if (underscore == std::string_view::npos || underscore + 1 >= name.size() ||
        !ui::SameName(name.substr(0, underscore + 1), control))
        return false;
    for (char c : name.substr(underscore + 1)) {
        if (c < '0' || c > '9' || number > 100000) return false;
        number = number * 10 + (c - '0');
    }
    return true;
}

// Sliders report the position they show; a notification raised without a sender carries it.
int SliderValue(const ui::Notification& n) { return n.sender ? n.sender->Value() : static_cast<int>(n.wParam); }
bool CheckState(const ui::Notification& n) { return n.sender ? n.sender->Checked() : n.wParam != 0; }

template <DeviceKind D>
void Colour(LightPages& p, const ui::Notification& n, int) {
    p.ApplyColour(D, static_cast<ui::Argb>(n.wParam), true);
}
template <DeviceKind D, int Channel>
void Edit(LightPages& p, const ui::Notification&, int) {
    p.EditChannel(D, Channel);
}
template <DeviceKind D>
void Colourful(LightPages& p, const ui::Notification& n, int) {
    p.SetColourful(D, CheckState(n));
}
template <DeviceKind D, bool Left>
void Direction(LightPages& p, const ui::Notification& n, int) {
    p.SetDirection(D, Left, CheckState(n));
}
template <DeviceKind D>
void Brightness(LightPages& p, const ui::Notification& n, int) {
    p.SetBrightness(D, SliderValue(n));
}
template <DeviceKind D>
void Speed(LightPages& p, const ui::Notification& n, int) {
    p.SetSpeedFromSlider(D, SliderValue(n));
}
template <DeviceKind D>
void SameMode(LightPages& p, const ui::Notification&, int) {
    p.SyncLightsFrom(static_cast<int>(D));
}
template <ModeList L>
void Mode(LightPages& p, const ui::Notification& n, int) {
    p.SelectMode(L, static_cast<int>(n.wParam));
}
void CustomLayer(LightPages& p, const ui::Notification& n, int) { p.SelectCustomLayer(static_cast<int>(n.wParam)); }
void PresetColour(LightPages& p, const ui::Notification& n, int) { p.ApplyPresetColour(n.senderName); }
void PaintKey(LightPages& p, const ui::Notification&, int number) { p.PaintKey(number); }
void Fill(LightPages& p, const ui::Notification&, int) { p.FillLayer(); }
void Clear(LightPages& p, const ui::Notification&, int) { p.ClearLayer(); }
void LightCheck(LightPages& p, const ui::Notification& n, int) { p.LightCheckChanged(n.senderName, CheckState(n)); }
void LightSlider(LightPages& p, const ui::Notification& n, int) { p.LightSliderChanged(n.senderName, SliderValue(n)); }

constexpr DeviceKind KB = DeviceKind::Keyboard, MS = DeviceKind::Mouse, MP = DeviceKind::Mousepad;

constexpr LightRoute kClicks[] = {
    {"color_option_", "ApplyPresetColour", PresetColour},
    {"kb_key_", "PaintKey", PaintKey},
    {"kb_deng_custom_fill_btn", "FillLayer", Fill},
    {"kb_deng_custom_clear_btn", "ClearLayer", Clear},
    {"kb_deng_same_mode", "SyncLightsFrom", SameMode<KB>},
    {"ms_deng_same_mode", "SyncLightsFrom", SameMode<MS>},
    {"mp_deng_same_mode", "SyncLightsFrom", SameMode<MP>},
    // A check box reports its clicks as selection changes; a click raised on it counts too.
    {"ms_Deng_7color_check", "SetColourful", Colourful<MS>},
};

constexpr LightRoute kSelections[] = {
    {"ms_Deng_7color_check", "SetColourful", Colourful<MS>},
    {"kb_Deng_7color_check", "SetColourful", Colourful<KB>},
    {"mp_Deng_7color_check", "SetColourful", Colourful<MP>},
    {"kb_Deng_FXL_check", "SetDirection", Direction<KB, true>},
    {"kb_Deng_FXR_check", "SetDirection", Direction<KB, false>},
    {"ms_Deng_FXL_check", "SetDirection", Direction<MS, true>},
    {"ms_Deng_FXR_check", "SetDirection", Direction<MS, false>},
    {"mp_Deng_FXL_check", "SetDirection", Direction<MP, true>},
    {"mp_Deng_FXR_check", "SetDirection", Direction<MP, false>},
    {"light_check_", "LightCheckChanged", LightCheck},
    {"left_key_check", "LightCheckChanged", LightCheck},
    {"right_key_check", "LightCheckChanged", LightCheck},
    {"middle_key_check", "LightCheckChanged", LightCheck},
};

constexpr LightRoute kLists[] = {
    {"ms_deng_combo_modeSelect0", "SelectMode", Mode<ModeList::Devar0>},
    {"ms_deng_combo_modeSelect1", "SelectMode", Mode<ModeList::Devar1>},
    {"ms_deng_combo_modeSelect2", "SelectMode", Mode<ModeList::Devar2>},
    {"mp_deng_combo_modeSelect", "SelectMode", Mode<ModeList::Mousepad>},
    {"kb_deng_combo_modeSelect", "SelectMode", Mode<ModeList::KeyboardRgb>},
    {"kb_deng_onecolor_combo_modeSelect", "SelectMode", Mode<ModeList::KeyboardSingle>},
    {"kb_deng_combo_curtom_count", "SelectCustomLayer", CustomLayer},
};

constexpr LightRoute kPalettes[] = {
    {"ms_deng_Color_Pallet", "ApplyColour", Colour<MS>},
    {"mp_deng_Color_Pallet", "ApplyColour", Colour<MP>},
    {"kb_deng_Color_Pallet", "ApplyColour", Colour<KB>},
};

constexpr LightRoute kEdits[] = {
    {"ms_Deng_edit_R", "EditChannel", Edit<MS, 0>}, {"ms_Deng_edit_G", "EditChannel", Edit<MS, 1>},
    {"ms_Deng_edit_B", "EditChannel", Edit<MS, 2>}, {"mp_Deng_edit_R", "EditChannel", Edit<MP, 0>},
    {"mp_Deng_edit_G", "EditChannel", Edit<MP, 1>}, {"mp_Deng_edit_B", "EditChannel", Edit<MP, 2>},
    {"kb_Deng_edit_R", "EditChannel", Edit<KB, 0>}, {"kb_Deng_edit_G", "EditChannel", Edit<KB, 1>},
    {"kb_Deng_edit_B", "EditChannel", Edit<KB, 2>},
};

// The page sliders take a drag and a release (or a key step) alike.
constexpr LightRoute kPageSliders[] = {
    {"ms_deng_light_slider", "SetBrightness", Brightness<MS>},
    {"mp_deng_light_slider", "SetBrightness", Brightness<MP>},
    {"kb_deng_light_slider", "SetBrightness", Brightness<KB>},
    {"ms_deng_speed_slider", "SetSpeedFromSlider", Speed<MS>},
    {"mp_deng_speed_slider", "SetSpeedFromSlider", Speed<MP>},
    {"kb_deng_speed_slider", "SetSpeedFromSlider", Speed<KB>},
};

constexpr LightRoute kQuickSliders[] = {
    {"slider_cl", "LightSliderChanged", LightSlider}, {"slider_hx", "LightSliderChanged", LightSlider},
    {"slider_RGB", "LightSliderChanged", LightSlider}, {"slider_ls", "LightSliderChanged", LightSlider},
    {"slider_cx", "LightSliderChanged", LightSlider}, {"slider_mc", "LightSliderChanged", LightSlider},
};

constexpr LightEventRoutes kEvents[] = {
    {ui::kEventClick, kClicks},
    {ui::kEventSelectChanged, kSelections},
    {ui::kEventItemSelect, kLists},
    {ui::kEventColorChanged, kPalettes},
    {ui::kEventTextChanged, kEdits},
    {ui::kEventMoveValueChanged, kPageSliders},
    {ui::kEventValueChanged, kPageSliders},
    {ui::kEventValueChanged, kQuickSliders},
};

}  // namespace

bool RouteLightingNotification(LightPages& pages, const ui::Notification& n) {
    for (const LightEventRoutes& table : kEvents) {
        if (n.type != table.event) continue;
        for (const LightRoute& row : table.rows) {
            int number = 0;
            if (!Matches(row, n.senderName, number)) continue;
            // What the pages set themselves is not the user's doing.
            if (!pages.Quiet()) row.handler(pages, n, number);
            return true;
        }
    }
    return false;
}

}  // namespace tavrix::app
