// The light pages on the real skin: the layout rules of every mode list, the colour edits,
// the keyboard's kinds and custom modes, custom painting, the second mouse page and the
// synchronisation of the lights, with notifications routed as the main window routes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch.h"
#include "device/device_channel.h"
#include "emulator/virtual_hid_bus.h"
#include "lighting/light_settings.h"
#include "lighting/light_shared.h"
#include "lighting/light_threads.h"
#include "settings/devar_settings.h"
#include "settings/device_data.h"
#include "tests/support/gui_test_base.h"
#include "ui/qt/qt_toolkit.h"

namespace tavrix {
namespace {

using ui::qt::QtToolkit;

const char* PageFile(DeviceKind device) {
    return device == DeviceKind::Keyboard ? "keyboard_deng.xml"
           : device == DeviceKind::Mouse  ? "Devar_deng.xml"
                                          : "DevarPad_deng.xml";
}

const char* const kGroups[3][5] = {
    {"kb_deng_fx_layout", "kb_deng_color_layout", "kb_deng_7colorselect_layout", "kb_deng_speed_layout",
     "kb_deng_same_mode"},
    {"ms_deng_fx_layout", "ms_deng_color_layout", "ms_deng_7colorselect_layout", "ms_deng_speed_layout",
     "ms_deng_same_mode"},
    {"mp_deng_fx_layout", "mp_deng_color_layout", "mp_deng_7colorselect_layout", "mp_deng_speed_layout",
     "mp_deng_same_mode"},
};

class LightPagesTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        ResetDeviceData();
        hooks.saveProfile = [this](DeviceKind kind, ProfileClass c) { saves.emplace_back(kind, c); };
        for (auto& c : channels) c = std::make_unique<DeviceChannel>(std::make_shared<emu::VirtualHidBus>());
    }
    void TearDown() override { ResetDeviceData(); }

    // The page of a device in its own window (the keyboard's with the keyboard in a second
    // one), routed as the main window routes it.
    ui::Window& Open(DeviceKind device) {
        window = QtToolkit::Instance().CreateWindow(PageFile(device), nullptr);
        EXPECT_NE(window, nullptr) << PageFile(device);
        keys.reset();
        if (device == DeviceKind::Keyboard) {
            keys = QtToolkit::Instance().CreateWindow("keyboard_keys.xml", nullptr);
            EXPECT_NE(keys, nullptr);
        }
        pages.SetTarget(
            LightPageTarget{window.get(), &hooks, {channels[0].get(), channels[1].get(), channels[2].get()}, &shared});
        routes.window = window.get();
        routes.lighting = &pages;
        for (ui::Window* w : {window.get(), keys.get()})
            if (w) w->SetNotifyHandler([this](ui::Window&, const ui::Notification& n) { app::Dispatch(routes, n); });
        return *window;
    }

    ui::Control* FindIn(const std::string& name) {
        for (ui::Window* w : {window.get(), keys.get()})
            if (ui::Control* c = w ? w->FindControl(name) : nullptr) return c;
        return nullptr;
    }
    ui::Control& Find(const std::string& name) {
        ui::Control* c = FindIn(name);
        EXPECT_NE(c, nullptr) << name;
        static std::unique_ptr<ui::Window> spare = QtToolkit::Instance().CreateWindow("msg.xml", nullptr);
        return c ? *c : *spare->FindControl("confirm_btn");
    }

    // A notification as the control raises it, in the window that has it.
    void Raise(const std::string& type, const std::string& name, int64_t wParam = 0) {
        ui::Window* in = keys && keys->FindControl(name) ? keys.get() : window.get();
        in->Raise(ui::Notification{type, &Find(name), name, wParam, 0});
    }

    static uint8_t* Record(DeviceKind device) {
        return device == DeviceKind::Keyboard ? Keyboard().current.data()
               : device == DeviceKind::Mouse  ? Devar().current.data()
                                              : Mousepad().current.data();
    }
    static bool Dirty(DeviceKind device) {
        return device == DeviceKind::Keyboard ? Keyboard().lightDirty.load()
               : device == DeviceKind::Mouse  ? Devar().lightDirty.load()
                                              : Mousepad().lightDirty.load();
    }
    static void ClearDirty() {
        Keyboard().lightDirty = false;
        Devar().lightDirty = false;
        Mousepad().lightDirty = false;
    }
    // The files an edit of the device saves: its light profile, and the device profile of
    // the mouse and the keyboard.
    static std::vector<std::pair<DeviceKind, ProfileClass>> SavesOf(DeviceKind device) {
        if (device == DeviceKind::Mousepad) return {{device, ProfileClass::Light}};
        return {{device, ProfileClass::Light}, {device, ProfileClass::Device}};
    }

    SettingsHooks hooks;
    std::vector<std::pair<DeviceKind, ProfileClass>> saves;
    std::array<std::unique_ptr<DeviceChannel>, 3> channels;
    LightShared shared;
    LightPages pages;
    app::RouteTarget routes;
    std::unique_ptr<ui::Window> window, keys;
};

// Selects `mode` in `list` with every group of the page first enabled or disabled, shown or
// hidden as `before` says; then what each group is, as the letters of the layout rules: E
// enabled, - disabled, each with its visibility as before; S enabled and shown, H disabled and
// hidden, where the mode changed the visibility.
class ModeGroupsTest : public LightPagesTest {
protected:
    std::string GroupsAfter(ModeList list, int mode, bool before) {
        const DeviceKind device = ModeTableOf(list).device;
        for (const char* name : kGroups[static_cast<size_t>(device)]) {
            Find(name).SetEnabled(before);
            Find(name).SetVisible(before);
        }
        pages.SelectMode(list, mode);
        std::string letters;
        for (const char* name : kGroups[static_cast<size_t>(device)]) {
            ui::Control& group = Find(name);
            const bool shownNow = group.Visible() != before;  // visibility changed by the mode
            letters += group.Enabled() ? (shownNow ? 'S' : 'E') : (shownNow ? 'H' : '-');
        }
        return letters;
    }
};

