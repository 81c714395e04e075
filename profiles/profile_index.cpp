// Index file reads with the "0" defaults, and its writes, each an atomic replace.
#include "profiles/profile_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/ascii.h"
#include "platform/ini_file.h"
#include "platform/log.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_files.h"

namespace tavrix {
namespace {

constexpr const char* kCountKey = "count";
constexpr const char* kSelectKey = "select";
constexpr const char* kDefaultValue = "0";
constexpr std::string_view kDefaultMark = ":default";

// Guards the index files of this process; the file locks below are owned by whichever
// thread holds it, so their counts need no lock of their own.
std::recursive_mutex g_indexWriteLock;
struct FileLock {
    int depth = 0;
    int fd = -1;
    bool held = false;
};
FileLock g_fileLocks[3];

constexpr int kFileLockWaitMs = 10000;

FileLock& FileLockOf(DeviceKind kind) {
    return g_fileLocks[kind == DeviceKind::Keyboard ? 0 : kind == DeviceKind::Mouse ? 1 : 2];
}

// Opens and flocks the kind's lock file, waiting a bounded time for another process: its
// descriptor, held true. A file that cannot be made or locked gives -1 with held true (only
// this process is kept out); no folder, or a wait that ran out, -1 with held false.
int LockIndexFile(DeviceKind kind, bool& held) {
    held = false;
    const std::string folder = DeviceFolder(kind);
    if (folder.empty()) return -1;
    const std::string path = folder + ".index.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LogDebug("profile index: cannot open %s", path.c_str());
        held = true;
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileLockWaitMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held = true;
            return fd;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            LogDebug("profile index: flock %s failed", path.c_str());
            held = true;
            ::close(fd);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            LogDebug("profile index: %s stayed locked by another process", path.c_str());
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

std::string Key(int k) { return std::to_string(k); }

}  // namespace

int ProfileCount(const IniFile& index, const ProfileSet& set) {
    const int n = index.GetInt(set.countSection, kCountKey, 0);
    return std::clamp(n, 0, kMaxProfileCount);
}

std::string ProfileName(const IniFile& index, const ProfileSet& set, int k) {
    return index.GetString(set.nameSection, Key(k), kDefaultValue);
}

std::vector<std::string> ProfileNames(const IniFile& index, const ProfileSet& set) {
    std::vector<std::string> names;
    const int n = ProfileCount(index, set);
    names.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) names.push_back(ProfileName(index, set, k));
    return names;
}

int SelectedProfile(const IniFile& index, const ProfileSet& set) {
    return std::max(index.GetInt(set.selectSection, kSelectKey, 0), 0);
}

ProfileLink ProfileLinkOf(const IniFile& index, const ProfileSet& set, int k) {
    ProfileLink link;
    link.flag = index.GetInt(set.linkSection, Key(k), 0);
    link.path = index.GetString(set.processSection, Key(k), kDefaultValue);
    const size_t separator = link.path.find_last_of("/\\");
    link.programName = separator == std::string::npos ? link.path : link.path.substr(separator + 1);
    link.pathWithoutSeparator = link.flag != 0 && separator == std::string::npos;
    return link;
}

KeyTableModel ProfileKeyModel(const IniFile& index, const ProfileSet& set, int k) {
    if (!set.keyModelSection) return {};
    const std::string value = index.GetString(set.keyModelSection, Key(k), "");
    std::string_view id = value;
    const bool isDefault = id.size() > kDefaultMark.size() && id.ends_with(kDefaultMark);
    if (isDefault) id.remove_suffix(kDefaultMark.size());
    if (id.empty() || id.size() > 4) return {};
    uint16_t productId = 0;
    for (const char c : id) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return {};
        productId = static_cast<uint16_t>(productId * 16 + digit);
    }
    return productId ? KeyTableModel{productId, isDefault} : KeyTableModel{};
}

bool SetProfileKeyModel(IniFile& index, const ProfileSet& set, int k, const KeyTableModel& model) {
    if (!set.keyModelSection) return false;
    if (model.productId == 0) {
        index.DeleteKey(set.keyModelSection, Key(k));
        return true;
    }
    char id[5];
    std::snprintf(id, sizeof id, "%04X", static_cast<unsigned>(model.productId));
    std::string value = id;
    if (model.isDefault) value += kDefaultMark;
    return index.SetString(set.keyModelSection, Key(k), value);
}

