// Atomic replacement of the index files, main.ini and the profile blobs, proven byte by byte:
// a write that stops after any number of bytes, a full disk, a file size limit of the real
// kernel, and a read-only folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "profiles/profile_set.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_dac_override.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A write(2) that takes g_budget bytes in all and then fails with g_error, with a short
// write first when the budget ends inside one call: a disk filling up, or a size limit.
std::atomic<size_t> g_budget{0};
std::atomic<int> g_error{0};

ssize_t BudgetedWrite(int fd, const void* data, size_t size) {
    const size_t budget = g_budget.load();
    if (budget == 0) {
        errno = g_error.load();
        return -1;
    }
    const ssize_t n = ::write(fd, data, std::min(size, budget));
    if (n > 0) g_budget -= static_cast<size_t>(n);
    return n;
}

// While in scope, atomic writes go through BudgetedWrite.
class FailingDisk {
public:
    FailingDisk(size_t budget, int error) {
        g_budget = budget;
        g_error = error;
        SetFileWriteFunction(BudgetedWrite);
    }
    ~FailingDisk() { SetFileWriteFunction(nullptr); }
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

// One file the program replaces: where it lies, what it holds before, the write that
// replaces it and what that write produces, and whether a given text is the old file whole
// and readable the way the program reads it.
struct WrittenFile {
    const char* name;
    std::string path;
    std::function<bool()> write;
    std::string newText;
    std::function<bool(const std::string&)> oldIsWhole;
};

class AtomicFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rootFolder.Valid());
        root = rootFolder.Path();
        ::setenv("TAVRIX_DATA_DIR", root.c_str(), 1);
        SetLogEnabled(true);
        files = {IndexFile(), MainIni(), Blob()};
        for (const WrittenFile& f : files) {
            ASSERT_TRUE(f.oldIsWhole(ReadFile(f.path))) << f.name << " was not set up";
            ASSERT_FALSE(f.newText.empty()) << f.name;
        }
    }
    void TearDown() override { SetLogEnabled(false); }

    // msProfile.ini with two mouse device profiles; the write renames the second one.
    WrittenFile IndexFile() {
        EditProfileIndex(DeviceKind::Mouse, [](IniFile& index) {
            index.SetInt("PROFILEDEVICECOUNT", "count", 2);
            index.SetString("PROFILEDEVICENAME", "0", "alpha");
            index.SetString("PROFILEDEVICENAME", "1", "beta");
            index.SetInt("PROFILEDEVICESELECT", "select", 1);
            return true;
        });
        const std::string path = ProfileIndexPath(DeviceKind::Mouse);
        IniFile expected(path);
        expected.SetString("PROFILEDEVICENAME", "1", "a longer name for the second profile");
        return {"index file", path,
                [] { return WriteProfileName(kMouseDeviceSet, 1, "a longer name for the second profile"); },
                expected.ToText(),
                [](const std::string& text) {
                    const IniFile index = IniFile::FromText(text);
                    return ProfileNames(index, kMouseDeviceSet) == std::vector<std::string>{"alpha", "beta"} &&
                           SelectedProfile(index, kMouseDeviceSet) == 1;
                }};
    }

    // main.ini with a background image; the write switches the language.
    WrittenFile MainIni() {
        const std::string path = UserDataFolder() + "/main.ini";
        std::ofstream(path, std::ios::binary) << "[SKINIMAGE]\nLANGUAGE=0\nFLAGS=1\nIMAGE=bg.png\n";
        return {"main.ini", path, [path] { return WriteIniString(path, "SKINIMAGE", "LANGUAGE", "1"); },
                "[SKINIMAGE]\nLANGUAGE=1\nFLAGS=1\nIMAGE=bg.png\n",
                [](const std::string& text) {
                    const IniFile ini = IniFile::FromText(text);
                    return ini.GetInt("SKINIMAGE", "LANGUAGE", -1) == 0 &&
                           ini.GetString("SKINIMAGE", "IMAGE") == "bg.png";
                }};
    }

    // The keyboard device blob, the largest the program writes (16 + 2470 bytes).
    WrittenFile Blob() {
        const ProfileSet& set = kKeyboardDeviceSet;
        const std::string path = DeviceFolder(set.kind) + "profile1" + set.extension;
        const Bytes before = Pattern(set.payloadBytes, 1), after = Pattern(set.payloadBytes, 101);
        // Plain locals the lambdas copy: gcc wants a capture of the set, clang 14 calls it needless.
        uint8_t kindCode = set.kindCode;
        size_t payloadBytes = set.payloadBytes;
        EXPECT_TRUE(WriteProfileBlob(path, before.data(), before.size(), kindCode));
        return {"blob", path,
                [path, after, kindCode] { return WriteProfileBlob(path, after.data(), after.size(), kindCode); },
                MakeProfileBlob(after.data(), after.size(), kindCode),
                [before, payloadBytes](const std::string& text) {
                    Bytes payload(payloadBytes, 0);
                    return text.size() == 16 + payloadBytes &&
                           ParseProfileBlob(text, payload.data(), payload.size()) == kBlobRead && payload == before;
                }};
    }

    testing::TempFolder rootFolder{"tavrix-atomic"};
    std::string root;
    std::vector<WrittenFile> files;
};