// Guards the page's use of a layout row, for every mode of every list and whatever state the
// groups had: a gate that enables or disables sets that alone, one that keeps leaves the
// group as it was, one that shows or hides sets the visibility too and nothing else does (the
// keyboard page shows its direction and colourful groups itself before every row).
TEST_F(ModeGroupsTest, EveryRowGatesItsGroups) {
    for (ModeList list : {ModeList::Devar0, ModeList::Devar1, ModeList::Devar2, ModeList::Mousepad,
                          ModeList::KeyboardRgb, ModeList::KeyboardSingle}) {
        const ModeTable& table = ModeTableOf(list);
        Open(table.device);
        const auto& names = kGroups[static_cast<size_t>(table.device)];
        for (size_t mode = 0; mode < table.rows.size(); ++mode)
            for (bool before : {false, true}) {
                SCOPED_TRACE(std::string(table.combo) + " mode " + std::to_string(mode) +
                             (before ? " from enabled" : " from disabled"));
                GroupsAfter(list, static_cast<int>(mode), before);
                for (int g = 0; g < kGroupCount; ++g) {
                    const Gate gate = table.rows[mode].groups[static_cast<size_t>(g)];
                    ui::Control& group = Find(names[g]);
                    const bool enabled = gate == Gate::Enable || gate == Gate::EnableShow ||
                                         (gate == Gate::Keep && before);
                    EXPECT_EQ(group.Enabled(), enabled) << names[g];
                    if (table.device == DeviceKind::Keyboard && (g == kGroupDirection || g == kGroupColourful))
                        continue;
                    const bool visible = gate == Gate::EnableShow || (gate != Gate::DisableHide && before);
                    EXPECT_EQ(group.Visible(), visible) << names[g];
                }
            }
    }
}

// Guards the note under the keyboard's effect list: it shows for "Showtime" only (RGB mode 6,
// single-colour mode 4), picked in the list or shown from a record, and goes with the next mode.
TEST_F(LightPagesTest, PlaysOnceNoteFollowsTheShowtimeMode) {
    Open(DeviceKind::Keyboard);
    for (const auto& [list, showtime] : {std::pair{ModeList::KeyboardRgb, 6}, std::pair{ModeList::KeyboardSingle, 4}}) {
        Keyboard().keyboardKind = list == ModeList::KeyboardRgb ? kKeyboardKindRgb : kKeyboardKindSingleColour;
        for (int mode = 0; mode < static_cast<int>(ModeTableOf(list).rows.size()); ++mode) {
            SCOPED_TRACE(std::string(ModeTableOf(list).combo) + " mode " + std::to_string(mode));
            pages.SelectMode(list, mode);
            EXPECT_EQ(Find("kb_deng_mode_note").Visible(), mode == showtime);
            Record(DeviceKind::Keyboard)[kLightMode] = static_cast<uint8_t>(mode);
            pages.ShowLightSettings(DeviceKind::Keyboard);
            EXPECT_EQ(Find("kb_deng_mode_note").Visible(), mode == showtime);
        }
    }
    EXPECT_FALSE(QtToolkit::Instance().LanguageText("ui_light_plays_once").empty());
}

