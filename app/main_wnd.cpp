// The main window controller.
#include "app/main_wnd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/app_context.h"
#include "app/dialog_routes.h"
#include "app/key_pages.h"
#include "app/language_settings.h"
#include "app/msg_wnd.h"
#include "app/program_links.h"
#include "device/device_search.h"
#include "macros/macro_image.h"
#include "macros/macro_library.h"
#include "platform/autostart.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "profiles/button_name_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "profiles/profile_transfer.h"
#include "profiles/profile_watcher.h"
#include "settings/devar_settings.h"
#include "settings/device_data.h"
#include "settings/keyboard_settings.h"
#include "settings/mousepad_settings.h"

namespace tavrix::app {
namespace {

// Where the export and import choosers open: the documents folder, or the home folder while
// there is none (a folder that does not exist puts its name into the chooser's file box).
std::string ChooserFolder() {
    std::error_code ec;
    const std::string documents = DocumentsFolder();
    if (!documents.empty() && std::filesystem::is_directory(documents, ec)) return documents;
    return HomeFolder();
}

const char* const kWorkerExitTexts[CMainWnd::kWorkerCount] = {
    "键盘设备侦测线程设定退出",     "鼠标设备侦测线程设定退出",       "鼠标垫设备侦测线程设定退出",
    "鼠标同步线程设定测试退出",     "键盘同步线程设定退出",           "键盘灯光线程设定退出",
    "鼠标灯光线程设定退出",         "鼠标垫灯光线程设定退出",         "同步灯光线程设定退出",
    "键盘灯光进程侦测线程设定退出", "键盘按键进程侦测线程设定退出",   "鼠标灯光进程侦测线程设定退出",
    "鼠标按键进程线程设定退出",     "鼠标垫灯光进程侦测线程设定退出",
};
// The same threads as the system's tools show them.
const char* const kWorkerThreadNames[CMainWnd::kWorkerCount] = {
    "kb-presence",  "ms-presence",     "mp-presence",  "ms-listener",    "kb-listener",
    "kb-light",     "ms-light",        "mp-light",     "sync-light",     "kb-device-watch",
    "kb-key-watch", "ms-device-watch", "ms-key-watch", "mp-light-watch",
};

// Page tags of the skin and the page files built in their place.
std::string PageFor(std::string_view tag) {
    static const std::pair<const char*, const char*> kPages[] = {
        {"kb_Key_UI", "keyboard_key.xml"},     {"kb_Deng_UI", "keyboard_deng.xml"},
        {"kb_Macro_UI", "keyboard_macro.xml"}, {"MS_Deng_UI", "Devar_deng.xml"},
        {"MS_Macro_UI", "Devar_macro.xml"},    {"MS_Key_UI", "Devar_key.xml"},
        {"MP_deng_UI", "DevarPad_deng.xml"},   {"MS_DPI_UI", "Devar_DPI.xml"},
        {"MS_CURSOR_UI", "Devar_cursor.xml"},  {"kb_CURSOR_UI", "Devar_cursor.xml"},
    };
    for (const auto& [t, file] : kPages)
        if (tag == t) return file;
    return {};
}

const char* TabName(DeviceKind kind) {
    return kind == DeviceKind::Keyboard ? "kb_tab" : kind == DeviceKind::Mouse ? "ms_tab" : "mp_tab";
}

int TabIndex(DeviceKind kind) { return kind == DeviceKind::Mouse ? 0 : kind == DeviceKind::Keyboard ? 1 : 2; }

}  // namespace

CMainWnd::CMainWnd(std::shared_ptr<HidBackend> backend) : m_backend(std::move(backend)) {
    for (auto& channel : m_channels)
        channel = m_backend ? std::make_unique<DeviceChannel>(m_backend) : std::make_unique<DeviceChannel>();
    // Completions go to the UI thread, and are dropped there once the window is gone.
    auto post = [alive = m_alive](std::function<void()> fn) {
        Toolkit().Post([alive, fn = std::move(fn)] {
            if (*alive) fn();
        });
    };
    for (size_t i = 0; i < m_channels.size(); ++i)
        m_schedulers[i] = std::make_unique<DeviceScheduler>(*m_channels[i], post);
    InstallDeviceSettings();
    m_routes.shell = this;
    m_routes.mouse = &Channel(DeviceKind::Mouse);
    m_routes.mousepad = &Channel(DeviceKind::Mousepad);
    m_routes.hooks = &m_hooks;
    m_routes.pointer = &m_pointerHooks;
    m_routes.profiles = &m_profiles;
    m_routes.lighting = &m_lightPages;
}

void CMainWnd::InstallDeviceSettings() {
    m_hooks.showMessage = [this](std::string_view key) { ShowMessage(m_window.get(), "", key, true); };
    m_hooks.pickColour = [this](ui::Argb current, ui::Argb& chosen) {
        return PickColour(m_window.get(), current, &chosen) == 1;
    };
    // The light pages show what a load or a read put into the records.
    m_hooks.refreshLightPage = [this](DeviceKind kind) {
        m_lightPages.ShowLightSettings(kind);
        m_lightShared.Publish();
    };
    m_hooks.enableLightGroups = [this](DeviceKind kind) {
        if (kind == DeviceKind::Mouse) m_lightPages.UpdateDevarColourGroups();
    };
    // A preview's breathing counter lives in the record, which only the UI thread writes.
    m_lightShared.storeCounter = [this](DeviceKind kind, uint8_t counter) {
        PostUi([kind, counter] {
            if (kind == DeviceKind::Keyboard)
                Keyboard().current[kPreviewCounter] = counter;
            else if (kind == DeviceKind::Mouse)
                Devar().current[kPreviewCounter] = counter;
            else
                Mousepad().current[kPreviewCounter] = counter;
        });
    };
    m_hooks.deviceWork = [this](DeviceKind kind, DeviceJob job, DeviceJobDone done) {
        SubmitDeviceWork(kind, std::move(job), std::move(done));
    };
    InstallProfileHooks();
    DeviceChannel& keyboard = Channel(DeviceKind::Keyboard);
    DeviceChannel& mouse = Channel(DeviceKind::Mouse);
    DeviceChannel& pad = Channel(DeviceKind::Mousepad);
    // The records that changed go out 100 ms after the first change: keyboard, mouse,
    // mousepad. The timer rests while no record is dirty.
    SetTimerAction(kTimerSend, [this] { SendDirtyRecords(0); });
    m_dirtyWake = [this] { WakeSender(); };
    // The full reads run on the devices' schedulers, which wait for a presence pass that
    // holds the channel; the pages show what they found once they are done.
    SetTimerAction(kTimerMouseRead, [this, &mouse] { ReadDevarInFull(mouse, m_window.get(), m_hooks, true); });
    SetTimerAction(kTimerKeyboardRead, [this, &keyboard] {
        ReadKeyboardInFull(keyboard, m_window.get(), m_hooks, [this] {
            if (m_keyPages) m_keyPages->Refresh(KeyPages::CurrentSlot(false));
        });
    });
    SetTimerAction(kTimerMousepadRead, [this, &pad] { ReadMousepadInFull(pad, m_window.get(), m_hooks); });
    SetTimerAction(kTimerDeviceRest, [this] { m_deviceResting = false; });
    SetTimerAction(kTimerAllChannels, [this] { RunAllChannelsWork(); });
}

bool CMainWnd::WithChannel(DeviceKind kind, const std::function<void()>& op) {
    // After an operation that held the UI thread on a device that did not answer, device work
    // rests until the event loop has run what waited meanwhile (timers that expired, input,
    // painting): two such waits never follow unbroken. The rest ends with a timer started
    // when the wait ends, which the loop runs after every timer that expired during the wait.
    // A posted event, or a fixed time, was not enough: the first may run before those timers,
    // the second may pass while the loop is still busy (a slow machine, a sanitizer build).
    if (m_deviceResting) return false;
    std::unique_lock lock(Channel(kind).IoLock(), std::try_to_lock);
    if (!lock) return false;
    RestAfterLongWait(op);
    return true;
}

void CMainWnd::RestAfterLongWait(const std::function<void()>& op) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    op();
    if (Clock::now() - start > std::chrono::milliseconds(kReadTimeoutMs) && m_window && !m_shutDown) {
        m_deviceResting = true;
        StartTimer(kTimerDeviceRest, 1, true);
    }
}

