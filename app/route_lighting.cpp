// The rows of the light pages: the mousepad's onboard slot, and per event type each light-page
// control (or the prefix of numbered controls) with the light-setting operation it runs.
#include "app/dispatch.h"
#include "lighting/light_settings.h"
#include "settings/mousepad_settings.h"

namespace tavrix::app {
namespace {

void MousepadSlot(const RouteCall& c) {
    // The light page shows the slot of a record it shows: that is no switch.
    if (c.target.lighting && c.target.lighting->Quiet()) return;
    if (c.target.mousepad && c.target.window && c.target.hooks)
        SelectMousepadSlot(*c.target.mousepad, c.target.window, *c.target.hooks, static_cast<int>(c.n.wParam));
}

// The light pages, unless they are setting their own controls (what follows is not the
// user's doing).
LightPages* Pages(const RouteCall& c) {
    return c.target.lighting && !c.target.lighting->Quiet() ? c.target.lighting : nullptr;
}

// Sliders report the position they show; a notification raised without a sender carries it.
int SliderValue(const ui::Notification& n) { return n.sender ? n.sender->Value() : static_cast<int>(n.wParam); }
bool CheckState(const ui::Notification& n) { return n.sender ? n.sender->Checked() : n.wParam != 0; }

template <DeviceKind D>
void Colour(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->ApplyColour(D, static_cast<ui::Argb>(c.n.wParam), true);
}
template <DeviceKind D, int Channel>
void Edit(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->EditChannel(D, Channel);
}
template <DeviceKind D>
void Colourful(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->SetColourful(D, CheckState(c.n));
}
template <DeviceKind D, bool Left>
void Direction(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->SetDirection(D, Left, CheckState(c.n));
}
template <DeviceKind D>
void Brightness(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->SetBrightness(D, SliderValue(c.n));
}
template <DeviceKind D>
void Speed(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->SetSpeedFromSlider(D, SliderValue(c.n));
}
template <DeviceKind D>
void SameMode(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->SyncLightsFrom(static_cast<int>(D));
}
template <ModeList L>
void Mode(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->SelectMode(L, static_cast<int>(c.n.wParam));
}
void CustomLayer(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->SelectCustomLayer(static_cast<int>(c.n.wParam));
}
void PresetColour(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->ApplyPresetColour(c.n.senderName);
}
void Fill(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->FillLayer();
}
void Clear(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->ClearLayer();
}
void LightCheck(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->LightCheckChanged(c.n.senderName, CheckState(c.n));
}
void LightSlider(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->LightSliderChanged(c.n.senderName, SliderValue(c.n));
}
// The keyboard's sub-pages: the keyboard shows above the light and key pages.
void KeyboardSubPage(const RouteCall& c) {
    if (LightPages* p = Pages(c)) p->ShowKeyboardFor(c.row.control);
}

constexpr DeviceKind KB = DeviceKind::Keyboard, MS = DeviceKind::Mouse, MP = DeviceKind::Mousepad;

// A key's click (kb_key_<n>) paints it and chooses it for the key page: one row of the key
// pages' rows (app/route_keys.cpp) runs both.
// clang-format off
constexpr Route kClicks[] = {
    {"color_option_", "ApplyPresetColour", PresetColour},
    {"kb_deng_custom_fill_btn", "FillLayer", Fill},
    {"kb_deng_custom_clear_btn", "ClearLayer", Clear},
    {"kb_deng_same_mode", "SyncLightsFrom", SameMode<KB>},
    {"ms_deng_same_mode", "SyncLightsFrom", SameMode<MS>},
    {"mp_deng_same_mode", "SyncLightsFrom", SameMode<MP>},
};
// clang-format on

// Check boxes report their clicks as selection changes.
constexpr Route kSelections[] = {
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
    {"kb_deng_Op_tab", "ShowKeyboardFor", KeyboardSubPage},
    {"kb_key_Op_tab", "ShowKeyboardFor", KeyboardSubPage},
    {"kb_macro_Op_tab", "ShowKeyboardFor", KeyboardSubPage},
};

// The skin carries the mouse's third mode list; the first two are the same operation.
constexpr Route kLists[] = {
    {"mp_deng_combo_profile", "SelectMousepadSlot", MousepadSlot},
    {"ms_deng_combo_modeSelect2", "SelectMode", Mode<ModeList::Devar2>},
    {"mp_deng_combo_modeSelect", "SelectMode", Mode<ModeList::Mousepad>},
    {"kb_deng_combo_modeSelect", "SelectMode", Mode<ModeList::KeyboardRgb>},
    {"kb_deng_onecolor_combo_modeSelect", "SelectMode", Mode<ModeList::KeyboardSingle>},
    {"kb_deng_combo_curtom_count", "SelectCustomLayer", CustomLayer},
};

constexpr Route kPalettes[] = {
    {"ms_deng_Color_Pallet", "ApplyColour", Colour<MS>},
    {"mp_deng_Color_Pallet", "ApplyColour", Colour<MP>},
    {"kb_deng_Color_Pallet", "ApplyColour", Colour<KB>},
};

constexpr Route kEdits[] = {
    {"ms_Deng_edit_R", "EditChannel", Edit<MS, 0>}, {"ms_Deng_edit_G", "EditChannel", Edit<MS, 1>},
    {"ms_Deng_edit_B", "EditChannel", Edit<MS, 2>}, {"mp_Deng_edit_R", "EditChannel", Edit<MP, 0>},
    {"mp_Deng_edit_G", "EditChannel", Edit<MP, 1>}, {"mp_Deng_edit_B", "EditChannel", Edit<MP, 2>},
    {"kb_Deng_edit_R", "EditChannel", Edit<KB, 0>}, {"kb_Deng_edit_G", "EditChannel", Edit<KB, 1>},
    {"kb_Deng_edit_B", "EditChannel", Edit<KB, 2>},
};

// The page sliders take a drag and a release (or a key step) alike; the quick sliders of the
// second mouse page their release.
constexpr Route kPageSliders[] = {
    {"ms_deng_light_slider", "SetBrightness", Brightness<MS>},
    {"mp_deng_light_slider", "SetBrightness", Brightness<MP>},
    {"kb_deng_light_slider", "SetBrightness", Brightness<KB>},
    {"ms_deng_speed_slider", "SetSpeedFromSlider", Speed<MS>},
    {"mp_deng_speed_slider", "SetSpeedFromSlider", Speed<MP>},
    {"kb_deng_speed_slider", "SetSpeedFromSlider", Speed<KB>},
};

constexpr Route kQuickSliders[] = {
    {"slider_cl", "LightSliderChanged", LightSlider},  {"slider_hx", "LightSliderChanged", LightSlider},
    {"slider_RGB", "LightSliderChanged", LightSlider}, {"slider_ls", "LightSliderChanged", LightSlider},
    {"slider_cx", "LightSliderChanged", LightSlider},  {"slider_mc", "LightSliderChanged", LightSlider},
};

// clang-format off
constexpr EventRoutes kEvents[] = {
    {ui::kEventClick, kClicks},          {ui::kEventSelectChanged, kSelections},
    {ui::kEventItemSelect, kLists},      {ui::kEventColorChanged, kPalettes},
    {ui::kEventTextChanged, kEdits},     {ui::kEventMoveValueChanged, kPageSliders},
    {ui::kEventValueChanged, kPageSliders}, {ui::kEventValueChanged, kQuickSliders},
};
// clang-format on

}  // namespace

const PageRoutes kLightingRoutes = {"lighting", kEvents};

}  // namespace tavrix::app
