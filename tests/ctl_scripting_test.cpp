// Tests of tavrixctl's scripting commands (run as its own process) and of the exported
// profile and macro files they read and write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/protocol.h"
#include "platform/ini_file.h"
#include "macros/macro_library.h"
#include "macros/macro_transfer.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_set.h"
#include "profiles/profile_transfer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_dac_override.h"
#include "tools/defaultgen/default_blobs.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

struct CtlRun {
    int status = -1;
    std::string out, err;
};

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Every file under a folder with its bytes: what a refused import must leave as it was.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files[it->path().string()] = testing::ReadWholeFile(it->path().string());
    return files;
}

// The files that differ between two snapshots (made, removed or changed), by path.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : before)
        if (!after.count(path) || after.at(path) != bytes) paths.push_back(path);
    for (const auto& [path, bytes] : after)
        if (!before.count(path)) paths.push_back(path);
    return paths;
}

// A data folder, an installation folder with the default blobs, and the emulated devices'
// memory kept in a state file across the tool's runs.
class CtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.Valid());
        fs::create_directories(Install());
        for (const DefaultBlob& blob : MakeDefaultBlobs())
            WriteFile(Install() + "/" + blob.fileName,
                      MakeProfileBlob(blob.payload.data(), blob.payload.size(), blob.kindCode));
        ::setenv("TAVRIX_INSTALL_DIR", Install().c_str(), 1);
        // A runtime folder of its own: no window of the user's or of another test gets the commands.
        fs::create_directories(m_root.File("runtime"));
        ::setenv("XDG_RUNTIME_DIR", m_root.File("runtime").c_str(), 1);
    }

    std::string Install() const { return m_root.File("install"); }
    std::string Data(const std::string& name) const { return m_root.File("data-" + name); }
    std::string File(const std::string& name) const { return m_root.File(name); }

    // tavrixctl with args, its data in the data folder `data`.
    CtlRun Ctl(const std::string& data, std::vector<std::string> args) {
        ::setenv("TAVRIX_DATA_DIR", Data(data).c_str(), 1);
        args.insert(args.begin(), TAVRIX_CTL);
        CtlRun run;
        const std::string out = File("out.txt"), err = File("err.txt");
        auto start = [&] { run.status = testing::RunProgram(args, out, err, 60000); };
        if (!m_unprivileged)
            start();
        else if (!testing::SpawnWithoutDacOverride(start))
            run.status = kCannotDropPrivilege;
        run.out = testing::ReadWholeFile(out);
        run.err = testing::ReadWholeFile(err);
        return run;
    }
    // The same on the emulated devices, their memory in the data folder's own state file.
    CtlRun Demo(const std::string& data, std::vector<std::string> args) {
        args.insert(args.begin(), {"--demo", "--demo-state", File("state-" + data + ".ini")});
        return Ctl(data, std::move(args));
    }

    static constexpr int kCannotDropPrivilege = -2;
    testing::TempFolder m_root{"tavrix-ctl"};
    bool m_unprivileged = false;  // the tool runs without root's right to write anywhere
};

// The frames the trace shows going to a device: each as its 64 bytes.
std::vector<std::vector<uint8_t>> SentFrames(const std::string& trace, const std::string& tag) {
    std::vector<std::vector<uint8_t>> frames;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        // "12.345 ms > 04 2c ...": the time, the device's tag, the direction, the bytes.
        std::istringstream words(line);
        std::string time, device, direction;
        words >> time >> device >> direction;
        if (device != tag || direction != ">") continue;
        std::vector<uint8_t> frame;
        for (std::string hex; words >> hex;) frame.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        if (frame.size() == kFrameSize) frames.push_back(frame);
    }
    return frames;
}