bool CMainWnd::WithAllChannelsSoon(std::function<void()> op) {
    if (m_shutDown || !op) return false;
    m_allChannelsWork.push_back(std::move(op));
    // Behind work that waits already: in the order asked.
    if (m_allChannelsWork.size() == 1) RunAllChannelsWork();
    return true;
}

void CMainWnd::RunAllChannelsWork() {
    while (!m_allChannelsWork.empty() && !m_shutDown) {
        std::array<std::unique_lock<std::recursive_mutex>, 3> held;
        bool all = !m_deviceResting;
        for (size_t i = 0; all && i < held.size(); ++i) {
            held[i] = std::unique_lock(m_channels[i]->IoLock(), std::try_to_lock);
            all = held[i].owns_lock();
        }
        if (!all) {
            StartTimer(kTimerAllChannels, kChannelRetryMs, true);
            return;
        }
        const std::function<void()> op = std::move(m_allChannelsWork.front());
        m_allChannelsWork.pop_front();
        RestAfterLongWait(op);
    }
    if (m_shutDown) m_allChannelsWork.clear();
}

bool CMainWnd::SubmitDeviceWork(DeviceKind kind, DeviceJob job, DeviceJobDone done) {
    if (m_shutDown) return false;
    return m_schedulers[static_cast<size_t>(kind)]->Submit(std::move(job), std::move(done));
}

bool CMainWnd::DeviceWorkPending() const {
    for (const auto& scheduler : m_schedulers)
        if (scheduler->Pending() > 0) return true;
    return false;
}

// The records that changed go out keyboard, then mouse, then mousepad: each device's send is
// queued on its scheduler with a copy of the record once the one before has been done, so a
// device that does not answer delays the next one but never holds the UI thread. A record
// changed meanwhile is sent on the next round.
void CMainWnd::SendDirtyRecords(int from) {
    static constexpr DeviceKind kOrder[] = {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad};
    for (int i = from; i < 3; ++i) {
        const DeviceKind kind = kOrder[i];
        if (!LightDirty(kind)) continue;
        std::vector<uint8_t> record;
        if (kind == DeviceKind::Keyboard)
            record.assign(Keyboard().current.begin(), Keyboard().current.end());
        else if (kind == DeviceKind::Mouse)
            record.assign(Devar().current.begin(), Devar().current.end());
        else
            record.assign(Mousepad().current.begin(), Mousepad().current.end());
        // Cleared whatever the result: an edit made while the device is away is not resent later.
        LightDirty(kind) = false;
        // Only what the page could have made goes out; an effect it does not know waits for the
        // user's choice.
        if (!m_lightPages.PrepareRecordForSend(kind, record.data())) {
            LogDebug("light: the %s record holds mode %d, which its page does not offer; not sent", DevicePrefix(kind),
                     record[kLightMode]);
            continue;
        }
        if (kind == DeviceKind::Mouse && m_hooks.enableLightGroups) m_hooks.enableLightGroups(kind);
        const bool queued = SubmitDeviceWork(
            kind, [record = std::move(record)](DeviceChannel& channel) { return WriteRecord(channel, record); },
            [this, i](int) { SendDirtyRecords(i + 1); });
        if (queued) return;
    }
    // The round is over. A record that changed meanwhile arms the next one.
    m_sendArmed = false;
    if (AnyRecordDirty()) WakeSender();
}

