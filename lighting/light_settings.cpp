// The light pages' operations and the layout tables of their mode lists.
#include "lighting/light_settings.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "lighting/light_tables.h"
#include "platform/log.h"
#include "settings/devar_settings.h"

namespace tavrix {
namespace {

// ---- the layout tables, one row per mode ----

constexpr Gate K = Gate::Keep, E = Gate::Enable, D = Gate::Disable, ES = Gate::EnableShow, DH = Gate::DisableHide;
// Text keys for the labels of the two direction checks. ApplyLayout reads them for the keyboard
// lists, and a row with a null key leaves the label as the previous mode set it.
constexpr const char* kFXL = "Deng_FXL_text";
constexpr const char* kFXR = "Deng_FXR_text";
constexpr const char* kFXU = "Deng_FXU_text";
constexpr const char* kFXD = "Deng_FXD_text";
constexpr const char* kFXJ = "Deng_FXJ_text";
constexpr const char* kFXK = "Deng_FXK_text";
constexpr const char* kFXSpread = "Deng_FXSPEAD_text";
constexpr const char* kFXGather = "Deng_FXGATHER_text";

// clang-format off
//                                      direction colour colourful speed same-mode
constexpr ModeLayout kDevar0[] = {
    {{D, D, D, E, E}},
    {{D, E, E, E, E}},
    {{D, E, E, E, E}},
    {{D, E, D, D, E}},
    {{E, E, E, E, D}},
    {{E, E, E, E, D}, nullptr, nullptr, kExtraRestartMode5},
};

// In this list a group marked shown or hidden has its visibility set as well.
constexpr ModeLayout kDevar1[] = {
    {{ES, E, E, ES, E}},
    {{DH, D, D, ES, E}},
    {{DH, E, E, ES, E}},
    {{D, E, D, D, E}},
    {{E, E, E, E, D}},
    {{E, E, D, E, D}, nullptr, nullptr, kExtraRestartMode5},
    {{D, D, D, E, D}},
};

constexpr ModeLayout kDevar2[] = {
    {{E, E, E, E, E}},
    {{D, D, D, E, E}},
    {{D, E, E, E, E}},
    {{D, E, D, D, E}},
    {{E, E, E, E, D}},
    {{E, E, E, E, D}, nullptr, nullptr, kExtraRestartMode5},
    {{D, E, E, E, D}},
};

// Modes 0..9; the preview draws 0..8.
constexpr ModeLayout kMousepad[] = {
    {{E, E, E, E, E}},
    {{D, D, D, E, E}},
    {{D, E, E, E, E}},
    {{D, E, D, D, E}},
    {{E, E, E, E, D}},
    {{E, E, E, E, D}, nullptr, nullptr, kExtraRestartMode5},
    {{E, D, D, E, D}},
    {{D, E, E, E, D}},
    {{D, E, E, D, D}},
    {{D, E, E, K, D}},
};

// The row index is the mode number in the record, so a row cannot be inserted or moved without
// changing what stored profiles mean. Row 8 must stay the custom mode that KeyboardCustomMode
// tests for.
constexpr ModeLayout kKeyboardRgb[] = {
    {{E, E, E, E, E}, kFXL, kFXR},
    {{D, D, D, E, E}, kFXL, kFXR},
    {{D, E, E, E, E}, kFXL, kFXR},
    {{D, E, D, D, E}, kFXL, kFXR},
    {{D, D, D, E, D}, kFXL, kFXR},
    {{D, E, E, E, D}, kFXL, kFXR},
    {{D, E, E, E, D}, kFXL, kFXR},
    {{E, E, E, E, D}, kFXL, kFXR},
    {{D, E, E, D, D}, nullptr, nullptr, kExtraCustomRgb},
    {{D, E, E, E, D}, kFXL, kFXR},
    {{E, D, D, E, D}, kFXU, kFXD},
    {{D, E, E, E, D}, kFXL, kFXR},
    {{E, E, E, E, D}, kFXL, kFXR},
    {{E, D, D, E, D}, kFXJ, kFXK},
    {{E, E, E, E, D}, kFXL, kFXR},
    {{D, E, E, E, D}, kFXL, kFXR},
    {{D, E, E, K, D}, kFXL, kFXR},
};

// The colour and colourful groups and the same-mode option are disabled in every mode.
constexpr ModeLayout kKeyboardSingle[] = {
    {{E, D, D, E, D}, kFXL, kFXR},
    {{D, D, D, E, D}, kFXL, kFXR},
    {{D, D, D, E, D}, kFXL, kFXR},
    {{D, D, D, D, D}, kFXL, kFXR},
    {{D, D, D, E, D}, kFXL, kFXR},
    {{E, D, D, E, D}, kFXL, kFXR},
    {{D, D, D, D, D}, nullptr, nullptr, kExtraCustomSingle},
    {{E, D, D, E, D}, kFXL, kFXR},
    {{D, D, D, E, D}, kFXL, kFXR},
    {{D, D, D, E, D}, kFXL, kFXR},
    {{E, D, D, E, D}, kFXU, kFXD},
    {{D, D, D, E, D}},
    {{D, D, D, E, D}},
    {{E, D, D, E, D}, kFXSpread, kFXGather},
    {{E, D, D, E, D}, kFXL, kFXR},
    {{D, D, D, E, D}, kFXL, kFXR},
    {{D, D, D, E, D}, kFXL, kFXR},
};
// clang-format on

const ModeTable kTables[] = {
    {ModeList::Devar0, "ms_deng_combo_modeSelect0", DeviceKind::Mouse, kDevar0},
    {ModeList::Devar1, "ms_deng_combo_modeSelect1", DeviceKind::Mouse, kDevar1},
    {ModeList::Devar2, "ms_deng_combo_modeSelect2", DeviceKind::Mouse, kDevar2},
    {ModeList::Mousepad, "mp_deng_combo_modeSelect", DeviceKind::Mousepad, kMousepad},
    {ModeList::KeyboardRgb, "kb_deng_combo_modeSelect", DeviceKind::Keyboard, kKeyboardRgb},
    {ModeList::KeyboardSingle, "kb_deng_onecolor_combo_modeSelect", DeviceKind::Keyboard, kKeyboardSingle},
};

// ---- the controls of each page, by DeviceKind ----

struct PageControls {
    const char* palette;
    // Shows the current colour and also serves as its source: EditChannel reads the two channels
    // it does not edit back from here. In the keyboard's custom modes kCustomSwatch takes its
    // place.
    const char* swatch;
    const char* edits[3];  // R, G, B
    const char* colourful;
    const char* left;   // direction 1
    const char* right;  // direction 0
    const char* lightSlider;
    // Runs opposite to the stored speed: position p stands for speed 4 - p.
    const char* speedSlider;
    // Indexed together with ModeLayout::groups in ApplyLayout, so the order must match the table
    // columns: direction, colour, colourful, speed, same-mode.
    const char* groups[kGroupCount];
};

// clang-format off
const PageControls kPages[3] = {
    {"kb_deng_Color_Pallet", "kb_Deng_colordp_btn", {"kb_Deng_edit_R", "kb_Deng_edit_G", "kb_Deng_edit_B"},
     "kb_Deng_7color_check", "kb_Deng_FXL_check", "kb_Deng_FXR_check", "kb_deng_light_slider", "kb_deng_speed_slider",
     {"kb_deng_fx_layout", "kb_deng_color_layout", "kb_deng_7colorselect_layout", "kb_deng_speed_layout",
      "kb_deng_same_mode"}},
    {"ms_deng_Color_Pallet", "ms_Deng_colordp_btn", {"ms_Deng_edit_R", "ms_Deng_edit_G", "ms_Deng_edit_B"},
     "ms_Deng_7color_check", "ms_Deng_FXL_check", "ms_Deng_FXR_check", "ms_deng_light_slider", "ms_deng_speed_slider",
     {"ms_deng_fx_layout", "ms_deng_color_layout", "ms_deng_7colorselect_layout", "ms_deng_speed_layout",
      "ms_deng_same_mode"}},
    {"mp_deng_Color_Pallet", "mp_Deng_colordp_btn", {"mp_Deng_edit_R", "mp_Deng_edit_G", "mp_Deng_edit_B"},
     "mp_Deng_7color_check", "mp_Deng_FXL_check", "mp_Deng_FXR_check", "mp_deng_light_slider", "mp_deng_speed_slider",
     {"mp_deng_fx_layout", "mp_deng_color_layout", "mp_deng_7colorselect_layout", "mp_deng_speed_layout",
      "mp_deng_same_mode"}},
};
// clang-format on

const PageControls& Page(DeviceKind device) { return kPages[static_cast<size_t>(device)]; }

constexpr const char* kCustomSwatch = "kb_Deng_custom_colordp_btn";
constexpr const char* kCustomLayerCombo = "kb_deng_combo_curtom_count";
// ApplyLayout hides these for a keyboard mode that has a row and shows them again when the row
// carries one of the two custom extras.
constexpr const char* kCustomGroups[] = {"kb_deng_custom_tool_layout", "kb_deng_custom_select_layout",
                                         "kb_deng_custom_color_layout"};
// Laid over the swatch as its background image. ShowColour clears the image, so ShowRainbow has to
// run after ApplyColour.
constexpr const char* kRainbowImage = "common/base.png";
// The skin's panel holding the three custom groups, shown with them.
constexpr const char* kCustomPanel = "kb_deng_custom_panel";

// The second mouse light page: each check, the mode it selects (-1 none) and its slider.
struct LightCheck {
    const char* check;
    // With -1 a click moves the check and restarts the preview, but the stored mode and speed stay
    // as they are.
    int mode;
    // Null for a check without a slider; ShowDevarQuickPage then shows that check as not selected
    // even if its mode matches.
    const char* slider;
};
constexpr LightCheck kLightChecks[] = {
    {"light_check_1", 3, "slider_cl"}, {"light_check_2", 2, "slider_hx"}, {"light_check_3", 1, "slider_RGB"},
    {"light_check_4", 0, "slider_ls"}, {"light_check_5", 4, "slider_cx"}, {"light_check_6", 5, "slider_mc"},
    {"left_key_check", 6, nullptr},    {"light_check_7", -1, nullptr},    {"right_key_check", -1, nullptr},
    {"middle_key_check", -1, nullptr},
};
// The one slider of this page that edits the brightness; the other sliders in kLightChecks edit
// the speed.
constexpr const char* kBrightnessSlider = "slider_cl";
// The top of the 0..4 range. Choosing a mode with a speed slider stores it as the brightness,
// since that slider offers no brightness of its own.
constexpr int kQuickBrightness = 4;

// The text of an edit as a decimal number: its leading digits, 0 when there are none; any
// number above 255 reads as 256.
int ParseChannel(const std::string& text) {
    // Spaces alone are skipped, so "-5" and "x7" read as 0 while " 12a" reads as 12.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at each digit keeps a long number from overflowing the int: "9999" goes 9, 99,
        // 256, 256. The result 256 tells EditChannel that the text was too large, which a cap at
        // 255 would hide.
        value = std::min(value * 10 + (text[i] - '0'), 256);
        any = true;
    }
    return any ? value : 0;
}

// Takes an int so that a negative slider value is clamped before narrowing: -1 becomes 0, where a
// cast first would give 255 and then 4.
uint8_t Clamp4(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 4)); }

