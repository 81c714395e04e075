// Tests of the macro library files, the macro image and the cursor macros.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/device_channel.h"
#include "device/device_search.h"
#include "emulator/emulated_device.h"
#include "macros/cursor_macro.h"
#include "macros/macro_image.h"
#include "macros/macro_library.h"
#include "platform/ini_file.h"
#include "tests/support/temp_folder.h"

namespace tavrix {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

MacroAction Key(uint8_t usage, bool press, uint64_t delay = 0) {
    MacroAction a;
    a.event = press ? 0x8A : 0x0A;
    a.code = usage;
    a.down = press ? 1 : 0;
    a.name = "keyboard_key_A";
    a.SetDelay(delay);
    return a;
}

// A library in a folder of its own, removed afterwards.
class MacroLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.Valid());
        paths = libraryPathsIn(m_dir.Path() + "/", "msMacro.ini");
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    // A library of macros with the given action counts, written as the editor writes it.
    std::vector<std::string> Library(const std::vector<size_t>& counts) {
        std::vector<std::string> names;
        for (size_t i = 0; i < counts.size(); ++i) names.push_back("m" + std::to_string(i));
        for (size_t i = 0; i < counts.size(); ++i) {
            std::vector<MacroAction> actions;
            for (size_t j = 0; j < counts[i]; ++j)
                actions.push_back(Key(static_cast<uint8_t>(4 + j % 26), j % 2 == 0, 10 * j + i));
            EXPECT_EQ(writeMacro(paths, names, i, actions, "1"), kMacroOk);
        }
        return names;
    }
    MacroLibraryPaths paths;

private:
    testing::TempFolder m_dir{"tavrix-macros"};
};

