// The index files as a run of profile operations leaves them, byte for byte, from a hand-made
// index with comments, odd spellings and foreign sections, through a damaged one: the
// expected files are in tests/data/profile_index_steps.txt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "device/device_ids.h"
#include "platform/ini_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_files.h"
#include "profiles/profile_index.h"
#include "profiles/profile_ops.h"
#include "profiles/profile_set.h"
#include "profiles/profile_transfer.h"
#include "settings/device_data.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tools/defaultgen/default_blobs.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

using testing::ReadWholeFile;

// The temporary stream is closed at the end of the statement, so the bytes are on file before the
// next line runs. An existing file is cut to the new content. A failed open or write passes
// silently, so the folder has to be there.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The mouse fixture mixes spellings a hand editor may leave: a lower-case section name, blanks and
// quotes around entry 1, and key 0 given twice. SOMETHINGELSE has to stay the last section,
// because AWriteOutsideTheLockKeepsItsKeys appends a line to this text and looks for it there.
constexpr const char* kMouseIndex =
    "; kept by hand\n"
    "[PROFILEDEVICECOUNT]\n"
    "count=3\n"
    "\n"
    "[profiledevicename]\n"
    "0=alpha\n"
    "1 = \"beta\"\n"
    "; a note among the names\n"
    "2=gamma\n"
    "0=shadowed\n"
    "[PROFILEDEVICESELECT]\n"
    "select=1\n"
    "[PROFILELIKEDEVICEEXE]\n"
    "0=0\n"
    "1=1\n"
    "2=0\n"
    "[DEVICEPROCESS]\n"
    "1=/usr/games/beta-game\n"
    "[SOMETHINGELSE]\n"
    "kept=as it is\n";

// With count=2 the entries are 0 and 1, so select=7 points at no entry. The key model of entry 1
// is text that is not a number.
constexpr const char* kKeyboardIndex =
    "[PROFILEDEVICECOUNT]\n"
    "count=2\n"
    "[PROFILEDEVICENAME]\n"
    "0=office\n"
    "1=play\n"
    "[PROFILEDEVICESELECT]\n"
    "select=7\n"
    "[PROFILELIKEDEVICEEXE]\n"
    "0=0\n"
    "1=1\n"
    "[PROCESS]\n"
    "1=/opt/play/bin/play\n"
    "[PROFILEDEVICEKEYMODEL]\n"
    "1=zz\n";

// Gives each test an install folder and a data folder below one temporary root. Process-wide state
// (the environment variable, the device data, the applied profiles) is reset around each test, so
// the tests do not depend on their order.
class ProfileIndexStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.Valid());
        // Kept for TearDown. An unset variable leaves the member empty.
        if (const char* saved = std::getenv("TAVRIX_DATA_DIR")) m_savedDataDir = saved;
        ::setenv("TAVRIX_DATA_DIR", m_root.File("data").c_str(), 1);
        fs::create_directories(Install());
        // Creating a profile and restoring the defaults take their content from the install
        // folder, so the default blobs must be there before an operation runs.
        for (const DefaultBlob& blob : MakeDefaultBlobs())
            WriteFile(Install() + "/" + blob.fileName,
                      MakeProfileBlob(blob.payload.data(), blob.payload.size(), blob.kindCode));
        ResetDeviceData();
        ForgetAppliedProfiles();
        // No window and no devices: the arrival's UI half runs at once, on this thread.
        m_ui.installFolder = Install();
        // Running the work inline means that SelectOnArrival has finished when it returns, and the
        // Record or read count that follows sees its effect.
        m_ui.post = [](std::function<void()> work) { work(); };
    }
    void TearDown() override {
        ForgetAppliedProfiles();
        // Empty stands for "was not set", so a variable that was set to an empty text also ends up
        // unset.
        if (m_savedDataDir.empty())
            ::unsetenv("TAVRIX_DATA_DIR");
        else
            ::setenv("TAVRIX_DATA_DIR", m_savedDataDir.c_str(), 1);
    }

    std::string Install() const { return m_root.File("install"); }
    // The result ends in a separator: callers append a bare file name to it.
    std::string Folder(DeviceKind kind) const { return DeviceFolder(kind); }

    // Stores a blob of the set's exact payload size with one repeated byte, which makes the
    // fixture's blobs easy to tell from default ones. It adds no index entry. The ASSERT leaves
    // only this helper, so the calling test goes on after a failure.
    void Blob(const ProfileSet& set, const std::string& name, uint8_t seed) {
        std::vector<uint8_t> payload(set.payloadBytes, seed);
        ASSERT_TRUE(WriteProfileBlob(Folder(set.kind) + name + set.extension, payload.data(), payload.size(),
                                     set.kindCode));
    }

    // The three folders' file names and every index file's text after a step.
    void Record(const std::string& step) {
        // Each step adds to one growing text that the test compares once at its end, so the
        // headings are what locates a difference.
        m_log += "=== " + step + "\n";
        for (const DeviceKind kind : {DeviceKind::Mouse, DeviceKind::Keyboard, DeviceKind::Mousepad}) {
            // Directory iteration has no fixed order; the set sorts the names so that the text is
            // the same on each run.
            std::set<std::string> files;
            for (const auto& entry : fs::directory_iterator(Folder(kind))) {
                const std::string name = entry.path().filename().string();
                // The lock file is left out, so the expected text does not depend on whether one
                // exists.
                if (name != ".index.lock") files.insert(name);
            }
            m_log += "--- " + std::string(DevicePrefix(kind)) + ":";
            for (const std::string& name : files) m_log += " " + name;
            m_log += "\n";
            // The suffix test takes in msProfile.ini but not mpProfile.ini.damaged, which shows up
            // by name only. The text is added as it stands, so a missing final line break would be
            // visible in the log.
            for (const std::string& name : files)
                if (name.ends_with("Profile.ini")) m_log += "<" + name + ">\n" + ReadWholeFile(Folder(kind) + name);
        }
    }

    testing::TempFolder m_root;
    std::string m_savedDataDir;
    ProfileUi m_ui;
    std::string m_log;
};