void CMainWnd::WakeSender() {
    if (m_sendArmed.exchange(true)) return;
    PostUi([this] { StartTimer(kTimerSend, kSendMs, true); });
}

bool CMainWnd::AnyRecordDirty() { return Keyboard().lightDirty || Devar().lightDirty || Mousepad().lightDirty; }

void CMainWnd::InstallProfileHooks() {
    m_hooks.saveProfile = [this](DeviceKind kind, ProfileClass profileClass) {
        // What a full read finds while an arrival's profile is still on its way to the device
        // data is the device's state from before: the profile files keep theirs.
        if (m_profiles.arrivalPending[static_cast<size_t>(kind)]) {
            LogDebug("profile: %s save held back, the arrival's profile is not taken yet", DevicePrefix(kind));
            return;
        }
        if (const ProfileSet* set = FindProfileSet(kind, profileClass)) SaveReported(*set);
    };
    m_hooks.fileWritten = [this](const std::string& file, bool written) { m_saveReport.Written(file, written); };
    m_hooks.storeReportRate = [this](int value) {
        ButtonNameFile side = AppliedSideFile();
        m_saveReport.Written(side.Where(), side.SetUsbRate(value));
    };
    m_pointerHooks.saveMouseLightProfile = [this] { SaveReported(kMouseLightSet); };
    m_pointerHooks.saveMouseDeviceProfile = [this] { SaveReported(kMouseDeviceSet); };
    m_pointerHooks.storeSliderPosition = [this](int section, int position) {
        if (section != kSectionMouseSpeed && section != kSectionDoubleClick) return;
        ButtonNameFile side = AppliedSideFile();
        m_saveReport.Written(side.Where(),
                             side.Write(kPointerSectionNames[section], kSideFileSelectKey, std::to_string(position)));
    };
    for (size_t i = 0; i < m_channels.size(); ++i) m_profiles.channels[i] = m_channels[i].get();
    m_profiles.hooks = &m_hooks;
    m_profiles.post = [this](std::function<void()> fn) { PostUi(std::move(fn)); };
}

void CMainWnd::ShowOutsideChanges(bool profiles) {
    if (!m_window || m_shutDown) return;
    ShowDevarSettings(Channel(DeviceKind::Mouse), m_window.get(), m_hooks);
    for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mousepad}) m_lightPages.ShowLightSettings(kind);
    if (m_keyPages) m_keyPages->Refresh(KeyPages::CurrentSlot(false));
    if (!profiles) return;
    for (const ProfileSet& set : kProfileSets) {
        const IniFile index = LoadProfileIndex(set.kind);
        RefillProfileList(m_profiles, set, ProfileNames(index, set));
        const int selected = SelectedProfile(index, set);
        if (selected >= 0) PickProfile(m_profiles, set, selected);
    }
}

void CMainWnd::SaveReported(const ProfileSet& set) {
    std::string file;
    // 0: nothing to write yet, which is no failure.
    if (const int saved = SaveCurrentProfile(set, &file); saved != 0) m_saveReport.Written(file, saved == 1);
}

void CMainWnd::ShowSaveFailure(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& file : files) list += (list.empty() ? "" : "\n") + file;
    LogDebug("profile: not saved: %s", list.c_str());
    if (m_window && !m_shutDown) ShowMessageWith(m_window.get(), "profile_save_failed", list);
}

