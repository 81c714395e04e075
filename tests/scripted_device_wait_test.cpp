// The real program on the emulated devices with a mouse that stops answering: what the user
// asks of the mouse waits for it on the mouse's scheduler, and the window goes on answering.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "tests/support/gui_test_base.h"
#include "tests/support/run_program.h"

namespace tavrix::app {
namespace {

using tavrix::testing::ReadWholeFile;
using tavrix::testing::RunProgram;

// The milliseconds of each `time` line the script printed, in order.
std::vector<long> TimeLines(const std::string& text) {
    std::vector<long> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("time\tms=", 0) == 0) out.push_back(std::atol(line.c_str() + 8));
    return out;
}

// The times (ms since the trace began) of the wire trace's lines that say a reply of the
// mouse never came.
std::vector<double> MouseReadTimeouts(const std::string& trace) {
    std::vector<double> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.find(" ms ! read timeout") != std::string::npos) out.push_back(std::atof(line.c_str()));
    return out;
}

class ScriptedDeviceWaitTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        PrepareProgramRuns();
        ::setenv("TAVRIX_POINTER_BACKEND", "recording", 1);
    }
    void TearDown() override { ::unsetenv("TAVRIX_POINTER_BACKEND"); }
};

struct DeviceWaitCase {
    const char* what;
    std::string action;  // script lines that ask the mouse for something
};

// Guards the UI thread against a mouse that does not answer: the report rate, a new profile
// (selected and sent) and the restore of the defaults each leave the window answering the
// next line, and the line after a wait, while the mouse's write waits out its unanswered
// attempts on the scheduler. The bound is the mouse's own wait in the same run (the span of
// its unanswered reads, which a busy machine stretches as it stretches the window's lines):
// the window answers in a small part of it, where before it answered only after it.
TEST_F(ScriptedDeviceWaitTest, WindowAnswersWhileTheMouseIsSilent) {
    const std::vector<DeviceWaitCase> cases = {
        {"report rate", kReducedVariant ? "click rate_slider2\n" : "set USB_rate_slider 2\n"},
        {"new profile, selected", "click new_config_btn\n"},
        {"restore", "click recover_btn\n"},
    };
    constexpr long kWaitMs = 300;  // the script's own wait
    for (const DeviceWaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script = runFolder.File("script.txt");
        const std::string out = runFolder.File("out.txt");
        const std::string err = runFolder.File("err.txt");
        const std::string trace = runFolder.File("trace.txt");
        std::ofstream(script) << "wait 2500\nfault ms:silent\ntime\n"
                              << c.action << "print config_list\ntime\nwait " << kWaitMs
                              << "\ntime\nprint config_list\ntime\nquit\n";
        ASSERT_EQ(RunProgram({TAVRIX_BINARY, "--demo", "--trace", trace, "--script", script}, out, err, 60000), 0)
            << ReadWholeFile(err);
        const std::vector<long> t = TimeLines(ReadWholeFile(out));
        ASSERT_EQ(t.size(), 4u) << ReadWholeFile(out);
        const std::vector<double> timeouts = MouseReadTimeouts(ReadWholeFile(trace));
        ASSERT_GE(timeouts.size(), 2u) << "the mouse was never asked, or answered";
        const double deviceWait = timeouts.back() - timeouts.front();
        std::printf("[ %s: %ld ms to the next line, %ld ms for a wait of %ld; the mouse kept it %.0f ms ]\n", c.what,
                    t[1] - t[0], t[2] - t[1], kWaitMs, deviceWait);
        EXPECT_LT(static_cast<double>(t[1] - t[0]), deviceWait / 3)
            << "the line after the request waited for the mouse";
        EXPECT_LT(static_cast<double>(t[2] - t[1]), kWaitMs + deviceWait / 3) << "the wait after the request ran late";
        EXPECT_LT(static_cast<double>(t[3] - t[2]), deviceWait / 3);
    }
}

}  // namespace
}  // namespace tavrix::app
