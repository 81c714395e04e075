// INI parsing and writing with the private-profile rules, and the atomic file replacement.
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/ascii.h"
#include "platform/log.h"

namespace tavrix {
namespace {

// Larger files are not settings files; refusing them keeps a damaged or wrong path from
// eating memory, and LoadFailed() then protects it from being overwritten.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so that text must outlive it. Just spaces and tabs
// go; line breaks stay.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The size test keeps a lone quote from counting as both ends, and the two ends must be the same
// kind: "a' is not wrapped.
bool IsWrappedInQuotes(std::string_view s) { return s.size() >= 2 && IsQuote(s.front()) && s.front() == s.back(); }

bool HasLineBreak(std::string_view s) {
    return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
}

// A ']' would end the name early on the next load: a section a]b, written as [a]b], would come
// back as a.
bool ValidSectionName(std::string_view name) {
    return !name.empty() && name.find(']') == std::string_view::npos && !HasLineBreak(name);
}

// Names the parser would read back as something else (a section, a comment, another key).
bool ValidKeyName(std::string_view key) {
    // An '=' is refused because Parse splits at the first one: key a=b with value c would read
    // back as key a with value b=c. SetString trims the key before asking, so a leading blank
    // cannot hide a '[' or ';' from the front test.
    return !key.empty() && key.front() != '[' && key.front() != ';' && key.front() != '#' &&
           key.find('=') == std::string_view::npos && !HasLineBreak(key);
}

// The text stored for value so that GetString returns it: CR/LF become spaces, because a
// line break inside a value would let the caller's data start a new key or section.
std::string StoredValue(std::string_view value) {
    std::string flat(value);
    for (char& c : flat) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    // Trimming comes after the flattening, so a line break at the end of the value disappears
    // instead of leaving blanks behind.
    std::string trimmed(Trim(flat));
    // GetString strips one pair of matching quotes, so a value that has its own pair gets a
    // second: "a" is stored as ""a"" and read back as "a".
    if (IsWrappedInQuotes(trimmed)) {
        const char q = trimmed.front();
        trimmed = q + trimmed + q;
    }
    return trimmed;
}

// Missing and Failed are kept apart because they decide whether Save may write: a missing file may
// be created, while one that exists but could not be read must not be overwritten.
enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
        LogDebug("ini: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return ReadResult::Failed;
    }
    struct stat st {};
    // The check uses the open descriptor rather than the path, so it describes the very file that
    // is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        LogDebug("ini: %s is not a readable settings file", path.c_str());
        ::close(fd);
        return ReadResult::Failed;
    }
    out.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            LogDebug("ini: read error on %s: %s", path.c_str(), std::strerror(errno));
            ::close(fd);
            return ReadResult::Failed;
        }
        out.append(buffer, static_cast<size_t>(n));
        // The size is checked again while reading, because the file may grow after fstat or report
        // a size smaller than what it delivers.
        if (out.size() > static_cast<size_t>(kMaxFileSize)) {
            ::close(fd);
            return ReadResult::Failed;
        }
    }
    ::close(fd);
    return ReadResult::Ok;
}

// Null stands for the system's own write. WriteAll loads the pointer once per call, so a write
// under way finishes with the function it started with.
std::atomic<FileWriteFunction> g_fileWrite{nullptr};