// Guards the atomic replace against a write cut short at every byte: for every N below the
// new file's size, with the disk full (ENOSPC) or a size limit reached (EFBIG) after N bytes,
// the write reports failure, the old file stays whole and readable, no temporary file is left
// beside it, and the failure is logged naming the file. With room for the whole file the
// write succeeds and the file is the new one.
TEST_F(AtomicFilesTest, WriteCutShortAfterEveryByteKeepsTheOldFile) {
    for (const WrittenFile& f : files) {
        SCOPED_TRACE(f.name);
        const std::string old = ReadFile(f.path);
        const std::string folder = fs::path(f.path).parent_path().string();
        const std::set<std::string> entries = Entries(folder);
        for (const int error : {ENOSPC, EFBIG}) {
            SCOPED_TRACE(error == ENOSPC ? "disk full" : "size limit");
            size_t cut = 0;
            ::testing::internal::CaptureStderr();
            for (size_t n = 0; n < f.newText.size(); ++n) {
                bool ok = true;
                {
                    FailingDisk disk(n, error);
                    ok = f.write();
                }
                const std::string now = ReadFile(f.path);
                if (ok || now != old || !f.oldIsWhole(now) || Entries(folder) != entries) {
                    ADD_FAILURE() << "after " << n << " bytes: result " << ok << ", " << now.size()
                                  << " bytes on disk, " << Entries(folder).size() << " entries";
                    break;
                }
                ++cut;
            }
            const std::string log = ::testing::internal::GetCapturedStderr();
            const std::string line = "cannot write " + f.path + ": " + std::strerror(error);
            EXPECT_EQ(Count(log, line), cut) << log.substr(0, 400);
        }
        EXPECT_TRUE(f.write());
        EXPECT_EQ(ReadFile(f.path), f.newText);
        EXPECT_EQ(Entries(folder), entries);
    }
}

// Guards the same with the real kernel: a child process limited by RLIMIT_FSIZE to N bytes
// (its writes past the limit fail with EFBIG) writes the mousepad blob, for every N.
TEST_F(AtomicFilesTest, FileSizeLimitOfTheKernelKeepsTheOldFile) {
    const ProfileSet& set = kMousepadLightSet;
    const std::string path = DeviceFolder(set.kind) + "profile1" + set.extension;
    const Bytes before = Pattern(set.payloadBytes, 7), after = Pattern(set.payloadBytes, 77);
    ASSERT_TRUE(WriteProfileBlob(path, before.data(), before.size(), set.kindCode));
    const std::string old = ReadFile(path);
    const std::string folder = fs::path(path).parent_path().string();
    const std::set<std::string> entries = Entries(folder);
    const size_t size = MakeProfileBlob(after.data(), after.size(), set.kindCode).size();
    for (size_t n = 0; n <= size; ++n) {
        SCOPED_TRACE("limit " + std::to_string(n));
        // The child's log goes to a pipe: a file would be cut by the same limit.
        int errors[2];
        ASSERT_EQ(::pipe(errors), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::dup2(errors[1], 2) < 0) ::_exit(4);
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{n, n};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
            ::_exit(WriteProfileBlob(path, after.data(), after.size(), set.kindCode) ? 0 : 1);
        }
        ::close(errors[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::string log;
        char buffer[4096];
        for (ssize_t got; (got = ::read(errors[0], buffer, sizeof buffer)) > 0;)
            log.append(buffer, static_cast<size_t>(got));
        ::close(errors[0]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), n < size ? 1 : 0);
        EXPECT_EQ(Entries(folder), entries);
        if (n < size) {
            ASSERT_EQ(ReadFile(path), old);
            EXPECT_NE(log.find("cannot write " + path + ": " + std::strerror(EFBIG)), std::string::npos) << log;
        }
    }
    EXPECT_EQ(ReadFile(path), MakeProfileBlob(after.data(), after.size(), set.kindCode));
}