void CMainWnd::PostUi(std::function<void()> fn) {
    // Work posted from a worker may reach the UI thread after this window is gone.
    Toolkit().Post([alive = m_alive, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

CMainWnd::~CMainWnd() {
    *m_alive = false;
    if (!m_shutDown) {
        // Destroyed without Shutdown (tests, an early return): the same bounded stop.
        StopTimers();
        if (m_window) m_window->RefuseSends();
        StopWorkers();
        // The tray icon and its menu are this window's: none outlives it.
        if (m_window && m_hasTray) Toolkit().RemoveTrayIcon();
    }
    DirtyFlag::RemoveWakeHook(&m_dirtyWake);
    SkinChangeObserver::Instance().RemoveReceiver(this);
}

void CMainWnd::SetWorker(WorkerSlot slot, std::function<void(Event& stop)> body) {
    m_workerBodies[slot] = std::move(body);
}

void CMainWnd::UseDeviceWorkers() {
    const ChannelSet channels{m_channels[0].get(), m_channels[1].get(), m_channels[2].get()};
    auto monitor = [this, channels](DeviceKind kind) {
        return [this, channels, kind](Event& stop) { RunPresenceMonitor(kind, channels, *this, stop); };
    };
    m_workerBodies[kKeyboardPresence] = monitor(DeviceKind::Keyboard);
    m_workerBodies[kMousePresence] = monitor(DeviceKind::Mouse);
    m_workerBodies[kMousepadPresence] = monitor(DeviceKind::Mousepad);
    auto listener = [this](DeviceKind kind, int readFull, int reload) {
        return [this, kind, readFull, reload](Event& stop) {
            RunNotificationListener(kind, m_backend, stop, [this, readFull, reload](uint16_t usage) {
                // The operations run on the UI thread; the listener waits until they ran.
                if (usage == kUsageSettingsChanged)
                    m_window->SendMessage(readFull, 0, 0);
                else if (usage == kUsageLightChanged)
                    m_window->SendMessage(reload, 0, 0);
                // A key pressed on the mouse flashes the reactive modes of mouse and mousepad.
                else if (usage == kUsageKeyPressed && readFull == kMsgMouseReadFull)
                    m_lightShared.RaiseKeyPress();
            });
        };
    };
    m_workerBodies[kMouseListener] = listener(DeviceKind::Mouse, kMsgMouseReadFull, kMsgMouseReload);
    m_workerBodies[kKeyboardListener] = listener(DeviceKind::Keyboard, kMsgKeyboardReadFull, kMsgKeyboardReload);
    for (size_t i = 0; i < kProfileWatcherCount; ++i) {
        const ProfileWatcherRow& row = kProfileWatchers[i];
        m_workerBodies[kKeyboardDeviceWatcher + i] = [this, &row](Event& stop) {
            // The list is read and selected on the UI thread, the watcher waiting for it, so
            // that the selection it stores afterwards follows the one it caused.
            ProfileWatcherUi ui;
            ui.onUi = [this](const std::function<void()>& fn) {
                m_window->SendMessage(kMsgProfileWatcher, reinterpret_cast<int64_t>(&fn), 0);
            };
            ui.entryCount = [this, &row] { return ProfileEntryCount(m_profiles, *row.set); };
            ui.select = [this, &row](int k) {
                // A presence pass holding the device's channel skips this pass's selection.
                WithChannel(row.set->kind, [&] { SelectProfileEntry(m_profiles, *row.set, k); });
            };
            RunProfileWatcher(row, *m_foreground, ui, stop);
        };
    }
}

void CMainWnd::UseLightWorkers(const LightThreadTiming& timing) {
    const std::array<const DeviceChannel*, 3> channels{m_channels[0].get(), m_channels[1].get(), m_channels[2].get()};
    m_workerBodies[kKeyboardLightPreview] = [this, timing](Event& stop) {
        RunKeyboardLightThread(m_lightShared, Channel(DeviceKind::Keyboard), stop, timing);
    };
    m_workerBodies[kMouseLightPreview] = [this, timing](Event& stop) {
        RunDevarLightThread(m_lightShared, Channel(DeviceKind::Mouse), stop, timing);
    };
    m_workerBodies[kMousepadLightPreview] = [this, timing](Event& stop) {
        RunMousepadLightThread(m_lightShared, Channel(DeviceKind::Mousepad), stop, timing);
    };
    m_workerBodies[kSyncLightPreview] = [this, channels, timing](Event& stop) {
        RunSyncLightThread(m_lightShared, channels, stop, timing);
    };
}

void CMainWnd::SetTimerAction(int id, std::function<void()> action) { m_timerActions[id] = std::move(action); }

bool CMainWnd::AnyDeviceConnected() const {
    for (const auto& c : m_channels)
        if (c->IsConnected()) return true;
    return false;
}

bool CMainWnd::Create() {
    m_window = Toolkit().CreateWindow(
        "XML_MAIN", nullptr, [](std::string_view tag) { return PageFor(tag); }, ui::WindowStyle::Main);
    if (!m_window) return false;
    m_profiles.window = m_window.get();
    m_routes.window = m_window.get();
    m_lightPages.SetTarget(LightPageTarget{
        m_window.get(), &m_hooks, {m_channels[0].get(), m_channels[1].get(), m_channels[2].get()}, &m_lightShared});
    m_lightPainter = std::make_unique<LightPainter>(m_lightShared, *m_window);
    static const char* const kSchedulerNames[] = {"kb-scheduler", "ms-scheduler", "mp-scheduler"};
    for (size_t i = 0; i < m_schedulers.size(); ++i) m_schedulers[i]->Start(kSchedulerNames[i]);
    m_profiles.installFolder = InstallationFolder();
    m_window->SetTitle(kProgramCaption);
    m_window->SetNotifyHandler([this](ui::Window&, const ui::Notification& n) { OnNotify(n); });
    m_window->SetMessageHandler([this](ui::Window&, int message, int64_t w, int64_t l) { OnMessage(message, w, l); });
    m_window->SetTimerHandler([this](ui::Window&, int id) { OnTimer(id); });
    // --- key, macro and cursor pages (one hook per entry point) ---
    m_keyPages = std::make_unique<KeyPages>(
        KeyPagesHost{m_window.get(), &Channel(DeviceKind::Mouse), &Channel(DeviceKind::Keyboard),
                     [this](DeviceKind kind, const std::function<void()>& op) { return WithChannel(kind, op); },
                     [this] {
                         if (m_hooks.saveProfile) m_hooks.saveProfile(DeviceKind::Mouse, ProfileClass::Device);
                     },
                     InstallationFolder(),
                     [this](const std::string& file, bool written) { m_saveReport.Written(file, written); }});
    m_routes.keys = m_keyPages.get();
    // Run on a later turn: the callers come right after device waits (a full read, a profile
    // sent on arrival), which the turn already spent.
    m_hooks.refreshButtonLabels = [this](int slot) {
        PostUi([this, slot] {
            if (m_keyPages) m_keyPages->Refresh(slot);
        });
    };
    InitWindow();
    m_window->CenterOn(nullptr);
    return true;
}

void CMainWnd::InitWindow() {
    auto& toolkit = Toolkit();
    // Texts exist before the stored language is applied at "windowinit".
    toolkit.SetTextQuery([&toolkit](std::string_view key) -> std::string {
        const bool english = toolkit.LanguageCode() == "en";
        if (key == "titletext") return english ? "Duilib Demo v1.1" : "devar";
        if (key == "hometext") return english ? "{a}Home Page{/a}" : "{a}演示官网{/a}";
        return {};
    });
    // The language of the boxes the first notification may show (a default file missing):
    // the stored one, which the preset may set, else the desktop's.
    MirrorLanguagePreset();
    ApplyStoredLanguage(toolkit);
    SkinChangeObserver::Instance().AddReceiver(this);
    m_hasTray = toolkit.TrayAvailable();
    if (m_hasTray) {
        toolkit.CreateTrayIcon("images/icon/tavrix_32.png", kDesktopId, kProgramCaption,
                               [this](int button) { OnTray(button); });
        // The icon carries the menu: StatusNotifier hosts open it themselves and pass no click on.
        toolkit.SetTrayMenu(
            "menu1.xml", [this, alive = m_alive] { return *alive ? TrayMenuExtras() : std::vector<ui::MenuItem>{}; },
            [this, alive = m_alive](const ui::MenuItem& item) {
                if (*alive) OnMenu(item);
            });
    }
    // The tray menu's items from the title bar as well: a tray may show the icon and still
    // never open its menu.
    ui::WithControl(*m_window, "menubtn", [](ui::Control& c) { c.SetVisible(true); });
}

void CMainWnd::OnNotify(const ui::Notification& n) {
    if (m_shutDown) return;
    LogDebug("%s %s", n.type.c_str(), n.senderName.c_str());
    // An operation of the user's is a notification some row acts on, hovering aside. A control
    // losing the focus is never the user turning to it: a message box takes the focus, and the
    // second half of a rename belongs to its first.
    if (n.type != ui::kEventMouseEnter && n.type != ui::kEventMouseLeave && n.type != ui::kEventKillFocus &&
        FindRoute(n.type, n.senderName))
        m_saveReport.BeginOperation(n.senderName);
    if (n.type == ui::kEventWindowInit)
        OnWindowInit();
    else if (n.type == ui::kEventWindowClose)
        CloseRequested();
    else
        Dispatch(m_routes, n);  // each page's rows: app/route_*.cpp
}

void CMainWnd::OnWindowInit() {
    // The preview controls (on pages the window builds after its first showing); the light
    // points' overlays are switched on with alpha 0.
    if (!m_lightPainter->ControlsFound()) m_lightPainter->FindControls();
    for (const char* palette : {"ms_deng_Color_Pallet", "mp_deng_Color_Pallet", "kb_deng_Color_Pallet"})
        ui::WithControl(*m_window, palette, [](ui::Control& c) { c.SelectColor(0xFF0199CB); });
    if (const std::string image = StoredBackgroundImage(); !image.empty())
        ui::WithControl(*m_window, "root", [&](ui::Control& c) {
            c.SetBkColor(0);
            c.SetBkImage(image);
        });
    for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad})
        ConfigureChannel(Channel(kind), kind);
    // The lists are filled before the monitors start, as an arrival selects in them.
    PrepareProfileSets(m_profiles);
    ShowLinkSupport(*m_window, *m_foreground);
    m_linkFollowed = m_foreground->Recognises();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // --- key, macro and cursor pages: lists, the cursor set, labels ---
    if (m_keyPages) m_keyPages->OnWindowInit();
    // Out of sight until a device is found; the presence monitors show it.
    Conceal();
    // Before the workers: an arrival's profile may mark a record dirty at once.
    DirtyFlag::SetWakeHook(&m_dirtyWake);
    if (AnyRecordDirty()) WakeSender();
    bool first = true;
    for (int slot = 0; slot < kWorkerCount; ++slot) {
        if (!m_workerBodies[slot]) continue;
        m_workers[slot].Start(kWorkerExitTexts[slot], m_workerBodies[slot], kWorkerThreadNames[slot]);
        if (first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        first = false;
    }
    // The periodic repaint belongs to the light previews, which invalidate only what changed.
    StartTimer(kTimerRepaint, 100, false);
    StartTimer(kTimerKeyboardRead, 500, true);
    StartTimer(kTimerMousepadRead, 500, true);
    ApplyStoredLanguage(Toolkit());
}

void CMainWnd::StartTimer(int id, int periodMs, bool once) {
    if (m_shutDown || !m_window) return;
    if (id != kTimerRepaint && id != kTimerRepaintOnce && !m_timerActions.count(id)) return;
    m_timerOnce[id] = once;
    m_window->SetTimer(id, periodMs);
}

void CMainWnd::StopTimers() {
    if (!m_window) return;
    for (int id :
         {kTimerSend, kTimerRepaintOnce, kTimerMouseRead, kTimerRepaint, kTimerKeyboardRead, kTimerMousepadRead})
        m_window->KillTimer(id);
}

void CMainWnd::OnTimer(int id) {
    if (m_shutDown) return;
    if (m_timerOnce[id]) m_window->KillTimer(id);
    if (id == kTimerRepaint) {
        // 100 ms, then every 50 ms while a preview is on the screen. Only the light previews
        // change on their own, and only their lights that changed are repainted (a whole
        // window repainted twenty times a second costs several per cent of a core). With no
        // preview to show, a slower look notices one coming into view.
        // Hidden to the tray, the window comes back only through this program, which looks at
        // once then (LookForPreviewsSoon); until then one look a second is plenty.
        TellFilesKeptAside();
        const bool previewShown = m_lightPainter && m_lightPainter->Tick();
        const bool hidden = !m_window->IsVisible() && !m_window->IsMinimized();
        m_window->SetTimer(kTimerRepaint, previewShown ? kRepaintMs : hidden ? kRepaintHiddenMs : kRepaintIdleMs);
        return;
    }
    if (id == kTimerRepaintOnce) {
        m_window->Invalidate();
        return;
    }
    if (auto it = m_timerActions.find(id); it != m_timerActions.end() && it->second) it->second();
}

void CMainWnd::TellFilesKeptAside() {
    // Any thread that reads the profiles may find one; the boxes open outside the timer.
    for (const KeptAsideFile& file : TakeKeptAsideFiles())
        PostUi([this, file] {
            if (m_window && !m_shutDown)
                ShowMessageWith(m_window.get(), file.index ? "profile_index_kept_aside" : "profile_blob_kept_aside",
                                file.keptAs);
        });
}

void CMainWnd::OpenSkinChooser() {
    m_skinFrame = Toolkit().CreateWindow("skin.xml", m_window.get(), {}, ui::WindowStyle::Popup);
    if (!m_skinFrame) return;
    m_skinFrame->SetNotifyHandler([](ui::Window& w, const ui::Notification& n) {
        // Escape, a click beside it or the window manager: closed, the background unchanged.
        if (n.type == ui::kEventWindowClose) {
            w.Close(0);
            return;
        }
        if (n.type != ui::kEventClick || !n.sender || n.sender->UserData().empty()) return;
        const std::string image = n.sender->UserData();
        StoreBackgroundImage(image);
        SkinChangeObserver::Instance().Broadcast(SkinChangedParam{false, 0, image});
        w.Close(0);
    });
    // Right edge under the button's right edge, top at its bottom.
    if (ui::Control* button = m_window->FindControl("skinbtn")) {
        const ui::Rect b = button->Position();
        const ui::Rect main = m_window->Geometry();
        const ui::Rect own = m_skinFrame->Geometry();
        m_skinFrame->Move(main.x + b.x + b.width - own.width, main.y + b.y + b.height);
    }
    m_skinFrame->Show();
}

void CMainWnd::Receive(const SkinChangedParam& param) {
    ui::Control* root = m_window ? m_window->FindControl("root") : nullptr;
    if (!root) return;
    if (param.useColour) {
        root->SetBkImage("");
        root->SetBkColor(param.bkColour);
    } else {
        root->SetBkColor(0);
        root->SetBkImage(param.bkImage);
    }
}

void CMainWnd::Restore() {
    m_startHidden = false;
    if (AnyDeviceConnected()) {
        m_concealed = false;
        LookForPreviewsSoon();
        m_window->Restore();
        m_window->BringToFront();
        return;
    }
    Conceal();
    if (!MessageShown("message_text_1")) ShowMessage(m_window.get(), "", "message_text_1", true);
}

void CMainWnd::CloseRequested() {
    // With a tray the program goes on there; without one closing is the way out.
    if (m_hasTray)
        m_window->Minimize();
    else
        Shutdown();
}

void CMainWnd::Conceal() {
    if (m_hasTray) {
        m_window->Hide();
        return;
    }
    m_concealed = true;
    m_window->Minimize();
}

void CMainWnd::Reveal() {
    if (m_startHidden) return;
    LookForPreviewsSoon();
    if (m_concealed) {
        m_concealed = false;
        m_window->Restore();
        return;
    }
    m_window->Show();
}

void CMainWnd::LookForPreviewsSoon() {
    if (!m_shutDown && m_window) m_window->SetTimer(kTimerRepaint, kRepaintMs);
}

void CMainWnd::OnMessage(int message, int64_t wParam, int64_t lParam) {
    // A raise from another copy or a worker's message may arrive while shutting down.
    if (m_shutDown) return;
    switch (message) {
    case kMsgInstance:
        // A start by the desktop stays out of sight until the user asks, not when a device is found.
        if (wParam == kRaiseByFirstSearch && m_startHidden) break;
        Restore();
        break;
    case kMsgProfileWatcher:
        (*reinterpret_cast<const std::function<void()>*>(wParam))();
        // The pages' notes follow a desktop script that starts reporting after start-up.
        if (m_foreground->Recognises() != m_linkFollowed) {
            m_linkFollowed = !m_linkFollowed;
            ShowLinkSupport(*m_window, *m_foreground);
        }
        break;
    case kMsgNoDeviceLeft:
        ui::WithControl(*m_window, "ms_deng_Op_tab", [](ui::Control& c) { c.SetFocus(); });
        Conceal();
        ShowTimedMessage(true, nullptr, "", "message_text_20", true);
        break;
    case kMsgMouseReadFull:
    case kMsgMouseReload:
    case kMsgKeyboardReadFull:
    case kMsgKeyboardReload: {
        // On the device's scheduler: the UI thread never waits for the device.
        const bool mouse = message == kMsgMouseReadFull || message == kMsgMouseReload;
        DeviceChannel& channel = Channel(mouse ? DeviceKind::Mouse : DeviceKind::Keyboard);
        if (message == kMsgMouseReadFull)
            ReadDevarInFull(channel, m_window.get(), m_hooks, false);
        else if (message == kMsgMouseReload)
            ReloadDevarSettings(channel, m_window.get(), m_hooks);
        else if (message == kMsgKeyboardReadFull)
            ReadKeyboardInFull(channel, m_window.get(), m_hooks);
        else
            ReloadKeyboardSettings(channel, m_window.get(), m_hooks);
        break;
    }
    default:
        // --- key, macro and cursor pages: the function tabs' key capture ---
        if (m_keyPages && m_keyPages->OnMessage(message, wParam, lParam)) break;
        LogDebug("main window: message %d has no handler yet", message);
        break;
    }
}

void CMainWnd::OnTray(int button) {
    if (m_shutDown) return;
    if (button == 1) {
        m_startHidden = false;
        if (!AnyDeviceConnected()) {
            m_window->Hide();
            if (!MessageShown("message_text_1")) ShowMessage(m_window.get(), "", "message_text_1", true);
            return;
        }
        const bool visible = m_window->IsVisible() != m_window->IsMinimized();
        if (visible) {
            m_window->Hide();
        } else {
            m_window->Restore();
            m_window->BringToFront();
            m_window->Invalidate();
            StartTimer(kTimerRepaintOnce, 10, true);
            LookForPreviewsSoon();
        }
        return;
    }
    if (button == 2) {
        int x = 0, y = 0;
        Toolkit().CursorPosition(x, y);
        OpenTrayMenu(x, y - 50);
    }
}

void CMainWnd::OpenTrayMenu(int x, int y) {
    if (m_shutDown) return;
    auto& toolkit = Toolkit();
    toolkit.CloseMenu();
    // The choice arrives after the menu has finished; by then this window may be going.
    toolkit.ShowMenu("menu1.xml", x, y, TrayMenuExtras(), [this, alive = m_alive](const ui::MenuItem& item) {
        if (*alive) OnMenu(item);
    });
}

std::vector<ui::MenuItem> CMainWnd::TrayMenuExtras() const {
    const int language = StoredLanguage();
    const char* exitText = language == 0 ? "Close" : language == 1 ? "关闭" : "關閉";
    ui::MenuItem autostart{"autostart", "", Toolkit().LanguageText("ui_menu_autostart")};
    autostart.checkable = true;
    autostart.checked = AutostartEnabled(kDesktopId);
    return {autostart, ui::MenuItem{"exit", "", exitText}};
}

void CMainWnd::OnMenu(const ui::MenuItem& item) {
    using W = CMainWnd;
    using I = ui::MenuItem;
    // The items of menu1.xml and the exit item appended to it, one row each; an item without
    // a row shows its text.
    static constexpr MenuRoute<W> kItems[] = {
        {"lan_en", "SwitchLanguage", [](W& w, const I&) { w.SwitchLanguageFromMenu(0); }},
        {"lan_cn", "SwitchLanguage", [](W& w, const I&) { w.SwitchLanguageFromMenu(1); }},
        {"lan_tw", "SwitchLanguage", [](W& w, const I&) { w.SwitchLanguageFromMenu(2); }},
        {"autostart", "ToggleAutostart", [](W& w, const I&) { w.ToggleAutostart(); }},
        {"About_setting", "OpenAbout", [](W& w, const I&) { OpenAbout(*w.m_window, w.m_about); }},
        {"exit", "Shutdown", [](W& w, const I&) { w.Shutdown(); }},
        {"Menu_Export", "ExportProfileFromMenu", [](W& w, const I&) { w.ExportProfileFromMenu(); }},
        {"Menu_Import", "ImportProfileFromMenu", [](W& w, const I&) { w.ImportProfileFromMenu(); }},
        {"qianting", "nothing", [](W&, const I&) {}},
    };
    if (!RouteMenu<W>(kItems, *this, item)) ShowMessage(m_window.get(), "", item.text, true);
}

void CMainWnd::ToggleAutostart() {
    // The entry's presence is the state: the menu may be older than a change made elsewhere.
    const bool on = !AutostartEnabled(kDesktopId);
    if (!SetAutostart(kDesktopId, on, ExecutableFolder() + "/tavrix"))
        ShowMessage(m_window.get(), "", "ui_autostart_failed", true);
    Toolkit().RefreshTrayMenu();
}

void CMainWnd::SwitchLanguageFromMenu(int language) {
    SwitchLanguage(Toolkit(), *m_window, language);
    if (m_keyPages) m_keyPages->FillFixedLists();  // key, macro and cursor pages
    Toolkit().RefreshTrayMenu();
}

DeviceKind CMainWnd::ShownDevice() const {
    for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mousepad}) {
        const ui::Control* tab = m_window->FindControl(TabName(kind));
        if (tab && tab->Visible() && tab->Checked()) return kind;
    }
    return DeviceKind::Mouse;
}

