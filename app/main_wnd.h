// CMainWnd: the program's main window and the owner of its run-time state: the device
// channels, the worker threads with their stop events, the timers, the tray icon.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/help_panel.h"
#include "app/skin_change.h"
#include "device/device_channel.h"
#include "device/device_scheduler.h"
#include "device/presence_monitor.h"
#include "lighting/light_settings.h"
#include "lighting/light_threads.h"
#include "platform/foreground_process.h"
#include "platform/worker.h"
#include "profiles/profile_ops.h"
#include "profiles/save_report.h"
#include "settings/pointer.h"
#include "settings/settings_hooks.h"
#include "ui/ui.h"

namespace tavrix::app {

class KeyPages;

class CMainWnd : public ReceiverImpl, private PresenceEffects {
public:
    // The fourteen workers, in the order they start.
    enum WorkerSlot {
        kKeyboardPresence,
        kMousePresence,
        kMousepadPresence,
        kMouseListener,
        kKeyboardListener,
        kKeyboardLightPreview,
        kMouseLightPreview,
        kMousepadLightPreview,
        kSyncLightPreview,
        kKeyboardDeviceWatcher,
        kKeyboardKeyWatcher,
        kMouseDeviceWatcher,
        kMouseKeyWatcher,
        kMousepadLightWatcher,
        kWorkerCount
    };
    enum TimerId {
        kTimerSend = 2,
        kTimerRepaintOnce = 7,
        kTimerMouseRead = 8,
        kTimerRepaint = 10,
        kTimerKeyboardRead = 11,
        kTimerMousepadRead = 12,
        kTimerDeviceRest = 15,
        kTimerAllChannels = 16
    };

    explicit CMainWnd(std::shared_ptr<HidBackend> backend = nullptr);
    ~CMainWnd() override;

    // Builds the window from "XML_MAIN", centred, 800 x 572; false when the skin has no layout.
    bool Create();
    ui::Window* Window() { return m_window.get(); }
    DeviceChannel& Channel(DeviceKind kind) { return *m_channels[static_cast<size_t>(kind)]; }
    bool AnyDeviceConnected() const;
    // Device work for a device, run on its channel's scheduler: the job on the scheduler's
    // thread with the channel's lock held, after the work queued before it; done, when given,
    // on the UI thread with the job's result (dropped once the window is gone). The job must
    // use only what it captured (copy the device data it writes when queuing it). Any thread;
    // false once shutting down. The pages, the profile operations, the record sends and
    // forwarded commands all come through here, so a device that does not answer never holds
    // the UI thread.
    bool SubmitDeviceWork(DeviceKind kind, DeviceJob job, DeviceJobDone done = {});
    // Device work queued or running whose completion has not yet run on the UI thread.
    bool DeviceWorkPending() const;
    // Runs op on the UI thread with every device's channel held: at once when no presence
    // pass, scheduler job or long device wait holds one, else on a later turn, retried every
    // kChannelRetryMs in the order asked. The UI thread never waits for a channel meanwhile.
    // For work that needs several devices and the pages' data together (the commands the
    // window carries out for tavrixctl). False, op dropped, once shutting down.
    bool WithAllChannelsSoon(std::function<void()> op);
    // Work of WithAllChannelsSoon still waiting for the channels.
    size_t AllChannelsWorkWaiting() const { return m_allChannelsWork.size(); }
    // Device data, profiles or macros changed from outside the pages (a command the window
    // carried out for tavrixctl): the pages and lists show them; with profiles, a list whose
    // stored selection moved applies it as a pick would.
    void ShowOutsideChanges(bool profiles);

    // A worker body for a slot; slots without one are not started. Set before Create.
    void SetWorker(WorkerSlot slot, std::function<void(Event& stop)> body);
    bool WorkerRunning(WorkerSlot slot) const { return m_workers[slot].Running(); }
    // The presence monitors and notification listeners in their slots.
    void UseDeviceWorkers();
    // The four light threads in their slots (`timing` shortens their first waits in tests).
    void UseLightWorkers(const LightThreadTiming& timing = {});
    // The light pages' operations and what they share with the light threads.
    LightPages& Lights() { return m_lightPages; }
    LightShared& LightState() { return m_lightShared; }
    LightPainter* Painter() { return m_lightPainter.get(); }
    // The hooks the settings operations use; profile saving plugs in here.
    SettingsHooks& Hooks() { return m_hooks; }
    // What a timer does; timers without an action are never started.
    // Where the profile watchers learn the foreground program; set before Create (none is
    // recognised without one).
    void SetForegroundProcess(std::shared_ptr<ForegroundProcess> foreground) { m_foreground = std::move(foreground); }
    ForegroundProcess& Foreground() { return *m_foreground; }

