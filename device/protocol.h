// What both ends of the devices' vendor wire share: command codes, the frame, the reply's
// status byte, settings memory and record offsets, the information block, key tables and the
// notifications of the consumer-control interface. The channel, the settings images and the
// emulated firmware all take these from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrix {

enum CommandCode : uint8_t {
    kCmdBeginTransfer = 1,
    kCmdEndTransfer = 2,
    kCmdReadDeviceInfo = 3,
    kCmdReadSettings = 5,
    kCmdWriteSettings = 6,
    kCmdReadDefaultKeyTable = 7,
    kCmdReadKeyTable = 8,
    kCmdWriteKeyTable = 9,
    kCmdWriteMacroImage = 21,
};

// The frame: every command and every reply is one report of 64 bytes, report id included.
constexpr uint8_t kCommandReportId = 4;
constexpr size_t kFrameSize = 64;
constexpr size_t kFrameReportId = 0;
constexpr size_t kFrameChecksum = 1;  // u16 little-endian: the sum of bytes 3..63
constexpr size_t kFrameCommand = 3;
constexpr size_t kFrameLength = 4;  // data bytes in this frame, or a fixed value
constexpr size_t kFrameOffset = 5;  // u16 little-endian
constexpr size_t kFrameStatus = 7;  // 0 in a request, the device's answer in a reply
constexpr size_t kFrameData = 8;
constexpr size_t kFrameDataSize = 56;  // larger data move in chunks of this size
static_assert(kFrameData + kFrameDataSize == kFrameSize);

// The reply's status byte: these two are refusals, any other value is success.
constexpr uint8_t kStatusRejected = 0xFF;  // the frame itself is wrong (length, id, checksum, command)
constexpr uint8_t kStatusRefused = 0xFE;   // the command does not fit (length, address, slot, capacity)
constexpr uint8_t kStatusDone = 0x01;      // what the emulated firmware answers on success

// The sum of bytes 3..63; it never exceeds 61 * 255, so 16 bits lose nothing.
constexpr uint16_t FrameChecksum(const uint8_t* frame) {
    unsigned sum = 0;
    for (size_t i = kFrameCommand; i < kFrameSize; ++i) sum += frame[i];
    return static_cast<uint16_t>(sum);
}
// Stores the checksum once every other byte of the frame is in place.
constexpr void StoreChecksum(uint8_t* frame) {
    const uint16_t sum = FrameChecksum(frame);
    frame[kFrameChecksum] = static_cast<uint8_t>(sum & 0xFF);
    frame[kFrameChecksum + 1] = static_cast<uint8_t>(sum >> 8);
}
constexpr bool ChecksumMatches(const uint8_t* frame) {
    const uint16_t sum = FrameChecksum(frame);
    return frame[kFrameChecksum] == (sum & 0xFF) && frame[kFrameChecksum + 1] == (sum >> 8);
}
constexpr uint16_t FrameOffset(const uint8_t* frame) {
    return static_cast<uint16_t>(frame[kFrameOffset] | frame[kFrameOffset + 1] << 8);
}
constexpr void StoreOffset(uint8_t* frame, uint16_t offset) {
    frame[kFrameOffset] = static_cast<uint8_t>(offset & 0xFF);
    frame[kFrameOffset + 1] = static_cast<uint8_t>(offset >> 8);
}

// Onboard slots: five settings records and five key tables, numbered 0..4.
constexpr size_t kSlotCount = 5;
// Settings memory: slot k's record at address k * 64; addresses 0..63 are the active slot's
// record, whose byte 0 is the active slot's number.
constexpr size_t kSettingsSlotSize = 64;
constexpr size_t kSettingsMemorySize = kSlotCount * kSettingsSlotSize;