// Guards the line format: parse from the right, numbers cut to their width, failures.
TEST(MacroAction, ParseLines) {
    struct Case {
        const char* line;
        bool ok;
        uint8_t low, high, event, code;
        uint16_t down;
        const char* name;
    };
    const Case cases[] = {
        {"200,1,138,4,1,keyboard_key_A", true, 200, 1, 0x8A, 4, 1, "keyboard_key_A"},
        {"0,0,132,30,1,devar_move_to_left_text", true, 0, 0, 0x84, 30, 1, "devar_move_to_left_text"},
        {"9,8,200,1,138,4,1,x", true, 9, 1, 138, 4, 1, "x"},  // extra commas stay in the first field
        {"300,-1,abc,4x,70000,", true, 44, 255, 0, 4, 70000 & 0xFFFF, ""},
        {" 7, 2,10,5,0,name with spaces", true, 7, 2, 10, 5, 0, "name with spaces"},
        {"99999999999999999999,0,0,0,0,n", true, 0, 0, 0, 0, 0, "n"},  // saturates, then cut
        {"1,2,3,4,keyboard_key_A", false, 0, 0, 0, 0, 0, ""},
        {"", false, 0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<MacroAction> a = parseAction(c.line);
        ASSERT_EQ(a.has_value(), c.ok);
        if (!a) continue;
        EXPECT_EQ(a->delayLow, c.low);
        EXPECT_EQ(a->delayHigh, c.high);
        EXPECT_EQ(a->event, c.event);
        EXPECT_EQ(a->code, c.code);
        EXPECT_EQ(a->down, c.down);
        EXPECT_EQ(a->name, c.name);
        EXPECT_EQ(parseAction(formatAction(*a)), a);  // what is written reads back the same
    }
    EXPECT_EQ(parseAction("200,1,138,4,1,keyboard_key_A")->Delay(), 456u);
    EXPECT_EQ(formatAction(*parseAction("200,1,138,4,1,keyboard_key_A")), "200,1,138,4,1,keyboard_key_A");
}

// Guards the 16-bit delay: sums and long pauses stay at 65535 instead of wrapping.
TEST(MacroAction, DelaysSaturate) {
    const struct {
        uint64_t ms;
        uint8_t low, high;
    } cases[] = {{456, 200, 1}, {300, 44, 1}, {65535, 255, 255}, {65536, 255, 255}, {70000, 255, 255}, {0, 0, 0}};
    for (const auto& c : cases) {
        MacroAction a;
        a.SetDelay(c.ms);
        EXPECT_EQ(a.delayLow, c.low) << c.ms;
        EXPECT_EQ(a.delayHigh, c.high) << c.ms;
    }
    MacroAction a;
    a.SetDelay(65000);
    a.SetDelay(uint64_t{a.Delay()} + 1000);  // adding time to a delay near the top
    EXPECT_EQ(a.Delay(), 65535u);
}

// Guards the default name: the smallest free number above the count, ignoring case.
TEST(MacroNames, NewMacroName) {
    EXPECT_EQ(newMacroName({"macro1", "macro3"}), "macro4");
    EXPECT_EQ(newMacroName({"macro1", "MACRO3", "x"}), "macro4");
    EXPECT_EQ(newMacroName({}), "macro1");
    EXPECT_EQ(newMacroName({"a", "b"}), "macro3");
}

// Guards against names that would escape the folder or break the files.
TEST(MacroNames, UnsafeNamesRefused) {
    for (const char* bad : {"", "..", ".", "a/b", "a\\b", "a,b", "a=b", "[x", ";x", "#x", " x", "x ", "a\nb"})
        EXPECT_FALSE(IsSafeMacroName(bad)) << bad;
    EXPECT_FALSE(IsSafeMacroName(std::string(300, 'a')));
    for (const char* good : {"macro1", "my macro", "x.y", "Ünïcode"}) EXPECT_TRUE(IsSafeMacroName(good)) << good;
}

// Guards the write order and contents of the editor's save.
TEST_F(MacroLibraryTest, WriteAndReadBack) {
    const std::vector<std::string> names = {"alpha", "beta"};
    const std::vector<MacroAction> actions = {Key(4, true, 456), Key(4, false)};
    ASSERT_EQ(writeMacro(paths, names, 1, actions, "3"), kMacroOk);
    EXPECT_EQ(readIndex(paths), names);
    EXPECT_EQ(readActions(paths, "beta"), actions);
    EXPECT_EQ(readActions(paths, "BETA"), actions);  // files found ignoring case
    EXPECT_EQ(readLoopCount(paths, "beta"), "3");
    EXPECT_EQ(ReadIniString(File("beta.mac"), "MACROACTION", "0"), "200,1,138,4,1,keyboard_key_A");
    EXPECT_TRUE(readActions(paths, "alpha").empty());  // no file yet: no actions

    const std::vector<std::string> bad = {"alpha", "../evil"};
    EXPECT_EQ(writeMacro(paths, bad, 1, actions, "1"), kMacroBadName);
    EXPECT_EQ(readIndex(paths), names);
    EXPECT_FALSE(std::filesystem::exists(File("../evil.mac")));
}

// Guards the index readers: missing names read "0" for the transfer, end the dialogs' list.
TEST_F(MacroLibraryTest, MissingNamesAndDamagedCounts) {
    WriteText(paths.index, "[MACROCOUNT]\ncount=3\n[MACRONAME]\n0=a\n2=c\n");
    EXPECT_EQ(readIndex(paths), (std::vector<std::string>{"a", "0", "c"}));
    EXPECT_EQ(readIndexForDialogs(paths), (std::vector<std::string>{"a"}));
    WriteText(paths.index, "[MACROCOUNT]\ncount=-7\n");
    EXPECT_TRUE(readIndex(paths).empty());
    WriteText(paths.index, "[MACROCOUNT]\ncount=99999999999\n[MACRONAME]\n0=a\n");
    EXPECT_EQ(readIndexForDialogs(paths), (std::vector<std::string>{"a"}));
    EXPECT_EQ(readIndex(paths).size(), size_t(kMaxMacroCount));
}

// Guards damaged action files: what parses loads, nothing crashes, and reading never rewrites.
TEST_F(MacroLibraryTest, DamagedActionFileLoadsWhatItCan) {
    const std::string damaged =
        "[MACROACTIONCOUNT]\ncount=2000000000\n[MACROACTION]\n0=200,1,138,4,1,keyboard_key_A\n"
        "1=garbage\n2=1,2,3\n3=,,,,,\n4=5,0,10,4,0,keyboard_key_A";  // last line without an end
    WriteText(File("d.mac"), damaged);
    const std::vector<MacroAction> actions = readActions(paths, "d");
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].Delay(), 456u);
    EXPECT_EQ(actions[1], MacroAction{});
    EXPECT_EQ(actions[2].delayLow, 5);
    EXPECT_EQ(ReadText(File("d.mac")), damaged);
}

