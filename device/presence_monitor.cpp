// Presence monitors and notification listeners.
#include "device/presence_monitor.h"

#include <chrono>
#include <thread>
#include <vector>

#include "device/device_search.h"
#include "device/hid_device.h"
#include "device/protocol.h"
#include "platform/log.h"

namespace tavrix {
namespace {

size_t Index(DeviceKind kind) { return static_cast<size_t>(kind); }

bool AnotherConnected(DeviceKind kind, const ChannelSet& channels) {
    for (size_t i = 0; i < channels.size(); ++i)
        if (i != Index(kind) && channels[i] && channels[i]->IsConnected()) return true;
    return false;
}

}  // namespace

const char* PresenceExitText(DeviceKind kind) {
    switch (kind) {
    case DeviceKind::Keyboard: return "键盘设备侦测线程设定退出";
    case DeviceKind::Mouse: return "鼠标设备侦测线程设定退出";
    case DeviceKind::Mousepad: break;
    }
    return "鼠标垫设备侦测线程设定退出";
}

const char* ListenerExitText(DeviceKind kind) {
    return kind == DeviceKind::Keyboard ? "键盘同步线程设定退出" : "鼠标同步线程设定测试退出";
}

void RunPresenceMonitor(DeviceKind kind, const ChannelSet& channels, PresenceEffects& effects, Event& stop,
                        int passScale) {
    DeviceChannel& channel = *channels[Index(kind)];
    const std::vector<uint16_t> alsoAccepted = AlsoAcceptedProducts(kind);
    const int scale = passScale > 0 ? passScale : 1;
    // Where the backend reports interfaces coming and going, a pass follows each report, and
    // one a second besides; the keyboard and the mousepad are not probed ten times a second.
    struct ChangeWatch {
        HidBackend& backend;
        Event changed{Event::ResetMode::Auto};
        bool reported = backend.WatchChanges(&changed);
        ~ChangeWatch() { backend.UnwatchChanges(&changed); }
    } watch{channel.Interface().Backend()};
    int recentPasses = 0;  // passes left at the fast pace since the last report
    bool firstSearch = true;
    for (;;) {
        // A look, not a sleep: the pass ends with its own wait on the same event.
        if (stop.Wait(0)) break;
        {
            std::lock_guard lock(channel.IoLock());
            if (channel.IsConnected()) {
                if (!channel.Interface().ProbePresence()) {
                    channel.SetConnected(false);
                    channel.SetPreviewPaused(false);
                    effects.Departed(kind);
                } else {
                    effects.StillThere(kind, AnotherConnected(kind, channels));
                }
            }
            if (!channel.IsConnected()) {
                const int found = FindCommandInterface(channel, alsoAccepted);
                if (found < 0) {
                    LogDebug("presence: the interface list cannot be read; the %s monitor ends", DevicePrefix(kind));
                    return;
                }
                if (found == 1) {
                    if (kind == DeviceKind::Keyboard) {
                        effects.KeyboardFound(channel.Interface().Attributes().ProductID);
                        std::this_thread::sleep_for(std::chrono::milliseconds(100 / scale));
                    }
                    channel.SetConnected(true);
                    effects.Arrived(kind);
                }
                if (firstSearch) {
                    const DeviceChannel* mouse = channels[Index(DeviceKind::Mouse)];
                    effects.FirstSearchDone(kind, mouse && mouse->IsConnected());
                    firstSearch = false;
                }
            }
        }
        // After a report a present keyboard or mousepad is looked at every 100 ms for a second:
        // the system may report a node gone a moment before the device's own entry goes.
        const bool fast = kind != DeviceKind::Mouse && channel.IsConnected() && (!watch.reported || recentPasses > 0);
        if (recentPasses > 0) --recentPasses;
        const int woken = WaitForAny({&stop, &watch.changed}, (fast ? 100 : 1000) / scale);
        if (woken == 0) break;
        if (woken == 1) recentPasses = 10;
    }
    LogDebug("%s", PresenceExitText(kind));
}

void RunNotificationListener(DeviceKind kind, std::shared_ptr<HidBackend> backend, Event& stop,
                             const std::function<void(uint16_t usage)>& onUsage, int passScale) {
    const DeviceModel* primary = nullptr;
    for (const auto& m : kDeviceModels)
        if (m.kind == kind && m.primary) primary = &m;
    const int scale = passScale > 0 ? passScale : 1;
    auto ours = [&](uint16_t vendor, uint16_t product) {
        const DeviceModel* m = FindDeviceModel(vendor, product);
        return m && m->kind == kind && m->hasConsumerInterface && primary && vendor == primary->vendorId;
    };
    HidDevice device(backend ? std::move(backend) : DefaultHidBackend());
    bool listening = false;
    for (;;) {
        if (stop.Wait(0)) break;  // a look: each pass ends with its own wait on the event
        if (listening) {
            if (!device.ProbePresence()) listening = false;
        } else {
            if (!device.EnumerateInterfaces()) {
                LogDebug("listener: the interface list cannot be read; the %s listener ends", DevicePrefix(kind));
                return;
            }
            while (const char* path = device.NextInterfacePath()) {
                if (!ours(VendorIdFromPath(path), ProductIdFromPath(path))) continue;
                if (!device.Open(path, true, false, true, false)) continue;
                const HidAttributes& a = device.Attributes();
                const HidCaps& c = device.Capabilities();
                if (!ours(a.VendorID, a.ProductID) || c.UsagePage != kConsumerUsagePage || c.Usage != kConsumerUsage) {
                    device.Close();
                    continue;
                }
                listening = true;
                // A look at the stop event between reads; the read itself is the wait. A read
                // that fails at once (not by its time-out) is followed by a pause instead, so
                // that a failing interface is not read in a tight loop.
                int pauseMs = 0;
                while (listening) {
                    if (stop.Wait(pauseMs)) break;
                    pauseMs = 0;
                    uint32_t got = 0;
                    const uint32_t length = device.Capabilities().InputReportByteLength;
                    const auto started = std::chrono::steady_clock::now();
                    if (!device.ReadReport(device.InputReportBuffer(), length, &got, 500)) {
                        if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(100))
                            pauseMs = 100 / scale;
                        if (!device.ProbePresence()) listening = false;
                        continue;
                    }
                    device.DecodeInputReport(device.InputReportBuffer(), got);
                    const auto& items = device.InputItems();
                    const uint16_t usage = !items.empty() && !items[0].usages.empty() ? items[0].usages[0] : 0;
                    if (IsDeviceNotification(usage)) onUsage(usage);
                }
                device.Close();
                break;
            }
            device.ReleaseInterfaceList();
            if (stop.IsSet()) break;
        }
        if (stop.Wait((listening ? 100 : 1000) / scale)) break;
    }
    LogDebug("%s", ListenerExitText(kind));
}

}  // namespace tavrix
