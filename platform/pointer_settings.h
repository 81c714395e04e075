// The desktop's pointer speed, double-click time and wheel lines: GNOME, KDE or recording only.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace tavrix {

// One place the three pointer settings of the desktop go to. Values outside the ranges below
// are refused (false); a setting the desktop does not have is refused too. Either refusal is
// logged once per backend and setting, so nothing is dropped silently. Safe to call from any
// thread; each call changes the user's settings persistently.
class PointerSettings {
public:
    virtual ~PointerSettings() = default;

    virtual const char* Name() const = 0;

    // 1 (slowest) .. 20 (fastest); 10 is the desktop's default.
    bool SetPointerSpeed(int speed1to20);
    // 100 .. 1000 milliseconds.
    bool SetDoubleClickTime(int ms);
    // 1 .. 100 lines per wheel notch, or kWheelScreenMode for one screen per notch.
    bool SetWheelScrollLines(int lines);

    static constexpr int kWheelScreenMode = 255;

    // The desktop's current values in the same units; 0 where the desktop has no such
    // setting or it cannot be read. Reading changes nothing.
    virtual int PointerSpeed() const = 0;
    virtual int DoubleClickTime() const = 0;
    virtual int WheelScrollLines() const = 0;

protected:
    // Called with values already in range.
    virtual bool ApplyPointerSpeed(int speed) = 0;
    virtual bool ApplyDoubleClickTime(int ms) = 0;
    virtual bool ApplyWheelScrollLines(int lines) = 0;

    // The refusal line of one setting, written only the first time.
    void LogUnsupportedOnce(int setting, const char* what, int value);

    enum Setting { kSpeed, kDoubleClick, kWheel, kSettingCount };

private:
    std::atomic<bool> m_logged[kSettingCount] = {};
};

// Pointer speed 1..20 as the -1..1 acceleration GNOME ("speed") and KDE
// ("PointerAcceleration") keep: linear on each side of 10, so 1 → -1, 10 → 0 (the default of
// both desktops, as 10 is where the speed starts), 20 → 1. Values outside 1..20 are clamped.
double PointerSpeedToAcceleration(int speed1to20);
// The inverse: an acceleration (clamped into -1..1) as the nearest speed 1..20.
int AccelerationToPointerSpeed(double acceleration);

// Keeps the last accepted values and how many calls were accepted, for tests, the demo and
// desktops the program cannot change. Values read back as given here (0: not known) until set.
class RecordingPointerSettings : public PointerSettings {
public:
    RecordingPointerSettings(int speed = 0, int doubleClickMs = 0, int wheelLines = 0)
        : m_speed(speed), m_doubleClick(doubleClickMs), m_wheel(wheelLines) {}

    const char* Name() const override { return "recording"; }

    int PointerSpeed() const override { return m_speed.load(); }
    int DoubleClickTime() const override { return m_doubleClick.load(); }
    int WheelScrollLines() const override { return m_wheel.load(); }
    int Applied() const { return m_applied.load(); }

protected:
    bool ApplyPointerSpeed(int speed) override;
    bool ApplyDoubleClickTime(int ms) override;
    bool ApplyWheelScrollLines(int lines) override;

private:
    std::atomic<int> m_speed{0};
    std::atomic<int> m_doubleClick{0};
    std::atomic<int> m_wheel{0};
    std::atomic<int> m_applied{0};
};

// GSettings of GNOME: "org.gnome.desktop.peripherals.mouse" "speed" and the "double-click"
// key of whichever of the mouse schemas has it; GNOME has no wheel-lines setting. Null when
// the installed schemas lack the mouse schema or its "speed" key.
std::unique_ptr<PointerSettings> MakeGnomePointerSettings();

// KDE: "kdeglobals" [KDE] "DoubleClickInterval" and "WheelScrollLines", "kcminputrc" [Mouse]
// "PointerAcceleration", in configHome (empty: $XDG_CONFIG_HOME, else ~/.config). KDE has no
// one-screen wheel mode. Keys a file lacks read as KDE's defaults (acceleration 0, 400 ms,
// 3 lines). Running programs see the change when they next read their settings.
std::unique_ptr<PointerSettings> MakeKdePointerSettings(const std::string& configHome = {});

// The backend for this session: TAVRIX_POINTER_BACKEND ("recording", "gnome", "kde") when
// set, else from XDG_CURRENT_DESKTOP: containing "GNOME" → GNOME when its schema is
// installed, containing "KDE" → KDE, anything else → recording (which then reads as a
// desktop at its defaults: speed 10, 400 ms, 3 lines). Never null.
std::unique_ptr<PointerSettings> MakePointerSettings();

}  // namespace tavrix
