// Installing and turning on the desktop scripts: files through std::filesystem, the desktop's
// own settings tool or GSettings, and the desktop's session-bus interface through GIO.
#include "platform/desktop_scripts.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/log.h"

extern char** environ;

namespace tavrix {
namespace {

namespace fs = std::filesystem;

constexpr int kBusCallTimeoutMs = 5000;

struct ScriptLayout {
    std::string underDataFolder;  // where the desktop looks for it, below a data folder
    std::string shipped;          // where the copy next to the program is, below its folder
    const char* marker;           // a file every copy has
};

// GNOME Shell 45 made extensions ES modules, which the shells before it cannot load, nor it
// the scripts before: each has a copy of its own, the same uuid in both.
constexpr int kFirstModuleShell = 45;

bool LayoutOf(const std::string& source, int shellVersion, ScriptLayout& layout) {
    if (source == "kwin") {
        layout = {std::string("kwin/scripts/") + kKWinScriptId, std::string("kwin/") + kKWinScriptId, "metadata.json"};
        return true;
    }
    if (source == "gnome-shell") {
        layout = {std::string("gnome-shell/extensions/") + kGnomeExtensionUuid,
                  std::string(shellVersion >= kFirstModuleShell ? "gnome-shell/45/" : "gnome-shell/") +
                      kGnomeExtensionUuid,
                  "metadata.json"};
        return true;
    }
    return false;
}

// Whether an extension's metadata.json lists the shell's major version in "shell-version"
// ("45", or "45.1" and the like); any copy serves a shell of unknown version.
bool ServesShell(const std::filesystem::path& folder, int shellVersion) {
    if (shellVersion <= 0) return true;
    std::ifstream in(folder / "metadata.json", std::ios::binary);
    std::string text;
    char buffer[4096];
    while (text.size() < (64u << 10) && in.read(buffer, sizeof buffer).gcount() > 0)
        text.append(buffer, static_cast<size_t>(in.gcount()));
    const nlohmann::json metadata = nlohmann::json::parse(text, nullptr, false);
    if (!metadata.is_object()) return false;
    const auto versions = metadata.find("shell-version");
    if (versions == metadata.end() || !versions->is_array()) return false;
    for (const nlohmann::json& v : *versions) {
        if (!v.is_string()) continue;
        const std::string& version = v.get_ref<const std::string&>();
        const std::string major = version.substr(0, version.find('.'));
        if (major == std::to_string(shellVersion)) return true;
    }
    return false;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string DataHome() {
    const std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    const std::string home = Env("HOME");
    return home.empty() || home.front() != '/' ? std::string() : home + "/.local/share";
}

std::vector<std::string> DataDirs() {
    std::vector<std::string> dirs;
    std::string value = Env("XDG_DATA_DIRS");
    if (value.empty()) value = "/usr/local/share:/usr/share";
    std::string_view list = value;
    while (!list.empty()) {
        const size_t colon = list.find(':');
        const std::string_view dir = list.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);  // relative entries are ignored
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return dirs;
}

bool HasCopy(const fs::path& folder, const char* marker) {
    std::error_code ec;
    return fs::is_regular_file(folder / marker, ec);
}

// Copies the folder whole into place: into a fresh folder beside it first, then renamed, so
// that the desktop never finds half a copy.
bool CopyInto(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    const fs::path partial = to.parent_path() / ("." + to.filename().string() + ".partial");
    fs::remove_all(partial, ec);
    fs::copy(from, partial, fs::copy_options::recursive, ec);
    if (ec) {
        LogDebug("desktop script: cannot copy %s: %s", from.c_str(), ec.message().c_str());
        fs::remove_all(partial, ec);
        return false;
    }
    fs::remove_all(to, ec);
    fs::rename(partial, to, ec);
    return !ec;
}

// Runs a program with its arguments, never through a shell; true when it exited with 0.
bool RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A call on the session bus; the reply (to unref), or null when it failed.
GVariant* CallSessionBus(const char* name, const char* path, const char* interface, const char* method, GVariant* args,
                         const char* replyType) {
    GError* error = nullptr;
    // A connection of its own: GIO's shared one would end the program if the bus went away.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection* bus = address
                               ? g_dbus_connection_new_for_address_sync(
                                     address,
                                     static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                     nullptr, nullptr, &error)
                               : nullptr;
    g_free(address);
    if (!bus) {
        LogDebug("desktop script: no session bus: %s", error ? error->message : "");
        g_clear_error(&error);
        if (args) g_variant_unref(g_variant_ref_sink(args));
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, args, G_VARIANT_TYPE(replyType),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusCallTimeoutMs, nullptr, &error);
    if (!reply) {
        LogDebug("desktop script: %s.%s failed: %s", interface, method, error ? error->message : "");
        g_clear_error(&error);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return reply;
}

int EnableKWinScript(const std::string& folder) {
    // Kept on for the next logins in KWin's settings, through KDE's own tool.
    bool kept = false;
    for (const char* tool : {"/usr/bin/kwriteconfig6", "/usr/bin/kwriteconfig5"})
        if (::access(tool, X_OK) == 0) {
            kept = RunTool({tool, "--file", "kwinrc", "--group", "Plugins", "--key",
                            std::string(kKWinScriptId) + "Enabled", "true"});
            break;
        }
    // And running now in this session's KWin.
    const std::string mainScript = folder + "/contents/code/main.js";
    bool running = false;
    if (GVariant* loaded = CallSessionBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "isScriptLoaded",
                                          g_variant_new("(s)", kKWinScriptId), "(b)")) {
        gboolean already = FALSE;
        g_variant_get(loaded, "(b)", &already);
        g_variant_unref(loaded);
        running = already;
        if (!running)
            if (GVariant* id = CallSessionBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                              g_variant_new("(ss)", mainScript.c_str(), kKWinScriptId), "(i)")) {
                gint32 number = -1;
                g_variant_get(id, "(i)", &number);
                g_variant_unref(id);
                if (number >= 0)
                    if (GVariant* started = CallSessionBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                                           "start", nullptr, "()")) {
                        g_variant_unref(started);
                        running = true;
                    }
            }
    }
    if (running) return kScriptRunning;
    return kept ? kScriptNextLogin : kScriptFailed;
}

int EnableGnomeExtension() {
    if (GVariant* reply = CallSessionBus("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                                         "EnableExtension", g_variant_new("(s)", kGnomeExtensionUuid), "(b)")) {
        gboolean enabled = FALSE;
        g_variant_get(reply, "(b)", &enabled);
        g_variant_unref(reply);
        if (enabled) return kScriptRunning;
    }
    // A shell that does not know the extension yet (just installed) reads the list at login.
    GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
    GSettingsSchema* schema = schemas ? g_settings_schema_source_lookup(schemas, "org.gnome.shell", TRUE) : nullptr;
    if (!schema) return kScriptFailed;
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.shell");
    gchar** enabled = g_settings_get_strv(settings, "enabled-extensions");
    std::vector<const gchar*> list;
    bool present = false;
    for (gchar** e = enabled; e && *e; ++e) {
        present = present || g_strcmp0(*e, kGnomeExtensionUuid) == 0;
        list.push_back(*e);
    }
    if (!present) list.push_back(kGnomeExtensionUuid);
    list.push_back(nullptr);
    const bool written = present || g_settings_set_strv(settings, "enabled-extensions", list.data());
    g_settings_sync();
    g_strfreev(enabled);
    g_object_unref(settings);
    return written ? kScriptNextLogin : kScriptFailed;
}

}  // namespace

int RunningGnomeShellVersion() {
    GVariant* reply = CallSessionBus("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                                     g_variant_new("(ss)", "org.gnome.Shell", "ShellVersion"), "(v)");
    if (!reply) return 0;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    int major = 0;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        const char* text = g_variant_get_string(value, nullptr);
        for (const char* c = text; *c >= '0' && *c <= '9' && major < 100000; ++c) major = major * 10 + (*c - '0');
    }
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    return major;
}

std::string InstallDesktopScript(const std::string& source, const std::string& installationFolder, int shellVersion) {
    if (source == "gnome-shell" && shellVersion < 0) shellVersion = RunningGnomeShellVersion();
    ScriptLayout layout;
    if (!LayoutOf(source, shellVersion, layout)) return {};
    const std::string dataHome = DataHome();
    std::vector<std::string> folders;
    if (!dataHome.empty()) folders.push_back(dataHome);
    for (std::string& dir : DataDirs()) folders.push_back(std::move(dir));
    // The first copy the desktop finds is the one it runs: one made for another version of
    // the shell is replaced by a copy for this one in XDG_DATA_HOME, which comes first.
    for (const std::string& base : folders) {
        const fs::path copy = fs::path(base) / layout.underDataFolder;
        if (!HasCopy(copy, layout.marker)) continue;
        if (source != "gnome-shell" || ServesShell(copy, shellVersion)) return copy.string();
        LogDebug("desktop script: %s is not made for GNOME Shell %d", copy.c_str(), shellVersion);
        break;
    }
    const fs::path shipped = fs::path(installationFolder) / layout.shipped;
    if (installationFolder.empty() || dataHome.empty() || !HasCopy(shipped, layout.marker)) return {};
    const fs::path target = fs::path(dataHome) / layout.underDataFolder;
    return CopyInto(shipped, target) ? target.string() : std::string();
}

int EnableDesktopScript(const std::string& source, const std::string& installationFolder) {
    const std::string folder = InstallDesktopScript(source, installationFolder, -1);
    if (folder.empty()) return kScriptNotShipped;
    return source == "kwin" ? EnableKWinScript(folder) : EnableGnomeExtension();
}

}  // namespace tavrix
