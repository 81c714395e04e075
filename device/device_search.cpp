// The search for a device's command interface.
#include "device/device_search.h"

#include <algorithm>

#include "device/protocol.h"
#include "platform/log.h"

namespace tavrix {

// Sets a channel up with the ids of a kind's primary model, then walks the HID paths for an
// interface that matches them. FindCommandInterface compares against the ids and usages stored in
// the channel, so ConfigureChannel has to run first; AlsoAcceptedProducts supplies its list of
// further product ids.
void ConfigureChannel(DeviceChannel& channel, DeviceKind kind) {
    const DeviceModel& model = PrimaryModel(kind);
    channel.SetIdentity(model.vendorId, model.productId, kCommandUsage, kCommandUsagePage);
    // Other kinds keep the size the channel already has, 512 unless it was changed.
    if (kind == DeviceKind::Mouse) channel.SetDataSize(kMouseKeyTableSize);
}

std::vector<uint16_t> AlsoAcceptedProducts(DeviceKind kind) {
    const DeviceModel& primary = PrimaryModel(kind);
    std::vector<uint16_t> ids;
    // For the mouse this gives {0x1099} in the reduced variant and an empty list otherwise, since
    // kDeviceModels then lacks that row.
    for (const auto& m : kDeviceModels)
        if (m.kind == kind && !m.primary && m.vendorId == primary.vendorId) ids.push_back(m.productId);
    return ids;
}

int FindCommandInterface(DeviceChannel& channel, const std::vector<uint16_t>& alsoAccepted) {
    std::lock_guard lock(channel.IoLock());
    HidDevice& device = channel.Interface();
    if (!device.EnumerateInterfaces()) return -1;
    int found = 0;
    while (const char* path = device.NextInterfacePath()) {
        if (VendorIdFromPath(path) != channel.VendorId()) continue;  // foreign: never opened
        if (!device.Open(path, true, true, true, false)) {
            LogDebug("search: %s has our vendor id but does not open", path);
            continue;
        }
        const HidAttributes& a = device.Attributes();
        const HidCaps& c = device.Capabilities();
        // A keyboard 0x0800 fails the first test against 0x6556 and passes through alsoAccepted.
        const bool product = a.ProductID == channel.ProductId() ||
                             std::find(alsoAccepted.begin(), alsoAccepted.end(), a.ProductID) != alsoAccepted.end();
        if (a.VendorID == channel.VendorId() && product && c.UsagePage == channel.UsagePage() &&
            c.Usage == channel.Usage()) {
            found = 1;
            // Leaves before Close, so the match stays open for the channel's exchanges.
            break;
        }
        device.Close();
    }
    device.ReleaseInterfaceList();
    return found;
}

}  // namespace tavrix