// Guards the layout rules where they are stated as rules and cases, not row by row: the
// single-colour keyboard disables its colour, colourful and same-mode groups in every mode;
// the mouse's second list shows or hides the direction and speed groups in its modes 0..2;
// the speed group is left as it was by mousepad mode 9 and keyboard mode 16; the direction
// modes of the RGB keyboard (10, 13: up/down, in/out) offer only direction and speed.
TEST_F(ModeGroupsTest, ModesFollowTheStatedRules) {
    for (size_t mode = 0; mode < ModeTableOf(ModeList::KeyboardSingle).rows.size(); ++mode) {
        Open(DeviceKind::Keyboard);
        for (bool before : {false, true}) {
            GroupsAfter(ModeList::KeyboardSingle, static_cast<int>(mode), before);
            for (int g : {kGroupColour, kGroupColourful, kGroupSameMode})
                EXPECT_FALSE(Find(kGroups[0][g]).Enabled()) << "single-colour mode " << mode << " " << kGroups[0][g];
        }
    }
    const struct {
        ModeList list;
        int mode;
        std::string fromDisabled, fromEnabled;  // direction, colour, colourful, speed, same-mode
    } cases[] = {
        {ModeList::Devar1, 0, "SEESE", "EEEEE"},       {ModeList::Devar1, 1, "---SE", "H--EE"},
        {ModeList::Devar1, 2, "-EESE", "HEEEE"},       {ModeList::Mousepad, 9, "-EE--", "-EEE-"},
        {ModeList::KeyboardRgb, 16, "-EE--", "-EEE-"}, {ModeList::KeyboardRgb, 10, "E--E-", "E--E-"},
        {ModeList::KeyboardRgb, 13, "E--E-", "E--E-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ModeTableOf(c.list).combo) + " mode " + std::to_string(c.mode));
        const DeviceKind device = ModeTableOf(c.list).device;
        Open(device);
        std::string fromDisabled = GroupsAfter(c.list, c.mode, false);
        std::string fromEnabled = GroupsAfter(c.list, c.mode, true);
        if (device == DeviceKind::Keyboard) {
            // The keyboard page shows its direction and colourful groups itself.
            for (size_t g : {size_t(kGroupDirection), size_t(kGroupColourful)}) {
                fromDisabled[g] = fromDisabled[g] == 'S' ? 'E' : fromDisabled[g] == 'H' ? '-' : fromDisabled[g];
                fromEnabled[g] = fromEnabled[g] == 'S' ? 'E' : fromEnabled[g] == 'H' ? '-' : fromEnabled[g];
            }
        }
        EXPECT_EQ(fromDisabled, c.fromDisabled);
        EXPECT_EQ(fromEnabled, c.fromEnabled);
    }
}

// Guards a mode selection: the mode stored, the record marked and saved, the preview told to
// start again, its pause lifted (not by the first mouse list), the combo showing the mode.
TEST_F(LightPagesTest, ModeSelectionStoresRestartsAndResumes) {
    // clang-format off
    const struct {
        ModeList list;
        DeviceKind device;
        int mode;
        bool resumes;
    } cases[] = {
        {ModeList::Devar0, DeviceKind::Mouse, 4, false},   {ModeList::Devar2, DeviceKind::Mouse, 6, true},
        {ModeList::Mousepad, DeviceKind::Mousepad, 7, true}, {ModeList::KeyboardRgb, DeviceKind::Keyboard, 13, true},
        {ModeList::KeyboardSingle, DeviceKind::Keyboard, 9, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(ModeTableOf(c.list).combo);
        Open(c.device);
        ClearDirty();
        saves.clear();
        channels[static_cast<size_t>(c.device)]->SetPreviewPaused(true);
        const uint32_t serial = shared.SelectSerial(c.device);
        pages.SelectMode(c.list, c.mode);
        EXPECT_EQ(Record(c.device)[kLightMode], c.mode);
        EXPECT_TRUE(Dirty(c.device));
        EXPECT_EQ(saves, SavesOf(c.device));
        EXPECT_EQ(shared.SelectSerial(c.device), serial + 1);
        EXPECT_EQ(channels[static_cast<size_t>(c.device)]->PreviewPaused(), !c.resumes);
        LightRecords published;
        uint64_t none = 0;
        ASSERT_TRUE(shared.Take(published, none));
        const auto& record = c.device == DeviceKind::Keyboard ? published.keyboard
                             : c.device == DeviceKind::Mouse  ? published.mouse
                                                              : published.mousepad;
        EXPECT_EQ(record[kLightMode], c.mode) << "the thread restarts from the mode just stored";
        if (ui::Control* combo = window->FindControl(ModeTableOf(c.list).combo)) {
            EXPECT_EQ(combo->SelectedIndex(), c.mode);
        }
        // A mode the list does not have changes nothing.
        ClearDirty();
        pages.SelectMode(c.list, static_cast<int>(ModeTableOf(c.list).rows.size()));
        EXPECT_EQ(Record(c.device)[kLightMode], c.mode);
        EXPECT_FALSE(Dirty(c.device));
    }
    // The single-colour list lets every device's own preview draw again.
    Open(DeviceKind::Keyboard);
    for (auto& ch : channels) ch->SetPreviewPaused(true);
    pages.SelectMode(ModeList::KeyboardSingle, 1);
    for (auto& ch : channels) EXPECT_FALSE(ch->PreviewPaused());
}

// Guards the keyboard's custom modes: the custom groups take the place of the direction,
// colourful and colour display groups (RGB mode 8), the single-colour custom mode turns off
// the colour edits and the colour lump, and any other mode brings everything back.
TEST_F(LightPagesTest, KeyboardCustomModesSwapTheGroups) {
    Open(DeviceKind::Keyboard);
    auto shown = [&](const char* name) { return Find(name).Visible(); };
    pages.SelectMode(ModeList::KeyboardRgb, 8);
    for (const char* name : {"kb_deng_fx_layout", "kb_deng_7colorselect_layout", "kb_deng_color_display_layout"})
        EXPECT_FALSE(shown(name)) << name;
    for (const char* name :
         {"kb_deng_custom_tool_layout", "kb_deng_custom_select_layout", "kb_deng_custom_color_layout"})
        EXPECT_TRUE(shown(name)) << name;
    pages.SelectMode(ModeList::KeyboardRgb, 0);
    for (const char* name : {"kb_deng_fx_layout", "kb_deng_7colorselect_layout", "kb_deng_color_display_layout"})
        EXPECT_TRUE(shown(name)) << name;
    for (const char* name :
         {"kb_deng_custom_tool_layout", "kb_deng_custom_select_layout", "kb_deng_custom_color_layout"})
        EXPECT_FALSE(shown(name)) << name;

    Find("kb_deng_custom_select_layout").SetEnabled(false);
    pages.SelectMode(ModeList::KeyboardSingle, 6);
    for (const char* name :
         {"kb_deng_custom_tool_layout", "kb_deng_custom_select_layout", "kb_deng_custom_color_layout"})
        EXPECT_TRUE(shown(name)) << name;
    EXPECT_TRUE(Find("kb_deng_custom_select_layout").Enabled());
    EXPECT_FALSE(Find("kb_deng_rgb_layout").Enabled());
    EXPECT_FALSE(Find("kb_deng_color_lump").Enabled());
    pages.SelectMode(ModeList::KeyboardSingle, 7);
    EXPECT_FALSE(shown("kb_deng_custom_tool_layout"));
    pages.SelectMode(ModeList::KeyboardRgb, 0);  // the colour group enabled again, and what lies in it
    EXPECT_TRUE(Find("kb_deng_rgb_layout").Enabled());
    EXPECT_TRUE(Find("kb_deng_color_lump").Enabled());
}

// Guards the direction labels: modes 10 and 13 name their directions differently on each
// keyboard kind, mode 0 names them left and right, and a mode without labels keeps them.
TEST_F(LightPagesTest, DirectionLabelsFollowTheMode) {
    Open(DeviceKind::Keyboard);
    auto& toolkit = QtToolkit::Instance();
    const struct {
        ModeList list;
        int mode;
        const char* left;
        const char* right;
    } cases[] = {
        {ModeList::KeyboardRgb, 10, "Deng_FXU_text", "Deng_FXD_text"},
        {ModeList::KeyboardRgb, 13, "Deng_FXJ_text", "Deng_FXK_text"},
        {ModeList::KeyboardRgb, 0, "Deng_FXL_text", "Deng_FXR_text"},
        {ModeList::KeyboardSingle, 10, "Deng_FXU_text", "Deng_FXD_text"},
        {ModeList::KeyboardSingle, 13, "Deng_FXSPEAD_text", "Deng_FXGATHER_text"},
        {ModeList::KeyboardSingle, 11, "Deng_FXSPEAD_text", "Deng_FXGATHER_text"},  // kept
        {ModeList::KeyboardRgb, 8, "Deng_FXSPEAD_text", "Deng_FXGATHER_text"},      // kept
    };
    for (bool english : {false, true}) {
        ASSERT_TRUE(toolkit.LoadLanguageFile(english ? "lan_en.xml" : "lan_cn.xml"));
        toolkit.ReloadTexts();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(ModeTableOf(c.list).combo) + " " + std::to_string(c.mode));
            pages.SelectMode(c.list, c.mode);
            EXPECT_EQ(Find("kb_Deng_label_FXL").Text(), toolkit.LanguageText(c.left));
            EXPECT_EQ(Find("kb_Deng_label_FXR").Text(), toolkit.LanguageText(c.right));
        }
    }
    EXPECT_NE(toolkit.LanguageText("Deng_FXU_text"), "Deng_FXU_text");  // the texts came from the file
}

