// Button assignment, the macro editing model, the recorder and the key capture table without a
// screen: the codes the function tabs and the picture menu build, the field clamps, the
// manager's edits and refusals, recorded actions and delays, key codes and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys/assignment.h"
#include "keys/catalogue.h"
#include "macros/macro_editor.h"
#include "platform/key_capture.h"

namespace tavrix {
namespace {

KeyTableBytes MouseDefaults() { return BuiltInMouseKeyTable(); }

// Guards the tabs' clamps: each field's limits, text that is not a number, and huge numbers.
TEST(TabFields, ClampToTheirLimits) {
    const struct {
        int field;
        const char* text;
        int expected;
    } cases[] = {
        {11, "300", 255}, {12, "abc", 0}, {15, "200", 127}, {16, "127", 127}, {17, "20", 15},
        {18, "16", 15},   {19, "-3", 0},  {20, "7", 7},     {25, "0", 1},     {25, "999999999999", 255},
    };
    for (const auto& c : cases) {
        const auto limits = TabFieldLimits(c.field);
        ASSERT_TRUE(limits) << c.field;
        EXPECT_EQ(ClampFieldValue(c.text, *limits), c.expected) << c.field << " " << c.text;
    }
    EXPECT_FALSE(TabFieldLimits(21));
}

// Guards the code each category builds from its lists and fields, for mouse and keyboard items.
TEST(TabCodes, EachCategoryBuildsItsCode) {
    const KeyTableBytes defaults = MouseDefaults();
    TabValues v;
    v.combo11 = 1;                                             // middle
    v.combo12 = 1, v.edit15 = 5, v.edit17 = 15, v.edit20 = 3;  // right, amount 5, F3
    v.combo13 = 0, v.edit16 = 9, v.edit18 = 1, v.edit19 = 2;
    v.combo14 = 2;
    v.edit11 = 1, v.edit12 = 2;
    v.combo21 = 1, v.combo22 = 1, v.combo23 = 2, v.combo24 = 1, v.combo25 = 3, v.combo26 = 7;
    v.captured = KeyFunction{0x20, 0x00, 0x04};
    // clang-format off
    const struct {
        bool keyboard;
        int item;
        KeyFunction expected;
    } cases[] = {
        {false, 0, {0x10, 0x04, 0x00}},  // slot 1's built-in default: middle
        {false, 1, {0x10, 0x04, 0x00}},  {false, 2, {0x11, 0xF3, 0x85}}, {false, 3, {0x12, 0x12, 0x09}},
        {false, 4, {0x13, 0x03, 0x00}},  {false, 5, {0x14, 0x01, 0x02}}, {false, 6, {0x20, 0x00, 0x04}},
        {false, 7, {0x30, 0xCD, 0x00}},  {false, 8, {0x40, 0x02, 0x00}}, {false, 9, {0x70, 0x02, 0x01}},
        {false, 10, {0x72, 0x03, 0x00}}, {false, 11, {0x20, 0x01, 0x09}},
        {true, 1, {0x20, 0x00, 0x04}},   {true, 2, {0x10, 0x04, 0x00}},  {true, 10, {0x20, 0x01, 0x09}},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto code = BuildTabCode(c.keyboard, c.item, v, defaults, 1);
        ASSERT_TRUE(code) << c.keyboard << " " << c.item;
        EXPECT_EQ(*code, c.expected) << c.keyboard << " " << c.item;
    }
    // The fixed count: item 4 of the play list is 71 m count.
    v.combo24 = 4, v.edit25 = 5;
    EXPECT_EQ(BuildTabCode(false, 9, v, defaults, 1), (KeyFunction{0x71, 0x02, 0x05}));
}

// Guards the two cases that must not write: capture with no key kept, a macro not chosen.
TEST(TabCodes, NothingToWriteWithoutAKeyOrAMacro) {
    const KeyTableBytes defaults = MouseDefaults();
    TabValues v;
    EXPECT_FALSE(BuildTabCode(false, 6, v, defaults, 0));
    EXPECT_FALSE(BuildTabCode(true, 1, v, defaults, 0));
    EXPECT_FALSE(BuildTabCode(false, 9, v, defaults, 0));
    EXPECT_FALSE(BuildTabCode(false, 12, v, defaults, 0));
}

// Guards "20 in ms_key_fct_edit_17 gives p1 high nibble 0xF" through the clamp and the build.
TEST(TabCodes, TwentyInTheFirstWheelSettingIsFifteen) {
    TabValues v;
    v.combo12 = 0;
    v.edit17 = ClampFieldValue("20", *TabFieldLimits(17));
    const auto code = BuildTabCode(false, 2, v, MouseDefaults(), 0);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->p1 >> 4, 0xF);
}

// Guards loading a slot into the tabs: the category each code shows in.
TEST(TabCodes, CodesShowInTheirCategory) {
    EXPECT_EQ(TabItemForCode(false, {0x10, 0x01, 0}, true), 0);
    EXPECT_EQ(TabItemForCode(false, {0x20, 0x00, 0x04}, false), 6);
    EXPECT_EQ(TabItemForCode(false, {0x20, 0x01, 0x09}, false), 11);  // Ctrl+F: a shortcut
    EXPECT_EQ(TabItemForCode(true, {0x20, 0x01, 0x09}, false), 10);
    EXPECT_EQ(TabItemForCode(false, {0x71, 0x00, 0x03}, false), 9);
    EXPECT_EQ(TabItemForCode(false, {0x72, 0x01, 0x00}, false), 10);
    EXPECT_EQ(TabItemForCode(true, {0x12, 0x00, 0x01}, false), 4);
    EXPECT_EQ(TabItemForCode(false, {0xA0, 0x00, 0x00}, false), -1);
}

// Guards the picture menu's table: codes of the items the edge cases name, the dialogs, the
// label-only entries, and the places of the lists.
TEST(PictureMenu, ItemsAndPlaces) {
    const struct {
        const char* name;
        MenuAction action;
        KeyFunction code;
    } cases[] = {
        {"middle_key", MenuAction::Code, {0x10, 0x04, 0x00}},
        {"LEFT_KEY_DOUBLE_CLICK", MenuAction::Code, {0x14, 0x01, 0x02}},
        {"function_close_key", MenuAction::Code, {0xA0, 0x00, 0x00}},
        {"repeat_key", MenuAction::Code, {0x20, 0x01, 0x09}},
        {"stop_key", MenuAction::Code, {0x30, 0x26, 0x02}},
        {"close_find_key", MenuAction::Code, {0x20, 0x04, 0x3D}},
        {"gunlun_key", MenuAction::KeySetDialog, {}},
        {"marco_key", MenuAction::MacroDialog, {}},
        {"max_key", MenuAction::LabelOnly, {}},
    };
    for (const auto& c : cases) {
        const MenuItemDef* item = FindMenuItem(c.name);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->action, c.action) << c.name;
        if (c.action == MenuAction::Code) {
            EXPECT_EQ(item->code, c.code) << c.name;
        }
    }
    EXPECT_EQ(FindMenuItem("switch_DPI_key"), nullptr);
    EXPECT_EQ(PictureMenuItems().size(), 37u);
    EXPECT_EQ(PictureMenuPlace(2), (MenuRect{253, 162, 359, 377}));
    EXPECT_EQ(PictureMenuPlace(7), (MenuRect{253, 272, 359, 487}));
    EXPECT_FALSE(PictureMenuPlace(1));
    ASSERT_NE(FindSubMenuEntry("office_key"), nullptr);
    EXPECT_STREQ(FindSubMenuEntry("office_key")->list, "office_key_list");
    EXPECT_EQ(FindSubMenuEntry("office_key")->place, (MenuRect{360, 118, 459, 286}));
    EXPECT_STREQ(DefaultButtonLabel(7), "DPI-");
}

