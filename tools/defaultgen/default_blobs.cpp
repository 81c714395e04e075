// Default blob payloads laid out as the profile sets define them, filled from FactoryMemory.
#include "tools/defaultgen/default_blobs.h"

#include <algorithm>

#include "device/device_ids.h"
#include "emulator/emulated_device.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_files.h"
#include "profiles/profile_set.h"

namespace tavrix {
namespace {

using Bytes = std::vector<uint8_t>;

// The RGB and the single-colour defaults are made for the keyboard models the device table
// lights so (it has one of each); the mouse's and the mousepad's for their primary models.

constexpr size_t kCustomLayers = 5;
constexpr size_t kCustomKeys = 126;
// The single-colour keyboard's custom layers keep one level byte per key position 0..107.
constexpr size_t kSingleColourPositions = 108;
// The desktop's usual pointer speed (of 1-20) and wheel lines.
constexpr uint8_t kDefaultPointerSpeed = 10;
constexpr uint8_t kDefaultWheelLines = 3;

void Append(Bytes& to, const uint8_t* from, size_t size) { to.insert(to.end(), from, from + size); }

// Slot 0's key table in the 512-byte host buffer: the table, then zeros.
Bytes FactoryKeyTable(const emu::DeviceMemory& m) {
    Bytes table(kKeyTableBytes, 0);
    const size_t length = std::min({m.defaultKeys.size(), m.keyArea.size(), table.size()});
    std::copy_n(m.keyArea.begin(), length, table.begin());
    return table;
}

Bytes Record(const emu::DeviceMemory& m) { return Bytes(m.slots[0].begin(), m.slots[0].end()); }

// Record, the four stored sync bytes (custom layer 0, paint colour = slot 0's light colour)
// and the custom layers: on the RGB keyboard layer k in slot k's light colour on every key,
// on the single-colour keyboard every key position at full level.
Bytes KeyboardLight(const emu::DeviceMemory& m, bool singleColour) {
    Bytes light = Record(m);
    const uint8_t* colour = m.slots[0].data() + kLightRed;  // R, G, B follow
    light.push_back(0);
    Append(light, colour, 3);
    for (size_t layer = 0; layer < kCustomLayers; ++layer) {
        const uint8_t* layerColour = m.slots[layer].data() + kLightRed;
        for (size_t key = 0; key < kCustomKeys; ++key) {
            if (!singleColour) {
                Append(light, layerColour, 3);
                continue;
            }
            for (size_t byte = 0; byte < 3; ++byte) {
                const size_t position = key * 3 + byte;
                light.push_back(position < kSingleColourPositions ? 0xFF : 0x00);
            }
        }
    }
    return light;
}

void AddKeyboardBlobs(std::vector<DefaultBlob>& blobs, const DeviceModel& model, bool singleColour) {
    const emu::DeviceMemory m = emu::FactoryMemory(model);
    const Bytes keys = FactoryKeyTable(m);
    const Bytes light = KeyboardLight(m, singleColour);
    Bytes device = keys;
    Append(device, light.data(), light.size());
    auto name = [&](const ProfileSet& set) {
        return std::string(singleColour ? set.singleColourDefaultBlob : set.defaultBlob);
    };
    blobs.push_back({name(kKeyboardDeviceSet), kKeyboardDeviceSet.kindCode, device});
    blobs.push_back({name(kKeyboardLightSet), kKeyboardLightSet.kindCode, light});
    blobs.push_back({name(kKeyboardKeysSet), kKeyboardKeysSet.kindCode, keys});
}

}  // namespace

std::vector<DefaultBlob> MakeDefaultBlobs() {
    std::vector<DefaultBlob> blobs;

    const emu::DeviceMemory mouse = emu::FactoryMemory(PrimaryModel(DeviceKind::Mouse));
    Bytes mouseDevice = FactoryKeyTable(mouse);
    Bytes mouseRecord = Record(mouse);
    mouseRecord[kDevarPointerSpeed] = kDefaultPointerSpeed;
    mouseRecord[kDevarWheelLines] = kDefaultWheelLines;
    // The report rate the variant's defaults restore: 1000 Hz, or 500 Hz in the reduced variant.
    mouseRecord[kDevarReportRate] = kRestoredRateCode;
    Append(mouseDevice, mouseRecord.data(), mouseRecord.size());
    blobs.push_back({kMouseDeviceSet.defaultBlob, kMouseDeviceSet.kindCode, mouseDevice});

    AddKeyboardBlobs(blobs, *KeyboardModelLit(KeyboardLighting::Rgb), false);
    AddKeyboardBlobs(blobs, *KeyboardModelLit(KeyboardLighting::SingleColour), true);

    blobs.push_back({kMousepadLightSet.defaultBlob, kMousepadLightSet.kindCode,
                     Record(emu::FactoryMemory(PrimaryModel(DeviceKind::Mousepad)))});
    return blobs;
}

bool WriteDefaultBlobs(const std::string& folder, std::string* error) {
    if (folder.empty() || !MakeFolders(folder)) {
        if (error) *error = "cannot create " + folder;
        return false;
    }
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    for (const DefaultBlob& blob : MakeDefaultBlobs()) {
        const std::string path = prefix + blob.fileName;
        // Exact names: the installation folder is ours, so no other spelling is taken over.
        if (!WriteFileAtomically(path, MakeProfileBlob(blob.payload.data(), blob.payload.size(), blob.kindCode))) {
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace tavrix