ui::Argb BlockColour(const uint8_t* record) {
    return ArgbFromRgb(record[kLightRed], record[kLightGreen], record[kLightBlue]);
}

// The custom modes' paint colour sits in three consecutive bytes of the keyboard's sync record,
// apart from the red, green and blue of its light record.
ui::Argb CustomColour() {
    const SyncLightRecord& s = Keyboard().sync;
    return ArgbFromRgb(s[kSyncPaintColour], s[kSyncPaintColour + 1], s[kSyncPaintColour + 2]);
}

// A stored layer out of range reads as 0 and the byte itself is left alone. PaintKey, FillLayer
// and ClearLayer index customColours with this result, so the bound must hold here.
uint8_t CustomLayer() {
    const uint8_t layer = Keyboard().sync[kSyncCustomLayer];
    return layer < kCustomLayerCount ? layer : 0;
}

}  // namespace

// While alive, the notifications of controls the program sets are not taken as the user's.
struct LightPages::Quieten {
    // A count and not a flag, because scopes nest: ShowLightSettings holds one while SetCheck
    // opens another, and the end of the inner one must not end the outer.
    explicit Quieten(LightPages& pages) : m_pages(pages) { ++m_pages.m_quiet; }
    ~Quieten() { --m_pages.m_quiet; }
    // A copy would lower the count in its destructor without having raised it.
    Quieten(const Quieten&) = delete;
    Quieten& operator=(const Quieten&) = delete;
    LightPages& m_pages;
};