// The steps build on each other: entry numbers refer to the list the earlier steps left, and a
// step added or moved changes the recorded text of those after it. Operations are checked with
// EXPECT, so the log is still completed when one fails.
TEST_F(ProfileIndexStepsTest, OperationsWriteTheIndexFilesAsBefore) {
    WriteFile(Folder(DeviceKind::Mouse) + "msProfile.ini", kMouseIndex);
    for (const char* name : {"alpha", "beta", "gamma"}) Blob(kMouseDeviceSet, name, 0x11);
    WriteFile(Folder(DeviceKind::Keyboard) + "kbProfile.ini", kKeyboardIndex);
    for (const char* name : {"office", "play"}) Blob(kKeyboardDeviceSet, name, 0x22);
    Record("fixture");

    const std::vector<PreparedSet> prepared = PrepareProfileSetsAtStart(Install());
    EXPECT_EQ(prepared.size(), 5u);
    Record("start-up");

    SelectOnArrival(m_ui, DeviceKind::Mouse);
    SelectOnArrival(m_ui, DeviceKind::Keyboard);
    SelectOnArrival(m_ui, DeviceKind::Mousepad);
    Record("arrivals");

    // Both calls read a blob; the recorded index shows what each did to the stored selection.
    EXPECT_EQ(SelectProfileFiles(kMouseDeviceSet, 2).result, kBlobRead);
    EXPECT_EQ(SelectProfileFiles(kMouseDeviceSet, 0, false).result, kBlobRead);
    Record("select 2, then 0 for a linked program");

    EXPECT_EQ(CreateProfile(kMouseDeviceSet, Install()).result, kProfileOk);
    Record("create");

    EXPECT_EQ(CopyProfile(kMouseDeviceSet, 1).result, kProfileOk);
    EXPECT_EQ(CopyProfile(kMouseDeviceSet, 1).result, kProfileOk);
    Record("copy twice");

    // Entry 0 is "alpha" already, so this new name differs only in case and outer blanks, and an
    // entry's own name does not count as taken. "beta" is refused for entry 2 because entry 1
    // holds it.
    EXPECT_EQ(RenameProfile(kMouseDeviceSet, 0, "  Alpha ").result, kProfileOk);
    EXPECT_EQ(RenameProfile(kMouseDeviceSet, 2, "beta").result, kProfileNameTaken);
    EXPECT_EQ(RenameProfile(kMouseDeviceSet, 2, "delta").result, kProfileOk);
    Record("rename");

    // Removing entry 1 moves the later ones down: "delta" goes from 2 to 1, which is the entry the
    // link steps below call 1. Entry 9 is past the end and gives kProfileNoEntry.
    EXPECT_EQ(DeleteProfile(kMouseDeviceSet, 1).result, kProfileOk);
    EXPECT_EQ(DeleteProfile(kMouseDeviceSet, 9).result, kProfileNoEntry);
    Record("delete");

    EXPECT_TRUE(WriteLinkFlag(kMouseDeviceSet, 2, "1"));
    EXPECT_TRUE(WriteLinkPath(kMouseDeviceSet, 2, "/usr/bin/editor"));
    EXPECT_TRUE(WriteLinkFlag(kMouseDeviceSet, 1, "0"));
    EXPECT_TRUE(WriteSelectedProfile(kMouseDeviceSet, 3));
    Record("link, unlink, select");

    EXPECT_EQ(CreateProfile(kKeyboardDeviceSet, Install()).result, kProfileOk);
    EXPECT_EQ(CopyProfile(kKeyboardDeviceSet, 1).result, kProfileOk);
    // With "office" gone, "play" becomes entry 0, so the rename to "PLAY" below changes only the
    // case of its name.
    EXPECT_EQ(DeleteProfile(kKeyboardDeviceSet, 0).result, kProfileOk);
    EXPECT_EQ(RenameProfile(kKeyboardDeviceSet, 0, "PLAY").result, kProfileOk);
    SelectOnArrival(m_ui, DeviceKind::Keyboard);
    Record("keyboard list");

    const std::string mouseFile = m_root.File("delta.profile"), keyboardFile = m_root.File("play.profile");
    // Lookup ignores case: "DELTA" finds "delta", and "play" finds the entry now spelled "PLAY".
    EXPECT_EQ(ExportProfile(kMouseDeviceSet, "DELTA", mouseFile), TransferResult::Ok);
    EXPECT_EQ(ExportProfile(kKeyboardDeviceSet, "play", keyboardFile), TransferResult::Ok);
    // No set is passed, so the file itself decides between the mouse and the keyboard list.
    EXPECT_EQ(ImportProfile(mouseFile, nullptr, "imported", false).result, TransferResult::Ok);
    // "Delta" collides with "delta" despite the case. The same import succeeds once the last
    // argument allows replacing.
    EXPECT_EQ(ImportProfile(mouseFile, nullptr, "Delta", false).result, TransferResult::NameTaken);
    EXPECT_EQ(ImportProfile(mouseFile, nullptr, "Delta", true).result, TransferResult::Ok);
    EXPECT_EQ(ImportProfile(keyboardFile, nullptr, "profile3", true).result, TransferResult::Ok);
    // An empty name falls back to the one inside the file, which the keyboard list still holds.
    EXPECT_EQ(ImportProfile(keyboardFile, nullptr, "", false).result, TransferResult::NameTaken);
    EXPECT_EQ(ImportProfile(keyboardFile, nullptr, "play2", false).result, TransferResult::Ok);
    Record("export and import");

    // Damaged: no section of the kind. Kept aside, and the list comes back from the blobs.
    WriteFile(Folder(DeviceKind::Mousepad) + "mpProfile.ini", std::string("\x01\x02 not an index\n", 17));
    // Gives the rebuilt list a blob to find that the damaged index does not name.
    Blob(kMousepadLightSet, "zeta", 0x33);
    SelectOnArrival(m_ui, DeviceKind::Mousepad);
    Record("damaged mousepad index");
    // The text has 16 characters, so length 17 takes in the literal's closing null byte: the file
    // kept aside must match through a zero byte too.
    EXPECT_EQ(ReadWholeFile(Folder(DeviceKind::Mousepad) + "mpProfile.ini.damaged"),
              std::string("\x01\x02 not an index\n", 17));

    const std::string expectedPath = std::string(TAVRIX_SOURCE_DIR) + "/tests/data/profile_index_steps.txt";
    const std::string expected = ReadWholeFile(expectedPath);
    // TAVRIX_STEPS_ACTUAL names a file for what the steps wrote, to compare or take over.
    if (const char* actual = std::getenv("TAVRIX_STEPS_ACTUAL")) WriteFile(actual, m_log);
    // The steps' text is written out before this check, so it is there to compare when the check
    // fails.
    EXPECT_EQ(m_log, expected) << "diff " << expectedPath << " against what the steps wrote";
}

