// The macro image a mouse plays its macros from, and its transfer with the current key table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/protocol.h"
#include "macros/macro_library.h"

namespace tavrix {

class DeviceChannel;

constexpr uint16_t kMacroImageMagic = 0x55AA;
constexpr size_t kMacroImageHeaderSize = 16;

// One macro's actions as the device plays them: delay low, delay high, event, code.
using MacroBlock = std::vector<std::array<uint8_t, 4>>;

struct MacroImageResult {
    enum Status { Built, Empty, TooLarge, NoMemory };
    Status status = Empty;
    std::vector<uint8_t> image;  // exactly the image's size when Built
    // TooLarge: how many actions to remove, the argument of "message_text_16".
    uint64_t actionsToRemove = 0;
};

// 16 + 6n + 4 × (all action counts), computed without overflow for any counts.
uint64_t MacroImageSize(std::span<const uint64_t> actionCounts);
// The refusal's argument: ((size - capacity) / 4) + 1.
uint64_t ActionsToRemove(uint64_t size, uint64_t capacityBytes);

// Header (magic, size, count, ten zeros), offset table, then the blocks back to back.
MacroImageResult BuildMacroImage(std::span<const MacroBlock> macros, uint8_t capacityUnits);
// The same from the library files: the sizes are checked from the counts before any line is
// read. A missing action file is a block without actions; a line that does not parse
// contributes four zero bytes.
MacroImageResult BuildMacroImage(const MacroLibraryPaths& paths, uint8_t capacityUnits);

// The language key of a refused image ("message_text_16" with actionsToRemove, or
// "message_text_7"), null for the others.
const char* MacroImageMessageKey(const MacroImageResult& result);

// Results of transferMacros.
constexpr int kMacroTransferSent = 1;     // sent whole (or no image to send and the table written)
constexpr int kMacroTransferRefused = 0;  // too large or no memory: nothing was sent
constexpr int kMacroTransferFailed = -1;  // a device command failed; nothing after it was sent

// How the device took a transfer.
struct MacroSendOutcome {
    int device = 1;            // the first failed command's result code (kResultOk when none failed)
    bool imageBroken = false;  // an image was begun and not taken whole: the device's macro
                               // area may hold part of it, and tables naming macros must wait
                               // for a whole image
};

// Begin, the image in chunks, end; the first result that is not success, else success.
int sendMacroImage(DeviceChannel& channel, std::span<const uint8_t> image);

// Builds the library's image and sends it (begin, chunked image, end), then the current
// slot's key table (begin, table of the channel's data size, end). Every command's answer is
// checked: after a failed one nothing more is sent, so a key table never follows an image the
// device did not take. `result` tells how the image was built, `sent` how the device took it.
int transferMacros(DeviceChannel& channel, const MacroLibraryPaths& paths, uint8_t capacityUnits,
                   std::span<const uint8_t> keyTable, int slot, MacroImageResult* result = nullptr,
                   MacroSendOutcome* sent = nullptr);

// The library's image alone, for a device whose last image broke off: the capacity is asked
// of the device first. Sent also when the library is empty (nothing to hold).
int resendMacroImage(DeviceChannel& channel, const MacroLibraryPaths& paths, MacroSendOutcome* sent = nullptr);

}  // namespace tavrix