// Indexes by the enumerator's value, so the rows of kTables must stand in the order of ModeList.
const ModeTable& ModeTableOf(ModeList list) { return kTables[static_cast<size_t>(list)]; }

// When no table has this combo the result is false and list keeps the value the caller gave it.
bool ModeListOfCombo(std::string_view combo, ModeList& list) {
    for (const ModeTable& t : kTables)
        if (ui::SameName(combo, t.combo)) {
            list = t.list;
            return true;
        }
    return false;
}

// Gives null without a window or when the skin lacks the control. Callers test the result and skip
// that control, so a page may leave controls out.
ui::Control* LightPages::Find(std::string_view name) const {
    return m_target.window ? m_target.window->FindControl(name) : nullptr;
}

// Points into the live device data: a write through it changes the record at once, but the light
// threads need a Publish to see it.
uint8_t* LightPages::Record(DeviceKind device) const {
    return device == DeviceKind::Keyboard ? Keyboard().current.data()
           : device == DeviceKind::Mouse  ? Devar().current.data()
                                          : Mousepad().current.data();
}

void LightPages::Publish() const {
    if (m_target.shared) m_target.shared->Publish();
}

void LightPages::Request(DeviceKind device) {
    // The records first: the thread restarts its preview from the mode just stored.
    Publish();
    if (m_target.shared) m_target.shared->RequestSelect(device);
}

// Without hooks, or with the save hook unset, an edit stays in memory. The keyboard and the mouse
// save their device profile after the light profile; the mousepad has the light profile alone.
void LightPages::Save(DeviceKind device) const {
    if (!m_target.hooks || !m_target.hooks->saveProfile) return;
    m_target.hooks->saveProfile(device, ProfileClass::Light);
    if (device != DeviceKind::Mousepad) m_target.hooks->saveProfile(device, ProfileClass::Device);
}

// For edits of the sync record and the custom colours. Unlike Changed, it neither fits the light
// fields nor marks the device's lights dirty.
void LightPages::SaveKeyboardFiles() const { Save(DeviceKind::Keyboard); }

namespace {

// Makes the light fields what a page shows of them (sliders end at 4, a flag other than 1 shows
// as 0); true when none had to change.
bool FitLightFields(uint8_t* record) {
    // Kept so the result can tell whether fitting altered a value. A level past its end goes to
    // the nearest one and a flag goes to 0: brightness 9 becomes 4, direction 9 becomes 0. The
    // mode is not touched; callers check it against the rows of its list.
    const uint8_t before[] = {record[kLightBrightness], record[kLightSpeed], record[kLightDirection],
                              record[kLightColourful]};
    record[kLightBrightness] = Clamp4(record[kLightBrightness]);
    record[kLightSpeed] = Clamp4(record[kLightSpeed]);
    if (record[kLightDirection] > 1) record[kLightDirection] = 0;
    if (record[kLightColourful] > 1) record[kLightColourful] = 0;
    return before[0] == record[kLightBrightness] && before[1] == record[kLightSpeed] &&
           before[2] == record[kLightDirection] && before[3] == record[kLightColourful];
}

}  // namespace

