// The desktop pointer settings of the mouse page: the three values, their apply threads and
// the operations of the pointer-speed, double-click and wheel controls.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pointer_settings.h"
#include "ui/ui.h"

namespace tavrix {

// The process-wide values, 0 until something sets them. Pointer speed 1..20 and double-click
// time 100..1000 ms once applied; wheel lines 0..255 (1..100, or 255 for one screen).
std::atomic<int>& PointerSpeed();
std::atomic<int>& DoubleClickTime();
std::atomic<int>& WheelLines();

// Each apply starts a short-lived thread that reads its value when it runs, corrects it into
// range (pointer speed: above 20 → 20, below 1 → 1; double-click: into 100..1000), stores the
// correction back and hands it to the backend; wheel lines go as they are. A failing backend
// is ignored. Two quick applies run in either order; the last one to run wins.
void ApplyPointerSpeed();
void ApplyDoubleClickTime();
void ApplyWheelLines();
// The pointer speed and wheel lines the desktop has now (each 0, not known, taken as 1):
// what loading a mouse device profile gives the program. Changes nothing on the desktop.
void TakeDesktopPointerValues();
// Joins every apply thread started so far (tests, and before the program exits); one still
// running after limitMs is left behind (logged) and false is returned.
bool WaitForPointerApplies(int limitMs = 3000);

// The backend the applies use; the first apply without one makes MakePointerSettings().
// Null restores that default.
void SetPointerSettingsBackend(std::shared_ptr<PointerSettings> backend);
std::shared_ptr<PointerSettings> PointerSettingsBackend();

// Side-file sections of the two slider positions (key "select").
enum PointerSection : int { kSectionMouseSpeed = 0, kSectionDoubleClick = 1 };
inline constexpr const char* kPointerSectionNames[] = {"MOUSESPEED", "DBCLICK"};

// What the handlers ask of the profile code; an empty hook is skipped.
struct PointerHooks {
    std::function<void()> saveMouseLightProfile;
    std::function<void()> saveMouseDeviceProfile;
    // Keeps a slider position 0..10 under `select` of kPointerSectionNames[section].
    std::function<void(int section, int position)> storeSliderPosition;
};

// Control names.
inline constexpr const char* kPointerSpeedSlider = "devar_speed_slider1";
inline constexpr const char* kPointSpeedSlider = "ms_point_speed_slider";
inline constexpr const char* kDoubleClickSlider = "DBC_speed_slider2";
inline constexpr const char* kWheelUpButton = "speed_up_btn";
inline constexpr const char* kWheelDownButton = "speed_down_btn";
inline constexpr const char* kWheelRowOption = "gunlun_speed_check_row";
inline constexpr const char* kWheelScreenOption = "gunlun_check_screen";
// The one wheel-lines edit of the page. Its events also arrive under the second name, which
// other code uses for the same edit; the skin has no control of that name.
inline constexpr const char* kWheelEdit = "gunlun_speed_edit";
inline constexpr const char* kWheelEditAlias = "ms_gunlun_speed_edit";

// "velka/" + (position + 1) + ".png": the background image of either slider at 0..10.
std::string PointerSliderImage(int position);
void ShowPointerSliderImage(ui::Window& window, std::string_view slider, int position);
// Where a pointer speed puts ms_point_speed_slider: speed ÷ 2 − 1, the inverse of
// OnPointSpeedMove's 2 × p + 2.
int PointSpeedSliderPosition(int speed);
// The wheel-lines edit shows lines ("%d").
void ShowWheelLines(ui::Window& window, int lines);

// Operations of the page's controls (their rows: app/route_pointer.cpp); they run on the UI
// thread. Positions outside 0..10 are taken as the nearest end. Without the wheel edit, nothing
// that needs its value happens.
// "valuechanged" on devar_speed_slider1: position, image, speed 2p, apply, save light+device.
void OnPointerSpeedSlider(ui::Window& window, int position, const PointerHooks& hooks);
// "movevaluechanged" on ms_point_speed_slider: speed 2p + 2, apply, save light+device.
void OnPointSpeedMove(ui::Window& window, int position, const PointerHooks& hooks);
// "valuechanged" on DBC_speed_slider2: position, image, 100p + 100 ms, apply, save light+device.
void OnDoubleClickSlider(ui::Window& window, int position, const PointerHooks& hooks);
// "click" on speed_up_btn / speed_down_btn: one line more or less, within 1..100.
void OnWheelSpeedUp(ui::Window& window, const PointerHooks& hooks);
void OnWheelSpeedDown(ui::Window& window, const PointerHooks& hooks);
// "selectchanged" on gunlun_speed_check_row / gunlun_check_screen: lines from the edit with
// the buttons enabled, or one screen (255) with them disabled.
void OnWheelRowMode(ui::Window& window, const PointerHooks& hooks);
void OnWheelScreenMode(ui::Window& window, const PointerHooks& hooks);
// "textchanged" on the edit: above 100 it shows "100", below 1 "1"; nothing else.
void OnWheelEditChanged(ui::Window& window);
// "killfocus" on the edit: its value's low byte becomes the wheel lines, applied; saves the
// device profile.
void OnWheelEditLeft(ui::Window& window, const PointerHooks& hooks);

}  // namespace tavrix