// Guards the channel edits of all three pages: a value above 255 is stored as 255 and the
// edit rewritten; text that is no number stores 0; the swatch takes the channel; the
// colourful variant is switched off; the record is marked and saved.
TEST_F(LightPagesTest, ChannelEditsClampAt255) {
    const struct {
        const char* text;
        int stored;
        const char* shown;
    } texts[] = {{"300", 255, "255"}, {"255", 255, "255"}, {"12", 12, "12"}, {"abc", 0, "abc"}, {"", 0, ""}};
    const char* const prefixes[] = {"kb", "ms", "mp"};
    for (DeviceKind device : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) {
        Open(device);
        const std::string p = prefixes[static_cast<size_t>(device)];
        for (int channel = 0; channel < 3; ++channel)
            for (const auto& t : texts) {
                SCOPED_TRACE(p + " channel " + std::to_string(channel) + " '" + t.text + "'");
                uint8_t* record = Record(device);
                record[kLightRed] = 1;
                record[kLightGreen] = 2;
                record[kLightBlue] = 3;
                record[kLightColourful] = 1;
                Find(p + "_Deng_7color_check").SetChecked(true);
                Find(p + "_Deng_colordp_btn").SetBkColor(0xFF010203);
                ClearDirty();
                saves.clear();
                const std::string edit = p + "_Deng_edit_" + "RGB"[channel];
                Find(edit).SetText(t.text);
                Raise(ui::kEventTextChanged, edit);
                EXPECT_EQ(Find(edit).Text(), t.shown);
                EXPECT_EQ(record[kLightRed + static_cast<size_t>(channel)], t.stored);
                for (int other = 0; other < 3; ++other)
                    if (other != channel) {
                        EXPECT_EQ(record[kLightRed + static_cast<size_t>(other)], other + 1);
                    }
                const int shift = 16 - 8 * channel;
                EXPECT_EQ(Find(p + "_Deng_colordp_btn").BkColor(),
                          (0xFF010203u & ~(0xFFu << shift)) | static_cast<uint32_t>(t.stored) << shift);
                EXPECT_EQ(record[kLightColourful], 0);
                EXPECT_FALSE(Find(p + "_Deng_7color_check").Checked());
                EXPECT_TRUE(Dirty(device));
                EXPECT_EQ(saves, SavesOf(device));
            }
    }
}

// Guards the keyboard's custom modes against the palette and the edits: they change the
// custom paint colour in SyncLightRecord only, never the keyboard's colour nor its
// light-dirty flag; outside the custom modes the same palette change is the keyboard's.
TEST_F(LightPagesTest, CustomModePaletteTouchesOnlyTheSyncRecord) {
    Open(DeviceKind::Keyboard);
    const struct {
        int kind;
        uint8_t mode;
    } customModes[] = {{kKeyboardKindRgb, 8}, {kKeyboardKindSingleColour, 6}};
    for (const auto& m : customModes) {
        SCOPED_TRACE(m.kind);
        Keyboard().keyboardKind = m.kind;
        Keyboard().current.fill(0x11);
        Keyboard().current[kLightMode] = m.mode;
        const KeyboardLightRecord before = Keyboard().current;
        Keyboard().sync.fill(0);
        ClearDirty();
        saves.clear();
        Find("kb_deng_Color_Pallet").SelectColor(0xFF102030);
        Raise(ui::kEventColorChanged, "kb_deng_Color_Pallet", 0xFF102030);
        EXPECT_EQ(Keyboard().current, before);
        EXPECT_FALSE(Dirty(DeviceKind::Keyboard));
        EXPECT_EQ((std::vector<uint8_t>(Keyboard().sync.begin(), Keyboard().sync.begin() + 4)),
                  (std::vector<uint8_t>{0, 0x10, 0x20, 0x30}));
        EXPECT_EQ(Find("kb_Deng_custom_colordp_btn").BkColor(), 0xFF102030u);
        EXPECT_EQ(saves, SavesOf(DeviceKind::Keyboard));
        Find("kb_Deng_edit_G").SetText("99");
        Raise(ui::kEventTextChanged, "kb_Deng_edit_G");
        EXPECT_EQ(Keyboard().sync[2], 99);
        EXPECT_EQ(Keyboard().current, before);
        EXPECT_FALSE(Dirty(DeviceKind::Keyboard));
    }
    Keyboard().keyboardKind = kKeyboardKindRgb;
    Keyboard().current[kLightMode] = 0;
    Keyboard().sync.fill(0);
    Raise(ui::kEventColorChanged, "kb_deng_Color_Pallet", 0xFF405060);
    EXPECT_EQ((std::vector<uint8_t>(Keyboard().current.begin() + 6, Keyboard().current.begin() + 9)),
              (std::vector<uint8_t>{0x40, 0x50, 0x60}));
    EXPECT_TRUE(Dirty(DeviceKind::Keyboard));
    EXPECT_EQ(Keyboard().sync, SyncLightRecord{});
}