// The common end of an edit to a light record. Fitting comes first so that the saved profile and
// the published snapshot hold the same values the page shows.
void LightPages::Changed(DeviceKind device) {
    // An edit takes the page as it shows the other values; an unknown effect stays unknown.
    FitLightFields(Record(device));
    // The fields are in range by now, so the mode is the one thing left that could keep the range
    // note up.
    if (Record(device)[kLightMode] < ModeTableOf(ListOf(device)).rows.size())
        if (ui::Control* c = Find(std::string(DevicePrefix(device)) + "_deng_range_note")) c->SetVisible(false);
    LightDirty(device) = true;
    Save(device);
    Publish();
}

// The two keyboard kinds number their modes differently, and the custom mode is 6 on one and 8 on
// the other. These must agree with the rows carrying kExtraCustomSingle and kExtraCustomRgb.
bool LightPages::KeyboardCustomMode() const {
    const uint8_t mode = Keyboard().current[kLightMode];
    return Keyboard().keyboardKind == kKeyboardKindSingleColour ? mode == 6 : mode == 8;
}

// Opens its own quiet scope, so a caller outside one, such as SetDirection, does not get its own
// change back as a user's click.
void LightPages::SetCheck(const char* name, bool checked) {
    Quieten quiet(*this);
    if (ui::Control* c = Find(name)) c->SetChecked(checked);
}

// Any value other than 1 shows as right, so exactly one of the two checks is set even for a byte
// out of range.
void LightPages::ShowDirection(DeviceKind device, uint8_t direction) {
    SetCheck(Page(device).left, direction == 1);
    SetCheck(Page(device).right, direction != 1);
}

// The swatch, the palette and the three edits show a colour.
void LightPages::ShowColour(DeviceKind device, const char* swatch, ui::Argb colour) {
    const PageControls& page = Page(device);
    if (ui::Control* c = Find(swatch)) {
        // The image would cover the plain colour, so it goes first. Callers that want the rainbow
        // put it back afterwards.
        c->SetBkImage("");
        c->SetBkColor(colour);
    }
    if (ui::Control* c = Find(page.palette)) c->SelectColor(colour);
    // Unpacks the ARGB value from the top down: 0xFF00F6FF fills the edits with 0, 246 and 255.
    const uint8_t rgb[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour)};
    for (int i = 0; i < 3; ++i)
        if (ui::Control* c = Find(page.edits[i])) c->SetText(std::to_string(rgb[i]));
}

// With userChange false this updates the controls and leaves the records alone, which is how a
// profile or a newly selected mode is displayed. With true it also stores the colour, as paint
// colour in a custom mode and otherwise in the device's light record.
void LightPages::ApplyColour(DeviceKind device, ui::Argb colour, bool userChange) {
    // Forces the colour opaque, whatever alpha the caller passed: 0x0000F6FF becomes 0xFF00F6FF.
    colour |= 0xFF000000u;
    const bool custom = device == DeviceKind::Keyboard && KeyboardCustomMode();
    {
        Quieten quiet(*this);
        ShowColour(device, custom ? kCustomSwatch : Page(device).swatch, colour);
    }
    if (!userChange) return;
    uint8_t rgb[3];
    RgbFromArgb(colour, rgb);
    if (custom) {
        // The custom modes paint with this colour; the keyboard's own colour stays.
        std::copy(rgb, rgb + 3, Keyboard().sync.begin() + kSyncPaintColour);
        SaveKeyboardFiles();
        Publish();
        return;
    }
    // Picking a plain colour ends the colourful variant, in the check here and in the record
    // below. The check is cleared quietly, so SetColourful does not run as if the user had
    // clicked.
    SetCheck(Page(device).colourful, false);
    uint8_t* record = Record(device);
    std::copy(rgb, rgb + 3, record + kLightRed);
    record[kLightColourful] = 0;
    Changed(device);
}

// Changes one channel and takes the other two from the swatch, so half-typed text in the other
// edits has no effect.
void LightPages::EditChannel(DeviceKind device, int channel) {
    if (channel < 0 || channel > 2) return;
    const PageControls& page = Page(device);
    ui::Control* edit = Find(page.edits[channel]);
    if (!edit) return;
    int value = ParseChannel(edit->Text());
    if (value > 255) {
        // The text is rewritten in this case alone; other input stays as typed, so the edit does
        // not change under the user's cursor.
        value = 255;
        Quieten quiet(*this);
        edit->SetText("255");
    }
    const bool custom = device == DeviceKind::Keyboard && KeyboardCustomMode();
    uint8_t* record = Record(device);
    ui::Control* swatch = Find(custom ? kCustomSwatch : page.swatch);
    // The swatch holds the colour shown at the moment, paint colour or device colour. Without a
    // swatch the record's own colour is the base.
    const ui::Argb before = swatch ? swatch->BkColor() : BlockColour(record);
    // Channel 0 is red at bit 16, channel 1 green at bit 8 and channel 2 blue at bit 0.
    const int shift = 16 - 8 * channel;
    // Clears the edited byte and puts the new value in. With 0xFF102030 before, channel 1 and
    // value 80 (0x50), the result is 0xFF105030.
    const ui::Argb colour = 0xFF000000u | (before & ~(0xFFu << shift)) | static_cast<ui::Argb>(value) << shift;
    if (swatch) {
        swatch->SetBkImage("");
        swatch->SetBkColor(colour);
    }
    if (ui::Control* palette = Find(page.palette)) palette->SelectColor(colour);
    if (custom) {
        // Stores the edited byte alone; the other two channels of the paint colour stay as they
        // are.
        Keyboard().sync[kSyncPaintColour + static_cast<size_t>(channel)] = static_cast<uint8_t>(value);
        SaveKeyboardFiles();
        Publish();
        return;
    }
    SetCheck(page.colourful, false);
    record[kLightRed + static_cast<size_t>(channel)] = static_cast<uint8_t>(value);
    record[kLightColourful] = 0;
    Changed(device);
}