    void SetTimerAction(int id, std::function<void()> action);

    // Ends the program: timers stopped, tray icon and menu gone, windows hidden, workers
    // stopped (a worker still running after 10 s is abandoned), the event loop left. It
    // runs no other UI work meanwhile.
    void Shutdown();
    bool ShutDown() const { return m_shutDown; }
    // Workers that did not end within the limit and were left running.
    int AbandonedWorkers() const { return m_abandonedWorkers; }
    // A record waits to be sent, or a send round is still on its way.
    bool SendPending() const { return m_sendArmed || AnyRecordDirty(); }
    // How long a stop waits for the workers together: 10 s unless a test lowers it.
    void SetWorkerStopLimit(int ms) { m_workerStopLimitMs = ms; }
    // Whether the desktop has a tray: without one the close button ends the program and the
    // title bar's menu button offers the tray menu.
    bool HasTray() const { return m_hasTray; }

    // What the window does with a message (also used by scripts and tests).
    void OnMessage(int message, int64_t wParam, int64_t lParam);
    void OnTray(int button);
    void OnMenu(const ui::MenuItem& item);
    // The tray menu's export and import: the selected profile of the device page shown into a
    // file the user chooses, and an exported profile back into the set it names.
    void ExportProfileFromMenu();
    void ImportProfileFromMenu();
    // The device whose tab is selected (the mouse when neither other one is).
    DeviceKind ShownDevice() const;
    // The tray menu with its top-left at a screen point.
    void OpenTrayMenu(int x, int y);
    // The items the program adds to the tray menu's layout: start with the desktop (checked
    // while the autostart entry exists) and exit, in the stored language.
    std::vector<ui::MenuItem> TrayMenuExtras() const;
    // Started by the desktop's autostart: the window stays out of sight (in the tray, or
    // minimised without one) when devices arrive, until the user asks for it. Before Create.
    void StartHidden(bool hidden) { m_startHidden = hidden; }

    // The skin-change receiver.
    void Receive(const SkinChangedParam& param) override;

    // What the title bar's buttons run. The close button and the window manager's close:
    // with a tray the window is minimised, without one the program ends.
    void CloseRequested();
    // The skin chooser below its button.
    void OpenSkinChooser();
    // The title bar's help panel.
    HelpPanel& Help() { return m_help; }
    // Sees each run of a notification row before it happens (tests).
    void SetRouteObserver(std::function<void(const RouteCall&)> observe) { m_routes.observe = std::move(observe); }
    // The key, macro and cursor pages (null before Create).
    KeyPages* Keys() { return m_keyPages.get(); }

