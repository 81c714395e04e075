// Tests of `tavrixctl preview`, run as its own process.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "lighting/light_settings.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace tavrix {
namespace {

struct PreviewResult {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};

PreviewResult Preview(std::vector<std::string> args) {
    const testing::TempFolder folder;
    const std::string out = folder.File("out.txt"), err = folder.File("err.txt");
    args.insert(args.begin(), {TAVRIX_CTL, "preview"});
    PreviewResult run;
    run.status = testing::RunProgram(args, out, err, 30000);
    std::istringstream text(testing::ReadWholeFile(out));
    for (std::string line; std::getline(text, line);) run.lines.push_back(line);
    run.err = testing::ReadWholeFile(err);
    return run;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Guards the text format and the press option: a press before frame 1 flashes mouse points
// 0..14 in the record colour at full alpha, and frame 0 stays dark.
TEST(PreviewCommand, PrintsOneLinePerFrameWithTheFlash) {
    const PreviewResult run = Preview({"ms", "--mode", "6", "--rgb", "18,52,86", "--press", "1", "--frames", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 3u);
    for (int frame = 0; frame < 3; ++frame) {
        const auto words = Words(run.lines[frame]);
        ASSERT_EQ(words.size(), 21u);
        EXPECT_EQ(words[0], std::to_string(frame));
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(words[1 + i], frame >= 1 && i < 15 ? "123456ff" : "00000000") << frame << " " << i;
    }
}

// Guards the keyboard lines (126 keys) and the picture: a PNG with the strip's size.
TEST(PreviewCommand, DrawsTheFramesAsAPngStrip) {
    const testing::TempFolder folder;
    const std::string png = folder.File("strip.png");
    const PreviewResult run = Preview({"kb", "--mode", "0", "--colourful", "1", "--frames", "4", "--png", png});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_EQ(Words(run.lines[3]).size(), 127u);
    const std::string data = testing::ReadWholeFile(png);
    ASSERT_GT(data.size(), 33u);
    EXPECT_EQ(data.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(data[at])) << 24 | uint32_t(uint8_t(data[at + 1])) << 16 |
               uint32_t(uint8_t(data[at + 2])) << 8 | uint8_t(data[at + 3]);
    };
    EXPECT_EQ(data.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), 23u * 10);           // 23 columns of 10 pixels
    EXPECT_EQ(be32(20), 4u * (6 * 10 + 4));  // four frames of six rows and a gap
}

// Guards the option checks: bad values are usage errors (status 2) and print nothing.
TEST(PreviewCommand, RejectsBadOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"kb", "--mode", "0"},
        {"kb", "--frames", "3"},
        {"xx", "--mode", "0", "--frames", "3"},
        {"kb", "--mode", "0", "--frames", "0"},
        {"kb", "--mode", "0", "--frames", "3", "--brightness", "5"},
        {"kb", "--mode", "0", "--frames", "3", "--rgb", "1,2"},
        {"kb", "--mode", "0", "--frames", "3", "--rgb", "1,2,256"},
        {"ms", "--mode", "6", "--frames", "3", "--press", "1,x"},
        {"kb", "--mode", "0", "--frames", "3", "--kind"},
        {"kb", "--mode", "0", "--frames", "3", "--bogus", "1"},
    };
    for (const auto& args : cases) {
        const PreviewResult run = Preview(args);
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_TRUE(run.lines.empty());
    }
}

// Guards a preview of a mode the device's page does not list (drawn as some other mode, or
// read past the list): the last mode of each list is drawn, the one after it is refused as
// set refuses it, with one line naming the list's range and no frame.
TEST(PreviewCommand, TakesOnlyTheModesOfTheDevicesList) {
    const struct {
        const char* device;
        const char* keyboardKind;
        ModeList list;
        const char* name;
    } cases[] = {
        {"ms", "0", ModeList::Devar2, "mouse"},
        {"mp", "0", ModeList::Mousepad, "mousepad"},
        {"kb", "0", ModeList::KeyboardRgb, "keyboard"},
        {"kb", "1", ModeList::KeyboardSingle, "keyboard"},
    };
    for (const auto& c : cases) {
        const size_t modes = ModeTableOf(c.list).rows.size();
        ASSERT_GT(modes, 0u);
        const std::string last = std::to_string(modes - 1), past = std::to_string(modes);
        SCOPED_TRACE(std::string(c.device) + " kind " + c.keyboardKind + " mode " + past);
        const PreviewResult drawn = Preview({c.device, "--kind", c.keyboardKind, "--mode=" + last, "--frames", "2"});
        EXPECT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_EQ(drawn.lines.size(), 2u);
        const PreviewResult refused = Preview({c.device, "--kind", c.keyboardKind, "--mode", past, "--frames", "2"});
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(refused.lines.empty());
        EXPECT_EQ(refused.err, "tavrixctl: the " + std::string(c.name) + " has modes 0.." + last + ", not " + past +
                                   "; see tavrixctl --help\n");
    }
}

}  // namespace
}  // namespace tavrix