void LightPages::SetColourful(DeviceKind device, bool on) {
    if (Quiet()) return;
    const PageControls& page = Page(device);
    if (device == DeviceKind::Keyboard && Keyboard().keyboardKind == kKeyboardKindSingleColour) {
        // The click is undone on the page and nothing is stored or saved.
        SetCheck(page.colourful, false);  // a single colour has no rainbow
        return;
    }
    Record(device)[kLightColourful] = on ? 1 : 0;
    // Changes the image and not the background colour, so the plain colour is still there for
    // EditChannel to read and shows again when the rainbow goes.
    if (ui::Control* swatch = Find(page.swatch)) swatch->SetBkImage(on ? kRainbowImage : "");
    Changed(device);
}

// The preset is the background colour of the clicked control itself, applied to the mouse as a
// colour the user chose.
void LightPages::ApplyPresetColour(std::string_view control) {
    if (ui::Control* c = Find(control)) ApplyColour(DeviceKind::Mouse, c->BkColor(), true);
}

void LightPages::SetBrightness(DeviceKind device, int value) {
    Record(device)[kLightBrightness] = Clamp4(value);
    Changed(device);
}

void LightPages::SetSpeedFromSlider(DeviceKind device, int position) {
    // Turns the slider position into the stored speed: position 4 stores 0 and position 1 stores
    // 3. ShowLightSettings applies the same subtraction the other way, so the two must change
    // together.
    Record(device)[kLightSpeed] = static_cast<uint8_t>(4 - Clamp4(position));
    Changed(device);
}

void LightPages::SetDirection(DeviceKind device, bool left, bool checked) {
    if (Quiet()) return;
    uint8_t* record = Record(device);
    // The two checks act as one choice: clearing the selected one keeps it selected.
    if (checked) record[kLightDirection] = left ? 1 : 0;
    // After a cleared check the record still holds the old choice, so this sets that check again;
    // after a set one it clears the opposite check. Both happen quietly.
    ShowDirection(device, record[kLightDirection]);
    if (checked) Changed(device);
}

// Brings the page's controls into the state of one mode's row and changes no record. For the
// keyboard the order matters: first the common state, then the row's gates, then the custom
// extras, which override the common state.
void LightPages::ApplyLayout(const ModeTable& table, int mode, bool shownOnly) {
    // The keyboard's "Showtime" plays once and goes dark: the note under the list says so.
    if (table.device == DeviceKind::Keyboard)
        if (ui::Control* c = Find("kb_deng_mode_note"))
            c->SetVisible((table.list == ModeList::KeyboardRgb && mode == 6) ||
                          (table.list == ModeList::KeyboardSingle && mode == 4));
    // For a mode without a row the controls stay as they were, except that the keyboard's note has
    // been hidden above.
    if (mode < 0 || mode >= static_cast<int>(table.rows.size())) return;
    const ModeLayout& row = table.rows[static_cast<size_t>(mode)];
    const PageControls& page = Page(table.device);
    Quieten quiet(*this);
    auto show = [&](const char* name, bool visible) {
        if (ui::Control* c = Find(name)) c->SetVisible(visible);
    };
    auto enable = [&](const char* name, bool enabled) {
        if (ui::Control* c = Find(name)) c->SetEnabled(enabled);
    };
    // The gates of the keyboard rows do not touch visibility, so what a custom mode hid or showed
    // has to be put back here before the new row applies.
    if (table.device == DeviceKind::Keyboard) {
        for (const char* name : {"kb_deng_fx_layout", "kb_deng_7colorselect_layout", "kb_deng_color_display_layout"})
            show(name, true);
        for (const char* name : kCustomGroups) show(name, false);
        show(kCustomPanel, false);
        // What the single-colour custom mode disables comes back with any other mode.
        enable("kb_deng_rgb_layout", true);
        enable("kb_deng_color_lump", true);
        if (row.labelLeft)
            if (ui::Control* c = Find("kb_Deng_label_FXL")) c->SetTextKey(row.labelLeft);
        if (row.labelRight)
            if (ui::Control* c = Find("kb_Deng_label_FXR")) c->SetTextKey(row.labelRight);
    }
    for (int g = 0; g < kGroupCount; ++g) {
        // A copy, so the exception below does not alter the table.
        Gate gate = row.groups[static_cast<size_t>(g)];
        // A mousepad profile shown, not selected, keeps the direction of mode 6 disabled.
        if (shownOnly && table.list == ModeList::Mousepad && mode == 6 && g == kGroupDirection) gate = Gate::Disable;
        ui::Control* c = Find(page.groups[g]);
        if (!c) continue;
        switch (gate) {
        // The group stays as the previous mode left it, so its state depends on where the user
        // came from.
        case Gate::Keep: break;
        case Gate::Enable: c->SetEnabled(true); break;
        case Gate::Disable: c->SetEnabled(false); break;
        case Gate::EnableShow:
            c->SetEnabled(true);
            c->SetVisible(true);
            break;
        case Gate::DisableHide:
            c->SetEnabled(false);
            c->SetVisible(false);
            break;
        }
    }
    // The RGB custom mode swaps the ordinary groups for the custom ones. This must follow the
    // reset above, which shows the first and hides the second.
    if (row.extra & kExtraCustomRgb) {
        for (const char* name : {"kb_deng_fx_layout", "kb_deng_7colorselect_layout", "kb_deng_color_display_layout"})
            show(name, false);
        for (const char* name : kCustomGroups) show(name, true);
        show(kCustomPanel, true);
    }
    // The ordinary groups stay visible here, unlike in the RGB custom mode; the custom ones are
    // shown beside them and the RGB controls are disabled.
    if (row.extra & kExtraCustomSingle) {
        for (const char* name : kCustomGroups) show(name, true);
        show(kCustomPanel, true);
        enable("kb_deng_custom_select_layout", true);
        enable("kb_deng_rgb_layout", false);
        enable("kb_deng_color_lump", false);
    }
}

