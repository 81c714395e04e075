// Folder lookup on Linux: XDG user directories, /proc/self/exe, mkdir -p, case-blind names.
#include "platform/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/ascii.h"

namespace tavrix {
namespace {

// Works out the program's folders, asking environment variables first and the system after them,
// and creates folders or finds files in them. The documents folder comes from user-dirs.dirs under
// ConfigHome, user data hangs below it, and the program's configuration has its own folder under
// ConfigHome. A variable that is set but empty counts as unset. Nothing is cached, so each call
// reads the environment and the disk again. Apart from HomeFolder, the exported functions that
// build paths turn exceptions into an empty string or false, so callers must test for that before
// they append to a result.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Stops at one character so that the root survives: "/a//" becomes "/a", but "///" becomes "/".
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// Works on the text alone: "/usr/bin" gives "/usr", "/usr" gives "/", and a path without a slash
// gives an empty string. A trailing slash has to be gone already, since "/usr/" would give "/usr".
std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ConfigHome(const std::string& home) {
    // Relative values are invalid for XDG variables and must be ignored.
    const std::string xdg = Env("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/') return WithoutTrailingSlashes(xdg);
    return home + "/.config";
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: shell syntax, "$HOME/..." or an
// absolute path, quotes and backslash escapes. Like the shell, the last valid line wins.
std::string DocumentsFromUserDirs(const std::string& home) {
    std::ifstream in(ConfigHome(home) + "/user-dirs.dirs", std::ios::binary);
    if (!in) return std::string();
    std::string found;
    std::string line;
    int lines = 0;
    // The count bounds the work on a huge file: at most 9999 lines are looked at.
    while (std::getline(in, line) && ++lines < 10000) {
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (!StartsWith(rest, "XDG_DOCUMENTS_DIR")) continue;
        rest.remove_prefix(17);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        // This also drops longer names with the same beginning, such as XDG_DOCUMENTS_DIR_OLD,
        // where the next character is not '='.
        if (rest.empty() || rest.front() != '=') continue;
        rest.remove_prefix(1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);

        std::string value;
        const bool quoted = !rest.empty() && rest.front() == '"';
        if (quoted) rest.remove_prefix(1);
        // A quoted value must reach its closing quote, otherwise the line is skipped and an
        // earlier valid one stands. An unquoted value has nothing to close.
        bool closed = !quoted;
        for (size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            // The character after a backslash is taken literally, so \" does not end a quoted
            // value. A backslash at the very end of the line is kept as it is.
            if (c == '\\' && i + 1 < rest.size()) {
                value += rest[++i];
            } else if (quoted && c == '"') {
                closed = true;
                break;
            } else if (!quoted && (c == ' ' || c == '\t' || c == '#' || c == '\r')) {
                break;
            } else {
                value += c;
            }
        }
        if (!closed) continue;
        // $HOME is expanded only when it stands alone or a slash follows, so "$HOMEDIR" is not.
        // With home "/home/u", "$HOME/Docs" leaves "/Docs" after the five characters and gives
        // "/home/u/Docs". Other relative values leave found unchanged.
        if (StartsWith(value, "$HOME") && (value.size() == 5 || value[5] == '/')) {
            found = WithoutTrailingSlashes(home + value.substr(5));
        } else if (!value.empty() && value.front() == '/') {
            found = WithoutTrailingSlashes(value);
        }
    }
    return found;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (home.empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* result = nullptr;
        // getpwuid_r also returns 0 when the user has no entry, so result is checked too. pw_dir
        // points into buffer and must be copied before buffer goes out of scope.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir) {
            home = result->pw_dir;
        }
    }
    if (home.empty()) home = "/";
    return WithoutTrailingSlashes(home);
}

std::string DocumentsFolder() {
    try {
        const std::string home = HomeFolder();
        std::string documents = DocumentsFromUserDirs(home);
        // A home of "/" is left out, which gives "/Documents" and not "//Documents".
        if (documents.empty()) documents = (home == "/" ? "" : home) + "/Documents";
        return documents;
    } catch (...) {
        return std::string();
    }
}

std::string UserDataFolder() {
    try {
        const std::string overridden = Env("TAVRIX_DATA_DIR");
        if (!overridden.empty()) return WithoutTrailingSlashes(overridden);
        const std::string documents = DocumentsFolder();
        // An empty folder stays empty; appending to it would name a folder at the root of the file
        // system.
        return documents.empty() ? std::string() : documents + "/QZ418";
    } catch (...) {
        return std::string();
    }
}

std::string ConfigFolder() {
    try {
        const std::string config = ConfigHome(HomeFolder());
        return (config == "/" ? "" : config) + "/tavrix";
    } catch (...) {
        return std::string();
    }
}

std::string UserConfigFolder() {
    try {
        const std::string config = ConfigHome(HomeFolder());
        return config == "/" ? "" : config;
    } catch (...) {
        return std::string();
    }
}

std::string ExecutableFolder() {
    try {
        std::vector<char> buffer(4096);
        for (;;) {
            const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0) return std::string();
            // readlink reports no truncation, so a result that fills the buffer may be cut short.
            // The buffer then doubles from 4096 up to 65536, and a link that fills even that gives
            // an empty string.
            if (static_cast<size_t>(n) < buffer.size()) {
                std::string exe(buffer.data(), static_cast<size_t>(n));
                // An executable replaced while running (an upgrade) reads back with this.
                constexpr std::string_view kDeleted = " (deleted)";
                if (exe.size() > kDeleted.size() &&
                    std::string_view(exe).substr(exe.size() - kDeleted.size()) == kDeleted) {
                    exe.resize(exe.size() - kDeleted.size());
                }
                return Parent(exe);
            }
            if (buffer.size() >= 65536) return std::string();
            buffer.resize(buffer.size() * 2);
        }
    } catch (...) {
        return std::string();
    }
}

std::string InstallationFolder() {
    try {
        const std::string overridden = Env("TAVRIX_INSTALL_DIR");
        if (!overridden.empty()) return WithoutTrailingSlashes(overridden);
        return FindInstallationFolder(ExecutableFolder());
    } catch (...) {
        return std::string();
    }
}

std::string FindInstallationFolder(const std::string& executableFolder) {
    try {
        const std::string exe = WithoutTrailingSlashes(executableFolder);
        if (exe.empty()) return std::string();
        const std::string parent = Parent(exe);
        // The order decides which folder wins. For "/opt/app/bin" it is that folder, then
        // "/opt/app", then "/opt/app/share/tavrix".
        std::vector<std::string> candidates{exe};
        if (!parent.empty()) {
            candidates.push_back(parent);
            candidates.push_back((parent == "/" ? "" : parent) + "/share/tavrix");
        }
        for (const std::string& folder : candidates) {
            if (IsRegularFile(Join(folder, "skin/res.xml"))) return folder;
        }
        return std::string();
    } catch (...) {
        return std::string();
    }
}

bool MakeFolders(const std::string& path) {
    try {
        if (path.empty()) return false;
        size_t pos = 0;
        while (pos != std::string::npos) {
            // Each round makes one longer prefix: "/a/b" gives "/a" and then, once find returns
            // npos, the whole path. Searching from pos + 1 passes over the slash found last time,
            // and over a leading one.
            pos = path.find('/', pos + 1);
            const std::string prefix = path.substr(0, pos);
            if (prefix.empty() || prefix.back() == '/') continue;  // doubled slashes
            if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
                // A missing permission on an existing parent is fine; the final check decides.
                if (errno != EACCES && errno != EPERM && errno != EROFS) return false;
            }
        }
        // EEXIST is also what mkdir reports for a plain file of that name, so only this check
        // tells whether path is a folder.
        return IsFolder(path);
    } catch (...) {
        return false;
    }
}

std::string FindFileIgnoringCase(const std::string& folder, std::string_view name) {
    try {
        // The name is checked before it is joined, so "../x" never reaches the disk.
        if (folder.empty() || !IsSafeFileName(name)) return std::string();
        const std::string exact = Join(folder, name);
        struct stat st {};
        // lstat does not follow links, so a dangling link with the exact name still counts as
        // found.
        if (::lstat(exact.c_str(), &st) == 0) return exact;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return std::string();
        std::string best;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view entryName(entry->d_name);
            // readdir promises no order, so the smallest name is kept: for "a.xml" with "A.xml"
            // and "a.XML" present, "A.xml" wins on every run.
            if (ascii::SameName(entryName, name) && (best.empty() || entryName < best)) {
                best = entryName;
            }
        }
        ::closedir(dir);
        return best.empty() ? std::string() : Join(folder, best);
    } catch (...) {
        return std::string();
    }
}

bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes would be negative without this cast and be refused as
        // below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

}  // namespace tavrix