void CMainWnd::ExportProfileFromMenu() {
    const DeviceKind kind = ShownDevice();
    const ProfileSet& set = kind == DeviceKind::Mouse      ? kMouseDeviceSet
                            : kind == DeviceKind::Keyboard ? kKeyboardDeviceSet
                                                           : kMousepadLightSet;
    // The profile the list shows, which is the one the device has taken.
    const ui::Control* list = m_window->FindControl(set.listControl);
    const int k = list ? list->SelectedIndex() : -1;
    const std::string name = k >= 0 ? list->ItemUserData(k) : ReadProfileName(set, ReadSelectedProfile(set));
    auto& toolkit = Toolkit();
    const std::string path = toolkit.ChooseSaveFile(m_window.get(), toolkit.LanguageText("profile_export_title"),
                                                    ChooserFolder() + "/" + name + kExportExtension);
    if (path.empty()) return;
    const TransferResult result = ExportProfile(set, name, path);
    LogDebug("profile: export of %s '%s' to %s: %s", SetName(set), name.c_str(), path.c_str(), TransferMessage(result));
    ShowMessage(m_window.get(), "", TransferMessageKey(result, true), true);
}

void CMainWnd::ImportProfileFromMenu() {
    auto& toolkit = Toolkit();
    const std::string path = toolkit.ChooseFile(m_window.get(), toolkit.LanguageText("profile_import_title"),
                                                ChooserFolder());
    if (path.empty()) return;
    // The file names its set and the profile's name; an existing profile is never replaced here.
    const ImportOutcome out = ImportProfile(path, nullptr, "", false);
    LogDebug("profile: import of %s: %s %s", path.c_str(), TransferMessage(out.result), out.why.c_str());
    if (out.result == TransferResult::Ok && out.set) RefillProfileList(m_profiles, *out.set);
    ShowMessage(m_window.get(), "", TransferMessageKey(out.result, false), true);
}