// Guards the tool acting alone on a damaged index: the index is kept aside, the tool says
// where on standard error, and the list it prints is the one made from the blobs found.
TEST_F(CtlTest, DamagedIndexIsKeptAsideAndToldOnStandardError) {
    const std::string folder = Data("damaged") + "/mp/";
    fs::create_directories(folder);
    WriteFile(folder + "mpProfile.ini", std::string("\x7f\x01garbage\0\xff\n", 12));
    const std::vector<uint8_t> payload(kMousepadLightSet.payloadBytes, 1);
    WriteFile(folder + "evening.led", MakeProfileBlob(payload.data(), payload.size(), kMousepadLightSet.kindCode));
    const CtlRun run = Ctl("damaged", {"profile", "list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("evening"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("kept as " + folder + "mpProfile.ini.damaged"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(folder + "mpProfile.ini.damaged"));
}

// Guards a set that does not reach the device or the profile, a sensitivity value taken as
// another step than the page's, and a get that reads something else than what the device
// holds: get after set shows the value (a sensitivity as the step the page gives it), the
// last record write on the wire carries it, and the selected profile's blob keeps it.
TEST_F(CtlTest, GetAfterSetShowsTheValueOnTheWireAndInTheProfile) {
    const struct {
        const char* device;
        std::vector<std::string> set;
        const char* shown;  // in get's JSON
        size_t recordByte;  // in the record write's data
        uint8_t value;
        const char* blob;   // the selected profile's blob, below the data folder
        size_t blobOffset;  // of the record in its payload
    } cases[] = {
        {"ms", {"dpi", "3", "4100"}, "{\"stage\":3,\"step\":40,\"dpi\":4100,", 17, 40, "ms/profile1.config", 512},
        {"ms", {"dpi", "1", "11100"}, "{\"stage\":1,\"step\":79,\"dpi\":11100,", 15, 79, "ms/profile1.config", 512},
        {"ms", {"dpi", "6", "100"}, "{\"stage\":6,\"step\":0,\"dpi\":100,", 21, 0, "ms/profile1.config", 512},
        {"ms", {"dpi", "5", "5100"}, "{\"stage\":5,\"step\":49,\"dpi\":5100,", 20, 49, "ms/profile1.config", 512},
        {"ms", {"dpi-colour", "2", "a1b2c3"}, "\"colour\":\"#a1b2c3\"", 26, 0xa1, "ms/profile1.config", 512},
        {"ms", {"rate", "250"}, "\"rate\":250,", 14, 1, "ms/0.led", 0},
        {"ms", {"brightness", "3"}, "\"brightness\":3,", 2, 3, "ms/profile1.config", 512},
        {"kb", {"brightness", "1"}, "\"brightness\":1,", 2, 1, "kb/profile1.led", 0},
        {"kb", {"mode", "3"}, "\"mode\":3,", 1, 3, "kb/profile1.config", 512},
        {"mp", {"speed", "1"}, "\"speed\":1,", 3, 1, "mp/profile1.led", 0},
        {"mp", {"speed", "4"}, "\"speed\":4,", 3, 4, "mp/profile1.led", 0},
        {"mp", {"colour", "0a0b0c"}, "\"colour\":\"#0a0b0c\"", 6, 0x0a, "mp/profile1.led", 0},
        {"mp", {"direction", "1"}, "\"direction\":1,", 4, 1, "mp/profile1.led", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string data = "case" + std::to_string(n++);
        SCOPED_TRACE(std::string(c.device) + " " + c.set[0] + " " + c.set.back());
        std::vector<std::string> args = {"--trace", File("trace.txt"), "set", c.device};
        args.insert(args.end(), c.set.begin(), c.set.end());
        const CtlRun set = Demo(data, args);
        ASSERT_EQ(set.status, 0) << set.out << set.err;
        const CtlRun get = Demo(data, {"--json", "get", c.device});
        ASSERT_EQ(get.status, 0) << get.err;
        EXPECT_NE(get.out.find(c.shown), std::string::npos) << get.out;

        const auto frames = SentFrames(testing::ReadWholeFile(File("trace.txt")), c.device);
        const std::vector<uint8_t>* record = nullptr;
        for (const auto& f : frames)
            if (f[kFrameCommand] == kCmdWriteSettings && f[kFrameLength] == kFrameDataSize && f[kFrameOffset] == 0 &&
                f[kFrameOffset + 1] == 0)
                record = &f;
        ASSERT_NE(record, nullptr) << "no record write in the trace";
        EXPECT_EQ((*record)[kFrameData + c.recordByte], c.value);

        const std::string blob = testing::ReadWholeFile(Data(data) + "/" + c.blob);
        ASSERT_GT(blob.size(), kProfileBlobHeaderBytes + c.blobOffset + c.recordByte) << c.blob;
        EXPECT_EQ(static_cast<uint8_t>(blob[kProfileBlobHeaderBytes + c.blobOffset + c.recordByte]), c.value);
    }
    // The report rate is also kept in the mouse profile's side file, as the page keeps it.
    EXPECT_NE(testing::ReadWholeFile(Data("case5") + "/ms/profile1name.ini").find("select=2"), std::string::npos);
}

// Guards key-table reads of another length than the keyboard's table (refused by it, or cut):
// without --data-size they are as long as the information block says, 3 bytes a key of the
// model, and --data-size still sets the length asked for.
TEST_F(CtlTest, KeyTableReadsTakeTheirLengthFromTheDevice) {
    const struct {
        std::vector<std::string> args;
        int status;
        size_t bytes;  // of the data read
    } cases[] = {
        {{"read-default-keys", "kb"}, 0, 3 * 104},
        {{"read-keys", "kb", "0"}, 0, 3 * 104},
        {{"--demo-model", "0800", "read-default-keys", "kb"}, 0, 3 * 87},
        {{"--demo-model", "0800", "read-keys", "kb", "2"}, 0, 3 * 87},
        {{"read-keys", "ms", "0"}, 0, 3 * 42},
        {{"--data-size", "30", "read-keys", "kb", "0"}, 0, 30},
        {{"--fault", "kb:silent", "read-default-keys", "kb"}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CtlRun run = Demo("keys", args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.out.find(c.status == 0 ? "\"result\":1" : "\"result\":0"), std::string::npos) << run.out;
        const size_t data = run.out.find("\"data\":\"");
        const size_t hex = c.status == 0 ? run.out.find('"', data + 8) - (data + 8) : 0;
        if (c.status == 0) {
            ASSERT_NE(data, std::string::npos) << run.out;
        }
        EXPECT_EQ(hex, 2 * c.bytes) << run.out;
    }
}

// Guards sensitivity values taken as another step than the nearest, rounded in silence or
// said when exact, and a get that shows something else than the value set: a value between
// two steps becomes the nearer (the lower of two as near) with one line saying so, and get
// shows the stage with the value in the form set takes.
TEST_F(CtlTest, SetDpiTakesTheNearestStepAndSaysWhenItRounds) {
    const struct {
        const char* value;
        const char* shown;  // get's line for stage 2
        const char* note;   // the line on stderr; null: none
    } cases[] = {
        {"1600", "dpi 2 1600\t# step 15\n", nullptr},
        {"1649", "dpi 2 1600\t# step 15\n",
         "tavrixctl: dpi 2: 1649 is no step of the mouse; set to 1600, the nearest\n"},
        {"1650", "dpi 2 1600\t# step 15\n",
         "tavrixctl: dpi 2: 1650 is no step of the mouse; set to 1600, the nearest\n"},
        {"1651", "dpi 2 1700\t# step 16\n",
         "tavrixctl: dpi 2: 1651 is no step of the mouse; set to 1700, the nearest\n"},
        {"5000", "dpi 2 4900\t# step 48\n",
         "tavrixctl: dpi 2: 5000 is no step of the mouse; set to 4900, the nearest\n"},
        {"5001", "dpi 2 5100\t# step 49\n",
         "tavrixctl: dpi 2: 5001 is no step of the mouse; set to 5100, the nearest\n"},
        {"11099", "dpi 2 11100\t# step 79\n",
         "tavrixctl: dpi 2: 11099 is no step of the mouse; set to 11100, the nearest\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const CtlRun set = Demo("dpi", {"set", "ms", "dpi", "2", c.value});
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(set.out, "result 1\n");
        EXPECT_EQ(set.err, c.note ? c.note : "");
        const CtlRun get = Demo("dpi", {"get", "ms"});
        EXPECT_NE(get.out.find(c.shown), std::string::npos) << get.out;
    }
}

// Guards a set that changes anything before its arguments are known good, clamps a value in
// silence, or acts on a device that did not answer: nothing is sent and nothing saved, with
// the statuses the help lists, and a refused value gives one line naming what is taken.
TEST_F(CtlTest, SetRefusesBadArgumentsAndAnAbsentDevice) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;  // in the one line on stderr
    } cases[] = {
        {{"--demo", "set", "kb", "dpi", "1", "1000"}, 2, "'dpi' is a setting of the mouse"},
        {{"--demo", "set", "ms", "dpi", "7", "1000"}, 2, "the stages are 1..6, not '7'"},
        {{"--demo", "set", "ms", "dpi", "0", "1000"}, 2, "the stages are 1..6, not '0'"},
        {{"--demo", "set", "ms", "dpi", "1", "99"}, 2, "the mouse takes dpi 100..11100, not 99"},
        {{"--demo", "set", "ms", "dpi", "1", "11101"}, 2, "the mouse takes dpi 100..11100, not 11101"},
        {{"--demo", "set", "ms", "dpi", "1", "-5"}, 2, "the mouse takes dpi 100..11100, not -5"},
        // A refused value later on the line: the good one before it is not taken either.
        {{"--demo", "set", "ms", "dpi", "1", "800", "dpi", "2", "20000"}, 2, "the mouse takes dpi 100..11100"},
        {{"--demo", "set", "ms", "dpi", "1", "fast"}, 2, "dpi takes a sensitivity value, not 'fast'"},
        {{"--demo", "set", "ms", "dpi", "1"}, 2, "dpi takes a stage and a value"},
        {{"--demo", "set", "ms", "dpi-colour", "1", "12345"}, 2, "dpi-colour takes a colour RRGGBB"},
        {{"--demo", "set", "ms", "rate", "300"}, 2, "rate takes 125, 250, 500 or 1000"},
        {{"--demo", "set", "mp", "mode", "99"}, 2, "the mousepad has modes 0.."},
        {{"--demo", "set", "kb", "mode", "-1"}, 2, "the keyboard has modes 0.."},
        {{"--demo", "set", "mp", "brightness", "5"}, 2, "brightness takes 0..4, not '5'"},
        {{"--demo", "set", "kb", "brightness", "-1"}, 2, "brightness takes 0..4, not '-1'"},
        {{"--demo", "set", "mp", "speed", "12"}, 2, "speed takes 0..4, not '12'"},
        {{"--demo", "set", "mp", "direction", "2"}, 2, "direction takes 0 or 1"},
        {{"--demo", "set", "mp", "colourful", "-1"}, 2, "colourful takes 0 or 1"},
        {{"--demo", "set", "mp", "colour", "12345"}, 2, "colour takes RRGGBB"},
        {{"--demo", "set", "mp", "frobnicate", "1"}, 2, "unknown setting 'frobnicate'"},
        {{"--demo", "set", "mp"}, 2, "set needs at least one KEY VALUE"},
        {{"--demo", "--fault", "ms:silent", "set", "ms", "dpi", "1", "1000"}, 1, "did not give its settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CtlRun run = Ctl("refused", c.args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        if (c.status == 2) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.out, "");
        }
        EXPECT_FALSE(fs::exists(Data("refused") + "/ms/profile1.config"));
        EXPECT_FALSE(fs::exists(Data("refused") + "/mp/profile1.led"));
    }
}

// Guards a set whose save fails in silence (the result dropped, exit 0) or changes a file
// part-way: on a full disk, in a read-only folder and with a selected name that cannot be a
// file name (only the device set's: its light set's blob would be written first unless every
// target is checked before any is written), set exits 4 with one line naming the file, the
// device keeps the change it took, and no file of the data folder changed.
TEST_F(CtlTest, SetThatCannotSaveExitsFourAndChangesNoFile) {
    const struct {
        const char* name;
        std::function<void(const std::string& data)> fail;  // makes the saves into data fail
        const char* file;                                   // the file named, below the data folder
    } cases[] = {
        {"full disk", [](const std::string& data) { ::setenv("TAVRIX_TEST_FULL_DISK", data.c_str(), 1); }, "ms/0.led"},
        {"read-only folder",
         [this](const std::string& data) {
             ASSERT_EQ(::chmod((data + "/ms").c_str(), 0555), 0);
             m_unprivileged = true;
         },
         "ms/0.led"},
        {"unsafe name in the index",
         [](const std::string& data) {
             IniFile index(data + "/ms/msProfile.ini");
             ASSERT_TRUE(index.SetString("PROFILEDEVICENAME", "0", "../evil") && index.Save());
         },
         "ms/../evil.config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = std::string("unsaved-") + c.name;
        ASSERT_EQ(Demo(data, {"set", "ms", "dpi", "1", "2100"}).status, 0);
        c.fail(Data(data));
        const auto before = Snapshot(Data(data));
        const CtlRun run = Demo(data, {"set", "ms", "dpi", "1", "1000"});
        ::unsetenv("TAVRIX_TEST_FULL_DISK");
        m_unprivileged = false;
        ::chmod((Data(data) + "/ms").c_str(), 0755);
        if (run.status == kCannotDropPrivilege) {
            std::cout << "[  SKIPPED ] " << c.name << ": root's right to write anywhere cannot be dropped here\n";
            continue;
        }
        EXPECT_EQ(run.status, 4) << run.out << run.err;
        EXPECT_EQ(run.out, "result 1\n");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(Data(data) + "/" + c.file), std::string::npos) << run.err;
        EXPECT_EQ(Changed(before, Snapshot(Data(data))), std::vector<std::string>{});
        const CtlRun get = Demo(data, {"--json", "get", "ms"});
        EXPECT_NE(get.out.find("{\"stage\":1,\"step\":9,"), std::string::npos) << get.out;
    }
}

// Guards a set that saves what the device refused: with a refusal status injected on the
// record write (or on the report rate's own write before it), set prints the device's result,
// exits 1 and leaves every profile file as it was; without the fault the same edit changes
// them, so the rows would see a save that ignored the device.
TEST_F(CtlTest, SetThatTheDeviceRefusesSavesNothing) {
    const struct {
        std::vector<std::string> prime;  // an edit taken first, so that the profile files exist
        std::vector<std::string> set;
        const char* fault;
        int result;
    } cases[] = {
        {{"ms", "dpi", "1", "3100"}, {"ms", "dpi", "1", "1000"}, "ms:status:fe:6:1", -103},
        {{"ms", "rate", "1000"}, {"ms", "rate", "250"}, "ms:status:fe:6:2", -103},
        {{"kb", "brightness", "4"}, {"kb", "brightness", "2"}, "kb:status:fe:6:1", -103},
        {{"mp", "speed", "3"}, {"mp", "speed", "1"}, "mp:status:ff:6:1", -102},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string data = "refusal" + std::to_string(n++);
        std::vector<std::string> prime = {"set"};
        prime.insert(prime.end(), c.prime.begin(), c.prime.end());
        ASSERT_EQ(Demo(data, prime).status, 0);
        const auto before = Snapshot(Data(data));
        std::vector<std::string> args = {"--fault", c.fault, "set"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        const CtlRun refused = Demo(data, args);
        EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
        EXPECT_EQ(refused.out, "result " + std::to_string(c.result) + "\n");
        EXPECT_EQ(Changed(before, Snapshot(Data(data))), std::vector<std::string>{});

        args.erase(args.begin(), args.begin() + 2);
        const CtlRun taken = Demo(data, args);
        EXPECT_EQ(taken.status, 0) << taken.out << taken.err;
        EXPECT_NE(Changed(before, Snapshot(Data(data))), std::vector<std::string>{});
    }
}

// Guards an export or import that loses or changes a byte: every set's profile exported and
// imported into a fresh data folder has the same blob and side file, and is listed there.
TEST_F(CtlTest, ExportThenImportOnAFreshFolderGivesTheSameFiles) {
    // The window's first profiles, then changes that make them differ from the defaults.
    for (const std::vector<std::string>& set :
         std::vector<std::vector<std::string>>{{"set", "ms", "dpi", "2", "3400", "rate", "500"},
                                               {"set", "kb", "colour", "102030"},
                                               {"set", "mp", "brightness", "1"}})
        ASSERT_EQ(Demo("a", set).status, 0);
    const struct {
        const char* set;
        const char* blob;
        const char* side;  // null: the set keeps none
    } cases[] = {
        {"ms-device", "ms/profile1.config", "ms/profile1name.ini"},
        {"kb-device", "kb/profile1.config", nullptr},
        {"kb-light", "kb/profile1.led", nullptr},
        {"kb-keys", "kb/profile1.pro", nullptr},
        {"mp-light", "mp/profile1.led", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const std::string file = File(std::string(c.set) + kExportExtension);
        const CtlRun exported = Ctl("a", {"profile", "export", c.set, "PROFILE1", file});
        ASSERT_EQ(exported.status, 0) << exported.err;
        const CtlRun imported = Ctl("b", {"profile", "import", c.set, file});
        ASSERT_EQ(imported.status, 0) << imported.err;
        const std::string blob = testing::ReadWholeFile(Data("a") + "/" + c.blob);
        ASSERT_GT(blob.size(), kProfileBlobHeaderBytes);
        EXPECT_EQ(testing::ReadWholeFile(Data("b") + "/" + c.blob), blob);
        if (c.side) {
            const std::string side = testing::ReadWholeFile(Data("a") + "/" + c.side);
            ASSERT_NE(side.find("[USBRATE]"), std::string::npos);
            EXPECT_EQ(testing::ReadWholeFile(Data("b") + "/" + c.side), side);
        }
        const CtlRun list = Ctl("b", {"profile", "list", c.set});
        EXPECT_EQ(list.out, std::string(c.set) + "\t0\tprofile1\tselected\n");
    }
}

// Guards an import that writes outside its folder, takes a damaged file in, or overwrites a
// profile unasked: each refusal has its status and leaves the data folder as it was.
TEST_F(CtlTest, ImportRefusesUnsafeNamesDamageAndTakenNames) {
    ASSERT_EQ(Demo("a", {"set", "ms", "dpi", "4", "1100"}).status, 0);
    const std::string first = File("first.tavrixprofile"), second = File("second.tavrixprofile");
    ASSERT_EQ(Ctl("a", {"profile", "export", "ms-device", "profile1", first}).status, 0);
    ASSERT_EQ(Demo("a", {"set", "ms", "dpi", "4", "2100"}).status, 0);
    ASSERT_EQ(Ctl("a", {"profile", "export", "ms-device", "profile1", second}).status, 0);
    const std::string bytes = testing::ReadWholeFile(first);
    ASSERT_NE(bytes, testing::ReadWholeFile(second));

    // The data folder "b" holds the first export as profile1 before every case.
    ASSERT_EQ(Ctl("b", {"profile", "import", "ms-device", first}).status, 0);
    ExportedProfile parsed;
    ASSERT_EQ(ParseExportedProfile(bytes, parsed), TransferResult::Ok);
    auto renamed = [&](const std::string& name) {
        ExportedProfile p = parsed;
        p.name = name;
        return PackProfile(p);
    };
    std::string flipped = bytes;
    flipped[kExportHeaderBytes + 20] ^= 0x40;
    const struct {
        const char* what;
        std::string file;  // the bytes imported
        std::vector<std::string> extra;
        const char* set;
        int status;
    } cases[] = {
        {"a separator in --name", bytes, {"--name", "sub/evil"}, "ms-device", 6},
        {"'..' as --name", bytes, {"--name", ".."}, "ms-device", 6},
        {"a leading dot", bytes, {"--name", ".hidden"}, "ms-device", 6},
        {"over 200 bytes", bytes, {"--name", std::string(201, 'x')}, "ms-device", 6},
        {"a climbing name inside the file", renamed("../../evil"), {}, "ms-device", 6},
        {"an empty name inside the file", renamed(""), {}, "ms-device", 6},
        {"a file cut short", bytes.substr(0, bytes.size() - 7), {}, "ms-device", 5},
        {"a file one byte longer", bytes + '\0', {}, "ms-device", 5},
        {"one byte changed", flipped, {}, "ms-device", 5},
        {"a plain blob", testing::ReadWholeFile(Data("a") + "/ms/profile1.config"), {}, "ms-device", 5},
        {"an empty file", "", {}, "ms-device", 5},
        {"another set's profile", bytes, {}, "kb-light", 5},
        {"a taken name", testing::ReadWholeFile(second), {}, "ms-device", 7},
        {"a taken name in another case", testing::ReadWholeFile(second), {"--name", "PROFILE1"}, "ms-device", 7},
    };
    const auto before = Snapshot(Data("b"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(File("import.bin"), c.file);
        std::vector<std::string> args = {"profile", "import", c.set, File("import.bin")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CtlRun run = Ctl("b", args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_FALSE(run.err.empty());
        EXPECT_EQ(Snapshot(Data("b")), before);
        EXPECT_FALSE(fs::exists(m_root.File("evil.config")));
    }
    // Asked to, an import replaces the profile of that name, blob and side file.
    const CtlRun replaced = Ctl("b", {"profile", "import", "ms-device", second, "--replace"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(testing::ReadWholeFile(Data("b") + "/ms/profile1.config"),
              testing::ReadWholeFile(Data("a") + "/ms/profile1.config"));
    EXPECT_EQ(Ctl("b", {"profile", "list", "ms-device"}).out, "ms-device\t0\tprofile1\tselected\n");
}

// Guards apply sending something else than the profile: the device gets the profile's record
// and the index stores the selection.
TEST_F(CtlTest, ApplySelectsTheProfileAndSendsIt) {
    ASSERT_EQ(Demo("a", {"set", "mp", "colour", "445566"}).status, 0);
    const std::string file = File("pad.tavrixprofile");
    ASSERT_EQ(Ctl("a", {"profile", "export", "mp-light", "profile1", file}).status, 0);
    ASSERT_EQ(Ctl("a", {"profile", "import", "mp-light", file, "--name", "evening"}).status, 0);
    ASSERT_EQ(Demo("a", {"set", "mp", "colour", "000000"}).status, 0);  // profile1 and the pad
    const CtlRun apply = Demo("a", {"profile", "apply", "mp-light", "evening"});
    ASSERT_EQ(apply.status, 0) << apply.err;
    EXPECT_NE(Demo("a", {"--json", "get", "mp"}).out.find("\"colour\":\"#445566\""), std::string::npos);
    EXPECT_EQ(Ctl("a", {"profile", "list", "mp-light"}).out, "mp-light\t0\tprofile1\nmp-light\t1\tevening\tselected\n");
    EXPECT_EQ(Demo("a", {"profile", "apply", "mp-light", "nosuch"}).status, 3);
}

// The English text of a language key, as the window shows it.
std::string EnglishText(const std::string& key) {
    const std::string file = testing::ReadWholeFile(
        (fs::path(__FILE__).parent_path().parent_path() / "skin/lang/lan_en.xml").string());
    const std::string open = "<Text key=\"" + key + "\">";
    const size_t at = file.find(open);
    if (at == std::string::npos) return "(no text for " + key + ")";
    const size_t start = at + open.size();
    return file.substr(start, file.find("</Text>", start) - start);
}

// Guards the list operations against the window's rules: a new profile takes the next free
// "profileN" (or the name given) and is selected and sent, a rename moves the blob with the
// name, a copy takes "<name>_copy" with the same bytes and leaves the selection, and a delete
// selects the new last entry; each as the list shows it afterwards.
TEST_F(CtlTest, ProfileListOperationsFollowTheWindowsRules) {
    const struct {
        std::vector<std::string> args;
        const char* out;                 // on stdout
        const char* list;                // profile list ms-device afterwards
        std::vector<const char*> blobs;  // below ms/: files that exist afterwards
        std::vector<const char*> gone;   // and files that do not
    } cases[] = {
        {{"--demo", "profile", "new", "ms-device"},
         "made 'profile2' as entry 1 of ms-device, selected\nresult 1\n",
         "ms-device\t0\tprofile1\nms-device\t1\tprofile2\tselected\n",
         {"profile1.config", "profile2.config"},
         {}},
        {{"--demo", "profile", "new", "ms-device", " fast "},
         "made 'fast' as entry 2 of ms-device, selected\nresult 1\n",
         "ms-device\t0\tprofile1\nms-device\t1\tprofile2\nms-device\t2\tfast\tselected\n",
         {"fast.config"},
         {}},
        {{"profile", "rename", "ms-device", "FAST", "slow"},
         "renamed 'fast' to 'slow' (entry 2 of ms-device)\n",
         "ms-device\t0\tprofile1\nms-device\t1\tprofile2\nms-device\t2\tslow\tselected\n",
         {"slow.config"},
         {"fast.config"}},
        {{"profile", "copy", "ms-device", "slow"},
         "copied 'slow' to 'slow_copy' as entry 3 of ms-device\n",
         "ms-device\t0\tprofile1\nms-device\t1\tprofile2\nms-device\t2\tslow\tselected\nms-device\t3\tslow_copy\n",
         {"slow.config", "slow_copy.config"},
         {}},
        {{"profile", "copy", "ms-device", "slow", "quick"},
         "copied 'slow' to 'quick' as entry 4 of ms-device\n",
         "ms-device\t0\tprofile1\nms-device\t1\tprofile2\nms-device\t2\tslow\tselected\nms-device\t3\tslow_copy\n"
         "ms-device\t4\tquick\n",
         {"quick.config"},
         {"slow_copy_copy.config"}},
        {{"--demo", "profile", "delete", "ms-device", "slow"},
         "deleted 'slow' from ms-device; 'quick' is selected\nresult 1\n",
         "ms-device\t0\tprofile1\nms-device\t1\tprofile2\nms-device\t2\tslow_copy\nms-device\t3\tquick\tselected\n",
         {"quick.config"},
         {"slow.config"}},
        {{"profile", "rename", "ms-device", "quick", "Quick"},
         "renamed 'quick' to 'Quick' (entry 3 of ms-device)\n",
         "ms-device\t0\tprofile1\nms-device\t1\tprofile2\nms-device\t2\tslow_copy\nms-device\t3\tQuick\tselected\n",
         {"quick.config"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"--demo-state", File("state-edits.ini")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.args[0] != "--demo") args.erase(args.begin(), args.begin() + 2);
        const CtlRun run = Ctl("edits", args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(Ctl("edits", {"profile", "list", "ms-device"}).out, c.list);
        for (const char* blob : c.blobs) EXPECT_TRUE(fs::exists(Data("edits") + "/ms/" + blob)) << blob;
        for (const char* blob : c.gone) EXPECT_FALSE(fs::exists(Data("edits") + "/ms/" + blob)) << blob;
    }
    // A copy carries the same settings; the window's new profile is the default's.
    EXPECT_EQ(testing::ReadWholeFile(Data("edits") + "/ms/slow_copy.config"),
              testing::ReadWholeFile(Data("edits") + "/ms/quick.config"));
    EXPECT_EQ(testing::ReadWholeFile(Data("edits") + "/ms/profile2.config"),
              testing::ReadWholeFile(Install() + "/msdevicedefault.config"));
    // The JSON forms name the entry.
    const CtlRun json = Ctl("edits", {"--json", "profile", "copy", "ms-device", "profile1"});
    EXPECT_EQ(json.out, "{\"set\":\"ms-device\",\"name\":\"profile1_copy\",\"entry\":4,\"from\":\"profile1\"}\n");
}

// Guards a list operation that changes a file although it is refused, or is refused with
// another status or message than the window's: each leaves the data folder as it was, exits
// with its status and says why in one line, the window's text where it has one.
TEST_F(CtlTest, ProfileListOperationsRefuseAsTheWindowDoes) {
    ASSERT_EQ(Ctl("refusals", {"profile", "new", "ms-device"}).status, 0);  // profile1 and profile2
    ASSERT_EQ(Ctl("refusals", {"profile", "new", "ms-device", "b"}).status, 0);
    ASSERT_EQ(Demo("refusals", {"set", "mp", "brightness", "2"}).status, 0);  // mp-light's only profile
    const std::string taken = EnglishText("profile_name_taken"), invalid = EnglishText("profile_name_invalid"),
                      empty = EnglishText("profile_name_empty");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;  // the whole line after "tavrixctl: "
    } cases[] = {
        {{"new", "ms-device", "profile1"}, 7, taken},
        {{"new", "ms-device", "PROFILE2"}, 7, taken},
        {{"new", "ms-device", "../x"}, 6, invalid},
        {{"new", "ms-device", ".hidden"}, 6, invalid},
        {{"new", "ms-device", std::string(201, 'x')}, 6, invalid},
        {{"new", "ms-device", "  "}, 6, empty},
        {{"rename", "ms-device", "nosuch", "x"}, 3, "no profile 'nosuch' in ms-device"},
        {{"rename", "ms-device", "profile1", "B"}, 7, taken},
        {{"rename", "ms-device", "profile1", ""}, 6, empty},
        {{"rename", "ms-device", "profile1", "a\\b"}, 6, invalid},
        {{"copy", "ms-device", "nosuch"}, 3, "no profile 'nosuch' in ms-device"},
        {{"copy", "ms-device", "profile1", "b"}, 7, taken},
        {{"copy", "ms-device", "profile1", "x/y"}, 6, invalid},
        {{"delete", "ms-device", "nosuch"}, 3, "no profile 'nosuch' in ms-device"},
        {{"delete", "mp-light", "PROFILE1"}, 2, "'profile1' is the last profile of mp-light and is kept"},
        {{"new", "ms-nothing"},
         2,
         "unknown profile set 'ms-nothing' (ms-device, ms-light, ms-keys, kb-device, kb-light, kb-keys, mp-light); "
         "see tavrixctl --help"},
        {{"new", "ms-light"},
         2,
         "ms-light has no default to make a profile from; copy one instead; see tavrixctl --help"},
        {{"rename", "ms-device", "profile1"}, 2, "profile rename SET NAME NEWNAME; see tavrixctl --help"},
        {{"delete", "ms-device"}, 2, "profile delete SET NAME; see tavrixctl --help"},
    };
    const auto before = Snapshot(Data("refusals"));
    ASSERT_FALSE(before.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"--demo", "--demo-state", File("state-refusals.ini"), "profile"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CtlRun run = Ctl("refusals", args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, "tavrixctl: " + c.says + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Changed(before, Snapshot(Data("refusals"))), std::vector<std::string>{});
    }
}

// Guards a function list that offers a device what it cannot carry, loses a catalogue entry
// or gives a name twice: each row is listed for its devices with its code, the mouse's own
// functions never for the keyboard, no name twice, and the JSON form lists the same.
TEST_F(CtlTest, FunctionsListTheCatalogueByName) {
    const struct {
        const char* name;
        const char* code;
        bool keyboard;  // also listed for the keyboard
    } cases[] = {
        {"devar_key_left", "100100", false},
        {"devar_key_back", "100800", false},
        {"devar_key_DPI_loop", "130300", false},
        {"devar_key_fire_key", "140000", false},
        {"double_click", "140102", false},
        {"off", "a00000", false},
        {"GUN_4", "720300", false},
        {"combo_copy", "200106", true},
        {"media_play", "30cd00", true},
        {"media_mail", "308a01", true},
        {"system_wake_up", "400400", true},
        {"keyboard_key_LCtrl", "200100", true},
        {"keyboard_key_A", "200004", true},
        {"keyboard_key_F12", "200045", true},
    };
    const CtlRun ms = Ctl("functions", {"functions", "ms"});
    const CtlRun kb = Ctl("functions", {"functions", "kb"});
    const CtlRun both = Ctl("functions", {"functions"});
    ASSERT_EQ(ms.status, 0);
    ASSERT_EQ(kb.status, 0);
    EXPECT_EQ(both.out, ms.out + kb.out);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(ms.out.find(std::string("ms\t") + c.name + "\t" + c.code + "\n"), std::string::npos);
        EXPECT_EQ(kb.out.find(std::string("kb\t") + c.name + "\t" + c.code + "\n") != std::string::npos, c.keyboard);
    }
    for (const CtlRun* run : {&ms, &kb}) {
        std::istringstream lines(run->out);
        std::set<std::string> names;
        size_t count = 0;
        for (std::string device, name, code;
             std::getline(lines, device, '\t') && std::getline(lines, name, '\t') && std::getline(lines, code);) {
            ++count;
            EXPECT_TRUE(names.insert(name).second) << name << " twice";
            EXPECT_EQ(code.size(), 6u) << name;
        }
        EXPECT_GT(count, 100u);
        const std::string device = run == &ms ? "ms" : "kb";
        const CtlRun json = Ctl("functions", {"--json", "functions", device});
        size_t entries = 0;
        for (size_t at = 0; (at = json.out.find("{\"device\":\"" + device + "\",\"name\":", at)) != std::string::npos;
             ++at)
            ++entries;
        EXPECT_EQ(entries, count);
    }
    EXPECT_EQ(Ctl("functions", {"functions", "mp"}).status, 2);
}

// The slot of the keyboard key whose factory function is `code` ("20003e"), from the
// keyboard's own default table; -1 when none.
int KeyboardSlot(const std::string& defaults, const std::string& code) {
    for (size_t at = 0; at + 6 <= defaults.size(); at += 6)
        if (defaults.substr(at, 6) == code) return static_cast<int>(at / 6);
    return -1;
}

// The "data" hex of a --json device command.
std::string DataHex(const std::string& out) {
    const size_t at = out.find("\"data\":\"");
    return at == std::string::npos ? std::string() : out.substr(at + 8, out.find('"', at + 8) - at - 8);
}

// Guards an assignment that writes another slot or code than the picture menu and the tabs,
// does not reach the device or is not kept: the device's key table holds the code in the
// button's slot (the keyboard key's slot found by its factory function), the selected key
// profile keeps it, and a mouse button 2-7 keeps the label the window shows.
TEST_F(CtlTest, SetAssignsFunctionsByName) {
    fs::create_directories(Install() + "/skin");
    fs::copy_file(fs::path(__FILE__).parent_path().parent_path() / "skin/lang/lan_en.xml",
                  Install() + "/skin/lan_en.xml");
    const std::string kbDefaults = DataHex(Demo("assign", {"--json", "read-default-keys", "kb"}).out);
    const std::string msDefaults = DataHex(Demo("assign", {"--json", "read-default-keys", "ms"}).out);
    ASSERT_FALSE(kbDefaults.empty());
    ASSERT_FALSE(msDefaults.empty());
    const struct {
        const char* device;
        const char* target;
        const char* function;
        int slot;  // -1: the keyboard key whose factory function is keyCode
        const char* keyCode;
        std::string code;   // written; empty: the slot's default
        const char* label;  // the side file's KEYNAME line; null: none
    } cases[] = {
        {"ms", "3", "devar_key_DPI_loop", 2, nullptr, "130300", "3=DPI Cycle"},
        {"ms", "4", "f5", 3, nullptr, "20003e", "4=F5"},
        {"ms", "5", "GUN_2", 4, nullptr, "720100", "5=Cursor Macro 2"},
        {"ms", "1", "double_click", 0, nullptr, "140102", nullptr},
        {"ms", "3", "default", 2, nullptr, "", "3=0"},
        {"kb", "F5", "media_play", -1, "20003e", "30cd00", nullptr},
        {"kb", "keyboard_key_LCtrl", "combo_copy", -1, "200100", "200106", nullptr},
        {"kb", "F5", "DEFAULT", -1, "20003e", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.target + " " + c.function);
        const bool mouse = std::string(c.device) == "ms";
        const int slot = c.slot >= 0 ? c.slot : KeyboardSlot(kbDefaults, c.keyCode);
        ASSERT_GE(slot, 0);
        const std::string code = !c.code.empty()
                                     ? c.code
                                     : (mouse ? msDefaults : kbDefaults).substr(static_cast<size_t>(slot) * 6, 6);
        const CtlRun set = Demo("assign", {"set", c.device, mouse ? "button" : "key", c.target, c.function});
        ASSERT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(set.out, "result 1\n");
        const std::string table = DataHex(Demo("assign", {"--json", "read-keys", c.device, "0"}).out);
        EXPECT_EQ(table.substr(static_cast<size_t>(slot) * 6, 6), code) << table;
        const std::string blob = testing::ReadWholeFile(Data("assign") +
                                                        (mouse ? "/ms/profile1.config" : "/kb/profile1.pro"));
        ASSERT_GT(blob.size(), kProfileBlobHeaderBytes + static_cast<size_t>(slot) * 3 + 2);
        const uint8_t kept[3] = {static_cast<uint8_t>(blob[kProfileBlobHeaderBytes + slot * 3]),
                                 static_cast<uint8_t>(blob[kProfileBlobHeaderBytes + slot * 3 + 1]),
                                 static_cast<uint8_t>(blob[kProfileBlobHeaderBytes + slot * 3 + 2])};
        char hex[7];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", kept[0], kept[1], kept[2]);
        EXPECT_EQ(hex, code);
        if (c.label) {
            EXPECT_NE(testing::ReadWholeFile(Data("assign") + "/ms/profile1name.ini").find(std::string(c.label) + "\n"),
                      std::string::npos);
        }
    }
}

// Guards an assignment of a function or to a key that does not exist, or to a button the
// mouse has not, that is taken in some other form: each is refused with status 2 and one
// line naming what is wrong, before anything is sent or saved.
TEST_F(CtlTest, SetRefusesUnknownFunctionsKeysAndButtons) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"ms", "button", "0", "F5"}, "the mouse's buttons are 1..7, not '0'"},
        {{"ms", "button", "8", "F5"}, "the mouse's buttons are 1..7, not '8'"},
        {{"ms", "button", "x", "F5"}, "the mouse's buttons are 1..7, not 'x'"},
        {{"ms", "button", "2", "bogus"}, "unknown function 'bogus' (tavrixctl functions ms lists them)"},
        {{"ms", "button", "2", ""}, "unknown function ''"},
        {{"kb", "key", "F5", "devar_key_left"}, "unknown function 'devar_key_left' (tavrixctl functions kb"},
        {{"kb", "key", "F5", "GUN_1"}, "unknown function 'GUN_1'"},
        {{"kb", "key", "nosuch", "media_play"}, "no key 'nosuch'"},
        {{"kb", "key", "media_play", "F5"}, "no key 'media_play'"},
        {{"ms", "key", "F5", "media_play"}, "'key' is a setting of the keyboard"},
        {{"kb", "button", "1", "F5"}, "'button' is a setting of the mouse"},
        {{"ms", "button", "2"}, "button takes a button and a function"},
        {{"ms", "button", "2", "F5", "dpi", "1", "99"}, "the mouse takes dpi 100..11100, not 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"--trace", File("assign-trace.txt"), "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CtlRun run = Demo("unassigned", args);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        // Nothing went to a key table, and no profile was written.
        for (const auto& frame : SentFrames(testing::ReadWholeFile(File("assign-trace.txt")), c.args[0]))
            EXPECT_NE(frame[kFrameCommand], kCmdWriteKeyTable);
        EXPECT_FALSE(fs::exists(Data("unassigned") + "/ms/profile1.config"));
        EXPECT_FALSE(fs::exists(Data("unassigned") + "/kb/profile1.pro"));
    }
}

// Guards the file format's checks, field by field: each damage is refused as damage (or as an
// unsafe name), never taken in.
TEST(ExportedProfileFormat, EveryFieldIsChecked) {
    ExportedProfile good;
    good.set = &kMouseDeviceSet;
    good.name = "profile1";
    const std::vector<uint8_t> payload(kMouseDevicePayload, 7);
    good.blob = MakeProfileBlob(payload.data(), payload.size(), kMouseDeviceSet.kindCode);
    good.hasSideFile = true;
    good.sideFile = "[USBRATE]\nselect=4\n";
    const std::string bytes = PackProfile(good);
    // A change at `at`, the checksum made right again so that the field's own check is reached.
    auto patched = [&](size_t at, std::string with) {
        std::string b = bytes;
        b.replace(at, with.size(), with);
        b.resize(b.size() - kExportChecksumBytes);
        const uint32_t crc = Crc32(b);
        for (int i = 0; i < 4; ++i) b += static_cast<char>(crc >> (8 * i));
        return b;
    };
    auto with = [&](const std::function<void(ExportedProfile&)>& change) {
        ExportedProfile p = good;
        change(p);
        return PackProfile(p);
    };
    const struct {
        const char* what;
        std::string file;
        TransferResult result;
    } cases[] = {
        {"as written", bytes, TransferResult::Ok},
        {"no side file", with([](ExportedProfile& p) {
             p.hasSideFile = false;
             p.sideFile.clear();
         }),
         TransferResult::Ok},
        {"magic", patched(0, "TAVRIXPX"), TransferResult::Damaged},
        {"version", patched(8, std::string("\x02\x00", 2)), TransferResult::Damaged},
        {"kind code of no set", patched(10, "\x09"), TransferResult::Damaged},
        {"class of no set", patched(11, "\x03"), TransferResult::Damaged},
        {"mousepad has no device set", patched(10, std::string("\x03\x00", 2)), TransferResult::Damaged},
        {"unknown flag", patched(12, "\x03"), TransferResult::Damaged},
        {"reserved byte", patched(13, "\x01"), TransferResult::Damaged},
        {"name length past the end", patched(14, "\xff"), TransferResult::Damaged},
        {"blob length under a header", with([](ExportedProfile& p) { p.blob.resize(15); }), TransferResult::Damaged},
        {"blob without its magic", with([](ExportedProfile& p) { p.blob[0] = 0; }), TransferResult::Damaged},
        {"side file for a light set", with([](ExportedProfile& p) { p.set = &kMouseLightSet; }),
         TransferResult::Damaged},
        {"side file without its flag", patched(12, std::string(1, '\0')), TransferResult::Damaged},
        {"checksum", bytes.substr(0, bytes.size() - 1) + static_cast<char>(bytes.back() ^ 1), TransferResult::Damaged},
        {"cut", bytes.substr(0, bytes.size() - 1), TransferResult::Damaged},
        {"shorter than a header", bytes.substr(0, 20), TransferResult::Damaged},
        {"a backslash in the name", with([](ExportedProfile& p) { p.name = "a\\b"; }), TransferResult::UnsafeName},
        {"a control character in the name", with([](ExportedProfile& p) { p.name = "a\nb"; }),
         TransferResult::UnsafeName},
        {"a blank at the end of the name", with([](ExportedProfile& p) { p.name = "a "; }), TransferResult::UnsafeName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExportedProfile out;
        EXPECT_EQ(ParseExportedProfile(c.file, out), c.result);
        if (c.result == TransferResult::Ok) {
            EXPECT_EQ(PackProfile(out), c.file);
        }
    }
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);  // the standard check value of CRC-32
}

// Guards the macro files: an exported macro comes back with its actions and loop count, and
// damage, unsafe names and taken names are refused with the library unchanged.
TEST(MacroTransfer, RoundTripAndRefusals) {
    testing::TempFolder a("tavrix-macro-a"), b("tavrix-macro-b");
    ::setenv("TAVRIX_DATA_DIR", a.Path().c_str(), 1);
    std::vector<MacroAction> actions(3);
    for (size_t i = 0; i < actions.size(); ++i) {
        actions[i].SetDelay(10 * (i + 1));
        actions[i].event = static_cast<uint8_t>(1 + i % 2);
        actions[i].code = static_cast<uint8_t>(4 + i);
        actions[i].down = static_cast<uint16_t>(i % 2);
        actions[i].name = "Key " + std::to_string(i);
    }
    ASSERT_EQ(writeMacro(libraryPaths(DeviceKind::Mouse), {"burst"}, 0, actions, "3"), kMacroOk);
    const std::string file = a.File("burst.txt");
    ASSERT_EQ(ExportMacro(DeviceKind::Mouse, "BURST", file), MacroTransferResult::Ok);
    const std::string text = testing::ReadWholeFile(file);

    ::setenv("TAVRIX_DATA_DIR", b.Path().c_str(), 1);
    ASSERT_EQ(ImportMacroText(DeviceKind::Keyboard, text, "", false).result, MacroTransferResult::Ok);
    const MacroLibraryPaths paths = libraryPaths(DeviceKind::Keyboard);
    EXPECT_EQ(readIndex(paths), std::vector<std::string>{"burst"});
    EXPECT_EQ(readActions(paths, "burst"), actions);
    EXPECT_EQ(readLoopCount(paths, "burst"), "3");

    auto without = [&](const std::string& line) {
        std::string t = text;
        t.erase(t.find(line), line.size());
        return t;
    };
    const struct {
        const char* what;
        std::string text;
        std::string name;
        MacroTransferResult result;
    } cases[] = {
        {"a taken name", text, "", MacroTransferResult::NameTaken},
        {"a taken name in another case", text, "BURST", MacroTransferResult::NameTaken},
        {"a comma in the name", text, "a,b", MacroTransferResult::UnsafeName},
        {"a separator in the name", text, "../x", MacroTransferResult::UnsafeName},
        {"a missing action line", without("1=" + formatAction(actions[1]) + "\n"), "other",
         MacroTransferResult::Damaged},
        {"no header", without("version=1\n"), "other", MacroTransferResult::Damaged},
        {"no count", without("count=3\n"), "other", MacroTransferResult::Damaged},
        {"a loop count that is no number", without("loop=3\n").insert(text.find("loop=3"), "loop=x\n"), "other",
         MacroTransferResult::Damaged},
        {"not a macro file", "[PROFILEDEVICECOUNT]\ncount=1\n", "other", MacroTransferResult::Damaged},
    };
    const auto before = Snapshot(b.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImportMacroText(DeviceKind::Keyboard, c.text, c.name, false).result, c.result);
        EXPECT_EQ(Snapshot(b.Path()), before);
    }
    // Replacing, asked for, keeps one entry with the file's actions.
    const MacroImportOutcome replaced = ImportMacroText(DeviceKind::Keyboard, text, "Burst", true);
    EXPECT_EQ(replaced.result, MacroTransferResult::Ok);
    EXPECT_TRUE(replaced.replaced);
    EXPECT_EQ(readIndex(paths), std::vector<std::string>{"burst"});
    ::unsetenv("TAVRIX_DATA_DIR");
}

}  // namespace
}  // namespace tavrix