    // Quits the event loop; set by start-up (tests leave it empty).
    std::function<void()> onQuit;

private:
    // The tray menu's language items: the texts switched, the pages' fixed lists filled anew.
    // 0 English, 1 simplified, 2 traditional Chinese.
    void SwitchLanguageFromMenu(int language);
    // "Start with the desktop": writes or removes the autostart entry.
    void ToggleAutostart();
    void InitWindow();
    void OnNotify(const ui::Notification& n);
    void OnWindowInit();
    void Restore();
    // Out of sight while no device is there: hidden with a tray, minimised without one, so
    // that the program can still be reached and ended.
    void Conceal();
    void Reveal();
    // The next look for previews on the screen comes at the fast pace (the window is shown).
    void LookForPreviewsSoon();
    void StartTimer(int id, int periodMs, bool once);
    void StopTimers();
    // Stops every worker within the limit, abandoning (and logging) those still running.
    void StopWorkers();
    void OnTimer(int id);
    // Tells the user of each profile file found damaged and kept aside since the last look.
    void TellFilesKeptAside();
    void SelectTab(DeviceKind kind);
    void InstallDeviceSettings();
    void PostUi(std::function<void()> fn);
    void InstallProfileHooks();
    // Saves the set and hands what came of it to the save report.
    void SaveReported(const ProfileSet& set);
    // The message naming the files that could not be written.
    void ShowSaveFailure(const std::vector<std::string>& files);
    // Runs op with the device's channel lock held; false, without running it, while another
    // thread (a presence pass) holds the channel: the UI thread never waits for a pass that
    // may be writing to a device that does not answer.
    bool WithChannel(DeviceKind kind, const std::function<void()>& op);
    // Runs op, which holds a channel; after a long device wait the UI thread's device work
    // rests until the event loop has run what waited meanwhile.
    void RestAfterLongWait(const std::function<void()>& op);
    void SendDirtyRecords(int from);
    // Arms the send timer for one round, unless it is armed already; any thread.
    void WakeSender();
    static bool AnyRecordDirty();
    static constexpr int kSendMs = 100;
    static constexpr int kChannelRetryMs = 50;
    static constexpr int kRepaintMs = 50;
    static constexpr int kRepaintIdleMs = 200;
    static constexpr int kRepaintHiddenMs = 1000;
    // Runs the WithAllChannelsSoon work it can; the rest waits for the retry timer.
    void RunAllChannelsWork();
    std::deque<std::function<void()>> m_allChannelsWork;  // UI thread only
    std::atomic<bool> m_sendArmed{false};                 // a send round is on its way
    std::function<void()> m_dirtyWake;                    // the dirty flags' wake hook while the window runs
    // The same-mode option's visibility last asked for, per device (-1 not yet).
    std::array<std::atomic<int>, 3> m_sameModeShown{-1, -1, -1};
    // A long device wait has just ended: the UI thread starts no device work until the
    // timers that expired meanwhile have had their turn (see WithChannel).
    bool m_deviceResting = false;

    // Presence effects, on the monitors' threads: each posts its page changes.
    void KeyboardFound(uint16_t productId) override;
    void Arrived(DeviceKind kind) override;
    void Departed(DeviceKind kind) override;
    void StillThere(DeviceKind kind, bool anotherConnected) override;
    void FirstSearchDone(DeviceKind kind, bool mouseConnected) override;

    std::shared_ptr<HidBackend> m_backend;
    std::shared_ptr<ForegroundProcess> m_foreground = std::make_shared<NoForegroundProcess>();
    bool m_linkFollowed = false;  // what the pages' link notes show; UI thread only
    std::unique_ptr<ui::Window> m_window;
    // The small windows owned by the main window go before it.
    std::unique_ptr<ui::Window> m_skinFrame;
    std::unique_ptr<ui::Window> m_about;
    // Key, macro and cursor pages; their rows are in app/route_keys.cpp, route_macros.cpp, route_cursor.cpp.
    std::unique_ptr<KeyPages> m_keyPages;
    std::array<std::unique_ptr<DeviceChannel>, 3> m_channels;
    // One per channel, by DeviceKind; they go before the channels they use.
    std::array<std::unique_ptr<DeviceScheduler>, 3> m_schedulers;
    std::array<WorkerThread, kWorkerCount> m_workers;
    std::array<std::function<void(Event&)>, kWorkerCount> m_workerBodies;
    std::map<int, std::function<void()>> m_timerActions;
    std::map<int, bool> m_timerOnce;
    SettingsHooks m_hooks;
    LightShared m_lightShared;
    LightPages m_lightPages;
    std::unique_ptr<LightPainter> m_lightPainter;
    PointerHooks m_pointerHooks;
    ProfileUi m_profiles;
    RouteTarget m_routes;  // what the notification rows act on
    HelpPanel m_help;
    bool m_shutDown = false;
    bool m_hasTray = true;
    bool m_concealed = false;    // minimised for want of a device (no tray)
    bool m_startHidden = false;  // until the user first asks for the window
    int m_abandonedWorkers = 0;
    int m_workerStopLimitMs = 10000;
    // False once shutting down: work posted to the UI thread before then is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // UI thread only
    // Files that could not be written, told once per operation of the user.
    SaveFailureReport m_saveReport{[this](std::function<void()> fn) { PostUi(std::move(fn)); },
                                   [this](const std::vector<std::string>& files) { ShowSaveFailure(files); }};
};

}  // namespace tavrix::app
