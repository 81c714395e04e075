// The command-line options of tavrix and tavrixctl: the shared rows, the table reader and
// its messages, and tavrixctl reading them end to end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/demo_options.h"
#include "platform/options.h"
#include "platform/variant.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace tavrix {
namespace {

using Kind = OptionOutcome::Kind;

// What one reading produced: the shared options, one option of the program's own with a
// value, one flag, and the other arguments when the program takes any.
struct Parsed {
    emu::DemoOptions shared;
    std::string script;
    bool verbose = false;
    std::vector<std::string> arguments;
    OptionOutcome outcome;
};

// Reads args as a program does: the shared rows, two of its own, and Qt's "-platform" that
// swallows the next argument if there is one. `takesArguments` as tavrixctl, which also
// stops at "preview" when it is the first argument.
Parsed Read(std::vector<const char*> args, bool takesArguments) {
    Parsed p;
    std::vector<OptionRow> rows = emu::DemoOptionRows(p.shared);
    rows.insert(rows.end(), {TextOption("--script", p.script),
                             FlagOption("--verbose", p.verbose),
                             {"-platform", OptionRow::Takes::ValueIfAny, true, nullptr}});
    args.insert(args.begin(), "program");
    std::function<bool(std::string_view)> argument;
    if (takesArguments)
        argument = [&p](std::string_view a) {
            if (a == "preview" && p.arguments.empty()) return false;
            p.arguments.emplace_back(a);
            return true;
        };
    p.outcome = ParseOptions(static_cast<int>(args.size()), args.data(), rows, argument);
    return p;
}

// Guards the reading of both programs' command lines: every shared option, values that are
// missing or bad, help, unknown options, the arguments of a program that takes them and the
// stop before a sub-command's own options. The first problem is the one reported.
TEST(OptionTable, ReadsTheSharedAndOwnOptions) {
    // clang-format off
    const struct {
        const char* what;
        std::vector<const char*> args;
        bool takesArguments;
        Kind kind;
        std::string message;
        int stoppedAt;  // -1: the end of the line
        std::function<void(const Parsed&)> check;
    } cases[] = {
        {"nothing", {}, false, Kind::Run, "", -1, [](const Parsed& p) {
             EXPECT_FALSE(p.shared.demo);
             EXPECT_TRUE(p.shared.demoState.empty() && p.shared.trace.empty() && p.shared.faults.empty());
         }},
        {"every shared option",
         {"--demo", "--demo-state", "s.ini", "--demo-model", "0800", "--demo-model", "0x7200", "--fault",
          "ms:silent", "--fault", "kb:drop:2", "--trace", "-"},
         false, Kind::Run, "", -1, [](const Parsed& p) {
             EXPECT_TRUE(p.shared.demo);
             EXPECT_EQ(p.shared.demoState, "s.ini");
             EXPECT_EQ(p.shared.demoModels, (std::vector<uint16_t>{0x0800, 0x7200}));
             ASSERT_EQ(p.shared.faults.size(), 2u);
             EXPECT_EQ(p.shared.faults[0].kind, emu::FaultSpec::Kind::Silent);
             EXPECT_EQ(p.shared.faults[1].device, DeviceKind::Keyboard);
             EXPECT_EQ(p.shared.faults[1].count, 2u);
             EXPECT_EQ(p.shared.trace, "-");
         }},
        {"own options", {"--script", "a.txt", "--verbose"}, false, Kind::Run, "", -1, [](const Parsed& p) {
             EXPECT_EQ(p.script, "a.txt");
             EXPECT_TRUE(p.verbose);
         }},
        {"a value that looks like an option", {"--demo-state", "--demo"}, false, Kind::Run, "", -1,
         [](const Parsed& p) {
             EXPECT_EQ(p.shared.demoState, "--demo");
             EXPECT_FALSE(p.shared.demo);
         }},
        {"missing value", {"--demo", "--trace"}, false, Kind::Error, "--trace needs a value", 0, nullptr},
        {"bad fault", {"--fault", "ms:bogus"}, false, Kind::Error,
         "bad --fault ms:bogus: unknown fault kind: \"ms:bogus\"", 0, nullptr},
        {"model not hex", {"--demo-model", "zz"}, false, Kind::Error, "bad --demo-model 'zz'", 0, nullptr},
        {"model too long", {"--demo-model", "10000"}, false, Kind::Error, "bad --demo-model '10000'", 0, nullptr},
        {"model empty", {"--demo-model", ""}, false, Kind::Error, "bad --demo-model ''", 0, nullptr},
        {"model bare 0x", {"--demo-model", "0x"}, false, Kind::Error, "bad --demo-model '0x'", 0, nullptr},
        {"model of no device", {"--demo-model", "1234"}, false, Kind::Error,
         "bad --demo-model '1234': no model of this build", 0, nullptr},
        // The second mouse model is a model of the reduced variant only.
        {"second mouse model", {"--demo-model", "0x1099"}, false, kReducedVariant ? Kind::Run : Kind::Error,
         kReducedVariant ? "" : "bad --demo-model '0x1099': no model of this build", -1, [](const Parsed& p) {
             EXPECT_EQ(p.shared.demoModels, kReducedVariant ? std::vector<uint16_t>{0x1099} : std::vector<uint16_t>{});
         }},
        {"help", {"--demo", "--help", "--bogus"}, false, Kind::Help, "", 2, nullptr},
        {"short help", {"-h"}, true, Kind::Help, "", 1, nullptr},
        {"error before help", {"--bogus", "--help"}, false, Kind::Error, "unknown option '--bogus'", 0, nullptr},
        {"argument where none is taken", {"info"}, false, Kind::Error, "unknown option 'info'", 0, nullptr},
        {"unknown single-dash option", {"-x"}, false, Kind::Error, "unknown option '-x'", 0, nullptr},
        {"arguments among options", {"info", "--demo", "ms", "-x"}, true, Kind::Run, "", -1,
         [](const Parsed& p) {
             EXPECT_TRUE(p.shared.demo);
             EXPECT_EQ(p.arguments, (std::vector<std::string>{"info", "ms", "-x"}));
         }},
        {"options end at --", {"--demo", "--", "info", "--verbose", "--", "-h"}, true, Kind::Run, "", -1,
         [](const Parsed& p) {
             EXPECT_TRUE(p.shared.demo);
             EXPECT_FALSE(p.verbose);
             EXPECT_EQ(p.arguments, (std::vector<std::string>{"info", "--verbose", "--", "-h"}));
         }},
        {"a stop after --", {"--", "preview", "--mode"}, true, Kind::Run, "", 2, nullptr},
        {"-- where no argument is taken", {"--"}, false, Kind::Error, "unknown option '--'", 0, nullptr},
        {"values after =", {"--script=a=b.txt", "--trace=", "--demo-model=0800"}, false, Kind::Run, "", -1,
         [](const Parsed& p) {
             EXPECT_EQ(p.script, "a=b.txt");
             EXPECT_EQ(p.shared.trace, "");
             EXPECT_EQ(p.shared.demoModels, std::vector<uint16_t>{0x0800});
         }},
        {"a bad value after =", {"--demo-model=zz"}, false, Kind::Error, "bad --demo-model 'zz'", 0, nullptr},
        {"a flag given a value", {"--verbose=1"}, false, Kind::Error, "--verbose takes no value", 0, nullptr},
        {"an abbreviation is no option", {"--verb"}, false, Kind::Error, "unknown option '--verb'", 0, nullptr},
        {"an abbreviation with a value", {"--scr=a.txt"}, false, Kind::Error, "unknown option '--scr=a.txt'", 0,
         nullptr},
        {"abbreviated help", {"--he"}, false, Kind::Error, "unknown option '--he'", 0, nullptr},
        {"an unknown option with a value", {"--bogus=1"}, true, Kind::Error, "unknown option '--bogus=1'", 0,
         nullptr},
        {"unknown option among arguments", {"info", "--bogus"}, true, Kind::Error, "unknown option '--bogus'", 0,
         nullptr},
        {"stop before a sub-command", {"--demo", "preview", "--mode", "1"}, true, Kind::Run, "", 2,
         [](const Parsed& p) {
             EXPECT_TRUE(p.shared.demo);
             EXPECT_TRUE(p.arguments.empty());
         }},
        {"sub-command name later is an argument", {"info", "preview"}, true, Kind::Run, "", -1,
         [](const Parsed& p) { EXPECT_EQ(p.arguments, (std::vector<std::string>{"info", "preview"})); }},
        {"prefix row with its value", {"-platform", "offscreen", "--demo"}, false, Kind::Run, "", -1,
         [](const Parsed& p) { EXPECT_TRUE(p.shared.demo); }},
        {"prefix row, longer name, last", {"--demo", "-platformtheme"}, false, Kind::Run, "", -1,
         [](const Parsed& p) { EXPECT_TRUE(p.shared.demo); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed p = Read(c.args, c.takesArguments);
        EXPECT_EQ(p.outcome.kind, c.kind);
        EXPECT_EQ(p.outcome.message, c.message);
        if (c.kind != Kind::Error) {
            EXPECT_EQ(p.outcome.stoppedAt, c.stoppedAt < 0 ? static_cast<int>(c.args.size()) + 1 : c.stoppedAt);
        }
        if (c.check) c.check(p);
    }
}

// Guards readings on several threads at once (the window reads forwarded tavrixctl lines
// while another reading may run): each gets its own options, values and stop.
TEST(OptionTable, ReadingsOnSeveralThreadsStayApart) {
    std::atomic<int> wrong{0};
    auto reader = [&wrong](int n) {
        for (int i = 0; i < 300; ++i) {
            const std::string state = "s" + std::to_string(n) + "_" + std::to_string(i) + ".ini";
            const Parsed p = Read({"--demo", "--demo-state", state.c_str(), "--script=x", "preview", "--mode"}, true);
            if (p.outcome.kind != Kind::Run || p.outcome.stoppedAt != 5 || p.shared.demoState != state ||
                p.script != "x" || !p.shared.demo || !p.arguments.empty())
                ++wrong;
        }
    };
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n) threads.emplace_back(reader, n);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Guards what each outcome prints and the exit status it gives: nothing and -1 to go on, the
// usage on standard output and 0 for help, "<program>: <message>" and the usage on standard
// error and 2 for an error.
TEST(OptionTable, ReportSaysWhatTheOutcomeAsks) {
    const struct {
        OptionOutcome outcome;
        int status;
        std::string out, err;
    } cases[] = {
        {{Kind::Run, "", 1}, -1, "", ""},
        {{Kind::Help, "", 1}, 0, "usage: p [--demo]\n", ""},
        {{Kind::Error, "unknown option '-x'", 0}, 2, "", "p: unknown option '-x'\nusage: p [--demo]\n"},
    };
    for (const auto& c : cases) {
        char* outText = nullptr;
        char* errText = nullptr;
        size_t outSize = 0, errSize = 0;
        std::FILE* out = open_memstream(&outText, &outSize);
        std::FILE* err = open_memstream(&errText, &errSize);
        ASSERT_TRUE(out && err);
        EXPECT_EQ(ReportOptions(c.outcome, "p", "usage: p [--demo]\n", out, err), c.status);
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(std::string(outText, outSize), c.out);
        EXPECT_EQ(std::string(errText, errSize), c.err);
        std::free(outText);
        std::free(errText);
    }
}

// Guards the wiring in tavrixctl: the shared rows, its own, the check that the demo options
// need --demo, and the hand-over to the preview command's own options.
TEST(OptionTable, TavrixctlReadsItsCommandLine) {
    const std::string base = ::testing::TempDir() + "/options_" + std::to_string(::getpid());
    const std::string out = base + "_out.txt", err = base + "_err.txt";
    // A runtime folder of its own: no window of the user's or of another test gets the commands.
    static const testing::TempFolder runtime("tavrix-options-run");
    ASSERT_TRUE(runtime.Valid());
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    // clang-format off
    const struct {
        std::vector<std::string> args;
        int status;
        std::string outStart, errStart;
    } cases[] = {
        {{"--help"}, 0, "usage: tavrixctl [OPTIONS] COMMAND\n", ""},
        {{"--version"}, 0, "tavrixctl " TAVRIX_VERSION "\n", ""},
        {{"--demo-model", "zz", "devices"}, 2, "", "tavrixctl: bad --demo-model 'zz'; see tavrixctl --help\n"},
        {{"--demo", "frobnicate"}, 2, "", "tavrixctl: unknown command 'frobnicate'; see tavrixctl --help\n"},
        {{"--json=yes", "devices"}, 2, "", "tavrixctl: --json takes no value; see tavrixctl --help\n"},
        {{"--demo", "--data-size=20", "--", "info", "ms"}, 0, "", ""},
        {{"--demo", "--", "info", "--json"}, 2, "", "tavrixctl: unknown device '--json'; see tavrixctl --help\n"},
        {{"--demo", "--fault", "ms:bogus", "info", "ms"}, 2, "", "tavrixctl: bad --fault ms:bogus: unknown fault kind"},
        {{"--fault", "ms:silent", "info", "ms"}, 2, "", "tavrixctl: --fault, --demo-state and --demo-model need --demo"},
        {{"--data-size", "513", "info", "ms"}, 2, "", "tavrixctl: --data-size takes 0..512, not '513'"},
        {{"--demo"}, 2, "", "tavrixctl: no command given"},
        // The second mouse model: driven by the reduced variant, refused by the full one.
        {{"--demo", "--demo-model", "0x1099", "action", "ms", "dpi"}, kReducedVariant ? 0 : 2,
         kReducedVariant ? "result 1\n" : "",
         kReducedVariant ? "" : "tavrixctl: bad --demo-model '0x1099': no model of this build; see tavrixctl --help\n"},
        {{"--verbose", "preview"}, 2, "", "tavrixctl: 'preview' needs a device (kb, ms or mp)"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), TAVRIX_CTL);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(testing::RunProgram(args, out, err, 30000), c.status);
        EXPECT_EQ(testing::ReadWholeFile(out).substr(0, c.outStart.size()), c.outStart);
        const std::string errText = testing::ReadWholeFile(err);
        EXPECT_EQ(errText.substr(0, c.errStart.size()), c.errStart);
        // A usage error is one line that points to the help, never the whole help.
        if (c.status == 2) {
            EXPECT_EQ(std::count(errText.begin(), errText.end(), '\n'), 1) << errText;
            EXPECT_TRUE(errText.ends_with("; see tavrixctl --help\n")) << errText;
        }
    }
    std::remove(out.c_str());
    std::remove(err.c_str());
}

}  // namespace
}  // namespace tavrix