void CMainWnd::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    *m_alive = false;
    // Timers first: no device writes or reads while the monitors stop.
    StopTimers();
    auto& toolkit = Toolkit();
    toolkit.CloseMenu();
    toolkit.RemoveTrayIcon();
    LogDebug("退出测试");
    for (auto* small : {m_about.get(), m_skinFrame.get()})
        if (small) small->Close(0);
    if (m_window) {
        m_window->Hide();
        // A worker waiting for the UI thread is let go instead of served: nothing else of the
        // UI runs while the workers stop.
        m_window->RefuseSends();
    }
    StopWorkers();
    DirtyFlag::RemoveWakeHook(&m_dirtyWake);
    WaitForPointerApplies();
    if (onQuit) onQuit();
}

void CMainWnd::StopWorkers() {
    for (auto& w : m_workers) w.RequestStop();
    // Device work not yet started is dropped; a job running ends with its current command.
    for (auto& scheduler : m_schedulers) scheduler->RequestStop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_workerStopLimitMs);
    bool all = true;
    for (auto& scheduler : m_schedulers) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // A scheduler is never abandoned (it uses its channel): its destruction waits for it.
        if (!scheduler->WaitStopped(static_cast<int>(std::max<int64_t>(0, left.count())))) {
            all = false;
            LogDebug("a device scheduler did not end within %d ms", m_workerStopLimitMs);
        }
    }
    for (int slot = 0; slot < kWorkerCount; ++slot) {
        WorkerThread& w = m_workers[slot];
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (w.WaitFinished(static_cast<int>(std::max<int64_t>(0, left.count())))) continue;
        all = false;
        // Never joined for ever: the thread is left to end with the process.
        LogDebug("worker %d (%s) did not end within %d ms and is abandoned", slot, w.Name().c_str(),
                 m_workerStopLimitMs);
        w.Abandon();
        ++m_abandonedWorkers;
    }
    LogDebug(all ? "所有对象处于激发状态\n" : "所有对象处于非激发状态，超时\n");
}