// Guards the inverted speed sliders of the three pages: the rightmost position 4 is the
// fastest speed 0, position 0 the slowest 4; the brightness sliders store what they show.
TEST_F(LightPagesTest, SpeedSliderAtFourStoresZero) {
    const char* const prefixes[] = {"kb", "ms", "mp"};
    for (DeviceKind device : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) {
        Open(device);
        const std::string p = prefixes[static_cast<size_t>(device)];
        for (int position = 0; position <= 4; ++position)
            for (const char* event : {ui::kEventMoveValueChanged, ui::kEventValueChanged}) {
                SCOPED_TRACE(p + " " + event + " " + std::to_string(position));
                ClearDirty();
                Find(p + "_deng_speed_slider").SetValue(position);
                Raise(event, p + "_deng_speed_slider", position);
                EXPECT_EQ(Record(device)[kLightSpeed], 4 - position);
                Find(p + "_deng_light_slider").SetValue(position);
                Raise(event, p + "_deng_light_slider", position);
                EXPECT_EQ(Record(device)[kLightBrightness], position);
                EXPECT_TRUE(Dirty(device));
            }
    }
}

// Guards the single-colour keyboard's page: whatever the profile holds, it shows 0xFF00F6FF
// in the swatch (the custom one in the custom mode) and the palette, a cleared colourful
// check that a click cannot set, the palette disabled and its own mode list in place of
// the RGB one.
TEST_F(LightPagesTest, SingleColourPageAlwaysShowsItsColour) {
    Open(DeviceKind::Keyboard);
    Keyboard().keyboardKind = kKeyboardKindSingleColour;
    for (uint8_t mode : {uint8_t{0}, uint8_t{6}, uint8_t{13}}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Keyboard().current[kLightMode] = mode;
        Keyboard().current[kLightColourful] = 1;
        Keyboard().current[kLightRed] = 10;
        Keyboard().current[kLightGreen] = 20;
        Keyboard().current[kLightBlue] = 30;
        Keyboard().sync[1] = 40;
        Find("kb_Deng_7color_check").SetChecked(true);
        pages.ShowLightSettings(DeviceKind::Keyboard);
        EXPECT_EQ(Find(mode == 6 ? "kb_Deng_custom_colordp_btn" : "kb_Deng_colordp_btn").BkColor(), 0xFF00F6FFu);
        EXPECT_EQ(Find("kb_deng_Color_Pallet").SelectedColor(), 0xFF00F6FFu);
        EXPECT_FALSE(Find("kb_Deng_7color_check").Checked());
        EXPECT_FALSE(Find("kb_deng_Color_Pallet").Enabled());
        EXPECT_TRUE(Find("kb_deng_onecolor_combo_modeSelect").Visible());
        EXPECT_FALSE(Find("kb_deng_combo_modeSelect").Visible());
        EXPECT_EQ(Find("kb_deng_onecolor_combo_modeSelect").SelectedIndex(), mode);
    }
    pages.SelectMode(ModeList::KeyboardSingle, 2);
    EXPECT_EQ(Find("kb_Deng_colordp_btn").BkColor(), 0xFF00F6FFu);
    Keyboard().current[kLightColourful] = 0;
    ClearDirty();
    Find("kb_Deng_7color_check").SetChecked(true);  // a click of the user
    EXPECT_FALSE(Find("kb_Deng_7color_check").Checked());
    EXPECT_EQ(Keyboard().current[kLightColourful], 0);
    EXPECT_FALSE(Dirty(DeviceKind::Keyboard));
    // The RGB keyboard takes its own list and colour back.
    Keyboard().keyboardKind = kKeyboardKindRgb;
    Keyboard().current[kLightMode] = 3;
    pages.ShowLightSettings(DeviceKind::Keyboard);
    EXPECT_TRUE(Find("kb_deng_combo_modeSelect").Visible());
    EXPECT_FALSE(Find("kb_deng_onecolor_combo_modeSelect").Visible());
    EXPECT_EQ(Find("kb_Deng_colordp_btn").BkColor(), 0xFF0A141Eu);
    EXPECT_TRUE(Find("kb_deng_Color_Pallet").Enabled());
}

// Guards the page loaders: a page shown from a record shows every value of it (mode,
// brightness, inverted speed, direction, colourful, colour, custom layer) and is no edit:
// nothing is marked, saved or restarted by the controls it sets.
TEST_F(LightPagesTest, ShowingAPageIsNotAnEdit) {
    const char* const prefixes[] = {"kb", "ms", "mp"};
    const char* const combos[] = {"kb_deng_combo_modeSelect", "ms_deng_combo_modeSelect2", "mp_deng_combo_modeSelect"};
    for (DeviceKind device : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) {
        Open(device);
        const std::string p = prefixes[static_cast<size_t>(device)];
        for (uint8_t direction : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(p + " direction " + std::to_string(direction));
            WriteLightBlock(Record(device), LightBlock{5, 3, 1, direction, direction, 0x12, 0x34, 0x56});
            Keyboard().sync[kSyncCustomLayer] = 3;
            ClearDirty();
            saves.clear();
            const uint32_t serial = shared.SelectSerial(device);
            pages.ShowLightSettings(device);
            EXPECT_EQ(Find(combos[static_cast<size_t>(device)]).SelectedIndex(), 5);
            EXPECT_EQ(Find(p + "_deng_light_slider").Value(), 3);
            EXPECT_EQ(Find(p + "_deng_speed_slider").Value(), 3);
            EXPECT_EQ(Find(p + "_Deng_FXL_check").Checked(), direction == 1);
            EXPECT_EQ(Find(p + "_Deng_FXR_check").Checked(), direction == 0);
            EXPECT_EQ(Find(p + "_Deng_7color_check").Checked(), direction == 1);
            EXPECT_EQ(Find(p + "_deng_Color_Pallet").SelectedColor(), 0xFF123456u);
            EXPECT_EQ(Find(p + "_Deng_edit_B").Text(), "86");
            if (device == DeviceKind::Keyboard) {
                EXPECT_EQ(Find("kb_deng_combo_curtom_count").SelectedIndex(), 3);
            }
            EXPECT_FALSE(Dirty(device));
            EXPECT_TRUE(saves.empty());
            EXPECT_EQ(shared.SelectSerial(device), serial);
            EXPECT_EQ(Record(device)[kLightMode], 5);
        }
    }
}

