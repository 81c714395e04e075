// The identifiers of every device model and interface this program drives, in one table.
// The emulator's interfaces, the presence search and the udev rule are built from it; the
// second mouse model belongs to the reduced variant only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/variant.h"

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

// How a keyboard model lights its keys, as the program's KeyboardKind records it.
enum class KeyboardLighting : uint8_t {
    None,          // not a keyboard
    Rgb,           // KeyboardKind 0
    SingleColour,  // KeyboardKind 1
    Unreported,    // the model does not say: KeyboardKind keeps what it was
};

// Which keys a model's key table holds, in the order of its factory table.
enum class KeyLayout : uint8_t {
    None,        // no keyboard keys (the mouse has buttons, the mousepad nothing)
    FullSize,    // 104 keys: letters to Application, keypad included, then the modifiers
    Tenkeyless,  // 87 keys: the same without Num Lock and the keypad
};

struct DeviceModel {
    DeviceKind kind;
    uint16_t vendorId;
    uint16_t productId;
    bool primary;               // the model the program knows first for its kind
    bool hasConsumerInterface;  // sends notifications on a consumer-control interface
    const char* name;
    uint8_t keyCount;  // entries of one key table, 3 bytes each (information byte 5)
    KeyboardLighting lighting;
    KeyLayout layout;
};

// Every model either variant of the program knows, with the variants that drive it.
struct KnownDeviceModel {
    DeviceModel model;
    bool reducedOnly;  // known to the reduced variant only
};

inline constexpr KnownDeviceModel kKnownDeviceModels[] = {
    {{DeviceKind::Keyboard, 0x0C45, 0x6556, true, true, "keyboard", 104, KeyboardLighting::SingleColour,
      KeyLayout::FullSize},
     false},
    {{DeviceKind::Keyboard, 0x0C45, 0x0800, false, true, "keyboard (0800)", 87, KeyboardLighting::Rgb,
      KeyLayout::Tenkeyless},
     false},
    {{DeviceKind::Keyboard, 0x0C45, 0x7200, false, true, "keyboard (7200)", 104, KeyboardLighting::Unreported,
      KeyLayout::FullSize},
     false},
    {{DeviceKind::Mouse, 0x260D, 0x1003, true, true, "mouse", 42, KeyboardLighting::None, KeyLayout::None}, false},
    {{DeviceKind::Mouse, 0x260D, 0x1099, false, true, "mouse (1099)", 42, KeyboardLighting::None, KeyLayout::None},
     true},
    {{DeviceKind::Mousepad, 0x0C45, 0x5004, true, false, "mousepad", 0, KeyboardLighting::None, KeyLayout::None},
     false},
};

constexpr bool KnownToThisBuild(const KnownDeviceModel& known) { return kReducedVariant || !known.reducedOnly; }

constexpr size_t ModelCountOfThisBuild() {
    size_t n = 0;
    for (const auto& known : kKnownDeviceModels) n += KnownToThisBuild(known) ? 1 : 0;
    return n;
}

constexpr std::array<DeviceModel, ModelCountOfThisBuild()> ModelsOfThisBuild() {
    std::array<DeviceModel, ModelCountOfThisBuild()> models{};
    size_t n = 0;
    for (const auto& known : kKnownDeviceModels)
        if (KnownToThisBuild(known)) models[n++] = known.model;
    return models;
}

// The models this build drives: the device search, the listeners, the emulator, the default
// profiles and the udev rule all take them from here.
inline constexpr auto kDeviceModels = ModelsOfThisBuild();

// The table checks itself: every vendor:product pair once among all known models, one primary
// model per kind (the one the presence search asks for first). A broken row stops the build.
constexpr bool DeviceIdsUnique() {
    for (size_t a = 0; a < std::size(kKnownDeviceModels); ++a)
        for (size_t b = a + 1; b < std::size(kKnownDeviceModels); ++b)
            if (kKnownDeviceModels[a].model.vendorId == kKnownDeviceModels[b].model.vendorId &&
                kKnownDeviceModels[a].model.productId == kKnownDeviceModels[b].model.productId)
                return false;
    return true;
}
constexpr int PrimaryModelCount(DeviceKind kind) {
    int n = 0;
    for (const auto& m : kDeviceModels) n += m.kind == kind && m.primary ? 1 : 0;
    return n;
}
static_assert(DeviceIdsUnique(), "a vendor:product pair appears twice in kKnownDeviceModels");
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
constexpr bool DrivesModel(uint16_t vendorId, uint16_t productId) {
    for (const auto& m : kDeviceModels)
        if (m.vendorId == vendorId && m.productId == productId) return true;
    return false;
}
// The keyboard model of a lighting kind: the RGB and single-colour default profiles are made
// for it. Null when no model has that kind.
constexpr const DeviceModel* KeyboardModelLit(KeyboardLighting lighting) {
    for (const auto& m : kDeviceModels)
        if (m.kind == DeviceKind::Keyboard && m.lighting == lighting) return &m;
    return nullptr;
}

// The keyboard model of this product id; null for any other.
constexpr const DeviceModel* FindKeyboardModel(uint16_t productId) {
    for (const auto& m : kDeviceModels)
        if (m.kind == DeviceKind::Keyboard && m.productId == productId) return &m;
    return nullptr;
}

// Keyboard rows: a layout and a key count a table of at most 512 bytes holds; one model lit
// in RGB and one in a single colour, each default profile made for exactly one of them.
constexpr bool KeyboardRowsSound() {
    int rgb = 0, single = 0;
    for (const auto& m : kDeviceModels) {
        if (m.kind != DeviceKind::Keyboard) continue;
        if (m.layout == KeyLayout::None || m.keyCount == 0 || m.keyCount > 170) return false;
        if (m.lighting == KeyboardLighting::None) return false;
        rgb += m.lighting == KeyboardLighting::Rgb ? 1 : 0;
        single += m.lighting == KeyboardLighting::SingleColour ? 1 : 0;
    }
    return rgb == 1 && single == 1;
}
static_assert(KeyboardRowsSound(), "a keyboard row lacks its layout, key count or lighting");

static_assert(DrivesModel(0x260D, 0x1099) == kReducedVariant,
              "the second mouse model belongs to the reduced variant only");

}  // namespace tavrix