// Guards the keyboard tooltip: the default name alone while the key holds its default.
TEST(KeyboardLabels, TooltipNamesTheAssignmentOnlyWhenChanged) {
    EXPECT_EQ(KeyTooltip("A", "set to", "B", true), "A");
    EXPECT_EQ(KeyTooltip("A", "set to", "macro1", false), "A set to macro1");
}

// --- Macro editing -------------------------------------------------------------------------

std::vector<MacroAction> ThreeKeys() {
    std::vector<MacroAction> actions;
    for (size_t row : {8, 9, 10}) actions.push_back(*KeyAction(row, true));
    actions[0].SetDelay(200);
    return actions;
}

// Guards the refusals: each operation on the wrong kind of row (or none) is refused with its
// text and changes nothing.
TEST(MacroEditing, RefusalsLeaveTheListAlone) {
    MacroEditModel model;
    model.SetActions(ThreeKeys());
    const auto before = model.Actions();
    const struct {
        int row;
        EditRefusal (*op)(MacroEditModel&);
        const char* text;
    } cases[] = {
        {1, [](MacroEditModel& m) { return m.DeleteSelected(); }, "Do Not Delete Delay"},
        {-1, [](MacroEditModel& m) { return m.DeleteSelected(); }, "Do Not Delete Delay"},
        {3, [](MacroEditModel& m) { return m.InsertClick(ClickButton::Left); }, "Do Not Insert At Delay"},
        {5, [](MacroEditModel& m) { return m.InsertKeyStroke(8); }, "Do Not Insert At Delay"},
        {2, [](MacroEditModel& m) { return m.AddDelay(10); }, "Please Insert At Delay"},
        {-1, [](MacroEditModel& m) { return m.AddDelay(10); }, "Please Insert At Delay"},
    };
    for (const auto& c : cases) {
        model.SelectRow(c.row);
        EXPECT_STREQ(RefusalText(c.op(model)), c.text) << c.row;
        EXPECT_EQ(model.Actions(), before);
    }
}