// An operation takes the index as one value: a regression to a lookup in the file for each
// name, link or key shows as more reads than one.
TEST_F(ProfileIndexStepsTest, EachOperationReadsTheIndexOnce) {
    WriteFile(Folder(DeviceKind::Mouse) + "msProfile.ini", kMouseIndex);
    for (const char* name : {"alpha", "beta", "gamma"}) Blob(kMouseDeviceSet, name, 0x11);
    WriteFile(Folder(DeviceKind::Keyboard) + "kbProfile.ini", kKeyboardIndex);
    for (const char* name : {"office", "play"}) Blob(kKeyboardDeviceSet, name, 0x22);
    // Preparing the sets here keeps start-up's own index reads out of the counts below.
    ASSERT_EQ(PrepareProfileSetsAtStart(Install()).size(), 5u);
    const std::vector<uint8_t> payload(kMouseDeviceSet.payloadBytes, 0x44);
    // The order matters: the rename makes the "omega" that the export looks up, the export writes
    // the file "p" that both imports read, and the first import adds the "in" that the second one
    // replaces.
    const struct {
        const char* what;
        std::function<void()> run;
    } kOperations[] = {
        {"mouse arrival", [&] { SelectOnArrival(m_ui, DeviceKind::Mouse); }},
        {"keyboard arrival", [&] { SelectOnArrival(m_ui, DeviceKind::Keyboard); }},
        {"select", [&] { EXPECT_EQ(SelectProfileFiles(kMouseDeviceSet, 2).result, kBlobRead); }},
        {"select for a linked program", [&] { SelectProfileFiles(kMouseDeviceSet, 1, false); }},
        {"create", [&] { EXPECT_EQ(CreateProfile(kMouseDeviceSet, Install()).result, kProfileOk); }},
        {"copy", [&] { EXPECT_EQ(CopyProfile(kMouseDeviceSet, 1).result, kProfileOk); }},
        {"rename", [&] { EXPECT_EQ(RenameProfile(kMouseDeviceSet, 0, "omega").result, kProfileOk); }},
        {"delete", [&] { EXPECT_EQ(DeleteProfile(kMouseDeviceSet, 1).result, kProfileOk); }},
        {"save", [&] { EXPECT_EQ(SaveProfilePayload(kMouseDeviceSet, payload.data(), payload.size()), kProfileOk); }},
        {"restore defaults", [&] { EXPECT_EQ(RestoreDevarDefaultFiles(Install(), 0, 4, 3).result, kProfileOk); }},
        {"export", [&] { EXPECT_EQ(ExportProfile(kMouseDeviceSet, "omega", m_root.File("p")), TransferResult::Ok); }},
        {"import",
         [&] { EXPECT_EQ(ImportProfile(m_root.File("p"), nullptr, "in", false).result, TransferResult::Ok); }},
        {"import over", [&] { EXPECT_TRUE(ImportProfile(m_root.File("p"), nullptr, "in", true).replaced); }},
    };
    for (const auto& operation : kOperations) {
        // The counter is a running total, so each operation is measured by its difference.
        const unsigned before = ProfileIndexReads();
        operation.run();
        EXPECT_EQ(ProfileIndexReads() - before, 1u) << operation.what;
    }
}

