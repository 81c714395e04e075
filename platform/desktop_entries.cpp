/*
 * Finds the icon for a running program from the desktop entries installed on the system. Load
 * walks the "applications" folder under each data folder, ReadDesktopEntry turns each file's text
 * into icon, program and window class, and Add files the icon under several keys. IconOf then
 * tries those keys from the most to the least exact. Folder order matters throughout: the user's
 * own folder is read first, and the first entry to claim a key keeps it.
 */
#include "platform/desktop_entries.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/ascii.h"

namespace tavrix {

namespace {

// Load tests the file size against this before reading, and ReadDesktopEntry tests the text again
// for callers that bring their own.
constexpr size_t kMaxEntryBytes = 64 * 1024;  // a desktop entry with every translation is far smaller
constexpr size_t kMaxEntries = 20000;         // files read from all folders together

// The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would otherwise be
// negative and count as control characters.
bool NoControlCharacters(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A string value of the entry group, untranslated; empty when missing.
std::string Value(GKeyFile* file, const char* key) {
    // GLib hands over an allocated string, which the unique_ptr frees once it has been copied; a
    // missing key gives null.
    std::unique_ptr<gchar, decltype(&g_free)> value(g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr),
                                                    g_free);
    return value ? std::string(value.get()) : std::string();
}

// The program of an Exec line: its first word as the shell would split it, past an "env"
// that sets variables.
std::string ProgramOfCommand(const std::string& command) {
    if (command.empty()) return {};
    gint argc = 0;
    gchar** argv = nullptr;
    // A failed parse, such as an unclosed quote, leaves argv unset, so there is nothing to free on
    // this return.
    if (!g_shell_parse_argv(command.c_str(), &argc, &argv, nullptr)) return {};
    std::string program;
    int i = 0;
    // For "env A=1 /opt/x %U" the loop steps over "A=1" and stops at "/opt/x". If only assignments
    // follow, i reaches argc and the program stays empty.
    if (argc > 0 && (std::string_view(argv[0]) == "env" || std::string_view(argv[0]) == "/usr/bin/env"))
        for (i = 1; i < argc && std::string_view(argv[i]).find('=') != std::string_view::npos;) ++i;
    if (i < argc) program = argv[i];
    g_strfreev(argv);
    return program;
}

// Absolute folders only, the user's before the system's. HOME serves only when XDG_DATA_HOME is
// unset or not absolute.
std::vector<std::string> DataFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        folders.emplace_back(dataHome);
    else if (home && home[0] == '/')
        folders.push_back(std::string(home) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        // After the last ':' find gives npos, which min turns into the list's length; start then
        // passes the end and the loop stops. Empty pieces, as in "/a::/b", are dropped below.
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

}  // namespace

// Fills a local entry and moves it out at the end, so the caller's entry is unchanged when false
// is returned. Only a missing or unusable icon, the wrong type or a hidden entry is fatal past
// parsing; a bad program or class is just dropped.
bool ReadDesktopEntry(std::string_view text, DesktopEntry& entry) {
    if (text.size() > kMaxEntryBytes) return false;
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return false;
    if (!g_key_file_has_group(file.get(), G_KEY_FILE_DESKTOP_GROUP)) return false;
    if (Value(file.get(), G_KEY_FILE_DESKTOP_KEY_TYPE) != G_KEY_FILE_DESKTOP_TYPE_APPLICATION) return false;
    if (g_key_file_get_boolean(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr))
        return false;
    DesktopEntry read;
    read.icon = Value(file.get(), G_KEY_FILE_DESKTOP_KEY_ICON);
    if (read.icon.empty() || !NoControlCharacters(read.icon)) return false;
    // An icon is a name in the theme or a full path; a relative path means nothing here.
    if (read.icon.front() != '/' && read.icon.find('/') != std::string::npos) return false;
    read.program = ProgramOfCommand(Value(file.get(), G_KEY_FILE_DESKTOP_KEY_TRY_EXEC));
    // Exec is used when TryExec is missing or yields no program.
    if (read.program.empty()) read.program = ProgramOfCommand(Value(file.get(), G_KEY_FILE_DESKTOP_KEY_EXEC));
    // The entry stays useful without a program, as it can still be found by its id or window
    // class.
    if (!NoControlCharacters(read.program)) read.program.clear();
    read.wmClass = Value(file.get(), G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS);
    if (!ValidAppId(read.wmClass)) read.wmClass.clear();
    entry = std::move(read);
    return true;
}

// Ids are tracked in m_ids because m_byId also holds window classes: an id equal to an earlier
// entry's class still gets its program filed. emplace does not overwrite, so earlier entries win.
void DesktopIcons::Add(const std::string& id, DesktopEntry entry) {
    const std::string key = ascii::Lowered(id);
    if (!m_ids.insert(key).second) return;
    m_byId.emplace(key, entry.icon);
    if (!entry.wmClass.empty()) m_byId.emplace(ascii::Lowered(entry.wmClass), entry.icon);
    if (entry.program.empty()) return;
    // "/usr/bin/game" is filed under the full path and under "game", the latter apart from bare
    // names so that IconOf can prefer those. A relative path with a '/' is filed nowhere.
    if (entry.program.front() == '/') {
        m_byPath.emplace(entry.program, entry.icon);
        m_byPathFileName.emplace(entry.program.substr(entry.program.find_last_of('/') + 1), entry.icon);
    } else if (entry.program.find('/') == std::string::npos) {
        m_byFileName.emplace(entry.program, entry.icon);
    }
}

DesktopIcons DesktopIcons::Load() {
    namespace fs = std::filesystem;
    DesktopIcons icons;
    // Counts across all folders, and includes files that are then rejected, so it bounds the work
    // and not the number of icons.
    size_t read = 0;
    std::string text;
    for (const std::string& folder : DataFolders()) {
        const fs::path applications = fs::path(folder) / "applications";
        std::error_code ec;
        // Entries in sub-folders have ids joined with '-': kde/konsole.desktop is kde-konsole.
        for (fs::recursive_directory_iterator it(applications, ec), end; !ec && it != end && read < kMaxEntries;
             it.increment(ec)) {
            // Direct children have depth 0, so a/b/c/d/x.desktop (depth 4) is still read, but a
            // folder at depth 4 is not entered.
            if (it.depth() > 3) it.disable_recursion_pending();
            const fs::path& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            ++read;
            const uintmax_t size = it->file_size(ec);
            // Skipping with ec set does not end the walk: increment sets ec anew before the loop
            // tests it. A folder that cannot be opened sets ec at once and is passed over.
            if (ec || size > kMaxEntryBytes) continue;
            std::ifstream in(path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            DesktopEntry entry;
            if (!ReadDesktopEntry(text, entry)) continue;
            // Only the last extension goes: "org.kde.konsole.desktop" gives "org.kde.konsole".
            std::string id = fs::relative(path, applications, ec).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            icons.Add(id, std::move(entry));
        }
    }
    return icons;
}

std::string DesktopIcons::IconOf(const ForegroundProgram& program) const {
    // The app id is matched without case, as Add stored it; paths and file names below must match
    // exactly. An unknown id falls through to the path.
    if (!program.appId.empty())
        if (const auto it = m_byId.find(ascii::Lowered(program.appId)); it != m_byId.end()) return it->second;
    if (program.path.empty()) return {};
    if (const auto it = m_byPath.find(program.path); it != m_byPath.end()) return it->second;
    const size_t cut = program.path.find_last_of('/');
    const std::string name = cut == std::string::npos ? program.path : program.path.substr(cut + 1);
    // Entries that gave a bare command name come before those that gave a full path, whose file
    // name alone is the weaker evidence.
    if (const auto it = m_byFileName.find(name); it != m_byFileName.end()) return it->second;
    // A launcher's path names the program's file elsewhere (/usr/bin/game for
    // /usr/lib/game/game, a program of the user's own build).
    if (const auto it = m_byPathFileName.find(name); it != m_byPathFileName.end()) return it->second;
    return {};
}

}  // namespace tavrix
