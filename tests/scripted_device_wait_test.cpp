// The real program on the emulated devices with a device that stops answering: what the user
// asks of it waits for it on its scheduler, and the window goes on answering.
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
// device tagged `tag` never came.
std::vector<double> ReadTimeouts(const std::string& trace, const std::string& tag) {
    std::vector<double> out;
    std::istringstream in(trace);
    const std::string mark = " " + tag + " ! read timeout";
    for (std::string line; std::getline(in, line);)
        if (line.find(mark) != std::string::npos) out.push_back(std::atof(line.c_str()));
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
    const char* device;  // the device's tag in faults and traces
    std::string action;  // script lines that ask the device for something
};

// Guards the UI thread against a device that does not answer: the mouse's report rate, a new
// profile (selected and sent), the restore of the defaults and the mousepad's slot each leave
// the window answering the next line, and the line after a wait, while the device's command
// waits out its unanswered attempts on the scheduler. The bound is the device's own wait in
// the same run (the span of its unanswered reads, which a busy machine stretches as it
// stretches the window's lines): the window answers in a small part of it, where before it
// answered only after it.
TEST_F(ScriptedDeviceWaitTest, WindowAnswersWhileADeviceIsSilent) {
    const std::vector<DeviceWaitCase> cases = {
        {"report rate", "ms", kReducedVariant ? "click rate_slider2\n" : "set USB_rate_slider 2\n"},
        {"new profile, selected", "ms", "click new_config_btn\n"},
        {"restore", "ms", "click recover_btn\n"},
        {"mousepad slot", "mp", "select mp_deng_combo_profile 3\n"},
    };
    constexpr long kWaitMs = 300;  // the script's own wait
    for (const DeviceWaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script = runFolder.File("script.txt");
        const std::string out = runFolder.File("out.txt");
        const std::string err = runFolder.File("err.txt");
        const std::string trace = runFolder.File("trace.txt");
        std::ofstream(script) << "settle\nfault " << c.device << ":silent\ntime\n"
                              << c.action << "print config_list\ntime\nwait " << kWaitMs
                              << "\ntime\nprint config_list\ntime\nquit\n";
        ASSERT_EQ(RunProgram({TAVRIX_BINARY, "--demo", "--trace", trace, "--script", script}, out, err, 60000), 0)
            << ReadWholeFile(err);
        const std::vector<long> t = TimeLines(ReadWholeFile(out));
        ASSERT_EQ(t.size(), 4u) << ReadWholeFile(out);
        const std::vector<double> timeouts = ReadTimeouts(ReadWholeFile(trace), c.device);
        ASSERT_GE(timeouts.size(), 2u) << "the device was never asked, or answered";
        const double deviceWait = timeouts.back() - timeouts.front();
        std::printf("[ %s: %ld ms to the next line, %ld ms for a wait of %ld; the device kept it %.0f ms ]\n", c.what,
                    t[1] - t[0], t[2] - t[1], kWaitMs, deviceWait);
        EXPECT_LT(static_cast<double>(t[1] - t[0]), deviceWait / 3)
            << "the line after the request waited for the device";
        EXPECT_LT(static_cast<double>(t[2] - t[1]), kWaitMs + deviceWait / 3) << "the wait after the request ran late";
        EXPECT_LT(static_cast<double>(t[3] - t[2]), deviceWait / 3);
    }
}

}  // namespace
}  // namespace tavrix::app