// Loops because write may take fewer bytes than offered: if 4096 of 10000 are taken, the next turn
// offers the remaining 5904. On false, errno holds the reason, which the caller logs. Empty data
// succeeds without a call.
bool WriteAll(int fd, std::string_view data) {
    const FileWriteFunction write = g_fileWrite.load();
    while (!data.empty()) {
        const ssize_t n = write ? write(fd, data.data(), data.size()) : ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;  // a file that takes nothing would be retried for ever
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Shared by all threads, so two writes in one process get different temporary names; the pid in
// the name separates processes.
std::atomic<unsigned> g_tempCounter{0};

// Test seam for programs that tests run as their own processes: TAVRIX_TEST_FULL_DISK names a
// folder whose files (its subfolders' too) take no bytes, as on a full disk. Unset, nothing
// changes.
bool DiskFullFor(const std::string& folder) {
    const char* full = std::getenv("TAVRIX_TEST_FULL_DISK");
    if (!full || !*full) return false;
    std::string_view root(full);
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    // The character after the prefix must be a '/', or the folder must end there: /tmp/a covers
    // /tmp/a and /tmp/a/b but not /tmp/ab.
    return folder.compare(0, root.size(), root) == 0 && (folder.size() == root.size() || folder[root.size()] == '/');
}

// Writes the contents to a temporary file beside the target, flushes it and renames it over the
// target, so a reader finds either the old file or the whole new one. String allocation may throw,
// so the public callers wrap this in a try block.
bool WriteFileAtomicallyImpl(const std::string& path, std::string_view contents) {
    if (path.empty()) return false;
    // Replace what a symbolic link points to, not the link itself (dotfile managers link).
    std::string target = path;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        // Follows the whole chain of links. A link that points to nothing cannot be resolved, so
        // the write is refused and nothing is created.
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) {
            LogDebug("ini: cannot resolve link %s", path.c_str());
            return false;
        }
        target = real;
        std::free(real);
    }
    const size_t slash = target.rfind('/');
    // The three cases: a.ini gives ".", /a.ini gives "/", and /x/a.ini gives /x.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) return false;

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The temporary file must be in the target's folder because rename cannot cross
        // filesystems. The base name is cut to 180 bytes to leave room for the prefix, pid and
        // counter within the usual 255-byte limit on names.
        temp = folder + "/." + base.substr(0, 180) + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(g_tempCounter.fetch_add(1));
        // 0666 lets the umask decide the mode of a new file, as for any other file written.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // A taken name is worth another try with the next counter value; other errors, such as a
        // missing folder, would only repeat.
        if (fd < 0 && errno != EEXIST) {
            LogDebug("file: cannot create %s beside %s: %s; the old file is kept", temp.c_str(), target.c_str(),
                     std::strerror(errno));
            return false;
        }
    }
    if (fd < 0) {
        LogDebug("file: no free temporary name beside %s; the old file is kept", target.c_str());
        return false;
    }

    // Each step names what failed; the first failure ends the write with the old file intact.
    const char* failed = nullptr;
    int error = 0;
    // Saves errno at the first failure, because the later close and unlink may change it. The call
    // under test runs as the argument, so errno is still its own here.
    const auto step = [&](bool done, const char* what) {
        if (!done && !failed) {
            failed = what;
            error = errno;
        }
    };
    if (DiskFullFor(folder)) {
        // No system call has failed here, so errno is set by hand for step to pick up.
        errno = ENOSPC;
        step(false, "write");
    } else {
        step(WriteAll(fd, contents), "write");
    }
    struct stat old {};
    // With no old file the mode from open stays. Otherwise the permission bits are copied before
    // the rename, so a file with mode 0600 does not become readable to others through a save.
    if (!failed && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        step(::fchmod(fd, old.st_mode & 07777) == 0, "keep the mode of");  // as the user gave it
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (!failed) step(::fsync(fd) == 0, "flush");
    // Runs even after a failure so that the descriptor is released; its own error counts only if
    // no earlier step failed.
    step(::close(fd) == 0, "close");
    if (!failed) step(::rename(temp.c_str(), target.c_str()) == 0, "replace");
    if (failed) {
        LogDebug("file: cannot %s %s: %s; the old file is kept", failed, target.c_str(), std::strerror(error));
        ::unlink(temp.c_str());
        return false;
    }
    // Without this the rename itself may not survive a power cut.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here on the new contents are already in place: false means that the rename was not
    // confirmed on disk, not that the old file is still there.
    if (dirFd < 0) return false;
    const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;  // some filesystems refuse
    ::close(dirFd);
    return synced;
}