// Takes a mode chosen in a list through the whole chain: record, layout, save and publish, preview
// restart, then the colour controls. The quiet check keeps the SelectItem call below from being
// taken as another selection.
void LightPages::SelectMode(ModeList list, int mode) {
    if (Quiet()) return;
    const ModeTable& table = ModeTableOf(list);
    if (mode < 0 || mode >= static_cast<int>(table.rows.size())) return;
    const DeviceKind device = table.device;
    // The single-colour keyboard's selection lets every device's own preview draw again.
    if (list == ModeList::KeyboardSingle)
        for (DeviceChannel* channel : m_target.channels)
            if (channel) channel->SetPreviewPaused(false);
    uint8_t* record = Record(device);
    // Stored before the steps below because Changed and KeyboardCustomMode both read the mode from
    // the record.
    record[kLightMode] = static_cast<uint8_t>(mode);
    ApplyLayout(table, mode, false);
    {
        Quieten quiet(*this);
        if (ui::Control* combo = Find(table.combo)) combo->SelectItem(mode);
    }
    Changed(device);
    Request(device);
    // Restarts mode 5 in the record's direction, which Changed has already brought to 0 or 1.
    if ((table.rows[static_cast<size_t>(mode)].extra & kExtraRestartMode5) && m_target.shared)
        m_target.shared->RequestSeed(device, record[kLightDirection]);
    // Ends the pause that SyncLightsFrom put on this device's own preview; a selection in the
    // first mouse list leaves the pause in place.
    if (list != ModeList::Devar0)
        if (DeviceChannel* channel = m_target.channels[static_cast<size_t>(device)]) channel->SetPreviewPaused(false);
    if (device == DeviceKind::Keyboard) {
        const ui::Argb colour = list == ModeList::KeyboardSingle ? kSingleColourPageColour
                                : KeyboardCustomMode()           ? CustomColour()
                                                                 : BlockColour(record);
        // Passed as no user change: otherwise selecting a mode would write the colour back and
        // switch the colourful flag off.
        ApplyColour(DeviceKind::Keyboard, colour, false);
        ShowRainbow(DeviceKind::Keyboard);
    }
    // Asks for no seed, since a mode 5 selection has requested one above with the record's own
    // direction.
    if (device == DeviceKind::Mouse) ShowDevarQuickPage(false);
}

// The layer number lives in the keyboard's sync record. Painting, filling and clearing afterwards
// work on this layer.
void LightPages::SelectCustomLayer(int layer) {
    if (Quiet() || layer < 0 || layer >= static_cast<int>(kCustomLayerCount)) return;
    Keyboard().sync[kSyncCustomLayer] = static_cast<uint8_t>(layer);
    SaveKeyboardFiles();
    Publish();
}

// The colourful variant shows as the rainbow picture in the swatch (not the single-colour
// keyboard's, nor the custom paint colour's).
void LightPages::ShowRainbow(DeviceKind device) {
    const bool single = device == DeviceKind::Keyboard && Keyboard().keyboardKind == kKeyboardKindSingleColour;
    const bool custom = device == DeviceKind::Keyboard && KeyboardCustomMode();
    if (single || custom || Record(device)[kLightColourful] != 1) return;
    if (ui::Control* swatch = Find(Page(device).swatch)) swatch->SetBkImage(kRainbowImage);
}

// The page may hold any one of the three mouse lists, and the first combo found decides. With none
// found, as without a window, the third list decides which modes count as known, here 0..6.
ModeList LightPages::DevarList() const {
    for (ModeList list : {ModeList::Devar2, ModeList::Devar1, ModeList::Devar0})
        if (Find(ModeTableOf(list).combo)) return list;
    return ModeList::Devar2;
}

ModeList LightPages::ListOf(DeviceKind device) const {
    const bool single = device == DeviceKind::Keyboard && Keyboard().keyboardKind == kKeyboardKindSingleColour;
    return device == DeviceKind::Mousepad ? ModeList::Mousepad
           : device == DeviceKind::Mouse  ? DevarList()
           : single                       ? ModeList::KeyboardSingle
                                          : ModeList::KeyboardRgb;
}

// Fits the caller's buffer in place and leaves its mode alone. False means the mode has no row in
// the device's current list; for the keyboard that list depends on its kind.
bool LightPages::PrepareRecordForSend(DeviceKind device, uint8_t* record) const {
    FitLightFields(record);
    return record[kLightMode] < ModeTableOf(ListOf(device)).rows.size();
}