// Guards light values beyond a page (from a profile or a device): the page shows the nearest,
// says so, and changes nothing stored; the record sent holds only what the page shows, and
// one with an effect the page does not list is not sent until the user picks one.
TEST_F(LightPagesTest, ValuesBeyondThePageAreShownNearestAndNeverSentAsStored) {
    const char* const prefixes[] = {"kb", "ms", "mp"};
    const char* const combos[] = {"kb_deng_combo_modeSelect", "ms_deng_combo_modeSelect2", "mp_deng_combo_modeSelect"};
    const ModeList lists[] = {ModeList::KeyboardRgb, ModeList::Devar2, ModeList::Mousepad};
    const struct {
        const char* what;
        LightBlock block;
        bool noted, sent;
    } cases[] = {
        {"all beyond", LightBlock{255, 200, 99, 7, 9, 1, 2, 3}, true, false},
        {"mode only", LightBlock{255, 2, 1, 0, 0, 1, 2, 3}, true, false},
        {"brightness only", LightBlock{3, 200, 1, 0, 0, 1, 2, 3}, true, true},
        {"all in range", LightBlock{3, 2, 1, 1, 1, 1, 2, 3}, false, true},
    };
    for (DeviceKind device : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) {
        Open(device);
        const auto d = static_cast<size_t>(device);
        const std::string p = prefixes[d];
        for (const auto& c : cases) {
            SCOPED_TRACE(p + " " + c.what);
            WriteLightBlock(Record(device), c.block);
            ClearDirty();
            pages.ShowLightSettings(device);
            EXPECT_EQ(Find(combos[d]).SelectedIndex(), c.block.mode < 100 ? c.block.mode : -1);
            EXPECT_EQ(Find(p + "_deng_light_slider").Value(), std::min<int>(c.block.brightness, 4));
            EXPECT_EQ(Find(p + "_deng_range_note").Visible(), c.noted);
            EXPECT_EQ(ReadLightBlock(Record(device)).brightness, c.block.brightness);  // shown, not stored
            EXPECT_FALSE(Dirty(device));
            std::array<uint8_t, kLightRecordSize> sent{};
            std::copy_n(Record(device), sent.size(), sent.begin());
            EXPECT_EQ(pages.PrepareRecordForSend(device, sent.data()), c.sent);
            const LightBlock out = ReadLightBlock(sent.data());
            EXPECT_LE(out.brightness, 4);
            EXPECT_LE(out.speed, 4);
            EXPECT_LE(out.direction, 1);
            EXPECT_LE(out.colourful, 1);
            // Picking an effect makes the record one the page could have made.
            pages.SelectMode(lists[d], 2);
            EXPECT_FALSE(Find(p + "_deng_range_note").Visible());
            std::copy_n(Record(device), sent.size(), sent.begin());
            EXPECT_TRUE(pages.PrepareRecordForSend(device, sent.data()));
            EXPECT_LE(ReadLightBlock(Record(device)).brightness, 4);
        }
    }
}

// Guards the direction checks: they act as one choice (direction 1 the left one), and a
// click clearing the selected one keeps it selected and changes nothing.
TEST_F(LightPagesTest, DirectionChecksAreOneChoice) {
    Open(DeviceKind::Mousepad);
    Mousepad().current[kLightDirection] = 0;
    pages.ShowLightSettings(DeviceKind::Mousepad);
    Find("mp_Deng_FXL_check").SetChecked(true);
    EXPECT_EQ(Mousepad().current[kLightDirection], 1);
    EXPECT_FALSE(Find("mp_Deng_FXR_check").Checked());
    ClearDirty();
    Find("mp_Deng_FXL_check").SetChecked(false);
    EXPECT_TRUE(Find("mp_Deng_FXL_check").Checked());
    EXPECT_EQ(Mousepad().current[kLightDirection], 1);
    EXPECT_FALSE(Dirty(DeviceKind::Mousepad));
    Find("mp_Deng_FXR_check").SetChecked(true);
    EXPECT_EQ(Mousepad().current[kLightDirection], 0);
    EXPECT_FALSE(Find("mp_Deng_FXL_check").Checked());
}

// Guards custom painting: a click on a key in a custom mode paints that key's place in the
// selected layer (its device key order; the single-colour keyboard one byte of 255) and
// saves the keyboard's files; keys the model lacks, other layers and other modes are left
// alone; fill and clear cover the whole layer.
TEST_F(LightPagesTest, PaintingTouchesTheSelectedLayerOnly) {
    Open(DeviceKind::Keyboard);
    const struct {
        int kind;
        uint8_t customMode;
        size_t place;  // of key 13 in the model's own order
        size_t width;  // bytes a key
    } kinds[] = {{kKeyboardKindRgb, 8, 14, 3}, {kKeyboardKindSingleColour, 6, 13, 1}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        Keyboard().keyboardKind = k.kind;
        Keyboard().customColours = {};
        Keyboard().sync = {2, 0x0A, 0x0B, 0x0C};
        Keyboard().current[kLightMode] = k.customMode;
        saves.clear();
        Raise(ui::kEventClick, "kb_key_13");
        const auto& layer = Keyboard().customColours[2];
        if (k.width == 3) {
            EXPECT_EQ((std::vector<uint8_t>(layer.begin() + 3 * k.place, layer.begin() + 3 * k.place + 3)),
                      (std::vector<uint8_t>{0x0A, 0x0B, 0x0C}));
        } else {
            EXPECT_EQ(layer[k.place], 255);
        }
        EXPECT_EQ(std::count(layer.begin(), layer.end(), 0), static_cast<long>(layer.size() - k.width));
        for (size_t other : {0u, 1u, 3u, 4u})
            EXPECT_EQ(Keyboard().customColours[other], (std::array<uint8_t, kCustomLayerSize>{}));
        EXPECT_EQ(saves, SavesOf(DeviceKind::Keyboard));
        EXPECT_FALSE(Dirty(DeviceKind::Keyboard));

        const CustomKeyColours painted = Keyboard().customColours;
        pages.PaintKey(16);  // no such key on either model
        EXPECT_EQ(Keyboard().customColours, painted);
        Keyboard().current[kLightMode] = 0;  // not a custom mode
        Raise(ui::kEventClick, "kb_key_20");
        Raise(ui::kEventClick, "kb_deng_custom_fill_btn");
        EXPECT_EQ(Keyboard().customColours, painted);

        Keyboard().current[kLightMode] = k.customMode;
        Raise(ui::kEventClick, "kb_deng_custom_fill_btn");
        const size_t placed = 104;  // keys with a place on either model
        EXPECT_EQ(static_cast<size_t>(std::count(layer.begin(), layer.end(), k.width == 3 ? 0x0A : 255)), placed);
        Raise(ui::kEventClick, "kb_deng_custom_clear_btn");
        EXPECT_EQ(layer, (std::array<uint8_t, kCustomLayerSize>{}));
    }
}

