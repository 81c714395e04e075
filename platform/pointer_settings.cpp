// Pointer settings backends: GSettings through GIO's C API, KDE's INI files, and recording.
#include "platform/pointer_settings.h"

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace tavrix {

// Reads and changes the desktop's pointer speed, double-click time and wheel lines through one of
// three backends that MakePointerSettings picks. The public setters check the range and then call
// the backend's Apply method, so the Apply methods rely on a value within the limits. Callers use
// speeds from 1 to 20, while GNOME and KDE store an acceleration from -1 to 1; the two conversion
// functions below go between them. The GNOME and KDE backends keep no copy of the values: each
// read goes back to the desktop's own store.
bool PointerSettings::SetPointerSpeed(int speed1to20) {
    if (speed1to20 < 1 || speed1to20 > 20) {
        LogUnsupportedOnce(kSpeed, "pointer speed", speed1to20);
        return false;
    }
    return ApplyPointerSpeed(speed1to20);
}

bool PointerSettings::SetDoubleClickTime(int ms) {
    if (ms < 100 || ms > 1000) {
        LogUnsupportedOnce(kDoubleClick, "double-click time", ms);
        return false;
    }
    return ApplyDoubleClickTime(ms);
}

bool PointerSettings::SetWheelScrollLines(int lines) {
    // kWheelScreenMode is let through beside the range as a special value, so a backend without
    // such a mode has to refuse it itself, as the KDE one does.
    if ((lines < 1 || lines > 100) && lines != kWheelScreenMode) {
        LogUnsupportedOnce(kWheel, "wheel scroll lines", lines);
        return false;
    }
    return ApplyWheelScrollLines(lines);
}

// The flag belongs to the setting, not to the value or the reason: after one refused speed, later
// refused speeds stay silent. exchange reads and sets in one step, so of two threads arriving
// together only one writes the line.
void PointerSettings::LogUnsupportedOnce(int setting, const char* what, int value) {
    if (setting < 0 || setting >= kSettingCount) return;
    if (!m_logged[setting].exchange(true))
        LogDebug("pointer settings (%s): %s %d is unsupported, not applied", Name(), what, value);
}

// Two straight lines meet at 10, the neutral speed, because nine steps lie below it and ten above:
// 1 gives -9/9 = -1, 10 gives 0, 15 gives 0.5 and 20 gives 1.
double PointerSpeedToAcceleration(int speed1to20) {
    const int s = std::clamp(speed1to20, 1, 20);
    return s <= 10 ? (s - 10) / 9.0 : (s - 10) / 10.0;
}

// The inverse of PointerSpeedToAcceleration, rounded to the nearest speed so that small losses in
// the stored number do not matter: 4 is stored as about -0.667, and 10 + 9 * -0.667 = 3.997 comes
// back as 4.
int AccelerationToPointerSpeed(double acceleration) {
    // This has to come before lround, whose result for NaN is unspecified.
    if (!(acceleration == acceleration)) return 10;  // NaN: the default
    const double a = std::clamp(acceleration, -1.0, 1.0);
    const double speed = a <= 0 ? 10.0 + 9.0 * a : 10.0 + 10.0 * a;
    return std::clamp(static_cast<int>(std::lround(speed)), 1, 20);
}

// Changes nothing on the desktop. The value is stored before the counter rises, so a thread that
// sees the new count also sees the value.
bool RecordingPointerSettings::ApplyPointerSpeed(int speed) {
    m_speed.store(speed);
    m_applied.fetch_add(1);
    return true;
}

bool RecordingPointerSettings::ApplyDoubleClickTime(int ms) {
    m_doubleClick.store(ms);
    m_applied.fetch_add(1);
    return true;
}

bool RecordingPointerSettings::ApplyWheelScrollLines(int lines) {
    m_wheel.store(lines);
    m_applied.fetch_add(1);
    return true;
}

namespace {

constexpr const char* kMouseSchema = "org.gnome.desktop.peripherals.mouse";
// Older GNOME releases kept the double-click time with the settings daemon.
constexpr const char* kDaemonMouseSchema = "org.gnome.settings-daemon.peripherals.mouse";

// The schema when it is installed and has key with the given GVariant type; null otherwise.
// Checked before any GSettings object exists, because g_settings_new aborts on a missing schema.
GSettingsSchema* LookupSchemaWithKey(const char* schemaId, const char* key, const char* type) {
    // The default source belongs to GLib, so it is not released here.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    // TRUE searches the parent sources too. The reference returned is owned, so it is either
    // dropped below or handed to the caller.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema) return nullptr;
    bool fits = false;
    if (g_settings_schema_has_key(schema, key)) {
        GSettingsSchemaKey* k = g_settings_schema_get_key(schema, key);
        // The type is checked because g_variant_get_double and g_variant_get_int32, used by the
        // readers, each need a value of exactly their own type.
        fits = g_variant_type_equal(g_settings_schema_key_get_value_type(k), G_VARIANT_TYPE(type));
        g_settings_schema_key_unref(k);
    }
    if (!fits) {
        g_settings_schema_unref(schema);
        return nullptr;
    }
    return schema;
}

// Takes over one reference to each schema and drops them in the destructor; a copy would release
// them a second time, so copying is off. A GSettings object lives only for the length of one read
// or write.
class GnomePointerSettings : public PointerSettings {
public:
    GnomePointerSettings(GSettingsSchema* mouse, GSettingsSchema* doubleClick)
        : m_mouse(mouse), m_doubleClick(doubleClick) {}
    ~GnomePointerSettings() override {
        g_settings_schema_unref(m_mouse);
        if (m_doubleClick) g_settings_schema_unref(m_doubleClick);
    }
    GnomePointerSettings(const GnomePointerSettings&) = delete;
    GnomePointerSettings& operator=(const GnomePointerSettings&) = delete;

    const char* Name() const override { return "gnome"; }

    int PointerSpeed() const override {
        GVariant* value = Read(m_mouse, "speed");
        if (!value) return 0;
        const int speed = AccelerationToPointerSpeed(g_variant_get_double(value));
        g_variant_unref(value);
        return speed;
    }
    int DoubleClickTime() const override {
        // Without a schema for the key the answer is 0, which no valid double-click time can be.
        GVariant* value = m_doubleClick ? Read(m_doubleClick, "double-click") : nullptr;
        if (!value) return 0;
        const int ms = g_variant_get_int32(value);
        g_variant_unref(value);
        return ms;
    }
    int WheelScrollLines() const override { return 0; }  // GNOME has no such setting

protected:
    bool ApplyPointerSpeed(int speed) override {
        if (Write(m_mouse, "speed", g_variant_new_double(PointerSpeedToAcceleration(speed)))) return true;
        LogDebug("pointer settings (gnome): speed %d not written", speed);
        return false;
    }
    bool ApplyDoubleClickTime(int ms) override {
        if (!m_doubleClick) {
            LogUnsupportedOnce(kDoubleClick, "double-click time (no schema has it)", ms);
            return false;
        }
        if (Write(m_doubleClick, "double-click", g_variant_new_int32(ms))) return true;
        LogDebug("pointer settings (gnome): double-click %d not written", ms);
        return false;
    }
    bool ApplyWheelScrollLines(int lines) override {
        LogUnsupportedOnce(kWheel, "wheel scroll lines (GNOME has no such setting)", lines);
        return false;
    }

private:
    static GVariant* Read(GSettingsSchema* schema, const char* key) {
        // The settings object can go before the value does: the returned value carries its own
        // reference, which the caller must release.
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        GVariant* value = g_settings_get_value(settings, key);
        g_object_unref(settings);
        return value;
    }

    // Takes the floating value. False when the key refuses it (out of its range, locked).
    static bool Write(GSettingsSchema* schema, const char* key, GVariant* value) {
        // Sinking the floating reference makes this function the owner, so the value stays alive
        // through the range check and the write, and the single unref at the end releases it
        // whether or not it was written.
        g_variant_ref_sink(value);
        GSettingsSchemaKey* k = g_settings_schema_get_key(schema, key);
        const bool inRange = g_settings_schema_key_range_check(k, value);
        g_settings_schema_key_unref(k);
        bool ok = false;
        // A value the schema does not allow ends here with false, before any GSettings object is
        // made.
        if (inRange) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            ok = g_settings_set_value(settings, key, value);
            // The write reaches the backend before this short-lived thread ends.
            g_settings_sync();
            g_object_unref(settings);
        }
        g_variant_unref(value);
        return ok;
    }

    GSettingsSchema* m_mouse;
    GSettingsSchema* m_doubleClick;  // null when no installed schema has the key
};

// Decimal text of an acceleration, three places at most, never in a locale's format.
std::string FormatAcceleration(double value) {
    // Three places are enough to tell the twenty speeds apart: speed 5 is -5/9, written as -0.556,
    // and 10 + 9 * -0.556 = 4.996 still reads back as 5.
    double rounded = std::round(value * 1000.0) / 1000.0;
    // Minus zero compares equal to zero, so the assignment replaces it with plain zero.
    if (rounded == 0.0) rounded = 0.0;  // no "-0"
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

// Keeps the pointer speed in kcminputrc and the other two settings in kdeglobals, both directly
// under m_home.
class KdePointerSettings : public PointerSettings {
public:
    explicit KdePointerSettings(std::string configHome) : m_home(std::move(configHome)) {}

    const char* Name() const override { return "kde"; }

    int PointerSpeed() const override {
        const std::string text = ReadIniString(m_home + "/kcminputrc", "Mouse", "PointerAcceleration", "0");
        // from_chars: the file's decimal point, whatever the program's locale.
        double acceleration = 0.0;
        // from_chars does not accept a leading plus sign, so it is stepped over.
        const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
        // Text that does not begin with a number counts as acceleration 0, which is speed 10.
        // Anything after a valid number is ignored.
        if (std::from_chars(begin, text.data() + text.size(), acceleration).ec != std::errc()) acceleration = 0.0;
        return AccelerationToPointerSpeed(acceleration);
    }
    int DoubleClickTime() const override {
        // A negative number in the file is raised to 0.
        return std::max(0, ReadIniInt(m_home + "/kdeglobals", "KDE", "DoubleClickInterval", 400));
    }
    int WheelScrollLines() const override {
        return std::max(0, ReadIniInt(m_home + "/kdeglobals", "KDE", "WheelScrollLines", 3));
    }

protected:
    bool ApplyPointerSpeed(int speed) override {
        return Write("kcminputrc", "Mouse", "PointerAcceleration",
                     FormatAcceleration(PointerSpeedToAcceleration(speed)));
    }
    bool ApplyDoubleClickTime(int ms) override {
        return Write("kdeglobals", "KDE", "DoubleClickInterval", std::to_string(ms));
    }
    bool ApplyWheelScrollLines(int lines) override {
        if (lines == kWheelScreenMode) {
            LogUnsupportedOnce(kWheel, "wheel scroll lines (KDE has no one-screen mode)", lines);
            return false;
        }
        return Write("kdeglobals", "KDE", "WheelScrollLines", std::to_string(lines));
    }

private:
    bool Write(const char* file, const char* section, const char* key, const std::string& value) {
        const std::string path = m_home + "/" + file;
        // The folder is made first, since it may not exist yet, and no write is tried when that
        // fails.
        if (MakeFolders(m_home) && WriteIniString(path, section, key, value)) return true;
        LogDebug("pointer settings (kde): %s [%s] %s not written", path.c_str(), section, key);
        return false;
    }

    std::string m_home;
};

// $XDG_CONFIG_HOME or ~/.config: the folder that holds the program's own config folder.
std::string ConfigHome() {
    const std::string own = ConfigFolder();
    const size_t slash = own.rfind('/');
    // Cuts off the last part: "/home/u/.config/tavrix" becomes "/home/u/.config". ConfigFolder
    // gives "/tavrix" when the configuration home is the root, and cutting that would leave
    // nothing, hence the "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : own.substr(0, slash);
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

// Null when no installed schema has the speed key, so the caller must choose another backend. The
// double-click key is optional and is looked for in the current schema before the older one. Each
// lookup returns a reference of its own, even for the same schema, which matches the two releases
// in the destructor.
std::unique_ptr<PointerSettings> MakeGnomePointerSettings() {
    GSettingsSchema* mouse = LookupSchemaWithKey(kMouseSchema, "speed", "d");
    if (!mouse) return nullptr;
    GSettingsSchema* doubleClick = LookupSchemaWithKey(kMouseSchema, "double-click", "i");
    if (!doubleClick) doubleClick = LookupSchemaWithKey(kDaemonMouseSchema, "double-click", "i");
    return std::make_unique<GnomePointerSettings>(mouse, doubleClick);
}

// An empty configHome means the user's own configuration folder; any other is used as given.
std::unique_ptr<PointerSettings> MakeKdePointerSettings(const std::string& configHome) {
    return std::make_unique<KdePointerSettings>(configHome.empty() ? ConfigHome() : configHome);
}

// Never returns null, because every path that finds no usable desktop ends in the recording
// backend. TAVRIX_POINTER_BACKEND is looked at before the desktop; "gnome" without its schema goes
// straight to recording, while an unknown name is logged and the desktop decides.
std::unique_ptr<PointerSettings> MakePointerSettings() {
    const std::string forced = Env("TAVRIX_POINTER_BACKEND");
    if (forced == "recording") return std::make_unique<RecordingPointerSettings>(10, 400, 3);
    if (forced == "kde") return MakeKdePointerSettings();
    if (forced == "gnome") {
        if (auto gnome = MakeGnomePointerSettings()) return gnome;
        LogDebug("pointer settings: the GNOME mouse schema is not installed; only recording");
        return std::make_unique<RecordingPointerSettings>(10, 400, 3);
    }
    if (!forced.empty())
        LogDebug("pointer settings: unknown TAVRIX_POINTER_BACKEND \"%s\"; choosing by desktop", forced.c_str());

    const std::string desktop = Env("XDG_CURRENT_DESKTOP");
    // XDG_CURRENT_DESKTOP can be a colon-separated list such as "ubuntu:GNOME", so the name is
    // searched for, not compared. When both names occur, GNOME wins by being tested first.
    if (desktop.find("GNOME") != std::string::npos) {
        if (auto gnome = MakeGnomePointerSettings()) return gnome;
        LogDebug("pointer settings: GNOME without its mouse schema; only recording");
        return std::make_unique<RecordingPointerSettings>(10, 400, 3);
    }
    if (desktop.find("KDE") != std::string::npos) return MakeKdePointerSettings();
    LogDebug("pointer settings: desktop \"%s\" is not one the program can change; only recording", desktop.c_str());
    return std::make_unique<RecordingPointerSettings>(10, 400, 3);
}

}  // namespace tavrix
