// Pointer speed, double-click time and wheel lines: values, apply threads, page operations.
#include "settings/pointer.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <climits>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/log.h"

namespace tavrix {
namespace {

struct ApplyThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

struct PointerState {
    std::atomic<int> pointerSpeed{0};
    std::atomic<int> doubleClickTime{0};
    std::atomic<int> wheelLines{0};

    std::mutex lock;  // guards backend and threads
    std::shared_ptr<PointerSettings> backend;
    std::vector<ApplyThread> threads;
};

// Never destroyed: an apply thread still running at exit must not meet a destroyed state,
// and a joinable std::thread destroyed at exit would terminate the program.
PointerState& State() {
    static PointerState* state = new PointerState;
    return *state;
}

void StartApply(void (*body)()) {
    PointerState& s = State();
    std::vector<std::thread> finished;
    bool started = false;
    {
        std::lock_guard guard(s.lock);
        // Threads that are done are joined here, so the list stays short.
        for (auto it = s.threads.begin(); it != s.threads.end();) {
            if (it->done->load()) {
                finished.push_back(std::move(it->thread));
                it = s.threads.erase(it);
            } else {
                ++it;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            s.threads.push_back({std::thread([body, done] {
                                     body();
                                     done->store(true);
                                 }),
                                 done});
            started = true;
        } catch (const std::system_error& e) {
            LogDebug("pointer settings: no thread for an apply (%s); applying here", e.what());
        }
    }
    for (std::thread& t : finished) t.join();
    if (!started) body();
}

// Clamps the value into [low, high] and stores the correction back unless the value changed
// meanwhile (then the newer value is left for its own apply).
int CorrectInto(std::atomic<int>& value, int low, int high) {
    int current = value.load();
    const int corrected = std::clamp(current, low, high);
    if (corrected != current) value.compare_exchange_strong(current, corrected);
    return corrected;
}

void RunPointerSpeed() {
    // The value is a byte elsewhere, so only 0 can be below range there; here any value can.
    const int speed = CorrectInto(State().pointerSpeed, 1, 20);
    PointerSettingsBackend()->SetPointerSpeed(speed);
}

void RunDoubleClickTime() {
    const int ms = CorrectInto(State().doubleClickTime, 100, 1000);
    PointerSettingsBackend()->SetDoubleClickTime(ms);
}

void RunWheelLines() { PointerSettingsBackend()->SetWheelScrollLines(State().wheelLines.load()); }

// Like atoi: blanks, an optional sign, digits; anything else ends the number, none gives 0.
// Saturates well inside int so that callers may add or subtract one.
int DecimalValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    constexpr int64_t kLimit = INT_MAX / 2;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i] - '0'));
    return static_cast<int>(negative ? -value : value);
}

void SaveBoth(const PointerHooks& hooks) {
    if (hooks.saveMouseLightProfile) hooks.saveMouseLightProfile();
    if (hooks.saveMouseDeviceProfile) hooks.saveMouseDeviceProfile();
}

void SetWheelLinesAndApply(int lines) {
    State().wheelLines.store(lines);
    ApplyWheelLines();
}

int SliderPosition(int position) { return std::clamp(position, 0, 10); }

// The wheel mode's option selected and the other cleared (the one to select goes first: an
// exclusive group refuses to clear its selected one); the line buttons only in the row mode.
void ShowWheelMode(ui::Window& window, bool screen) {
    ui::WithControl(window, screen ? kWheelScreenOption : kWheelRowOption, [](ui::Control& c) { c.SetChecked(true); });
    ui::WithControl(window, screen ? kWheelRowOption : kWheelScreenOption, [](ui::Control& c) { c.SetChecked(false); });
    for (const char* button : {kWheelUpButton, kWheelDownButton})
        ui::WithControl(window, button, [&](ui::Control& c) { c.SetEnabled(!screen); });
}

// Setting an option raises its "selectchanged", which would run the mode handlers again.
thread_local bool t_switchingWheelMode = false;

}  // namespace

std::atomic<int>& PointerSpeed() { return State().pointerSpeed; }
std::atomic<int>& DoubleClickTime() { return State().doubleClickTime; }
std::atomic<int>& WheelLines() { return State().wheelLines; }

void ApplyPointerSpeed() { StartApply(&RunPointerSpeed); }
void ApplyDoubleClickTime() { StartApply(&RunDoubleClickTime); }
void ApplyWheelLines() { StartApply(&RunWheelLines); }

void TakeDesktopPointerValues() {
    const std::shared_ptr<PointerSettings> backend = PointerSettingsBackend();
    State().pointerSpeed.store(std::max(1, backend->PointerSpeed()));
    State().wheelLines.store(std::max(1, backend->WheelScrollLines()));
}

