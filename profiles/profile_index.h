// The index file of a device kind: count, names, selection, links and programs of its sets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"
#include "profiles/profile_set.h"

namespace tavrix {

// A count above this is taken as damage and read as this many: a count of a billion with
// no names would otherwise list a billion profiles "0".
constexpr int kMaxProfileCount = 1000;

// The link display of profile k.
struct ProfileLink {
    int flag = 0;             // the link flag as a decimal number; not 0 shows as linked
    std::string path;         // the process section's value ("0" when missing)
    std::string programName;  // path after its last '/' or '\\'; the whole path without one
    // Linked, but the path holds no separator. Such a link is still shown and the profile is
    // still selected and loaded; the caller may point it out to the user.
    bool pathWithoutSeparator = false;
};

// Reading from a parsed index. Every value is read with the default "0": a missing count
// means no profiles, a missing select means profile 0, a missing name reads as "0". A count
// that is negative or not a number reads 0, one above kMaxProfileCount reads that limit; a
// negative select reads 0 (a select past the list is returned as it stands).
int ProfileCount(const IniFile& index, const ProfileSet& set);
std::string ProfileName(const IniFile& index, const ProfileSet& set, int k);
std::vector<std::string> ProfileNames(const IniFile& index, const ProfileSet& set);
int SelectedProfile(const IniFile& index, const ProfileSet& set);
ProfileLink ProfileLinkOf(const IniFile& index, const ProfileSet& set, int k);

// The keyboard model profile k's key table was made for, from the set's key-model section:
// the product id in hex, followed by ":default" while the table is that model's default as
// the program put it there. A missing or unreadable value, or a set without the section,
// reads as not known (product id 0).
KeyTableModel ProfileKeyModel(const IniFile& index, const ProfileSet& set, int k);
// Stores it; a model not known removes the key. False for a set without the section.
bool SetProfileKeyModel(IniFile& index, const ProfileSet& set, int k, const KeyTableModel& model);

// Removes profile k of the set's n = ProfileCount profiles from a parsed index: count n - 1;
// names, link flags and programs of the later profiles move down by one (each read with
// default "0"), the keys of number n - 1 are removed. A process section that another set
// shares is left alone, so that the other set's links do not move. Other sections stay as
// they are. False, with nothing changed, when k is not a profile of the list.
bool RemoveProfileFromIndex(IniFile& index, const ProfileSet& set, int k);

// The same readings from the index file, loaded at each call (a file being replaced by
// another writer is read whole, old or new).
std::string ProfileIndexPath(DeviceKind kind);  // DeviceFolder + index file; empty if none
IniFile LoadProfileIndex(DeviceKind kind);
// How many times this process has read an index file so far (a damaged one read again under
// the lock counts twice): for tests that an operation reads the index once.
unsigned ProfileIndexReads();
int ReadProfileCount(const ProfileSet& set);
std::string ReadProfileName(const ProfileSet& set, int k);
std::vector<std::string> ReadProfileNames(const ProfileSet& set);
int ReadSelectedProfile(const ProfileSet& set);
ProfileLink ReadProfileLink(const ProfileSet& set, int k);
KeyTableModel ReadProfileKeyModel(const ProfileSet& set, int k);

// Key-by-key writes; each loads the file, changes one key and replaces the file atomically.
// False when the file could not be read (it is then left alone) or written.
bool WriteProfileCount(const ProfileSet& set, int count);
bool WriteProfileName(const ProfileSet& set, int k, std::string_view name);
bool WriteSelectedProfile(const ProfileSet& set, int k);
bool WriteLinkFlag(const ProfileSet& set, int k, std::string_view flag);
bool WriteLinkPath(const ProfileSet& set, int k, std::string_view path);
bool WriteProfileKeyModel(const ProfileSet& set, int k, const KeyTableModel& model);

// Holds the index of a kind and its blobs for the calling thread: other threads of this
// process wait on a lock, other processes on an flock of the hidden file ".index.lock" in the
// kind's folder. Taken by every ProfileIndex made for writing; an operation that reads the index, writes
// files and then changes the index holds one around the whole, so that what it checked is
// still true when it writes. Nests on one thread. Never hold two kinds at once (another
// process may take them the other way round). A lock file that cannot be made leaves only the
// in-process lock; another process holding the file longer than about ten seconds makes
// Held() false, and the caller should then write nothing.
class ProfileIndexLock {
public:
    explicit ProfileIndexLock(DeviceKind kind);
    ~ProfileIndexLock();
    ProfileIndexLock(const ProfileIndexLock&) = delete;
    ProfileIndexLock& operator=(const ProfileIndexLock&) = delete;
    bool Held() const { return m_held; }

private:
    DeviceKind m_kind;
    bool m_held = false;
};

// The index of a kind as one value, for one operation: the file read once (a damaged one
// handled as LoadProfileIndex does), read through the functions above on Values() and
// changed through Change(). Made for writing, it holds the kind's ProfileIndexLock from the
// read to its end, so that no writer of the program comes between: what the operation found
// is still true when it writes. A write changes in the file only the keys the operation
// changed, as key-by-key writes would: should the file have been written meanwhile by
// someone who does not take turns (a text editor), it is read again and those keys are set
// on what it holds then. It is kept no longer than the operation's file work: the other
// threads' index writes, saves and arrivals wait for it (device traffic comes after it).
// Made for reading, it takes no lock (but for a damaged file) and cannot be changed.
class ProfileIndex {
public:
    enum class Use { Read, Write };
    explicit ProfileIndex(DeviceKind kind, Use use = Use::Write);
    ProfileIndex(const ProfileIndex&) = delete;
    ProfileIndex& operator=(const ProfileIndex&) = delete;

    // Made for writing, with the lock held: Change() may write.
    bool Held() const { return m_lock && m_lock->Held(); }
    const IniFile& Values() const { return m_values; }
    // The index file (empty without a data folder).
    const std::string& Path() const { return m_path; }

    // Runs edit on a copy of the values; when it returns true the copy is stored in one
    // atomic replace of the file (none when nothing changed and the file is there) and
    // becomes the values. False, with values and file as they were, when the index is not
    // held, could not be read, the edit declined or the file could not be written.
    bool Change(const std::function<bool(IniFile&)>& edit);

    // What tells that the file was replaced or written: device, inode, size, change and
    // modification times. A file that is not there has the defaults.
    struct FileStamp {
        unsigned long long device = 0, inode = 0;
        long long size = -1, modified = 0, changed = 0;
        bool regular = false;
        bool operator==(const FileStamp&) const = default;
    };

private:
    DeviceKind m_kind;
    std::optional<ProfileIndexLock> m_lock;
    std::string m_path;
    FileStamp m_stamp;  // of the file as Values() holds it
    IniFile m_values;
};

// Several changes of one index file in a single atomic replace, so that a crash never
// leaves a count that does not match its names: a ProfileIndex made for this one Change().
// Every index write of the program goes through a ProfileIndex and takes turns. False when
// the file could not be read or written, the lock stayed with another process, or the edit
// declined.
bool EditProfileIndex(DeviceKind kind, const std::function<bool(IniFile&)>& edit);

}  // namespace tavrix