// Guards the custom layer combo: the layer goes into SyncLightRecord byte 0 and the
// keyboard's files are saved; the record itself is not marked.
TEST_F(LightPagesTest, CustomLayerComboStoresTheLayer) {
    Open(DeviceKind::Keyboard);
    for (int layer : {4, 0, 2}) {
        saves.clear();
        Find("kb_deng_combo_curtom_count").SelectItem(layer);
        EXPECT_EQ(Keyboard().sync[kSyncCustomLayer], layer);
        EXPECT_EQ(saves, SavesOf(DeviceKind::Keyboard));
        EXPECT_FALSE(Dirty(DeviceKind::Keyboard));
    }
}

// Guards the synchronisation from one device: the source's light block goes to the other
// two and to SyncLightRecord bytes 4..11, their pages show it, they are saved and sent, and
// every preview is handed to the synchronised thread; an unknown source changes nothing.
TEST_F(LightPagesTest, SameModeCopiesTheBlockAndPausesEveryPreview) {
    Open(DeviceKind::Mouse);
    const LightBlock block{2, 4, 1, 1, 0, 9, 8, 7};
    WriteLightBlock(Devar().current.data(), block);
    ClearDirty();
    Raise(ui::kEventClick, "ms_deng_same_mode");
    EXPECT_EQ(ReadLightBlock(Keyboard().current.data()), block);
    EXPECT_EQ(ReadLightBlock(Mousepad().current.data()), block);
    EXPECT_EQ(SyncBlock(Keyboard().sync), block);
    EXPECT_TRUE(Dirty(DeviceKind::Keyboard));
    EXPECT_TRUE(Dirty(DeviceKind::Mousepad));
    EXPECT_FALSE(Dirty(DeviceKind::Mouse));
    for (auto& ch : channels) EXPECT_TRUE(ch->PreviewPaused());
    std::vector<std::pair<DeviceKind, ProfileClass>> expected = SavesOf(DeviceKind::Keyboard);
    expected.emplace_back(DeviceKind::Mousepad, ProfileClass::Light);
    EXPECT_EQ(saves, expected);

    for (auto& ch : channels) ch->SetPreviewPaused(false);
    const KeyboardLightRecord keyboard = Keyboard().current;
    pages.SyncLightsFrom(3);
    EXPECT_EQ(Keyboard().current, keyboard);
    for (auto& ch : channels) EXPECT_FALSE(ch->PreviewPaused());
}