void CMainWnd::SelectTab(DeviceKind kind) {
    ui::WithControl(*m_window, TabName(kind), [](ui::Control& c) { c.SetChecked(true); });
    ui::WithControl(*m_window, "device_pages", [&](ui::Control& c) { c.SelectTab(TabIndex(kind)); });
}

// Presence effects: posted, so a monitor holding its channel's lock never waits for the UI.
void CMainWnd::KeyboardFound(uint16_t productId) {
    UpdateKeyboardKind(productId);
    PostUi([this] {
        // The kind decides the keyboard light page's mode list and colours.
        m_lightPages.ShowLightSettings(DeviceKind::Keyboard);
        ui::WithControl(*m_window, "kb_tab", [](ui::Control& c) { c.SetVisible(true); });
        SelectTab(DeviceKind::Keyboard);
    });
}

void CMainWnd::Arrived(DeviceKind kind) {
    // A macro image that broke off goes again first: the key table the arrival sends may name
    // macros, and they must be whole on the mouse. On failure it waits for the next chance.
    if (kind == DeviceKind::Mouse && Devar().macroImageBroken) {
        MacroSendOutcome sent;
        if (resendMacroImage(Channel(kind), libraryPaths(DeviceKind::Mouse), &sent) == kMacroTransferSent)
            Devar().macroImageBroken = false;
        else
            LogDebug("macro image not sent again on arrival (%d)", sent.device);
    }
    SelectOnArrival(m_profiles, kind);
    PostUi([this, kind] {
        if (kind == DeviceKind::Mouse) {
            StartTimer(kTimerMouseRead, 500, true);
            ui::WithControl(*m_window, "ms_tab", [](ui::Control& c) { c.SetVisible(true); });
            SelectTab(kind);
            ui::WithControl(*m_window, "ms_tab_panel", [](ui::Control& c) { c.SetVisible(true); });
            Reveal();
        } else if (kind == DeviceKind::Keyboard) {
            StartTimer(kTimerRepaintOnce, 100, true);
            ui::WithControl(*m_window, "kb_tab_panel", [](ui::Control& c) { c.SetVisible(true); });
            Reveal();
        } else {
            ui::WithControl(*m_window, "mp_tab", [](ui::Control& c) { c.SetVisible(true); });
            SelectTab(kind);
            m_window->Invalidate();
            StartTimer(kTimerRepaintOnce, 100, true);
            Reveal();
        }
    });
}

