// Light settings: the operations of the three light pages on the light records, the rules by
// which each mode list enables the pages' option groups, custom key painting and the
// synchronisation of the lights from one device.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "device/device_channel.h"
#include "lighting/light_shared.h"
#include "settings/settings_hooks.h"
#include "ui/ui.h"

namespace tavrix {

// The mode lists of the light pages: three alternative lists of the mouse (a skin carries
// one), the mousepad's, and one for each keyboard kind.
enum class ModeList : uint8_t { Devar0, Devar1, Devar2, Mousepad, KeyboardRgb, KeyboardSingle };

// What a mode does to one option group of its page.
enum class Gate : uint8_t {
    Keep,  // left as it is
    Enable,
    Disable,
    EnableShow,   // enabled and made visible
    DisableHide,  // disabled and hidden
};

// The option groups of a light page, in the order of ModeLayout::groups.
enum LightGroup { kGroupDirection, kGroupColour, kGroupColourful, kGroupSpeed, kGroupSameMode, kGroupCount };

// Extras of a mode row.
enum ModeExtra : uint8_t {
    kExtraNone = 0,
    kExtraRestartMode5 = 1,  // the mode-5 preview restarts in the current direction
    kExtraCustomRgb = 2,     // the RGB keyboard's custom mode: the custom groups replace the colour display
    kExtraCustomSingle = 4,  // the single-colour keyboard's custom mode
};

// One row of a mode list's layout table.
struct ModeLayout {
    std::array<Gate, kGroupCount> groups;
    // Language keys of the direction labels kb_Deng_label_FXL / kb_Deng_label_FXR; null
    // leaves them as they are.
    const char* labelLeft = nullptr;
    const char* labelRight = nullptr;
    uint8_t extra = kExtraNone;
};

struct ModeTable {
    ModeList list;
    const char* combo;  // the combo that shows the list
    DeviceKind device;
    std::span<const ModeLayout> rows;  // by mode number
};

// The table of a list; the list a combo name stands for (false for none).
const ModeTable& ModeTableOf(ModeList list);
bool ModeListOfCombo(std::string_view combo, ModeList& list);

// The fixed colour of the single-colour keyboard's page.
inline constexpr ui::Argb kSingleColourPageColour = 0xFF00F6FF;

// What the light pages act on; owned by the main window. Every member may be missing in a
// test: an operation then does what it can without it.
struct LightPageTarget {
    ui::Window* window = nullptr;
    const SettingsHooks* hooks = nullptr;      // saveProfile
    std::array<DeviceChannel*, 3> channels{};  // by DeviceKind: the preview-pause flags
    LightShared* shared = nullptr;             // the light threads' records and requests
};

// The page operations. Every edit stores into the device's record, sets its light-dirty
// flag (sent by the main window's 100 ms tick) and saves the device's profile files.
class LightPages {
public:
    explicit LightPages(LightPageTarget target = {}) : m_target(target) {}
    void SetTarget(const LightPageTarget& target) { m_target = target; }

    // A palette or swatch colour (0xFFRRGGBB) for a device; `userChange` stores it.
    void ApplyColour(DeviceKind device, ui::Argb colour, bool userChange);
    // One of the R, G, B edits (channel 0, 1, 2) of a device was typed in.
    void EditChannel(DeviceKind device, int channel);
    // The colourful check of a device (the mouse's swatch shows the rainbow image meanwhile).
    void SetColourful(DeviceKind device, bool on);
    // A preset colour of the mouse page ("color_option_" + number): the control's colour.
    void ApplyPresetColour(std::string_view control);
    // Sliders of the pages: brightness 0..4; speed from the slider (4 - position).
    void SetBrightness(DeviceKind device, int value);
    void SetSpeedFromSlider(DeviceKind device, int position);
    // A direction check was clicked: `left` is the FXL check (direction 1).
    void SetDirection(DeviceKind device, bool left, bool checked);
    // A mode picked in a list.
    void SelectMode(ModeList list, int mode);
    // The custom layer 0..4 of the keyboard's custom modes.
    void SelectCustomLayer(int layer);
    // The page of a device shown from its record (after a profile load, a read, an arrival).
    void ShowLightSettings(DeviceKind device);
    // A copy of the device's record about to be sent, made what the page shows: brightness
    // and speed above 4 as 4, a direction or colourful flag above 1 as 0. False when its mode
    // is none of the page's list: no value of the page stands for it, so the record is not
    // sent until the user chooses an effect.
    bool PrepareRecordForSend(DeviceKind device, uint8_t* record) const;

    // The second mouse light page: a check of light_check_1..7, left_key_check,
    // right_key_check, middle_key_check changed; one of its sliders moved.
    void LightCheckChanged(std::string_view check, bool checked);
    void LightSliderChanged(std::string_view slider, int value);
    // After each send of the mouse record: the colour edits and colourful group of the
    // second page follow the mode.
    void UpdateDevarColourGroups();

    // The same-mode option of a device: the lights of the other two take this one's.
    void SyncLightsFrom(int source);

    // The keyboard (shared by the light and key pages) shows while the page whose tab was
    // selected is one of them, and hides for the macro page.
    void ShowKeyboardFor(std::string_view tab);

    // Custom painting of the selected layer, in a custom mode only (and not while the key
    // page has the keyboard): one key (its key number 0..125), every key, or none.
    void PaintKey(int key);
    void FillLayer();
    void ClearLayer();

    // True while the program itself is setting the pages' controls (their notifications
    // are not the user's).
    bool Quiet() const { return m_quiet > 0; }

private:
    struct Quieten;
    uint8_t* Record(DeviceKind device) const;
    void Changed(DeviceKind device);
    void Save(DeviceKind device) const;
    void SaveKeyboardFiles() const;
    void Publish() const;
    void Request(DeviceKind device);
    bool KeyboardCustomMode() const;
    void ApplyLayout(const ModeTable& table, int mode, bool shownOnly);
    ModeList ListOf(DeviceKind device) const;
    void ShowColour(DeviceKind device, const char* swatch, ui::Argb colour);
    void SetCheck(const char* name, bool checked);
    void ShowDirection(DeviceKind device, uint8_t direction);
    void ShowRainbow(DeviceKind device);
    void ShowDevarQuickPage(bool seed);
    ModeList DevarList() const;
    ui::Control* Find(std::string_view name) const;

    LightPageTarget m_target;
    int m_quiet = 0;
};

}  // namespace tavrix
