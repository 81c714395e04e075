// The identifiers of every device model and interface this program drives, in one table.
// The emulator's interfaces, the presence search and the udev rule are built from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace tavrix {

enum class DeviceKind : uint8_t { Keyboard, Mouse, Mousepad };

// "kb", "ms", "mp": the prefix of the folders, files, INI sections and controls of a kind.
constexpr const char* DevicePrefix(DeviceKind kind) {
    return kind == DeviceKind::Keyboard ? "kb" : kind == DeviceKind::Mouse ? "ms" : "mp";
}

// The vendor command interface every device has.
constexpr uint16_t kCommandUsagePage = 0xFF1C;
constexpr uint16_t kCommandUsage = 0x92;

// The consumer-control interface that carries the notifications of keyboard and mouse.
constexpr uint16_t kConsumerUsagePage = 0x0C;
constexpr uint16_t kConsumerUsage = 0x01;

struct DeviceModel {
    DeviceKind kind;
    uint16_t vendorId;
    uint16_t productId;
    bool primary;              // the model the program knows first for its kind
    bool hasConsumerInterface; // sends notifications on a consumer-control interface
    const char* name;
};

inline constexpr DeviceModel kDeviceModels[] = {
    {DeviceKind::Keyboard, 0x0C45, 0x6556, true, true, "keyboard"},
    {DeviceKind::Keyboard, 0x0C45, 0x0800, false, true, "keyboard (0800)"},
    {DeviceKind::Keyboard, 0x0C45, 0x7200, false, true, "keyboard (7200)"},
    {DeviceKind::Mouse, 0x260D, 0x1003, true, true, "mouse"},
    {DeviceKind::Mouse, 0x260D, 0x1099, false, true, "mouse (1099)"},
    {DeviceKind::Mousepad, 0x0C45, 0x5004, true, false, "mousepad"},
};

// The table checks itself: every vendor:product pair once, one primary model per kind (the
// one the presence search asks for first). A broken row stops the build.
constexpr bool DeviceIdsUnique() {
    for (size_t a = 0; a < std::size(kDeviceModels); ++a)
        for (size_t b = a + 1; b < std::size(kDeviceModels); ++b)
            if (kDeviceModels[a].vendorId == kDeviceModels[b].vendorId &&
                kDeviceModels[a].productId == kDeviceModels[b].productId)
                return false;
    return true;
}
constexpr int PrimaryModelCount(DeviceKind kind) {
    int n = 0;
    for (const auto& m : kDeviceModels) n += m.kind == kind && m.primary ? 1 : 0;
    return n;
}
static_assert(DeviceIdsUnique(), "a vendor:product pair appears twice in kDeviceModels");
static_assert(PrimaryModelCount(DeviceKind::Keyboard) == 1 && PrimaryModelCount(DeviceKind::Mouse) == 1 &&
                  PrimaryModelCount(DeviceKind::Mousepad) == 1,
              "each device kind needs exactly one primary model");

// The model the program asks for first for its kind.
constexpr const DeviceModel& PrimaryModel(DeviceKind kind) {
    for (const auto& m : kDeviceModels)
        if (m.kind == kind && m.primary) return m;
    return kDeviceModels[0];  // not reached: every kind has its primary model
}

// The model with these ids, or null for a foreign device.
constexpr const DeviceModel* FindDeviceModel(uint16_t vendorId, uint16_t productId) {
    for (const auto& m : kDeviceModels)
        if (m.vendorId == vendorId && m.productId == productId) return &m;
    return nullptr;
}

}  // namespace tavrix
