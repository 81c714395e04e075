// Several processes on one data folder: tavrixctl imports run side by side with the window's
// own profile operations (run here in the test's process), and none of them loses an entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "profiles/profile_blob.h"
#include "profiles/profile_files.h"
#include "profiles/profile_index.h"
#include "profiles/profile_set.h"
#include "profiles/profile_transfer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "tools/defaultgen/default_blobs.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

class ProfileConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.Valid());
        fs::create_directories(Install());
        for (const DefaultBlob& blob : MakeDefaultBlobs()) {
            std::ofstream(Install() + "/" + blob.fileName, std::ios::binary)
                << MakeProfileBlob(blob.payload.data(), blob.payload.size(), blob.kindCode);
            if (blob.kindCode == kMouseDeviceSet.kindCode && blob.payload.size() == kMouseDeviceSet.payloadBytes)
                m_payload = blob.payload;
        }
        ASSERT_FALSE(m_payload.empty());
        // Set before any thread starts: the spawned tools inherit them.
        ::setenv("TAVRIX_INSTALL_DIR", Install().c_str(), 1);
        ::setenv("TAVRIX_DATA_DIR", m_root.File("data").c_str(), 1);
        // A runtime folder of its own: no window of the user's or of another test gets the commands.
        fs::create_directories(m_root.File("runtime"));
        ::setenv("XDG_RUNTIME_DIR", m_root.File("runtime").c_str(), 1);
        ASSERT_EQ(PrepareProfileSet(kMouseDeviceSet, Install(), false).result, kProfileOk);
    }

    std::string Install() const { return m_root.File("install"); }

    // An exported mouse profile of that name whose payload ends in the two marks.
    std::string ExportFile(const std::string& file, const std::string& name, uint8_t a, uint8_t b) {
        std::vector<uint8_t> payload = m_payload;
        payload[payload.size() - 1] = a;
        payload[payload.size() - 2] = b;
        ExportedProfile p;
        p.set = &kMouseDeviceSet;
        p.name = name;
        p.blob = MakeProfileBlob(payload.data(), payload.size(), kMouseDeviceSet.kindCode);
        const std::string path = m_root.File(file);
        std::ofstream(path, std::ios::binary) << PackProfile(p);
        m_blobs[path] = p.blob;
        return path;
    }

    pid_t StartImport(const std::string& path, const std::string& log) {
        return testing::Spawn({TAVRIX_CTL, "profile", "import", "ms-device", path}, m_root.File(log),
                              m_root.File(log + ".out"));
    }

    // The blob stored under the name, as the index spells it; empty when the index has none.
    static std::string StoredBlob(const std::string& name) {
        if (FindProfileEntry(kMouseDeviceSet, name) < 0) return std::string();
        return testing::ReadWholeFile(ProfileBlobPath(kMouseDeviceSet, name));
    }

    testing::TempFolder m_root{"tavrix-concurrency"};
    std::vector<uint8_t> m_payload;
    std::map<std::string, std::string> m_blobs;  // export file -> the blob inside it
};

// Guards the lost update of an index that two processes read, change and write back: two
// loops of tavrixctl imports and the window's "new profile" at the same time each keep every
// entry they reported, with its bytes.
TEST_F(ProfileConcurrencyTest, ParallelImportsAndNewProfilesKeepEveryEntry) {
    constexpr int kPerLoop = 40;
    struct Import {
        std::string name, file;
        int status = -1;
        std::string err;
    };
    std::vector<Import> loops[2];
    for (int loop = 0; loop < 2; ++loop)
        for (int i = 0; i < kPerLoop; ++i) {
            const std::string name = "loop" + std::to_string(loop) + "-" + std::to_string(i);
            loops[loop].push_back({name,
                                   ExportFile(name + kExportExtension, name, static_cast<uint8_t>(i),
                                              static_cast<uint8_t>(loop + 1)),
                                   -1,
                                   {}});
        }
    std::atomic<int> done{0};  // imports ended so far, of both loops
    std::vector<std::thread> runners;
    for (int loop = 0; loop < 2; ++loop)
        runners.emplace_back([&, loop] {
            for (Import& import : loops[loop]) {
                const std::string log = "err" + std::to_string(loop);
                import.status = testing::WaitExit(StartImport(import.file, log), 60000);
                import.err = testing::ReadWholeFile(m_root.File(log));
                ++done;
            }
        });
    // The window's own writer meanwhile: a new profile after every second import.
    std::vector<std::string> created;
    std::thread window([&] {
        for (int c = 0; c < kPerLoop; ++c) {
            testing::WaitFor([&] { return done.load() >= 2 * c; }, 60000);
            const ProfileOutcome made = CreateProfile(kMouseDeviceSet, Install(), false);
            EXPECT_EQ(made.result, kProfileOk) << made.file;
            if (made.result == kProfileOk) created.push_back(made.name);
        }
    });
    for (std::thread& t : runners) t.join();
    window.join();

    int imported = 0;
    for (const auto& loop : loops)
        for (const Import& import : loop) {
            SCOPED_TRACE(import.name);
            EXPECT_EQ(import.status, 0) << import.err;
            if (import.status != 0) continue;
            ++imported;
            EXPECT_EQ(StoredBlob(import.name), m_blobs[import.file]);
        }
    const std::vector<std::string> names = ReadProfileNames(kMouseDeviceSet);
    const std::set<std::string> listed(names.begin(), names.end());
    EXPECT_EQ(listed.size(), names.size()) << "a name listed twice";
    for (const std::string& name : created) EXPECT_TRUE(listed.count(name)) << name;
    EXPECT_EQ(names.size(), 1 + static_cast<size_t>(imported) + created.size());
}

// Guards an import that writes its blob before it claims the name: of two imports of one new
// name with different contents, one exits 0 and the other 7, and the winner's bytes stay.
TEST_F(ProfileConcurrencyTest, TwoImportsOfOneNameHaveOneWinnerWhoseBytesStay) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "race" + std::to_string(round);
        const std::string files[2] = {ExportFile(name + "-a" + kExportExtension, name, 1, static_cast<uint8_t>(round)),
                                      ExportFile(name + "-b" + kExportExtension, name, 2, static_cast<uint8_t>(round))};
        const pid_t pids[2] = {StartImport(files[0], "a.err"), StartImport(files[1], "b.err")};
        const int status[2] = {testing::WaitExit(pids[0], 60000), testing::WaitExit(pids[1], 60000)};
        ASSERT_TRUE((status[0] == 0 && status[1] == 7) || (status[0] == 7 && status[1] == 0))
            << status[0] << " " << status[1];
        const int winner = status[0] == 0 ? 0 : 1;
        EXPECT_EQ(StoredBlob(name), m_blobs[files[winner]]);
        EXPECT_NE(testing::ReadWholeFile(m_root.File(winner == 0 ? "b.err" : "a.err")).find("exists"),
                  std::string::npos);
    }
    EXPECT_EQ(ReadProfileCount(kMouseDeviceSet), 11);
}

}  // namespace
}  // namespace tavrix