// Guards the one-line write of the macro page: the stored actions know their lines, a write
// changes that line alone (damaged lines and the count stay), and lines past the count or an
// unsafe name are refused with the file left as it was.
TEST_F(MacroLibraryTest, OneActionLineRewrittenInPlace) {
    const std::string text =
        "[MACROACTIONCOUNT]\ncount=3\n[MACROACTION]\n0=1,0,138,4,1,keyboard_key_A\n"
        "1=garbage\n2=2,0,10,4,0,keyboard_key_A\n";
    WriteText(File("d.mac"), text);
    const std::vector<StoredAction> stored = readStoredActions(paths, "d");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].line, 0u);
    EXPECT_EQ(stored[1].line, 2u);
    const MacroAction edited = Key(5, false, 300);
    EXPECT_EQ(writeActionLine(paths, "d", 3, edited), kMacroNoSuchMacro);
    EXPECT_EQ(writeActionLine(paths, "../d", 2, edited), kMacroBadName);
    EXPECT_EQ(ReadText(File("d.mac")), text);
    ASSERT_EQ(writeActionLine(paths, "d", stored[1].line, edited), kMacroOk);
    const IniFile file(File("d.mac"));
    EXPECT_EQ(file.GetString("MACROACTION", "0", ""), "1,0,138,4,1,keyboard_key_A");
    EXPECT_EQ(file.GetString("MACROACTION", "1", ""), "garbage");
    EXPECT_EQ(file.GetString("MACROACTION", "2", ""), formatAction(edited));
    EXPECT_EQ(file.GetInt("MACROACTIONCOUNT", "count", 0), 3);
}