void CMainWnd::Departed(DeviceKind kind) {
    const bool keyboard = Channel(DeviceKind::Keyboard).IsConnected();
    const bool mouse = Channel(DeviceKind::Mouse).IsConnected();
    const bool pad = Channel(DeviceKind::Mousepad).IsConnected();
    PostUi([this, kind, keyboard, mouse, pad] {
        ui::WithControl(*m_window, TabName(kind), [](ui::Control& c) { c.SetVisible(false); });
        if (!keyboard && !mouse && !pad) {
            if (kind == DeviceKind::Mouse)
                OnMessage(kMsgNoDeviceLeft, 0, 0);
            else
                Conceal();
            return;
        }
        // Another device's tab takes over, in the order each device prefers.
        DeviceKind next = DeviceKind::Mousepad;
        if (kind == DeviceKind::Mouse)
            next = keyboard ? DeviceKind::Keyboard : DeviceKind::Mousepad;
        else if (kind == DeviceKind::Keyboard)
            next = mouse ? DeviceKind::Mouse : DeviceKind::Mousepad;
        else
            next = keyboard ? DeviceKind::Keyboard : DeviceKind::Mouse;
        SelectTab(next);
    });
}

void CMainWnd::StillThere(DeviceKind kind, bool anotherConnected) {
    static const char* const kSameMode[] = {"kb_deng_same_mode", "ms_deng_same_mode", "mp_deng_same_mode"};
    // Every pass of a present device asks; only a change reaches the UI thread (ten passes a
    // second would otherwise wake it for nothing).
    const int shown = anotherConnected ? 1 : 0;
    if (m_sameModeShown[static_cast<size_t>(kind)].exchange(shown) == shown) return;
    const char* name = kSameMode[static_cast<size_t>(kind)];
    PostUi([this, name, anotherConnected] {
        ui::WithControl(*m_window, name, [&](ui::Control& c) { c.SetVisible(anotherConnected); });
    });
}

void CMainWnd::FirstSearchDone(DeviceKind kind, bool mouseConnected) {
    (void)kind;
    if (mouseConnected) m_window->PostMessage(kMsgInstance, kRaiseByFirstSearch, 0);
}

}  // namespace tavrix::app