// Taken by WriteIniString alone. Save, SaveAs and WriteFileAtomically do not lock it, and it does
// not hold back other processes.
std::mutex g_writeMutex;

}  // namespace

void SetFileWriteFunction(FileWriteFunction write) { g_fileWrite.store(write); }

// Returns the new name, or an empty string when the file could not be moved. The names tried for
// a.ini are a.ini.damaged, then a.ini.damaged.1, up to a.ini.damaged.999.
std::string KeepDamagedFileAside(const std::string& path) {
    constexpr int kMaxAsideNames = 1000;
    try {
        for (int n = 0; n < kMaxAsideNames; ++n) {
            const std::string aside = path + ".damaged" + (n == 0 ? std::string() : "." + std::to_string(n));
            // link() refuses an existing name, so a file kept aside earlier is never replaced.
            if (::link(path.c_str(), aside.c_str()) == 0) {
                // Between link and unlink the file has both names, so its data is reachable
                // throughout. If the old name cannot be removed, the new one is taken away again
                // and the file stays where it was.
                if (::unlink(path.c_str()) == 0) return aside;
                ::unlink(aside.c_str());
                break;
            }
            if (errno == EEXIST) continue;
            LogDebug("file: cannot keep %s aside: %s", path.c_str(), std::strerror(errno));
            break;
        }
    } catch (...) {
    }
    return std::string();
}

bool WriteFileAtomically(const std::string& path, std::string_view contents) {
    try {
        return WriteFileAtomicallyImpl(path, contents);
    } catch (...) {
        return false;
    }
}

// A missing file gives an empty object that Save can write out. A failed read or an exception
// marks the object so that Save refuses.
IniFile::IniFile(std::string path) : m_path(std::move(path)) {
    try {
        std::string text;
        switch (ReadWholeFile(m_path, text)) {
        case ReadResult::Ok: Parse(text); break;
        case ReadResult::Missing: break;
        case ReadResult::Failed: m_loadFailed = true; break;
        }
    } catch (...) {
        // An exception may come halfway through Parse; the part already read is dropped so that it
        // does not pass for the whole file.
        m_preamble.clear();
        m_sections.clear();
        m_loadFailed = true;
    }
}

IniFile IniFile::FromText(std::string_view text) {
    IniFile file;
    try {
        file.Parse(text);
    } catch (...) {
        file = IniFile();
        file.m_loadFailed = true;
    }
    return file;
}

// Repeated sections and keys are kept as separate entries in file order; the lookups settle which
// one counts. Blank lines are not kept, and ToText puts its own between sections.
void IniFile::Parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t pos = 0;
    while (pos < text.size()) {
        // Either character ends a line, so CRLF shows up as a line followed by an empty one, which
        // is skipped.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;

        if (line.front() == '[') {
            const size_t close = line.find(']');
            // For "[ Main ] x" the name is Main. A '[' line with no ']' falls through and is kept
            // as plain text in the current section.
            if (close != std::string_view::npos) {
                // Text after ']' is ignored, as Windows does.
                m_sections.push_back(Section{std::string(Trim(line.substr(1, close - 1))), {}});
                continue;
            }
        } else if (line.front() != ';' && line.front() != '#') {
            // Only the first '=' splits, so a=b=c is key a with value b=c. Quotes stay in the
            // stored value, so saving writes them back unchanged.
            const size_t eq = line.find('=');
            if (eq != std::string_view::npos && !m_sections.empty()) {
                const std::string_view key = Trim(line.substr(0, eq));
                if (!key.empty()) {
                    m_sections.back().lines.push_back(Line{true, std::string(key),
                                                           std::string(Trim(line.substr(eq + 1)))});
                    continue;
                }
            }
        }
        // Comments, damaged lines and anything before the first section are kept verbatim.
        if (m_sections.empty()) {
            m_preamble.emplace_back(line);
        } else {
            m_sections.back().lines.push_back(Line{false, {}, std::string(line)});
        }
    }
}