// Guards deletion: later macros move down, the action file goes, other sections stay.
TEST_F(MacroLibraryTest, DeleteFirstOfThree) {
    std::vector<std::string> names = Library({1, 2, 3});
    WriteIniString(paths.index, "CURSORCOUNT", "count", "4");
    ASSERT_EQ(deleteMacro(paths, names, 0), kMacroOk);
    EXPECT_EQ(names, (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(readIndex(paths), names);
    EXPECT_FALSE(std::filesystem::exists(File("m0.mac")));
    EXPECT_EQ(readActions(paths, readIndex(paths)[1]).size(), 3u);  // macro 1 is the former 2
    EXPECT_EQ(ReadIniString(paths.index, "MACRONAME", "2", "gone"), "gone");
    EXPECT_EQ(ReadIniString(paths.index, "CURSORCOUNT", "count"), "4");
    EXPECT_EQ(deleteMacro(paths, names, 5), kMacroNoSuchMacro);
}

// Guards both renames: refusals of taken and unsafe names, files moved, index updated.
TEST_F(MacroLibraryTest, Rename) {
    std::vector<std::string> names = Library({2, 1});
    const std::vector<MacroAction> actions = readActions(paths, "m0");
    EXPECT_EQ(renameMacro(paths, names, 0, "M1", actions, "1"), kMacroNameTaken);
    EXPECT_EQ(renameMacroOnPage(paths, names, 0, "m1", actions), kMacroNameTaken);
    EXPECT_EQ(renameMacro(paths, names, 0, "a,b", actions, "1"), kMacroBadName);
    EXPECT_EQ(renameMacroOnPage(paths, names, 0, "../x", actions), kMacroBadName);

    ASSERT_EQ(renameMacro(paths, names, 0, "fire", actions, "2"), kMacroOk);
    EXPECT_FALSE(std::filesystem::exists(File("m0.mac")));
    EXPECT_EQ(readActions(paths, "fire"), actions);
    EXPECT_EQ(readIndex(paths), (std::vector<std::string>{"fire", "m1"}));

    ASSERT_EQ(renameMacroOnPage(paths, names, 1, "burst", readActions(paths, "m1")), kMacroOk);
    EXPECT_FALSE(std::filesystem::exists(File("m1.mac")));
    EXPECT_EQ(ReadIniString(File("burst.mac"), "MACROSELECTNAME", "name"), "burst");
    EXPECT_EQ(readActions(paths, "burst").size(), 1u);
    EXPECT_EQ(readIndex(paths), (std::vector<std::string>{"fire", "burst"}));
    const std::string before = ReadText(File("burst.mac"));
    EXPECT_EQ(renameMacroOnPage(paths, names, 1, "burst", {}), kMacroOk);  // same name: nothing
    EXPECT_EQ(ReadText(File("burst.mac")), before);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Guards the exact image layout: header, offsets, counts and actions at their places.
TEST_F(MacroLibraryTest, ImageLayout) {
    Library({3});
    MacroImageResult r = BuildMacroImage(paths, 1);
    ASSERT_EQ(r.status, MacroImageResult::Built);
    ASSERT_EQ(r.image.size(), 34u);
    EXPECT_EQ(std::vector<uint8_t>(r.image.begin(), r.image.begin() + 22),
              Bytes({0xAA, 0x55, 34, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 18, 0, 3, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(r.image.begin() + 22, r.image.end()),
              Bytes({0, 0, 0x8A, 4, 10, 0, 0x0A, 5, 20, 0, 0x8A, 6}));

    Library({1, 2});
    r = BuildMacroImage(paths, 1);
    ASSERT_EQ(r.image.size(), 40u);
    EXPECT_EQ(r.image[2], 40);
    EXPECT_EQ(r.image[4], 2);
    EXPECT_EQ(r.image[16], 20);
    EXPECT_EQ(r.image[18], 28);
    EXPECT_EQ(r.image[20], 1);  // block 0: one action
    EXPECT_EQ(r.image[28], 2);  // block 1: two actions
    EXPECT_EQ(r.image[34], 0x8A);
}

// Guards the capacity check, the empty library and a missing action file.
TEST_F(MacroLibraryTest, ImageRefusalsAndGaps) {
    EXPECT_EQ(BuildMacroImage(paths, 32).status, MacroImageResult::Empty);
    Library({40});
    MacroImageResult r = BuildMacroImage(paths, 1);  // 16 + 6 + 160 = 182 > 128
    EXPECT_EQ(r.status, MacroImageResult::TooLarge);
    EXPECT_EQ(r.actionsToRemove, 14u);
    EXPECT_STREQ(MacroImageMessageKey(r), "message_text_16");
    EXPECT_TRUE(r.image.empty());
    EXPECT_EQ(BuildMacroImage(paths, 2).image.size(), 182u);

    WriteText(paths.index, "[MACROCOUNT]\ncount=2\n[MACRONAME]\n0=m0\n");  // name 1 reads "0"
    r = BuildMacroImage(paths, 2);
    ASSERT_EQ(r.status, MacroImageResult::Built);
    EXPECT_EQ(r.image.size(), 16u + 12 + 160);
    EXPECT_EQ(r.image[r.image.size() - 4], 0);  // the second block: count 0
    // A damaged count far beyond any memory is refused, not read line by line.
    WriteText(File("m0.mac"), "[MACROACTIONCOUNT]\ncount=2000000000\n");
    r = BuildMacroImage(paths, 255);
    EXPECT_EQ(r.status, MacroImageResult::TooLarge);
    EXPECT_EQ(ActionsToRemove(MacroImageSize(std::vector<uint64_t>{2000000000, 0}), 255 * 128), 1999991848u);
}

// Guards the transfer against the emulated mouse: the image lands in its macro area and the
// key table follows; a refused image sends nothing at all.
TEST_F(MacroLibraryTest, TransferToEmulatedMouse) {
    auto bus = std::make_shared<emu::VirtualHidBus>();
    emu::EmulatedDevice mouse(bus, *FindDeviceModel(0x260D, 0x1003), 1);
    mouse.Plug();
    DeviceChannel channel(bus);
    ConfigureChannel(channel, DeviceKind::Mouse);
    ASSERT_EQ(FindCommandInterface(channel, {}), 1);
    channel.SetConnected(true);
    std::array<uint8_t, 512> table{};
    table[0] = 0x70;

    Library({3});
    mouse.ClearLog();
    MacroImageResult r;
    ASSERT_EQ(transferMacros(channel, paths, 1, table, 0, &r), 1);
    const emu::DeviceMemory m = mouse.Memory();
    EXPECT_TRUE(std::equal(r.image.begin(), r.image.end(), m.macroArea.begin()));
    EXPECT_EQ(m.keyArea[0], 0x70);
    const size_t frames = mouse.Log().size();

    Library({3, 40});
    mouse.ClearLog();
    EXPECT_EQ(transferMacros(channel, paths, 1, table, 0, &r), 0);
    EXPECT_TRUE(mouse.Log().empty());
    EXPECT_GT(frames, 0u);
}

// Guards a transfer that breaks off: the mouse unplugged at each frame of a transfer whose
// image takes four frames. The transfer fails, nothing is sent after the frame that got no
// answer (no key table after a broken image), the outcome says whether the image broke, and
// sending the image again after replugging leaves the whole image on the mouse.
TEST_F(MacroLibraryTest, TransferUnpluggedAtEachFrame) {
    auto bus = std::make_shared<emu::VirtualHidBus>();
    emu::EmulatedDevice mouse(bus, *FindDeviceModel(0x260D, 0x1003), 2);
    mouse.Plug();
    DeviceChannel channel(bus);
    ConfigureChannel(channel, DeviceKind::Mouse);
    channel.SetTimeouts(4, 50);  // an unanswered frame fails fast
    ASSERT_EQ(FindCommandInterface(channel, {}), 1);
    channel.SetConnected(true);
    std::array<uint8_t, 512> table{};
    table[0] = 0x70;  // plays macro 0

    Library({20, 20});  // 16 + 12 + 160 = 188 bytes: four image frames
    const MacroImageResult built = BuildMacroImage(paths, 2);
    ASSERT_EQ(built.status, MacroImageResult::Built);
    const int imageFrames = 1 + 4 + 1;              // begin, image, end
    const int allFrames = imageFrames + 1 + 3 + 1;  // then begin, 126-byte table, end
    const emu::DeviceMemory factory = mouse.Memory();
    for (int frame = 1; frame <= allFrames + 1; ++frame) {
        SCOPED_TRACE("unplugged at frame " + std::to_string(frame));
        mouse.SetMemory(factory);
        mouse.ClearFaults();
        mouse.ClearLog();
        emu::FaultSpec fault;
        fault.kind = emu::FaultSpec::Kind::Unplug;
        fault.count = static_cast<uint32_t>(frame);
        mouse.AddFault(fault);
        MacroSendOutcome outcome;
        const int result = transferMacros(channel, paths, 2, table, 0, nullptr, &outcome);
        const auto log = mouse.Log();
        if (frame > allFrames) {
            EXPECT_EQ(result, kMacroTransferSent);
            EXPECT_FALSE(outcome.imageBroken);
            EXPECT_EQ(static_cast<int>(log.size()), allFrames);
            continue;
        }
        EXPECT_EQ(result, kMacroTransferFailed);
        EXPECT_NE(outcome.device, kResultOk);
        EXPECT_EQ(outcome.imageBroken, frame <= imageFrames);
        // The device saw frames up to the one it left at, and not one more.
        EXPECT_EQ(static_cast<int>(log.size()), frame);
        if (frame <= imageFrames) {
            for (const auto& r : log) EXPECT_NE(r.frame[kFrameCommand], kCmdWriteKeyTable);
        }
        // The table is untouched unless the mouse left after taking one of its frames.
        if (frame <= imageFrames + 2) {
            EXPECT_EQ(mouse.Memory().keyArea, factory.keyArea);
        }

        mouse.Plug();
        ASSERT_EQ(FindCommandInterface(channel, {}), 1);
        channel.SetConnected(true);
        ASSERT_EQ(resendMacroImage(channel, paths, &outcome), kMacroTransferSent);
        EXPECT_FALSE(outcome.imageBroken);
        const emu::DeviceMemory m = mouse.Memory();
        EXPECT_TRUE(std::equal(built.image.begin(), built.image.end(), m.macroArea.begin()));
    }
}

// A cursor file of the shipped set in a library folder of its own.
class CursorMacroTest : public MacroLibraryTest {
protected:
    void SetUp() override {
        MacroLibraryTest::SetUp();
        ASSERT_TRUE(EnsureDefaultCursorSet(paths, TAVRIX_TEST_INSTALL_DIR_MACROS));
        file = cursorFilePath(paths, readCursorList(paths).at(0));
    }
    std::string Line(size_t i) const { return ReadIniString(file, "MACROACTION", std::to_string(i)); }
    std::string file;
};

// Guards the first start: four names and four copied files, and a second start changes nothing.
TEST_F(CursorMacroTest, DefaultSetInstalledOnce) {
    EXPECT_EQ(readCursorList(paths), (std::vector<std::string>{"name_1", "name_2", "name_3", "name_4"}));
    for (int i = 1; i <= 4; ++i) {
        const std::string path = File("name_" + std::to_string(i) + ".cur");
        EXPECT_EQ(CursorStepCount(path), 10u) << path;
        EXPECT_EQ(readActionsFrom(IniFile(path)).size(), 64u) << path;
    }
    ASSERT_TRUE(EditCursorStep(file, 0, {1, 2, true, 3, true}));
    const std::string edited = ReadText(file);
    ASSERT_TRUE(EnsureDefaultCursorSet(paths, TAVRIX_TEST_INSTALL_DIR_MACROS));
    WriteIniString(paths.index, "CURSORCOUNT", "count", "0");  // a lost list keeps the user's file
    ASSERT_TRUE(EnsureDefaultCursorSet(paths, TAVRIX_TEST_INSTALL_DIR_MACROS));
    EXPECT_EQ(ReadText(file), edited);
}

// Guards the panel's clamps and the three lines the step editor writes.
TEST_F(CursorMacroTest, StepEdits) {
    struct Case {
        const char* delay;
        const char* x;
        bool left;
        const char* y;
        bool up;
        const char* line3;
        const char* line4;
        const char* line5;
    };
    const Case cases[] = {
        {"30", "300", false, "3", false, "30,0,4,0,0,devar_move_to_right_text", "0,0,4,255,0,devar_move_to_right_text",
         "0,0,5,3,0,devar_move_to_down_text"},
        {"30", "0", false, "12", true, "30,0,4,0,0,devar_move_to_right_text", "0,0,4,0,0,devar_move_to_right_text",
         "0,0,133,12,1,devar_move_to_up_text"},
        {"70000", "7", true, "abc", false, "255,255,4,0,0,devar_move_to_right_text",
         "0,0,132,7,1,devar_move_to_left_text", "0,0,5,0,0,devar_move_to_down_text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line4);
        const CursorStep step{ClampFieldText(c.delay, kCursorMaxDelay), ClampFieldText(c.x, kCursorMaxDistance), c.left,
                              ClampFieldText(c.y, kCursorMaxDistance), c.up};
        ASSERT_TRUE(EditCursorStep(file, 0, step));
        EXPECT_EQ(Line(3), c.line3);
        EXPECT_EQ(Line(4), c.line4);
        EXPECT_EQ(Line(5), c.line5);
        EXPECT_EQ(ReadCursorStep(file, 0), step);
    }
    EXPECT_EQ(Line(2), "0,0,5,0,0,devar_move_to_down_text");  // lines the editor does not own
    EXPECT_EQ(Line(6), "0,0,5,0,0,devar_move_to_down_text");
    ASSERT_TRUE(EditCursorStep(file, 9, {5, 1, false, 1, false}));
    EXPECT_EQ(Line(57), "5,0,4,0,0,devar_move_to_right_text");
    EXPECT_FALSE(EditCursorStep(file, 10, {}));  // the file is never grown
    EXPECT_EQ(ClampFieldText("-4", 255), 0u);
    EXPECT_EQ(ClampFieldText("99999999999999999999", 65535), 65535u);
}

// Guards damaged cursor files: a short or garbled file is read as far as it goes and only the
// edited lines ever change.
TEST_F(CursorMacroTest, DamagedFiles) {
    WriteText(file, "[MACROACTIONCOUNT]\ncount=9\n[MACROACTION]\n3=x\n4=1,2\n5=0,0,5,9,0,n\n7=keep me");
    EXPECT_EQ(CursorStepCount(file), 1u);
    EXPECT_EQ(ReadCursorStep(file, 0), (CursorStep{0, 0, false, 9, false}));
    ASSERT_TRUE(EditCursorStep(file, 0, {10, 1, true, 2, false}));
    EXPECT_EQ(Line(3), "10,0,0,0,0,");
    EXPECT_EQ(Line(7), "keep me");
    WriteText(file, "[MACROACTIONCOUNT]\ncount=99999999999\n");
    EXPECT_EQ(CursorStepCount(file), (size_t(kMaxActionCount) - 3) / 6);
    EXPECT_TRUE(ReadCursorStep(file, 5).has_value());  // missing lines read as zeros
    WriteText(file, "[MACROACTIONCOUNT]\ncount=4\n");
    EXPECT_EQ(CursorStepCount(file), 0u);
    EXPECT_FALSE(ReadCursorStep(file, 0).has_value());
}

}  // namespace
}  // namespace tavrix