// Guards inserting a left click before the first of three actions: five actions, the click's
// press and release first with delay 0, the selection still on the old first action.
TEST(MacroEditing, LeftClickBeforeTheFirstOfThree) {
    MacroEditModel model;
    model.SetActions(ThreeKeys());
    model.SelectRow(0);
    ASSERT_EQ(model.InsertClick(ClickButton::Left), EditRefusal::None);
    ASSERT_EQ(model.Actions().size(), 5u);
    EXPECT_EQ(formatAction(model.Actions()[0]), "0,0,129,1,1,devar_key_left");
    EXPECT_EQ(formatAction(model.Actions()[1]), "0,0,1,1,0,devar_key_left");
    EXPECT_EQ(model.Actions()[2].name, "keyboard_key_A");
    EXPECT_EQ(model.SelectedRow(), 4);
}

// Guards adding time to a delay: 200 + 100 is 300 (bytes 44,1), a sum above 65535 stays there.
TEST(MacroEditing, AddingToADelay) {
    MacroEditModel model;
    model.SetActions(ThreeKeys());
    model.SelectRow(1);
    ASSERT_EQ(model.AddDelay(100), EditRefusal::None);
    EXPECT_EQ(model.Actions()[0].delayLow, 44);
    EXPECT_EQ(model.Actions()[0].delayHigh, 1);
    ASSERT_EQ(model.AddDelay(65535), EditRefusal::None);
    EXPECT_EQ(model.Actions()[0].Delay(), 65535u);
    EXPECT_EQ(model.SelectedRow(), 1);
}