// Guards the second mouse light page: each check selects its mode (brightness 4 and the
// slider's speed for the speed checks; the brightness slider set to 4 for the steady one),
// the others clear, the preview restarts and resumes; the display-only checks change no
// mode; the sliders store their value as it is; the page shows the stored mode's check.
TEST_F(LightPagesTest, SecondMousePageChecksAndSliders) {
    Open(DeviceKind::Mouse);
    const struct {
        const char* check;
        const char* slider;
        int mode;
        int speed;       // -1: unchanged
        int brightness;  // -1: unchanged
    } cases[] = {
        {"light_check_1", nullptr, 3, -1, -1},    {"light_check_2", "slider_hx", 2, 1, 4},
        {"light_check_3", "slider_RGB", 1, 2, 4}, {"light_check_4", "slider_ls", 0, 3, 4},
        {"light_check_5", "slider_cx", 4, 0, 4},  {"light_check_6", "slider_mc", 5, 2, 4},
        {"left_key_check", nullptr, 6, -1, -1},   {"light_check_7", nullptr, -1, -1, -1},
        {"right_key_check", nullptr, -1, -1, -1}, {"middle_key_check", nullptr, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        WriteLightBlock(Devar().current.data(), LightBlock{9, 1, 3, 0, 0, 0, 0, 0});
        if (c.slider) Find(c.slider).SetValue(c.speed);
        Find("slider_cl").SetValue(0);
        ClearDirty();
        channels[1]->SetPreviewPaused(true);
        const uint32_t serial = shared.SelectSerial(DeviceKind::Mouse);
        Find(c.check).SetChecked(true);
        EXPECT_EQ(Devar().current[kLightMode], c.mode < 0 ? 9 : c.mode);
        EXPECT_EQ(Devar().current[kLightSpeed], c.speed < 0 ? 3 : c.speed);
        EXPECT_EQ(Devar().current[kLightBrightness], c.brightness < 0 ? 1 : c.brightness);
        EXPECT_EQ(Dirty(DeviceKind::Mouse), c.mode >= 0);
        EXPECT_EQ(channels[1]->PreviewPaused(), c.mode < 0);
        EXPECT_EQ(shared.SelectSerial(DeviceKind::Mouse), serial + 1);
        if (c.mode == 3) {
            EXPECT_EQ(Find("slider_cl").Value(), 4);
        }
        for (const auto& other : cases) EXPECT_EQ(Find(other.check).Checked(), other.check == c.check) << other.check;
    }
    // The sliders store directly, not inverted.
    Find("slider_mc").SetValue(3);
    Raise(ui::kEventValueChanged, "slider_mc", 3);
    EXPECT_EQ(Devar().current[kLightSpeed], 3);
    Find("slider_cl").SetValue(2);
    Raise(ui::kEventValueChanged, "slider_cl", 2);
    EXPECT_EQ(Devar().current[kLightBrightness], 2);

    // Shown from a profile: the stored mode's check with its slider; mode 6 shows none.
    WriteLightBlock(Devar().current.data(), LightBlock{4, 2, 1, 0, 0, 0, 0, 0});
    pages.ShowLightSettings(DeviceKind::Mouse);
    EXPECT_TRUE(Find("light_check_5").Checked());
    EXPECT_EQ(Find("slider_cx").Value(), 1);
    Devar().current[kLightMode] = 3;
    pages.ShowLightSettings(DeviceKind::Mouse);
    EXPECT_TRUE(Find("light_check_1").Checked());
    EXPECT_EQ(Find("slider_cl").Value(), 2);
    Devar().current[kLightMode] = 6;
    pages.ShowLightSettings(DeviceKind::Mouse);
    for (const auto& c : cases) EXPECT_FALSE(Find(c.check).Checked()) << c.check;

    // After each send the colour edits and the colourful group follow the mode.
    const struct {
        uint8_t mode;
        bool edits, colourful;
    } groups[] = {{1, false, true}, {3, true, false}, {0, true, true}, {5, true, true}};
    for (const auto& g : groups) {
        Devar().current[kLightMode] = g.mode;
        pages.UpdateDevarColourGroups();
        EXPECT_EQ(Find("RGB_Color_Edit_Layout").Enabled(), g.edits) << int(g.mode);
        EXPECT_EQ(Find("deng_7colorselect_layout").Enabled(), g.colourful) << int(g.mode);
    }
}

// Guards the mouse's colour controls: a preset colour applies to the mouse as a user
// change, the colourful check stores its state and is cleared by the next colour.
TEST_F(LightPagesTest, MousePresetsAndColourful) {
    Open(DeviceKind::Mouse);
    Find("ms_Deng_7color_check").SetChecked(true);
    EXPECT_EQ(Devar().current[kLightColourful], 1);
    EXPECT_TRUE(Dirty(DeviceKind::Mouse));
    ClearDirty();
    const ui::Argb preset = Find("color_option_3").BkColor();
    Raise(ui::kEventClick, "color_option_3");
    EXPECT_EQ(ArgbFromRgb(Devar().current[kLightRed], Devar().current[kLightGreen], Devar().current[kLightBlue]),
              preset);
    EXPECT_EQ(Devar().current[kLightColourful], 0);
    EXPECT_FALSE(Find("ms_Deng_7color_check").Checked());
    EXPECT_EQ(Find("ms_Deng_colordp_btn").BkColor(), preset);
    EXPECT_TRUE(Dirty(DeviceKind::Mouse));
}

// Guards the painting of the frames: only lights whose colour or alpha changed are touched,
// keys get Show frame's overlay (the fixed colour on the single-colour keyboard), the light
// points get theirs, and a preview not on the screen is neither painted nor computed (its
// thread is told so); the key overlays are off while the key-assignment tab is selected.
TEST_F(LightPagesTest, PainterTouchesOnlyChangedLightsOnTheScreen) {
    Open(DeviceKind::Keyboard);
    ui::Window& w = *keys;
    LightPainter painter(shared, w);
    painter.FindControls();
    EXPECT_FALSE(painter.Tick()) << "a window not shown shows no preview";
    EXPECT_FALSE(shared.Shown(DeviceKind::Keyboard));
    w.Show();
    ASSERT_TRUE(painter.Tick());
    EXPECT_TRUE(shared.Shown(DeviceKind::Keyboard));
    EXPECT_FALSE(shared.Shown(DeviceKind::Mouse));

    KeyFrame frame{};
    frame[30] = LightColour{0x10, 0x20, 0x30, 200};
    shared.PutKeys(frame);
    const uint64_t before = painter.Painted();
    painter.Tick();
    const uint64_t first = painter.Painted() - before;
    EXPECT_EQ(first, 104u) << "every key once";
    EXPECT_TRUE(Find("kb_key_30").OverlayOn());
    EXPECT_EQ(Find("kb_key_30").OverlayColor(), OverlayColour(0x10, 0x20, 0x30));
    EXPECT_EQ(Find("kb_key_30").OverlayAlpha(), 200);
    painter.Tick();  // no new frame
    shared.PutKeys(frame);
    painter.Tick();  // the same lights again
    EXPECT_EQ(painter.Painted() - before, first);
    frame[31].a = 7;
    shared.PutKeys(frame);
    painter.Tick();
    EXPECT_EQ(painter.Painted() - before, first + 1);
    EXPECT_EQ(Find("kb_key_31").OverlayAlpha(), 7);

    Keyboard().keyboardKind = kKeyboardKindSingleColour;
    frame[30].a = 100;
    shared.PutKeys(frame);
    painter.Tick();
    EXPECT_EQ(Find("kb_key_30").OverlayColor(), OverlayColour(0x00, 0xF6, 0xFF));
    EXPECT_EQ(Find("kb_key_30").OverlayAlpha(), 100);

    w.Minimize();
    frame[30].a = 50;
    shared.PutKeys(frame);
    EXPECT_FALSE(painter.Tick());
    EXPECT_FALSE(shared.Shown(DeviceKind::Keyboard));
    EXPECT_EQ(Find("kb_key_30").OverlayAlpha(), 100);
    w.Restore();
    w.Show();
    EXPECT_TRUE(painter.Tick());
    EXPECT_EQ(Find("kb_key_30").OverlayAlpha(), 50);

    ui::Window& mouse = Open(DeviceKind::Mouse);
    LightPainter points(shared, mouse);
    points.FindControls();
    EXPECT_TRUE(Find("ms_dkey_19").OverlayOn());
    EXPECT_EQ(Find("ms_dkey_19").OverlayAlpha(), 0);
    mouse.Show();
    DevarFrame lights{};
    lights[19] = LightColour{1, 2, 3, 4};
    shared.PutMouse(lights);
    EXPECT_TRUE(points.Tick());
    EXPECT_TRUE(shared.Shown(DeviceKind::Mouse));
    EXPECT_EQ(Find("ms_dkey_19").OverlayColor(), OverlayColour(1, 2, 3));
    EXPECT_EQ(Find("ms_dkey_19").OverlayAlpha(), 4);
}

}  // namespace
}  // namespace tavrix