// Shows the stored record without changing it; a value out of range stays stored until the next
// edit goes through Changed. The quiet scope spans the whole method, so filling the controls does
// not count as editing them.
void LightPages::ShowLightSettings(DeviceKind device) {
    Quieten quiet(*this);
    const PageControls& page = Page(device);
    const uint8_t* record = Record(device);
    const uint8_t mode = record[kLightMode];
    const bool single = device == DeviceKind::Keyboard && Keyboard().keyboardKind == kKeyboardKindSingleColour;
    ModeList list = ListOf(device);
    if (device == DeviceKind::Keyboard) {
        if (ui::Control* c = Find("kb_deng_combo_modeSelect")) c->SetVisible(!single);
        if (ui::Control* c = Find("kb_deng_onecolor_combo_modeSelect")) c->SetVisible(single);
    }
    const ModeTable& table = ModeTableOf(list);
    const bool known = mode < table.rows.size();
    if (ui::Control* combo = Find(table.combo)) combo->SelectItem(known ? mode : -1);
    // Values the page cannot show are shown at their nearest, and the page says so.
    std::array<uint8_t, kLightRecordSize> fitted{};
    // Fitted on a copy, because showing a profile must not alter it.
    std::copy_n(record, fitted.size(), fitted.begin());
    const bool inRange = FitLightFields(fitted.data()) && known;
    if (ui::Control* c = Find(std::string(DevicePrefix(device)) + "_deng_range_note")) c->SetVisible(!inRange);
    // An unknown mode returns early in there, so the groups keep their earlier state while the
    // range note is up.
    ApplyLayout(table, mode, true);
    if (ui::Control* c = Find(page.lightSlider)) c->SetValue(Clamp4(record[kLightBrightness]));
    if (ui::Control* c = Find(page.speedSlider)) c->SetValue(4 - Clamp4(record[kLightSpeed]));
    const bool custom = device == DeviceKind::Keyboard && KeyboardCustomMode();
    const ui::Argb colour = single ? kSingleColourPageColour : custom ? CustomColour() : BlockColour(record);
    ApplyColour(device, colour, false);
    SetCheck(page.colourful, !single && record[kLightColourful] == 1);
    // Has to follow ApplyColour, which clears the swatch's image.
    ShowRainbow(device);
    ShowDirection(device, record[kLightDirection]);
    if (device == DeviceKind::Keyboard) {
        if (ui::Control* c = Find(kCustomLayerCombo)) c->SelectItem(CustomLayer());
        if (ui::Control* c = Find(page.palette)) c->SetEnabled(!single);
    }
    // The mousepad's record belongs to the onboard slot its byte 0 names.
    if (device == DeviceKind::Mousepad)
        if (ui::Control* c = Find("mp_deng_combo_profile")) c->SelectItem(record[0] < kSlotCount ? record[0] : -1);
    if (device == DeviceKind::Mouse) ShowDevarQuickPage(true);
}

// The second mouse page shows the check of the stored mode with its slider; shown with a
// profile, mode 5 starts its preview as for direction 1.
void LightPages::ShowDevarQuickPage(bool seed) {
    Quieten quiet(*this);
    const uint8_t* record = Record(DeviceKind::Mouse);
    const int mode = record[kLightMode];
    for (const LightCheck& c : kLightChecks) {
        // Mode 6 selects none: its check stands for one of three buttons.
        const bool selected = c.mode == mode && c.slider;
        // Runs for the rows that do not match as well, so a check left from an earlier mode is
        // cleared.
        SetCheck(c.check, selected);
        if (!selected) continue;
        const bool brightness = std::string_view(c.slider) == kBrightnessSlider;
        if (ui::Control* s = Find(c.slider))
            s->SetValue(Clamp4(brightness ? record[kLightBrightness] : record[kLightSpeed]));
    }
    if (seed && mode == 5 && m_target.shared) m_target.shared->RequestSeed(DeviceKind::Mouse, 1);
}

// Handles a click on the second mouse page, whose checks act as one group. A check with a mode
// stores it along with its level, then brings the first page's list and layout into line; in
// either case the preview restarts.
void LightPages::LightCheckChanged(std::string_view check, bool checked) {
    if (Quiet()) return;
    const LightCheck* row = nullptr;
    for (const LightCheck& c : kLightChecks)
        if (ui::SameName(check, c.check)) row = &c;
    if (!row) return;
    if (!checked) {
        SetCheck(row->check, true);  // one check always shows selected: a second click keeps it
        return;
    }
    // The other checks are cleared quietly, so this method is not entered again for each of them.
    for (const LightCheck& c : kLightChecks)
        if (&c != row) SetCheck(c.check, false);
    uint8_t* record = Record(DeviceKind::Mouse);
    if (row->mode >= 0) {
        record[kLightMode] = static_cast<uint8_t>(row->mode);
        if (row->slider && std::string_view(row->slider) == kBrightnessSlider) {
            Quieten quiet(*this);
            if (ui::Control* s = Find(row->slider)) s->SetValue(kQuickBrightness);
        } else if (row->slider) {
            // The mode takes over the speed its slider already shows; without that control the
            // stored speed stays.
            if (ui::Control* s = Find(row->slider)) record[kLightSpeed] = Clamp4(s->Value());
            record[kLightBrightness] = kQuickBrightness;
        }
        if (std::string_view(row->check) == "light_check_3")
            if (ui::Control* c = Find("RGB_Color_Edit_Layout")) c->SetEnabled(false);
        Changed(DeviceKind::Mouse);
        if (DeviceChannel* channel = m_target.channels[static_cast<size_t>(DeviceKind::Mouse)])
            channel->SetPreviewPaused(false);
        // The mode list of the first page follows.
        const ModeTable& table = ModeTableOf(DevarList());
        ApplyLayout(table, row->mode, true);
        Quieten quiet(*this);
        if (ui::Control* combo = Find(table.combo)) combo->SelectItem(row->mode);
    }
    // Comes after Changed, so the restarted preview reads the new mode. Checks without a mode come
    // here directly.
    Request(DeviceKind::Mouse);
    // This check stands for mode 5, which is seeded with the stored direction, as SelectMode does
    // for its mode 5 rows.
    if (std::string_view(row->check) == "light_check_6" && m_target.shared)
        m_target.shared->RequestSeed(DeviceKind::Mouse, record[kLightDirection]);
}