bool RemoveProfileFromIndex(IniFile& index, const ProfileSet& set, int k) {
    const int n = ProfileCount(index, set);
    if (k < 0 || k >= n) return false;
    const bool moveProcesses = !ProcessSectionShared(set);
    std::vector<std::string> names, links, processes;
    std::vector<KeyTableModel> keyModels;
    for (int i = 0; i < n; ++i) {
        if (i == k) continue;
        names.push_back(ProfileName(index, set, i));
        keyModels.push_back(ProfileKeyModel(index, set, i));
        links.push_back(index.GetString(set.linkSection, Key(i), kDefaultValue));
        processes.push_back(index.GetString(set.processSection, Key(i), kDefaultValue));
    }
    index.SetInt(set.countSection, kCountKey, n - 1);
    for (int i = 0; i < n - 1; ++i) {
        const size_t at = static_cast<size_t>(i);
        index.SetString(set.nameSection, Key(i), names[at]);
        index.SetString(set.linkSection, Key(i), links[at]);
        if (moveProcesses) index.SetString(set.processSection, Key(i), processes[at]);
        if (set.keyModelSection) SetProfileKeyModel(index, set, i, keyModels[at]);
    }
    index.DeleteKey(set.nameSection, Key(n - 1));
    index.DeleteKey(set.linkSection, Key(n - 1));
    if (moveProcesses) index.DeleteKey(set.processSection, Key(n - 1));
    if (set.keyModelSection) index.DeleteKey(set.keyModelSection, Key(n - 1));
    return true;
}

std::string ProfileIndexPath(DeviceKind kind) {
    const std::string folder = DeviceFolder(kind);
    if (folder.empty()) return std::string();
    const char* file = kind == DeviceKind::Keyboard ? kKeyboardDeviceSet.indexFile
                       : kind == DeviceKind::Mouse  ? kMouseDeviceSet.indexFile
                                                    : kMousepadLightSet.indexFile;
    // A file brought over from Windows may be spelled "MSPROFILE.INI".
    return ResolveFileIgnoringCase(folder + file);
}

namespace {

// A file that holds text but none of the kind's sections is no index (binary garbage, some
// other file in its place); one that could not be read at all is left to LoadFailed().
bool DamagedIndex(const IniFile& index, DeviceKind kind) {
    if (index.LoadFailed() || index.ToText().empty()) return false;
    for (const ProfileSet& set : kProfileSets) {
        if (set.kind != kind) continue;
        for (const char* section : {set.countSection, set.nameSection, set.selectSection, set.linkSection,
                                    set.processSection, set.keyModelSection})
            if (section && index.HasSection(section)) return false;
    }
    return true;
}

// The lists of the sets prepared at start-up, from the blobs in the folder (names in order,
// none linked, the first selected), into an empty index.
void IndexFromBlobs(DeviceKind kind, IniFile& index) {
    std::error_code ec;
    for (const ProfileSet& set : kProfileSets) {
        if (set.kind != kind || !DefaultBlobName(set, false)) continue;
        std::vector<std::string> names;
        const std::string_view ext = set.extension;
        try {
            for (const auto& entry : std::filesystem::directory_iterator(DeviceFolder(kind), ec)) {
                const std::string file = entry.path().filename().string();
                if (file.size() <= ext.size() || !entry.is_regular_file(ec)) continue;
                const std::string name = file.substr(0, file.size() - ext.size());
                if (ascii::SameName(std::string_view(file).substr(name.size()), ext) && IsSafeProfileName(name))
                    names.push_back(name);
            }
        } catch (...) {
            // A folder that cannot be listed to the end gives what was found.
        }
        std::sort(names.begin(), names.end());
        if (names.size() > static_cast<size_t>(kMaxProfileCount)) names.resize(kMaxProfileCount);
        index.SetInt(set.countSection, kCountKey, static_cast<int>(names.size()));
        for (size_t k = 0; k < names.size(); ++k) {
            index.SetString(set.nameSection, Key(static_cast<int>(k)), names[k]);
            index.SetString(set.linkSection, Key(static_cast<int>(k)), kDefaultValue);
        }
        index.SetInt(set.selectSection, kSelectKey, 0);
    }
}

std::atomic<unsigned> g_indexReads{0};

IniFile ReadIndexFile(const std::string& path) {
    g_indexReads.fetch_add(1, std::memory_order_relaxed);
    return IniFile(path);
}

// The index at path, a damaged one kept aside and rebuilt from the blobs.
IniFile LoadIndexAt(DeviceKind kind, const std::string& path) {
    if (path.empty()) return IniFile();
    IniFile index = ReadIndexFile(path);
    if (!DamagedIndex(index, kind)) return index;
    // The damaged file is kept aside, never written over, and the list comes back from the
    // blobs; without the lock, or when it cannot be moved, the rebuilt list is only read.
    const ProfileIndexLock lock(kind);
    IniFile again = ReadIndexFile(path);
    if (!DamagedIndex(again, kind)) return again;  // another writer mended it meanwhile
    const std::string aside = lock.Held() ? KeepDamagedFileAside(path) : std::string();
    IniFile rebuilt = aside.empty() ? IniFile::FromText("") : IniFile(path);  // no path: never saved
    IndexFromBlobs(kind, rebuilt);
    if (aside.empty()) return rebuilt;
    rebuilt.Save();
    NoteKeptAside(true, aside);
    return rebuilt;
}

}  // namespace

unsigned ProfileIndexReads() { return g_indexReads.load(std::memory_order_relaxed); }

