// Presence monitors and notification listeners.
#include "device/presence_monitor.h"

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
        const bool fast = kind != DeviceKind::Mouse && channel.IsConnected();
        if (stop.Wait((fast ? 100 : 1000) / scale)) break;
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
                while (listening) {
                    if (stop.Wait(1)) break;
                    uint32_t got = 0;
                    const uint32_t length = device.Capabilities().InputReportByteLength;
                    if (!device.ReadReport(device.InputReportBuffer(), length, &got, 500)) {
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