// Guards a key stroke and a delete: the press and release as recording makes them, then gone.
TEST(MacroEditing, KeyStrokeAndDelete) {
    MacroEditModel model;
    model.SetActions(ThreeKeys());
    model.SelectRow(2);
    ASSERT_EQ(model.InsertKeyStroke(1), EditRefusal::None);  // left Shift
    EXPECT_EQ(formatAction(model.Actions()[1]), "0,0,137,2,1,keyboard_key_LShift");
    EXPECT_EQ(formatAction(model.Actions()[2]), "0,0,9,2,0,keyboard_key_LShift");
    model.SelectRow(2);
    ASSERT_EQ(model.DeleteSelected(), EditRefusal::None);
    EXPECT_EQ(model.Actions().size(), 4u);
    EXPECT_EQ(model.Actions()[1].event, 0x09);
}

// --- Recording -----------------------------------------------------------------------------

struct Key {
    int message;
    uint16_t vk;
    uint32_t flags;
    uint64_t at;
};

std::vector<MacroAction> Record(const std::vector<Key>& keys, bool delays = true) {
    MacroRecorder recorder;
    recorder.SetDelays(delays);
    recorder.Start(1000);
    std::vector<MacroAction> actions;
    for (const Key& k : keys) recorder.OnKey(k.message, k.vk, k.flags, k.at, actions);
    recorder.Stop(actions);  // the Stop button: a release still held back is recorded
    return actions;
}

// The recorded actions as "event/code" with the delay, for compact expectations.
std::vector<std::string> Lines(const std::vector<MacroAction>& actions) {
    std::vector<std::string> out;
    for (const MacroAction& a : actions)
        out.push_back(std::to_string(a.event) + "/" + std::to_string(a.code) + "+" + std::to_string(a.Delay()));
    return out;
}