void LightPages::LightSliderChanged(std::string_view slider, int value) {
    for (const LightCheck& c : kLightChecks) {
        if (!c.slider || !ui::SameName(slider, c.slider)) continue;
        uint8_t* record = Record(DeviceKind::Mouse);
        // The same byte the check's row shows: brightness for mode 3's slider, speed for the
        // others, held to 0..4.
        record[std::string_view(c.slider) == kBrightnessSlider ? kLightBrightness : kLightSpeed] = Clamp4(value);
        Changed(DeviceKind::Mouse);
        return;
    }
}

// Sets both groups either way, so they are enabled again at the next call after the mode has moved
// away from 1 or 3.
void LightPages::UpdateDevarColourGroups() {
    const uint8_t mode = Record(DeviceKind::Mouse)[kLightMode];
    if (ui::Control* c = Find("RGB_Color_Edit_Layout")) c->SetEnabled(mode != 1);
    if (ui::Control* c = Find("deng_7colorselect_layout")) c->SetEnabled(mode != 3);
}

// Copies one device's light block to the other two, then hands the previews over to the
// synchronised one. The source's own light record is not rewritten.
void LightPages::SyncLightsFrom(int source) {
    if (source < 0 || source > 2) {
        LogDebug("同步失败");
        return;
    }
    const auto from = static_cast<DeviceKind>(source);
    const LightBlock block = ReadLightBlock(Record(from));
    for (DeviceKind other : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) {
        if (other == from) continue;
        WriteLightBlock(Record(other), block);
        // The devices take the effect too, not only their previews.
        LightDirty(other) = true;
        Save(other);
        ShowLightSettings(other);
    }
    // The synchronised preview draws from this block and not from the three device records, so it
    // needs its own copy.
    SetSyncBlock(Keyboard().sync, block);
    for (DeviceChannel* channel : m_target.channels)
        if (channel) channel->SetPreviewPaused(true);
    // Published before the threads are woken, so that they find the new block and records when
    // they run.
    Publish();
    if (m_target.shared) m_target.shared->WakeAll();  // the synchronised thread takes over
}

void LightPages::ShowKeyboardFor(std::string_view tab) {
    if (ui::Control* keyboard = Find("kb_deng_keyboard")) keyboard->SetVisible(!ui::SameName(tab, "kb_macro_Op_tab"));
}

// Paints one key of the current layer. The page's key index is translated to the device's
// position, because the layer is stored in device order and the two keyboard kinds order their
// keys differently.
void LightPages::PaintKey(int key) {
    if (key < 0 || key >= kKeyCount || !KeyboardCustomMode()) return;
    // On the key page a click chooses the key to assign; it paints nothing.
    if (ui::Control* keyTab = Find("kb_key_Op_tab"); keyTab && keyTab->Checked()) return;
    const bool single = Keyboard().keyboardKind == kKeyboardKindSingleColour;
    const uint8_t position = (single ? DeviceKeyOrderSingle : DeviceKeyOrderRgb)[static_cast<size_t>(key)];
    if (position == kNoKey) return;
    auto& layer = Keyboard().customColours[CustomLayer()];
    if (single) {
        // The single-colour layer has one byte per position, and 255 turns the key fully on.
        layer[position] = 255;
    } else {
        const SyncLightRecord& s = Keyboard().sync;
        // The RGB layer has three bytes per position, so position 10 fills bytes 30 to 32.
        std::copy_n(s.begin() + kSyncPaintColour, 3, layer.begin() + 3 * position);
    }
    SaveKeyboardFiles();
    Publish();
}

// Stores the same values as PaintKey but for the whole key order, and saves and publishes once
// after the loop.
void LightPages::FillLayer() {
    if (!KeyboardCustomMode()) return;
    const bool single = Keyboard().keyboardKind == kKeyboardKindSingleColour;
    auto& layer = Keyboard().customColours[CustomLayer()];
    const SyncLightRecord& s = Keyboard().sync;
    for (uint8_t position : single ? DeviceKeyOrderSingle : DeviceKeyOrderRgb) {
        if (position == kNoKey) continue;
        if (single)
            layer[position] = 255;
        else
            std::copy_n(s.begin() + kSyncPaintColour, 3, layer.begin() + 3 * position);
    }
    SaveKeyboardFiles();
    Publish();
}

void LightPages::ClearLayer() {
    if (!KeyboardCustomMode()) return;
    // Zeroes the whole layer, including bytes no key uses, so it needs no key order and serves
    // both keyboard kinds.
    Keyboard().customColours[CustomLayer()].fill(0);
    SaveKeyboardFiles();
    Publish();
}

}  // namespace tavrix