// A writer that does not take turns (a text editor) writes the index while an operation
// holds it: the operation's write sets only its own keys on what the file holds then.
TEST_F(ProfileIndexStepsTest, AWriteOutsideTheLockKeepsItsKeys) {
    const std::string path = Folder(DeviceKind::Mouse) + "msProfile.ini";
    // The added line lands in SOMETHINGELSE, the last section of the fixture.
    const std::string edited = std::string(kMouseIndex) + "added=by hand\n";
    // The three ways differ in what is left at the path: the same file with new content, another
    // file in its place, or none.
    const struct {
        const char* what;
        std::function<void()> write;
        const char* select;  // what the file holds afterwards
        const char* added;
    } kCases[] = {
        {"written in place", [&] { WriteFile(path, edited); }, "1", "by hand"},
        {"replaced", [&] { ASSERT_TRUE(WriteFileAtomically(path, edited)); }, "1", "by hand"},
        {"removed", [&] { fs::remove(path); }, "0", ""},
    };
    for (const auto& c : kCases) {
        // Each case starts from the same file, and it has to be written before the ProfileIndex
        // below takes its values from it.
        WriteFile(path, kMouseIndex);
        ProfileIndex index(DeviceKind::Mouse);
        ASSERT_TRUE(index.Held());
        // Proves that the index was read before the outside write, so the values it holds are out
        // of date by the time Change runs.
        EXPECT_EQ(ProfileName(index.Values(), kMouseDeviceSet, 2), "gamma");
        c.write();
        // The change is applied to what the file holds now, not to the values read earlier. The
        // count is set as well because the removed case has none left.
        EXPECT_TRUE(index.Change([](IniFile& file) {
            return file.SetString(kMouseDeviceSet.nameSection, "2", "delta") &&
                   file.SetString(kMouseDeviceSet.countSection, "count", "3");
        })) << c.what;
        // Read afresh from disk, to check the file itself and not the value the index object
        // keeps.
        const IniFile now(path);
        EXPECT_EQ(ProfileName(now, kMouseDeviceSet, 2), "delta") << c.what;
        // After an edit, select=1 survives from the fixture. After the removal no such key exists
        // and the fallback "0" comes back; writing the old values out again would give "1" here.
        EXPECT_EQ(now.GetString(kMouseDeviceSet.selectSection, "select", "0"), c.select) << c.what;
        EXPECT_EQ(now.GetString("SOMETHINGELSE", "added"), c.added) << c.what;
        EXPECT_EQ(index.Values(), now) << c.what;  // the value is the file as written
    }
}

}  // namespace
}  // namespace tavrix