constexpr uint16_t kA = 0x41, kB = 0x42, kShift = 0xA0;
Key Down(uint16_t vk, uint64_t at) { return {256, vk, 0, at}; }
Key Up(uint16_t vk, uint64_t at) { return {257, vk, 0x80, at}; }
// A hold of vk from `from` to `to` with repeats every 33 ms, in the form a toolkit gives them:
// flagged repeats reach the recorder as presses, unflagged X11 repeats as a release and a
// press at one moment.
std::vector<Key> Hold(uint16_t vk, uint64_t from, uint64_t to, bool asReleasePressPairs) {
    std::vector<Key> keys{Down(vk, from)};
    for (uint64_t t = from + 500; t < to; t += 33) {
        if (asReleasePressPairs) keys.push_back(Up(vk, t));
        keys.push_back(Down(vk, t));
    }
    keys.push_back(Up(vk, to));
    return keys;
}
std::vector<Key> Join(std::initializer_list<std::vector<Key>> parts) {
    std::vector<Key> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Guards the recorder's own idea of which keys are down: whatever the toolkit reports of a
// hold (flagged repeats, unflagged release+press pairs, a stray release), each hold is one
// press and one release, with the delays of the real presses and releases.
TEST(Recording, EachHoldIsOnePressAndOneRelease) {
    const struct {
        const char* name;
        std::vector<Key> keys;
        std::vector<std::string> expected;
    } cases[] = {
        {"flagged repeats", Hold(kA, 1000, 2000, false), {"138/4+1000", "10/4+0"}},
        {"release+press pairs without the flag", Hold(kA, 1000, 2000, true), {"138/4+1000", "10/4+0"}},
        {"pairs a few ms apart",
         {Down(kA, 1000), Up(kA, 1500), Down(kA, 1504), Up(kA, 1533), Down(kA, 1537), Up(kA, 1800)},
         {"138/4+800", "10/4+0"}},
        {"stray release of a key not down",
         {Up(kB, 1000), Down(kA, 1100), Up(kA, 1200), Up(kA, 1250)},
         {"138/4+100", "10/4+0"}},
        {"Shift held through A, both repeating",
         Join({{Down(kShift, 1000)}, Hold(kA, 1100, 1900, true), {Down(kShift, 1950), Up(kShift, 2000)}}),
         {"137/2+100", "138/4+800", "10/4+100", "9/2+0"}},
        {"a release, then another key at once",
         {Down(kA, 1000), Up(kA, 1100), Down(kB, 1100), Up(kB, 1200)},
         {"138/4+100", "10/4+0", "138/5+100", "10/5+0"}},
        {"the same key pressed again after a pause",
         {Down(kA, 1000), Up(kA, 1100), Down(kA, 1100 + MacroRecorder::kRepeatPairMs), Up(kA, 1300)},
         {"138/4+100", "10/4+15", "138/4+185", "10/4+0"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(Record(c.keys)), c.expected) << c.name;
}

// Guards the held-back release: it is not lost and not late in the list once its pair time
// has passed (the manager's timer), and its delay is measured from when it came.
TEST(Recording, AHeldBackReleaseIsRecordedWhenItsTimeHasPassed) {
    MacroRecorder recorder;
    recorder.Start(1000);
    std::vector<MacroAction> actions;
    EXPECT_TRUE(recorder.OnKey(256, kA, 0, 1000, actions));
    EXPECT_FALSE(recorder.OnKey(257, kA, 0x80, 1200, actions));
    EXPECT_TRUE(recorder.HoldingRelease());
    EXPECT_FALSE(recorder.Flush(1200 + MacroRecorder::kRepeatPairMs - 1, actions));
    EXPECT_TRUE(recorder.Flush(1300, actions));
    EXPECT_FALSE(recorder.HoldingRelease());
    EXPECT_FALSE(recorder.IsDown(kA));
    EXPECT_EQ(Lines(actions), (std::vector<std::string>{"138/4+200", "10/4+0"}));
    // A press after it starts a new hold, timed from the release.
    EXPECT_TRUE(recorder.OnKey(256, kA, 0, 1400, actions));
    EXPECT_EQ(actions[1].Delay(), 200u);
}

// Guards Shift+A: four actions in the order they happened, delays from one to the next.
TEST(Recording, ShiftAIsFourActionsInOrder) {
    const auto actions = Record(
        {{256, 0xA0, 0, 1100}, {256, 0x41, 0, 1150}, {257, 0x41, 0x80, 1230}, {257, 0xA0, 0x80, 1300}});
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(formatAction(actions[0]), "50,0,137,2,1,keyboard_key_LShift");
    EXPECT_EQ(formatAction(actions[1]), "80,0,138,4,1,keyboard_key_A");
    EXPECT_EQ(formatAction(actions[2]), "70,0,10,4,0,keyboard_key_A");
    EXPECT_EQ(formatAction(actions[3]), "0,0,9,2,0,keyboard_key_LShift");
}

// Guards auto-repeat: a held key is one press and one release.
TEST(Recording, AHeldKeyIsOnePressAndOneRelease) {
    std::vector<Key> keys{{256, 0x41, 0, 1000}};
    for (int i = 1; i <= 30; ++i) keys.push_back({256, 0x41, 0, 1000u + 33u * i});
    keys.push_back({257, 0x41, 0x80, 2000});
    const auto actions = Record(keys);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].Delay(), 1000u);
}

// Guards the delay cap, the unchecked delay box, keys without a keyboard row and keypad Enter.
TEST(Recording, DelaysAndKeysOutsideTheRows) {
    const auto slow = Record({{256, 0x41, 0, 1000}, {257, 0x41, 0x80, 71000}});
    ASSERT_EQ(slow.size(), 2u);
    EXPECT_EQ(slow[0].Delay(), 65535u);
    const auto flat = Record({{256, 0x41, 0, 1000}, {257, 0x41, 0x80, 1500}}, false);
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[0].Delay(), 0u);
    EXPECT_TRUE(Record({{256, 0xAF, 1, 1000}, {257, 0xAF, 0x81, 1100}}).empty());  // Volume Up
    const auto enter = Record({{256, 0x0D, 1, 1000}, {257, 0x0D, 0x81, 1100}});
    ASSERT_EQ(enter.size(), 2u);
    EXPECT_EQ(enter[0].code, 0x58);
    EXPECT_EQ(enter[1].code, 0x58);
    EXPECT_EQ(Record({{256, 0x0D, 0, 1000}})[0].code, 0x28);
}