IniFile LoadProfileIndex(DeviceKind kind) { return LoadIndexAt(kind, ProfileIndexPath(kind)); }

int ReadProfileCount(const ProfileSet& set) { return ProfileCount(LoadProfileIndex(set.kind), set); }

std::string ReadProfileName(const ProfileSet& set, int k) { return ProfileName(LoadProfileIndex(set.kind), set, k); }

std::vector<std::string> ReadProfileNames(const ProfileSet& set) {
    return ProfileNames(LoadProfileIndex(set.kind), set);
}

int ReadSelectedProfile(const ProfileSet& set) { return SelectedProfile(LoadProfileIndex(set.kind), set); }

ProfileLink ReadProfileLink(const ProfileSet& set, int k) { return ProfileLinkOf(LoadProfileIndex(set.kind), set, k); }

KeyTableModel ReadProfileKeyModel(const ProfileSet& set, int k) {
    return ProfileKeyModel(LoadProfileIndex(set.kind), set, k);
}

ProfileIndexLock::ProfileIndexLock(DeviceKind kind) : m_kind(kind) {
    g_indexWriteLock.lock();
    FileLock& file = FileLockOf(kind);
    if (file.depth++ == 0) file.fd = LockIndexFile(kind, file.held);
    m_held = file.held;
}

ProfileIndexLock::~ProfileIndexLock() {
    FileLock& file = FileLockOf(m_kind);
    if (--file.depth == 0) {
        if (file.fd >= 0) ::close(file.fd);  // releases the flock
        file.fd = -1;
        file.held = false;
    }
    g_indexWriteLock.unlock();
}

namespace {

ProfileIndex::FileStamp StampOf(const std::string& path) {
    struct stat st {};
    ProfileIndex::FileStamp stamp;
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.changed = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    stamp.regular = S_ISREG(st.st_mode);
    return stamp;
}

}  // namespace

ProfileIndex::ProfileIndex(DeviceKind kind, Use use) : m_kind(kind) {
    try {
        m_path = ProfileIndexPath(kind);
        if (m_path.empty()) return;
        if (use == Use::Write) m_lock.emplace(kind);
        // Taken before the read: a write that comes between makes the stamp differ, never the
        // values stale under a stamp that matches.
        m_stamp = StampOf(m_path);
        m_values = LoadIndexAt(kind, m_path);
    } catch (...) {
        m_values = IniFile();
    }
}

bool ProfileIndex::Change(const std::function<bool(IniFile&)>& edit) {
    // An unreadable file is left as it is rather than replaced by only the new keys.
    if (!Held() || m_path.empty() || m_values.LoadFailed()) return false;
    try {
        IniFile changed = m_values;
        if (!edit(changed)) return false;
        // A selection stored again, as every arrival and every watcher pass does, leaves the
        // file alone: no write, no flush to disk.
        const FileStamp now = StampOf(m_path);
        if (changed == m_values && now.regular) return true;
        if (now != m_stamp) {
            // Written meanwhile outside the lock: this operation's keys go onto what it holds now.
            IniFile current = LoadIndexAt(m_kind, m_path);
            if (current.LoadFailed()) return false;
            current.ApplyChanges(m_values, changed);
            changed = std::move(current);
        }
        if (!changed.Save()) return false;
        m_stamp = StampOf(m_path);
        m_values = std::move(changed);
        return true;
    } catch (...) {
        return false;
    }
}

bool EditProfileIndex(DeviceKind kind, const std::function<bool(IniFile&)>& edit) {
    try {
        ProfileIndex index(kind);
        return index.Change(edit);
    } catch (...) {
        return false;
    }
}

namespace {

bool WriteOne(const ProfileSet& set, const char* section, const std::string& key, std::string_view value) {
    return EditProfileIndex(set.kind, [&](IniFile& index) { return index.SetString(section, key, value); });
}

}  // namespace

bool WriteProfileCount(const ProfileSet& set, int count) {
    return WriteOne(set, set.countSection, kCountKey, std::to_string(count));
}

bool WriteProfileName(const ProfileSet& set, int k, std::string_view name) {
    return WriteOne(set, set.nameSection, Key(k), name);
}

bool WriteSelectedProfile(const ProfileSet& set, int k) {
    return WriteOne(set, set.selectSection, kSelectKey, std::to_string(k));
}

bool WriteLinkFlag(const ProfileSet& set, int k, std::string_view flag) {
    return WriteOne(set, set.linkSection, Key(k), flag);
}

bool WriteLinkPath(const ProfileSet& set, int k, std::string_view path) {
    return WriteOne(set, set.processSection, Key(k), path);
}

bool WriteProfileKeyModel(const ProfileSet& set, int k, const KeyTableModel& model) {
    if (!set.keyModelSection) return false;
    return EditProfileIndex(set.kind, [&](IniFile& index) { return SetProfileKeyModel(index, set, k, model); });
}

}  // namespace tavrix