// Guards a folder the user made read-only (root included): the write fails at once, the old
// file is untouched, nothing is left in the folder, and the failure is logged.
TEST_F(AtomicFilesTest, ReadOnlyFolderKeepsTheOldFile) {
    for (const WrittenFile& f : files) {
        SCOPED_TRACE(f.name);
        const std::string old = ReadFile(f.path);
        const std::string folder = fs::path(f.path).parent_path().string();
        const std::set<std::string> entries = Entries(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        ::testing::internal::CaptureStderr();
        bool ok = true;
        {
            testing::WithoutDacOverride unprivileged;
            ok = f.write();
        }
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(ReadFile(f.path), old);
        EXPECT_EQ(Entries(folder), entries);
        EXPECT_NE(log.find("cannot create"), std::string::npos) << log;
        EXPECT_NE(log.find(f.path), std::string::npos) << log;
    }
}

// Guards the full-disk seam that tests of whole programs rely on: with TAVRIX_TEST_FULL_DISK
// naming a folder, every file written in it or below it fails as on a full disk (old file
// whole, nothing left beside it, ENOSPC logged), while a folder that only shares the start of
// its name is written as usual.
TEST_F(AtomicFilesTest, FullDiskSeamRefusesItsFolderOnly) {
    const std::string sibling = root + "-sibling";
    fs::create_directories(sibling);
    const struct {
        const char* setting;  // the variable's value; the files of every row lie below root
        bool refused;
    } cases[] = {
        {"", false},
        {"ROOT", true},
        {"ROOT/", true},
        {"ROOT/ms", true},  // the index file lies in ms/, the others do not
    };
    for (const auto& c : cases) {
        std::string setting = c.setting;
        if (setting.rfind("ROOT", 0) == 0) setting.replace(0, 4, root);
        for (const WrittenFile& f : files) {
            SCOPED_TRACE(std::string(c.setting) + " " + f.name);
            const bool refused = c.refused &&
                                 (std::string(c.setting) != "ROOT/ms" || f.path.find("/ms/") != std::string::npos);
            const std::string old = ReadFile(f.path);
            const std::string folder = fs::path(f.path).parent_path().string();
            const std::set<std::string> entries = Entries(folder);
            ::setenv("TAVRIX_TEST_FULL_DISK", setting.c_str(), 1);
            ::testing::internal::CaptureStderr();
            const bool ok = f.write();
            const std::string log = ::testing::internal::GetCapturedStderr();
            ::unsetenv("TAVRIX_TEST_FULL_DISK");
            EXPECT_EQ(ok, !refused);
            EXPECT_EQ(Entries(folder), entries);
            if (refused) {
                EXPECT_EQ(ReadFile(f.path), old);
                EXPECT_NE(log.find(std::strerror(ENOSPC)), std::string::npos) << log;
            } else {
                EXPECT_EQ(ReadFile(f.path), f.newText);
                std::ofstream(f.path, std::ios::binary) << old;  // the next row starts from it again
            }
        }
    }
    ::setenv("TAVRIX_TEST_FULL_DISK", root.c_str(), 1);
    EXPECT_TRUE(WriteFileAtomically(sibling + "/other.ini", "[A]\nb=1\n"));
    ::unsetenv("TAVRIX_TEST_FULL_DISK");
    fs::remove_all(sibling);
}

}  // namespace
}  // namespace tavrix
