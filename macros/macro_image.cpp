// Building the macro image from the library and sending it.
#include "macros/macro_image.h"

#include <algorithm>
#include <new>

#include "device/device_channel.h"
#include "platform/ini_file.h"

namespace tavrix {
namespace {

// Low byte first, so 0x55AA is stored as AA 55. Bits above the sixteenth are dropped, and the
// image must already reach at + 1.
void Put16(std::vector<uint8_t>& image, size_t at, uint64_t value) {
    image[at] = static_cast<uint8_t>(value & 0xFF);
    image[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

uint64_t MacroImageSize(std::span<const uint64_t> actionCounts) {
    // Each count is at most 2^32 from any source, so the sum cannot overflow 64 bits.
    uint64_t size = kMacroImageHeaderSize + 6 * uint64_t{actionCounts.size()};
    // Each macro costs six bytes besides its actions: a two-byte table offset and a four-byte
    // block head. Macros of 3 and 5 actions need 16 + 12 + 32 = 60 bytes.
    for (const uint64_t a : actionCounts) size += 4 * std::min<uint64_t>(a, uint64_t{1} << 32);
    return size;
}

uint64_t ActionsToRemove(uint64_t size, uint64_t capacityBytes) {
    // Subtracts only when size is the larger, so it cannot wrap. For 1030 bytes against 1024, 6 /
    // 4 + 1 asks for 2 actions, which frees 8 bytes.
    return size <= capacityBytes ? 0 : (size - capacityBytes) / 4 + 1;
}

MacroImageResult BuildMacroImage(std::span<const MacroBlock> macros, uint8_t capacityUnits) {
    MacroImageResult r;
    if (macros.empty()) return r;
    std::vector<uint64_t> counts;
    for (const MacroBlock& m : macros) counts.push_back(m.size());
    const uint64_t size = MacroImageSize(counts);
    const uint64_t capacity = uint64_t{capacityUnits} * kMacroUnitSize;
    // Refused before the allocation, so a huge count costs no image memory.
    if (size > capacity) {
        r.status = MacroImageResult::TooLarge;
        r.actionsToRemove = ActionsToRemove(size, capacity);
        return r;
    }
    try {
        // The zero fill also supplies the bytes never written below: the rest of the header and
        // the last two bytes of each block head.
        r.image.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        r.status = MacroImageResult::NoMemory;
        return r;
    }
    Put16(r.image, 0, kMacroImageMagic);
    Put16(r.image, 2, size);
    Put16(r.image, 4, macros.size());
    // The first block starts right behind the offset table, at 16 + 4 = 20 for two macros.
    size_t p = kMacroImageHeaderSize + 2 * macros.size();
    for (size_t i = 0; i < macros.size(); ++i) {
        // Offsets count from the start of the image, not from the end of the table.
        Put16(r.image, kMacroImageHeaderSize + 2 * i, p);
        Put16(r.image, p, macros[i].size());
        for (size_t j = 0; j < macros[i].size(); ++j)
            std::copy(macros[i][j].begin(), macros[i][j].end(),
                      r.image.begin() + static_cast<std::ptrdiff_t>(p + 4 + 4 * j));
        // Must advance exactly as MacroImageSize counts, or the copies would run past the buffer.
        // Blocks of 3 and 5 actions start at 20 and 36 and end at 60, the computed size.
        p += 4 + 4 * macros[i].size();
    }
    r.status = MacroImageResult::Built;
    return r;
}

MacroImageResult BuildMacroImage(const MacroLibraryPaths& paths, uint8_t capacityUnits) {
    const std::vector<std::string> names = readIndex(paths);
    if (names.empty()) return {};
    std::vector<IniFile> files;
    std::vector<uint64_t> counts;
    for (const std::string& name : names) {
        const std::string path = actionFilePath(paths, name);
        // An entry whose name gives no path still takes its place as a block, so later macros keep
        // their index positions.
        files.push_back(path.empty() ? IniFile() : IniFile(path));
        // Negative counts become 0 here; cast to unsigned they would turn into enormous ones.
        counts.push_back(static_cast<uint64_t>(std::max(0, files.back().GetInt("MACROACTIONCOUNT", "count", 0))));
    }
    const uint64_t capacity = uint64_t{capacityUnits} * kMacroUnitSize;
    const uint64_t size = MacroImageSize(counts);
    // Checked before the blocks are resized, so a damaged count in a file cannot ask for more
    // actions than the device has room for.
    if (size > capacity) {
        MacroImageResult r;
        r.status = MacroImageResult::TooLarge;
        r.actionsToRemove = ActionsToRemove(size, capacity);
        return r;
    }
    // The count says how many actions a block has; a line that is missing or does not parse
    // keeps its place as zeros so that the later actions stay where the count puts them.
    std::vector<MacroBlock> blocks(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        blocks[i].resize(static_cast<size_t>(counts[i]));
        const std::vector<std::optional<std::string>> lines = actionLines(files[i], blocks[i].size());
        for (size_t j = 0; j < blocks[i].size(); ++j) {
            const std::optional<MacroAction> a = lines[j] ? parseAction(*lines[j]) : std::nullopt;
            // Only these four bytes go to the device; the name and the down field stay in the
            // file. A skipped entry keeps the zeros that resize gave it.
            if (a) blocks[i][j] = {a->delayLow, a->delayHigh, a->event, a->code};
        }
    }
    return BuildMacroImage(blocks, capacityUnits);
}

const char* MacroImageMessageKey(const MacroImageResult& result) {
    switch (result.status) {
    case MacroImageResult::TooLarge: return "message_text_16";
    case MacroImageResult::NoMemory: return "message_text_7";
    default: return nullptr;
    }
}

int sendMacroImage(DeviceChannel& channel, std::span<const uint8_t> image) {
    int r = channel.BeginTransfer();
    if (r == kResultOk) r = channel.WriteMacroImage(image.data(), image.size());
    if (r == kResultOk) r = channel.EndTransfer();
    return r;
}

int transferMacros(DeviceChannel& channel, const MacroLibraryPaths& paths, uint8_t capacityUnits,
                   std::span<const uint8_t> keyTable, int slot, MacroImageResult* result, MacroSendOutcome* sent) {
    MacroImageResult built = BuildMacroImage(paths, capacityUnits);
    MacroSendOutcome outcome;
    // Empty is not a refusal: the image step is skipped and the key table can still be sent.
    const bool refused = built.status == MacroImageResult::TooLarge || built.status == MacroImageResult::NoMemory;
    if (!refused) {
        if (built.status == MacroImageResult::Built) {
            outcome.device = sendMacroImage(channel, built.image);
            // Set for a failure at any of the three steps, a refused begin included.
            outcome.imageBroken = outcome.device != kResultOk;
        }
        // The channel writes its data size of the table; a shorter buffer is never read past.
        if (outcome.device == kResultOk && keyTable.size() >= channel.DataSize()) {
            // The table has a transfer of its own. A failure here leaves imageBroken false,
            // because the image was already taken whole or there was none.
            outcome.device = channel.BeginTransfer();
            if (outcome.device == kResultOk) outcome.device = channel.WriteKeyTable(keyTable.data(), slot);
            if (outcome.device == kResultOk) outcome.device = channel.EndTransfer();
        }
    }
    // built is moved from here, so the refusal was worked out beforehand and built must not be
    // read below.
    if (result) *result = std::move(built);
    if (sent) *sent = outcome;
    if (refused) return kMacroTransferRefused;
    return outcome.device == kResultOk ? kMacroTransferSent : kMacroTransferFailed;
}

int resendMacroImage(DeviceChannel& channel, const MacroLibraryPaths& paths, MacroSendOutcome* sent) {
    MacroSendOutcome outcome;
    // Starts as true so that a failed capacity query or a refused image still reports the device
    // as needing a whole image.
    outcome.imageBroken = true;
    std::array<uint8_t, kDeviceInfoBlockSize> info{};
    outcome.device = channel.ReadDeviceInfo(info.data());
    int result = kMacroTransferFailed;
    if (outcome.device == kResultOk) {
        // The capacity comes from the block just read, so the query has to succeed before anything
        // is built.
        const MacroImageResult built = BuildMacroImage(paths, info[kInfoMacroCapacity]);
        if (built.status == MacroImageResult::TooLarge || built.status == MacroImageResult::NoMemory) {
            result = kMacroTransferRefused;
        } else {
            if (built.status == MacroImageResult::Built) outcome.device = sendMacroImage(channel, built.image);
            // With an empty library, device still holds the success of the query, so the flag is
            // cleared without sending anything.
            outcome.imageBroken = outcome.device != kResultOk;
            result = outcome.imageBroken ? kMacroTransferFailed : kMacroTransferSent;
        }
    }
    if (sent) *sent = outcome;
    return result;
}

}  // namespace tavrix