// --- Key capture table ---------------------------------------------------------------------

// Guards the one key table: main and keypad Enter, right-hand modifiers, and the catalogue
// functions the captured keys give (Volume Up none, keypad Enter 20 00 58).
TEST(KeyCaptureTable, LinuxCodesGiveTheWindowsKeys) {
    const struct {
        uint32_t code;
        uint16_t vk;
        bool extended;
    } cases[] = {{28, 0x0D, false}, {96, 0x0D, true},  {42, 0xA0, false}, {54, 0xA1, false}, {97, 0xA3, true},
                 {100, 0xA5, true}, {30, 0x41, false}, {115, 0xAF, true}, {58, 0x14, false}, {125, 0x5B, true}};
    for (const auto& c : cases) {
        const auto key = TranslateLinuxKey(c.code);
        ASSERT_TRUE(key) << c.code;
        EXPECT_EQ(key->virtualKey, c.vk) << c.code;
        EXPECT_EQ(key->extended, c.extended) << c.code;
    }
    EXPECT_FALSE(TranslateLinuxKey(0));
    const auto keypadEnter = findByVirtualKey(0x0D, kKeyFlagExtended);
    ASSERT_TRUE(keypadEnter);
    EXPECT_EQ(kVirtualKeyMap[*keypadEnter].code, (KeyFunction{0x20, 0x00, 0x58}));
    EXPECT_EQ(kVirtualKeyMap[*findByVirtualKey(0x0D, 0)].code, (KeyFunction{0x20, 0x00, 0x28}));
    EXPECT_FALSE(findKeyboardRow(0xAF, kKeyFlagExtended));
    // Every keyboard row has a key that produces it, so scripts can press every one.
    for (size_t r = 0; r < kKeyboardRowCount; ++r) {
        const uint16_t vk = kVirtualKeyMap[r].virtualKey;
        const bool keypad = vk == kVirtualKeyKeypadEnter;
        EXPECT_TRUE(NativeKeyFor(keypad ? kVirtualKeyEnter : vk, keypad)) << kVirtualKeyMap[r].name;
    }
}

// Guards the messages of the capture modes and the record a message carries.
TEST(KeyCaptureTable, ModesMessagesAndRecords) {
    EXPECT_EQ(CaptureKeyboardMessage(kCaptureKeyboardSingleKey), 2049);
    EXPECT_EQ(CaptureKeyboardMessage(kCaptureDevarSingleKey), 2064);
    EXPECT_EQ(CaptureKeyboardMessage(kCaptureDevarMacro), 2066);
    EXPECT_EQ(CaptureMouseMessage(kCaptureDevarMacro), 2067);
    EXPECT_EQ(CaptureMouseMessage(kCaptureDevarSingleKey), 0);
    EXPECT_EQ(CaptureKeyboardMessage(3), 0);
    EXPECT_STREQ(CaptureMessageName(2066), "WM_HOOK_MOU_MACRO");
    const KeyEventRecord r{0xA5, 0x38, kKeyFlagExtended | kKeyFlagUp, 0xBEEF};
    EXPECT_EQ(UnpackKeyEvent(PackKeyEvent(r)), r);
    EXPECT_TRUE(KeyPassesThrough(0x14));
    EXPECT_TRUE(KeyPassesThrough(0x90));
    EXPECT_TRUE(KeyPassesThrough(0x91));
    EXPECT_FALSE(KeyPassesThrough(0x41));
}

}  // namespace
}  // namespace tavrix