std::string IniFile::ToText() const {
    std::string out;
    for (const std::string& line : m_preamble) {
        out += line;
        out += '\n';
    }
    for (const Section& section : m_sections) {
        if (!out.empty()) out += '\n';
        out += '[';
        out += section.name;
        out += "]\n";
        for (const Line& line : section.lines) {
            if (line.isKey) {
                out += line.key;
                out += '=';
            }
            out += line.value;
            out += '\n';
        }
    }
    // A first line that itself starts with BOM bytes would lose them to the BOM rule on the
    // next load; a real BOM in front keeps them.
    if (out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.insert(0, "\xEF\xBB\xBF");
    return out;
}

// The first section that matches wins, so keys in a later section of the same name are not found
// by lookups. The pointer is good until m_sections changes.
const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    name = Trim(name);
    for (const Section& section : m_sections) {
        if (ascii::SameName(section.name, name)) return &section;
    }
    return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
    // The cast is sound because this overload runs only on a non-const object, whose sections may
    // be changed.
    return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

// Gives the value with its quotes still on. Null means that the key is absent; a key with nothing
// after '=' gives a pointer to an empty string.
const std::string* IniFile::FindRawValue(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (!found) return nullptr;
    key = Trim(key);
    for (const Line& line : found->lines) {
        if (line.isKey && ascii::SameName(line.key, key)) return &line.value;
    }
    return nullptr;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    return FindRawValue(section, key) != nullptr;
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    const std::string* raw = FindRawValue(section, key);
    if (!raw) return std::string(defaultValue);
    if (IsWrappedInQuotes(*raw)) return raw->substr(1, raw->size() - 2);
    return *raw;
}

// Reads an optional sign and the leading digits: 12px gives 12, and abc gives 0 rather than the
// default. The default is for a missing or empty value.
int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    const std::string value = GetString(section, key);
    if (value.empty()) return defaultValue;
    size_t i = 0;
    bool negative = false;
    if (value[i] == '+' || value[i] == '-') negative = value[i++] == '-';
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + (value[i] - '0');
        // Capping at INT_MAX + 1 keeps long digit strings from overflowing n and still lets
        // -2147483648 through. Without a sign, 2147483648 passes the cap and is cut to 2147483647
        // below.
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) n = -n;
    if (n > INT_MAX) n = INT_MAX;
    return static_cast<int>(n);
}

// Changes only the object in memory; Save writes it. An existing key keeps its place and spelling,
// and the first of several duplicates is the one replaced, which is also the one GetString reads.
bool IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (!ValidSectionName(section) || !ValidKeyName(key)) return false;
    try {
        // Built before any section is touched, so running out of memory here changes nothing.
        std::string stored = StoredValue(value);
        Section* found = FindSection(section);
        if (!found) {
            m_sections.push_back(Section{std::string(section), {}});
            found = &m_sections.back();
        }
        for (Line& line : found->lines) {
            if (line.isKey && ascii::SameName(line.key, key)) {
                line.value = std::move(stored);
                return true;
            }
        }
        found->lines.push_back(Line{true, std::string(key), std::move(stored)});
        return true;
    } catch (...) {
        return false;
    }
}

bool IniFile::SetInt(std::string_view section, std::string_view key, int value) {
    return SetString(section, key, std::to_string(value));
}

// Removes every duplicate, in every section of that name. With a=1 and a=2 in one section,
// deleting just the first would make 2 the value instead of removing the key.
bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    size_t removed = 0;
    for (Section& s : m_sections) {
        if (!ascii::SameName(s.name, section)) continue;
        removed += std::erase_if(s.lines,
                                 [&](const Line& line) { return line.isKey && ascii::SameName(line.key, key); });
    }
    return removed > 0;
}

// Takes all sections of the name, since a second one would otherwise take the place of the first
// in lookups.
bool IniFile::DeleteSection(std::string_view section) {
    section = Trim(section);
    return std::erase_if(m_sections, [&](const Section& s) { return ascii::SameName(s.name, section); }) > 0;
}