// Bytes of a settings record. Byte 0 is the slot the record belongs to.
constexpr size_t kRecordSlot = 0;
// `LightBlock`: eight bytes at offsets 1..8 of every device's record.
constexpr size_t kLightBlockOffset = 1;
constexpr size_t kLightBlockSize = 8;
constexpr size_t kLightMode = 1;
constexpr size_t kLightBrightness = 2;
constexpr size_t kLightSpeed = 3;      // 0 is the fastest
constexpr size_t kLightDirection = 4;  // 1 the left choice, 0 the right one
constexpr size_t kLightColourful = 5;
constexpr size_t kLightRed = 6;
constexpr size_t kLightGreen = 7;
constexpr size_t kLightBlue = 8;
constexpr size_t kPreviewCounter = 9;  // used by the host's previews, sent unchanged
// Sizes of the host's records: bytes 0..40 of the mouse's record are the ones it edits and
// sends; the keyboard's and mousepad's light records are 21 bytes.
constexpr size_t kDevarRecordSize = 41;
constexpr size_t kLightRecordSize = 21;
// The mouse's record (`DevarSettingsRecord`).
constexpr size_t kDevarCurrentStage = 10;  // the firmware's current stage 0..5; the host leaves it as read
constexpr size_t kDevarReportRate = 14;    // 0 = 125 Hz … 3 = 1000 Hz
constexpr size_t kDevarStageCount = 6;
inline constexpr std::array<size_t, kDevarStageCount> kDevarStageStep = {15, 16, 17, 18, 20, 21};
constexpr size_t kDevarStageColour = 23;  // R, G, B of stage k at 23 + 3 (k - 1)

// The information block (`DeviceInfoBlock`), read whole.
constexpr size_t kDeviceInfoBlockSize = 33;
// Bytes the host does not read (the emulator fills them so that the block looks like a real
// one): firmware version major and minor, product id (LE), kind, settings slots, light
// modes, sensitivity stages, serial number (16 ASCII characters).
constexpr size_t kInfoFirmware = 0;
constexpr size_t kInfoProductId = 2;
constexpr size_t kInfoKind = 4;
constexpr uint8_t kInfoKindKeyboard = 1;
constexpr uint8_t kInfoKindMouse = 2;
constexpr uint8_t kInfoKindMousepad = 3;
constexpr size_t kInfoSlots = 7;
constexpr size_t kInfoLightModes = 8;
constexpr size_t kInfoStages = 9;
constexpr size_t kInfoSerial = 16;
// Bytes the host reads.
constexpr size_t kInfoKeyCount = 5;          // keyboard: number of keys
constexpr size_t kInfoMacroCapacity = 6;     // in units of kMacroUnitSize bytes
constexpr size_t kInfoHighestStep = 12;      // mouse: maximum of every sensitivity step
constexpr size_t kInfoSensitivityBase = 13;  // mouse: u16 little-endian, DPI of step 0
constexpr size_t kMacroUnitSize = 128;

// Key tables: 3 bytes an entry (type, p1, p2); slot k's table at offset k * 126 of the
// key-table area, so a longer table overlaps the next slots' places.
constexpr size_t kKeyEntrySize = 3;
constexpr size_t kKeyTableSlotStride = 126;
// The mouse's table: 42 entries, so its data size is 126 bytes.
constexpr size_t kMouseKeyEntries = 42;
constexpr size_t kMouseKeyTableSize = kMouseKeyEntries * kKeyEntrySize;

// Notifications: reports of this id on the consumer-control interface, whose first usage
// says what happened.
constexpr uint8_t kConsumerReportId = 3;
constexpr uint16_t kUsageLightChanged = 0x401;     // the lighting changed on the device
constexpr uint16_t kUsageSettingsChanged = 0x402;  // other settings changed on the device
constexpr uint16_t kUsageKeyPressed = 0x403;       // a key of the device was pressed
constexpr bool IsDeviceNotification(uint16_t usage) {
    return usage == kUsageLightChanged || usage == kUsageSettingsChanged || usage == kUsageKeyPressed;
}

}  // namespace tavrix