bool WaitForPointerApplies(int limitMs) {
    PointerState& s = State();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool all = true;
    for (;;) {
        std::vector<ApplyThread> pending;
        {
            std::lock_guard guard(s.lock);
            pending.swap(s.threads);
        }
        if (pending.empty()) return all;
        for (ApplyThread& t : pending) {
            while (!t.done->load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (t.done->load()) {
                t.thread.join();
            } else {
                // A desktop that does not answer (a settings daemon hung on its bus) does not
                // hold the program: the thread touches only the never-destroyed state.
                LogDebug("pointer settings: an apply did not end within %d ms and is left behind", limitMs);
                t.thread.detach();
                all = false;
            }
        }
    }
}

void SetPointerSettingsBackend(std::shared_ptr<PointerSettings> backend) {
    PointerState& s = State();
    std::lock_guard guard(s.lock);
    s.backend = std::move(backend);
}

std::shared_ptr<PointerSettings> PointerSettingsBackend() {
    PointerState& s = State();
    std::lock_guard guard(s.lock);
    if (!s.backend) s.backend = MakePointerSettings();
    return s.backend;
}

std::string PointerSliderImage(int position) { return "velka/" + std::to_string(position + 1) + ".png"; }

void ShowPointerSliderImage(ui::Window& window, std::string_view slider, int position) {
    ui::WithControl(window, slider,
                    [&](ui::Control& c) { c.SetBkImage(PointerSliderImage(SliderPosition(position))); });
}

int PointSpeedSliderPosition(int speed) { return speed / 2 - 1; }

void ShowWheelLines(ui::Window& window, int lines) {
    ui::WithControl(window, kWheelEdit, [&](ui::Control& c) { c.SetText(std::to_string(lines)); });
}

void OnPointerSpeedSlider(ui::Window& window, int position, const PointerHooks& hooks) {
    const int p = SliderPosition(position);
    if (hooks.storeSliderPosition) hooks.storeSliderPosition(kSectionMouseSpeed, p);
    ShowPointerSliderImage(window, kPointerSpeedSlider, p);
    State().pointerSpeed.store(2 * p);
    ApplyPointerSpeed();
    SaveBoth(hooks);
}

void OnPointSpeedMove(ui::Window&, int position, const PointerHooks& hooks) {
    State().pointerSpeed.store(2 * SliderPosition(position) + 2);
    ApplyPointerSpeed();
    SaveBoth(hooks);
}

void OnDoubleClickSlider(ui::Window& window, int position, const PointerHooks& hooks) {
    const int p = SliderPosition(position);
    if (hooks.storeSliderPosition) hooks.storeSliderPosition(kSectionDoubleClick, p);
    ShowPointerSliderImage(window, kDoubleClickSlider, p);
    State().doubleClickTime.store(100 * p + 100);
    ApplyDoubleClickTime();
    SaveBoth(hooks);
}

void OnWheelSpeedUp(ui::Window& window, const PointerHooks& hooks) {
    ui::Control* edit = window.FindControl(kWheelEdit);
    if (!edit) return;
    int n = DecimalValue(edit->Text());
    if (n <= 0) n = 1;
    n = std::min(n, 100) + 1;  // capped first so that a huge text cannot overflow; same result
    if (n > 100) n = 100;
    edit->SetText(std::to_string(n));
    SetWheelLinesAndApply(n);
    SaveBoth(hooks);
}

void OnWheelSpeedDown(ui::Window& window, const PointerHooks& hooks) {
    ui::Control* edit = window.FindControl(kWheelEdit);
    if (!edit) return;
    int n = DecimalValue(edit->Text());
    if (n > 100) n = 100;
    n = std::max(n, 1) - 1;  // raised first so that a hugely negative text cannot overflow
    if (n <= 0) n = 1;
    edit->SetText(std::to_string(n));
    SetWheelLinesAndApply(n);
    SaveBoth(hooks);
}

void OnWheelRowMode(ui::Window& window, const PointerHooks& hooks) {
    if (t_switchingWheelMode) return;
    t_switchingWheelMode = true;
    ShowWheelMode(window, false);
    if (ui::Control* edit = window.FindControl(kWheelEdit)) {
        SetWheelLinesAndApply(DecimalValue(edit->Text()) & 0xFF);  // the value is a byte
        SaveBoth(hooks);
    }
    t_switchingWheelMode = false;
}

void OnWheelScreenMode(ui::Window& window, const PointerHooks& hooks) {
    if (t_switchingWheelMode) return;
    t_switchingWheelMode = true;
    ShowWheelMode(window, true);
    SetWheelLinesAndApply(PointerSettings::kWheelScreenMode);
    SaveBoth(hooks);
    t_switchingWheelMode = false;
}

void OnWheelEditChanged(ui::Window& window) {
    ui::Control* edit = window.FindControl(kWheelEdit);
    if (!edit) return;
    const int n = DecimalValue(edit->Text());
    if (n > 100)
        edit->SetText("100");
    else if (n < 1)
        edit->SetText("1");
}

void OnWheelEditLeft(ui::Window& window, const PointerHooks& hooks) {
    ui::Control* edit = window.FindControl(kWheelEdit);
    if (!edit) return;
    SetWheelLinesAndApply(DecimalValue(edit->Text()) & 0xFF);
    if (hooks.saveMouseDeviceProfile) hooks.saveMouseDeviceProfile();
}

}  // namespace tavrix