// Carries the key differences between before and after into this object and leaves its other keys
// alone. If before has a=1 and b=1, after has a=2 and b=1, and this object has b=5, the result is
// a=2 and b=5. Comments are not carried over, and a section whose keys all go keeps its header.
void IniFile::ApplyChanges(const IniFile& before, const IniFile& after) {
    for (const std::string& section : after.Sections()) {
        for (const auto& [key, value] : after.Entries(section)) {
            const std::string* was = before.FindRawValue(section, key);
            // The comparison is on raw values, while value comes from Entries without its outer
            // quotes; SetString adds a pair again where one is needed. The second lookup cannot be
            // null because the key was just listed from after.
            if (!was || *was != *after.FindRawValue(section, key)) SetString(section, key, value);
        }
    }
    for (const std::string& section : before.Sections()) {
        for (const std::string& key : before.Keys(section))
            if (!after.HasKey(section, key)) DeleteKey(section, key);
    }
}

// Lists each key once, in file order and in the spelling of its first appearance; names that
// differ only in ASCII case count as one.
std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const Section* found = FindSection(section);
    if (!found) return keys;
    std::unordered_set<std::string> seen;  // index files can hold thousands of keys
    for (const Line& line : found->lines) {
        if (line.isKey && seen.insert(ascii::Lowered(line.key)).second) keys.push_back(line.key);
    }
    return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    const Section* found = FindSection(section);
    if (!found) return entries;
    std::unordered_set<std::string> seen;
    for (const Line& line : found->lines) {
        // Plain text lines are passed over before they reach the set. For a repeated key the first
        // value is kept, so the result agrees with GetString.
        if (!line.isKey || !seen.insert(ascii::Lowered(line.key)).second) continue;
        const bool quoted = IsWrappedInQuotes(line.value);
        entries.emplace_back(line.key, quoted ? line.value.substr(1, line.value.size() - 2) : line.value);
    }
    return entries;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Section& section : m_sections) {
        if (seen.insert(ascii::Lowered(section.name)).second) names.push_back(section.name);
    }
    return names;
}

bool IniFile::Save() {
    // After a failed load the object does not hold what is on disk, so saving it would wipe out
    // the user's settings.
    if (m_path.empty() || m_loadFailed) return false;
    return SaveAs(m_path);
}

// Does not look at the load flag: the caller has named the target. On success the object belongs
// to the new path, and later Save calls go there.
bool IniFile::SaveAs(const std::string& path) {
    try {
        if (!WriteFileAtomicallyImpl(path, ToText())) return false;
        m_path = path;
        m_loadFailed = false;
        return true;
    } catch (...) {
        return false;
    }
}

// Compares contents only, including comments and order; the path and the load flag play no part.
bool IniFile::operator==(const IniFile& other) const {
    return m_preamble == other.m_preamble && m_sections == other.m_sections;
}

// Loads and parses the whole file on each call, so several values are cheaper to read through one
// IniFile. An unreadable file gives the default, just as a missing key does.
std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
    try {
        return IniFile(path).GetString(section, key, defaultValue);
    } catch (...) {
        return std::string(defaultValue);
    }
}

int ReadIniInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue) {
    try {
        return IniFile(path).GetInt(section, key, defaultValue);
    } catch (...) {
        return defaultValue;
    }
}

bool WriteIniString(const std::string& path, std::string_view section, std::string_view key, std::string_view value) {
    try {
        // Two read-modify-writes of one file from this process must not drop each other's key.
        std::lock_guard lock(g_writeMutex);
        // Loaded while the lock is held, so it includes what the previous caller wrote.
        IniFile file(path);
        if (file.LoadFailed()) return false;
        // A refused section or key name stops here, before the file is written.
        return file.SetString(section, key, value) && file.Save();
    } catch (...) {
        return false;
    }
}

}  // namespace tavrix
