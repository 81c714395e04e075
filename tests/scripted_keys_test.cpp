// The real program on the emulated mouse, driven by a script: a macro recorded in the manager
// from script key presses, assigned to a button through the picture menu, and the macro image
// and key table read back from the wire trace.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/device_channel.h"
#include "device/protocol.h"
#include "macros/macro_image.h"
#include "macros/macro_library.h"
#include "tests/support/run_program.h"
#include "tests/support/gui_test_base.h"

namespace tavrix::app {
namespace {

using tavrix::testing::ReadWholeFile;
using tavrix::testing::RunProgram;

// One report the program sent to the mouse, in trace order.
struct Sent {
    size_t line;
    std::vector<uint8_t> frame;
};

std::vector<Sent> MouseReports(const std::string& trace) {
    std::vector<Sent> out;
    std::istringstream in(trace);
    size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        std::istringstream parts(line);
        std::string time, device, direction;
        if (!(parts >> time >> device >> direction) || device != "ms" || direction != ">") continue;
        Sent s{n, {}};
        for (std::string hex; parts >> hex;) s.frame.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        if (s.frame.size() == kFrameSize) out.push_back(std::move(s));
    }
    return out;
}

uint16_t Offset(const std::vector<uint8_t>& f) { return static_cast<uint16_t>(f[5] | f[6] << 8); }

class ScriptedKeysTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        PrepareProgramRuns();
        ::setenv("TAVRIX_POINTER_BACKEND", "recording", 1);
    }
    void TearDown() override { ::unsetenv("TAVRIX_POINTER_BACKEND"); }
};

// Guards the whole way of a macro: script keys reach the capture as physical keys do (Shift+A
// and keypad Enter, in order), the manager saves them, the picture menu assigns the macro to
// button 4, and the mouse receives the image the library describes, then the current slot's
// key table with the macro's code.
TEST_F(ScriptedKeysTest, RecordedMacroReachesTheMouseWhole) {
    const std::string script =
        "settle\nclick ms_macro_Op_tab\nclick marco_manager_btn\nwait 400\nclick new_btn\nwait 100\n"
        "click start_btn\nwait 100\nkeydown LShift\nwait 20\ntap A\nwait 20\nkeyup LShift\ntap Num Enter\n"
        "wait 20\nclick start_btn\nwait 100\nclick confirm_btn\nwait 400\nclick ms_key_Op_tab\n"
        "click devar_key_4\nwait 100\nclick marco_key\nwait 400\nselect macro_combo_select 0\n"
        "check end_up_check on\nclick macro_select_confirm\nwait 1200\nprint devar_key_4\nquit\n";
    const std::string file = runFolder.File("script.txt");
    const std::string trace = runFolder.File("trace.txt");
    const std::string out = runFolder.File("out.txt");
    const std::string err = runFolder.File("err.txt");
    std::ofstream(file) << script;
    ASSERT_EQ(RunProgram({TAVRIX_BINARY, "--demo", "--trace", trace, "--script", file}, out, err, 90000), 0)
        << ReadWholeFile(err);
    EXPECT_NE(ReadWholeFile(out).find("devar_key_4\ttext=macro1"), std::string::npos) << ReadWholeFile(out);

    // The recording, as the library holds it.
    const MacroLibraryPaths paths = libraryPaths(DeviceKind::Mouse);
    ASSERT_EQ(readIndex(paths), std::vector<std::string>{"macro1"});
    const auto actions = readActions(paths, "macro1");
    const std::vector<std::pair<int, int>> expected = {{0x89, 0x02}, {0x8A, 0x04}, {0x0A, 0x04},
                                                       {0x09, 0x02}, {0x8A, 0x58}, {0x0A, 0x58}};
    ASSERT_EQ(actions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actions[i].event, expected[i].first) << i;
        EXPECT_EQ(actions[i].code, expected[i].second) << i;
    }
    EXPECT_EQ(actions.back().Delay(), 0u);

    // The last macro image on the wire, reassembled by offset.
    const std::vector<Sent> sent = MouseReports(ReadWholeFile(trace));
    size_t firstChunk = sent.size(), lastChunk = 0;
    for (size_t i = 0; i < sent.size(); ++i)
        if (sent[i].frame[3] == kCmdWriteMacroImage) {
            if (Offset(sent[i].frame) == 0) firstChunk = i;
            lastChunk = i;
        }
    ASSERT_LT(firstChunk, sent.size()) << "no macro image was sent";
    std::vector<uint8_t> image;
    for (size_t i = firstChunk; i <= lastChunk; ++i) {
        const auto& f = sent[i].frame;
        if (f[3] != kCmdWriteMacroImage) continue;
        const size_t at = Offset(f), length = f[4];
        if (image.size() < at + length) image.resize(at + length);
        std::copy_n(f.begin() + 8, length, image.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const MacroImageResult built = BuildMacroImage(paths, 255);
    ASSERT_EQ(built.status, MacroImageResult::Built);
    EXPECT_EQ(image, built.image);

    // Then the key table of the current slot (0), with button 4 playing macro 0 until released.
    std::vector<uint8_t> table;
    for (size_t i = lastChunk + 1; i < sent.size(); ++i) {
        const auto& f = sent[i].frame;
        if (f[3] != kCmdWriteKeyTable) continue;
        const size_t at = Offset(f), length = f[4];
        if (at >= kKeyTableSlotStride) continue;
        if (table.size() < at + length) table.resize(at + length);
        std::copy_n(f.begin() + 8, length, table.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_GE(table.size(), 12u) << "no key table followed the image";
    EXPECT_EQ((std::vector<uint8_t>(table.begin() + 9, table.begin() + 12)), (std::vector<uint8_t>{0x70, 0x00, 0x01}));
    EXPECT_EQ((std::vector<uint8_t>(table.begin(), table.begin() + 3)), (std::vector<uint8_t>{0x10, 0x01, 0x00}));
}

}  // namespace
}  // namespace tavrix::app
