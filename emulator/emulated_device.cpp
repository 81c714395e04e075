// The emulated devices' firmware: factory memory, the command frame handler, faults and actions.
#include "emulator/emulated_device.h"

#include "keys/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <shared_mutex>

namespace tavrix::emu {

namespace {

// Plays the firmware of one device: it keeps the device's memory and answers command frames from
// it. Plug installs an output handler that goes through the gate into OnOutput, which logs and
// counts the frame, weighs the faults and lets HandleLocked build the reply. The reply is sent
// once m_lock is released. Memory, log, counters, faults and interfaces are all guarded by m_lock,
// while m_plugLock is taken before it and keeps Plug and Unplug apart. FactoryMemory gives the
// starting contents, and ParseFault turns text into the faults that AddFault stores.
constexpr uint8_t kDefaultMouseMacroUnits = 32;
constexpr uint8_t kKeyboardMacroUnits = 16;
constexpr uint8_t kLightModeCount = 10;  // light modes 0..9, stepped by the "light" action
constexpr uint8_t kMouseHighestStep = 79;
constexpr uint16_t kMouseSensitivityBase = 100;
// The log keeps this many frames at most, so a long demo run cannot grow it without end.
constexpr size_t kLogLimit = 1u << 16;
// Delays beyond ten minutes are refused: they only hide a typo in the fault.
constexpr uint32_t kMaxDelayMs = 600000;
// The firmware version the emulated devices give in their information blocks.
constexpr uint8_t kFirmwareMajor = 1;
constexpr uint8_t kFirmwareMinor = 7;

// Factory functions of the mouse's seven buttons: the catalogue's built-in buttons 1-6 and
// the next lower sensitivity stage on button 7. The other 35 of its 42 entries hold the
// filler 05 05 05.
std::array<KeyFunction, 7> MouseDefaultKeyFunctions() {
    return {kBuiltInMouseFunctions[0],    kBuiltInMouseFunctions[1], kBuiltInMouseFunctions[2],
            kBuiltInMouseFunctions[3],    kBuiltInMouseFunctions[4], kBuiltInMouseFunctions[5],
            kDpiFunctions.entries[1].code};
}
constexpr uint8_t kKeyFiller = 0x05;
static_assert(std::tuple_size_v<decltype(MouseDefaultKeyFunctions())> <= kMouseKeyEntries);

struct LightColour {
    uint8_t r, g, b;
};
// Each slot lights in its own colour, so a slot switch shows on the device.
constexpr LightColour kSlotColours[kSlotCount] = {
    {0xFF, 0x00, 0x00},  // red
    {0x00, 0xFF, 0x00},  // green
    {0x00, 0x00, 0xFF},  // blue
    {0xFF, 0xFF, 0x00},  // yellow
    {0xFF, 0x00, 0xFF},  // magenta
};
constexpr LightColour kStageColours[kDevarStageCount] = {
    {0xFF, 0x00, 0x00},  // red
    {0xFF, 0x80, 0x00},  // orange
    {0xFF, 0xFF, 0x00},  // yellow
    {0x00, 0xFF, 0x00},  // green
    {0x00, 0xFF, 0xFF},  // cyan
    {0x00, 0x00, 0xFF},  // blue
};
// Steps of 400, 800, 1600, 3200, 6500 and 11100 DPI with base 100 (v*100+base up to step 48,
// v*200+base-4800 from 49).
constexpr uint8_t kStageSteps[kDevarStageCount] = {3, 7, 15, 31, 56, 79};

// The keyboard's factory table: its model's key count of entries, as its layout gives them.
std::vector<uint8_t> KeyboardDefaultKeys(const DeviceModel& model) {
    const KeyTableBytes table = FactoryKeyboardKeyTable(model);
    // Clipped to the table, so a key count larger than the table cannot read past its end.
    const size_t length = std::min<size_t>(kKeyEntrySize * model.keyCount, table.size());
    return std::vector<uint8_t>(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(length));
}

// Every mouse of the device table has the 42 entries its firmware keeps.
constexpr bool MouseKeyCountsMatch() {
    for (const KnownDeviceModel& known : kKnownDeviceModels)
        if (known.model.kind == DeviceKind::Mouse && known.model.keyCount != kMouseKeyEntries) return false;
    return true;
}
// FactoryMemory reports kMouseKeyEntries for a mouse and never looks at the model's keyCount, so a
// differing row has to stop the build.
static_assert(MouseKeyCountsMatch(), "a mouse row's key count differs from the mouse firmware's");

// A reply's head: the report id and bytes 3..6 of the request echoed, the rest zero.
void StartReply(const uint8_t* report, size_t length, Frame& reply) {
    reply.fill(0);
    reply[kFrameReportId] = kCommandReportId;
    // A report shorter than the head is read only up to its length; the bytes it lacks stay zero
    // in the reply.
    for (size_t i = kFrameCommand; i < kFrameStatus && i < length; ++i) reply[i] = report[i];
}

// The status in place and the reply sealed with its checksum.
bool FinishReply(Frame& reply, uint8_t status) {
    reply[kFrameStatus] = status;
    StoreChecksum(reply.data());
    // True means that a reply is ready to send, also when its status turns the request down.
    return true;
}

// SetMemory stores whatever activeSlot it is given, so a number outside the slots falls back to
// slot 0 instead of indexing past the array.
size_t ActiveIndex(const DeviceMemory& m) { return m.activeSlot < kSlotCount ? m.activeSlot : 0; }

// The byte behind a settings address 1..319: the window reaches the active slot's record.
uint8_t& SettingsByte(DeviceMemory& m, size_t address) {
    // With slot 3 active, address 5 is byte 5 of record 3, while kSettingsSlotSize + 5 is byte 5
    // of record 1 whichever slot is active. Record 0 can therefore be reached only while slot 0 is
    // the active one.
    if (address < kSettingsSlotSize) return m.slots[ActiveIndex(m)][address];
    return m.slots[address / kSettingsSlotSize][address % kSettingsSlotSize];
}

// Whether [offset, offset + length) lies inside `size` bytes, for a data length 1..56.
bool FitsData(size_t length, size_t offset, size_t size) {
    // Testing offset <= size first keeps the subtraction from wrapping. For 100 bytes and offset
    // 90, length 10 fits and 11 does not. An empty area refuses every request, because the length
    // must be at least 1.
    return length >= 1 && length <= kFrameDataSize && offset <= size && length <= size - offset;
}

// Parses an unsigned decimal or hexadecimal number without sign or blanks, up to `max`.
bool ParseNumber(std::string_view text, unsigned base, uint64_t max, uint64_t& out) {
    // Twenty digits are enough for the largest 64-bit decimal number; leading zeros count towards
    // the limit.
    if (text.empty() || text.size() > 20) return false;
    uint64_t value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Checked before multiplying, so value neither passes max nor overflows. With base 10 and
        // max 255, "255" reaches value 25 and digit 5, and 25 > 250 / 10 is false; "256" has 25 >
        // 249 / 10 = 24 and is refused.
        if (digit > max || value > (max - digit) / base) return false;
        value = value * base + digit;
    }
    // Written only on success; a refused text leaves the caller's number as it was.
    out = value;
    return true;
}

uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
    // The comparison avoids the overflow itself. AddFault needs the ceiling: a wrapped sum would
    // name a frame that has already passed.
    return a > std::numeric_limits<uint32_t>::max() - b ? std::numeric_limits<uint32_t>::max() : a + b;
}

}  // namespace

// Lets an output handler outlive its device. Each handler shares ownership of the gate and holds
// the lock shared while it uses `device`; the destructor takes the lock exclusively and sets the
// pointer to null.
struct EmulatedDevice::Gate {
    std::shared_mutex lock;
    EmulatedDevice* device = nullptr;
};

// Fills the information block, then the parts that depend on the kind, then the slot records, and
// last the key area, which needs the finished defaultKeys. macroUnits matters only for a mouse,
// where 0 asks for the default of 32 units.
DeviceMemory FactoryMemory(const DeviceModel& model, uint8_t macroUnits) {
    DeviceMemory m;
    auto& info = m.info;
    info[kInfoFirmware] = kFirmwareMajor;
    info[kInfoFirmware + 1] = kFirmwareMinor;
    // Low byte first: product id 0x1099 is stored as 0x99, 0x10.
    info[kInfoProductId] = static_cast<uint8_t>(model.productId & 0xFF);
    info[kInfoProductId + 1] = static_cast<uint8_t>(model.productId >> 8);
    info[kInfoSlots] = kSlotCount;
    info[kInfoLightModes] = kLightModeCount;
    char serial[17];
    // Two letters, four hex digits and ten decimal digits make 16 characters, and the 17th byte of
    // the buffer holds the terminator, which is not copied. Product id 0x1099 gives
    // TX10990000000001.
    std::snprintf(serial, sizeof serial, "TX%04X%010u", static_cast<unsigned>(model.productId), 1u);
    std::copy(serial, serial + 16, info.begin() + kInfoSerial);

    switch (model.kind) {
    case DeviceKind::Keyboard:
        info[kInfoKind] = kInfoKindKeyboard;
        m.defaultKeys = KeyboardDefaultKeys(model);
        // Counted from the stored table rather than taken from the model, so the reported count
        // agrees with the bytes that can be read even when the table was clipped.
        info[kInfoKeyCount] = static_cast<uint8_t>(m.defaultKeys.size() / kKeyEntrySize);
        // The keyboard reports a macro capacity but keeps its macros elsewhere: it takes no
        // macro images, so it has no macro area here.
        info[kInfoMacroCapacity] = kKeyboardMacroUnits;
        break;
    case DeviceKind::Mouse: {
        info[kInfoKind] = kInfoKindMouse;
        info[kInfoKeyCount] = kMouseKeyEntries;
        const uint8_t units = macroUnits ? macroUnits : kDefaultMouseMacroUnits;
        info[kInfoMacroCapacity] = units;
        info[kInfoStages] = kDevarStageCount;
        info[kInfoHighestStep] = kMouseHighestStep;
        info[kInfoSensitivityBase] = static_cast<uint8_t>(kMouseSensitivityBase & 0xFF);
        info[kInfoSensitivityBase + 1] = static_cast<uint8_t>(kMouseSensitivityBase >> 8);
        // The filler goes in first and covers every entry; the loop below then overwrites the
        // leading seven.
        m.defaultKeys.assign(kMouseKeyTableSize, kKeyFiller);
        const auto functions = MouseDefaultKeyFunctions();
        for (size_t i = 0; i < functions.size(); ++i) {
            const KeyFunction& f = functions[i];
            m.defaultKeys[i * kKeyEntrySize] = f.type;
            m.defaultKeys[i * kKeyEntrySize + 1] = f.p1;
            m.defaultKeys[i * kKeyEntrySize + 2] = f.p2;
        }
        // Sized from the same units as the reported capacity, so the bounds check on macro writes
        // admits exactly the space the host was told about.
        m.macroArea.assign(size_t{units} * kMacroUnitSize, 0);
        break;
    }
    // Without default keys the key area stays empty too, so every key table request to a mousepad
    // is refused by FitsData.
    case DeviceKind::Mousepad: info[kInfoKind] = kInfoKindMousepad; break;
    }

    for (size_t k = 0; k < kSlotCount; ++k) {
        auto& rec = m.slots[k];
        rec[kRecordSlot] = static_cast<uint8_t>(k);
        const LightColour c = kSlotColours[k];
        // Mode k, brightness 4, speed 2, direction 0, colourful on slot 0 only, colour.
        const uint8_t mode = static_cast<uint8_t>(k), colourful = k == 0;
        const uint8_t light[8] = {mode, 4, 2, 0, colourful, c.r, c.g, c.b};
        std::copy(std::begin(light), std::end(light), rec.begin() + kLightBlockOffset);
        // The report rate and the sensitivity stages are set up in mouse records only.
        if (model.kind != DeviceKind::Mouse) continue;
        rec[kDevarReportRate] = 3;
        // Each stage has one step byte and a colour of three consecutive bytes. Stage index 4 gets
        // step 56, which is 56*200+100-4800 = 6500 DPI, and its colour starts 12 bytes into the
        // colour block.
        for (size_t s = 0; s < kDevarStageCount; ++s) {
            rec[kDevarStageStep[s]] = kStageSteps[s];
            rec[kDevarStageColour + 3 * s] = kStageColours[s].r;
            rec[kDevarStageColour + 3 * s + 1] = kStageColours[s].g;
            rec[kDevarStageColour + 3 * s + 2] = kStageColours[s].b;
        }
    }

    const size_t tableLength = m.defaultKeys.size();
    if (tableLength > 0) {
        // The last slot's table starts at (kSlotCount - 1) * stride and needs only its own length,
        // so no padding follows it.
        m.keyArea.assign((kSlotCount - 1) * kKeyTableSlotStride + tableLength, 0);
        // Tables longer than the stride overlap the next slots' places: only slot 0 has one.
        const size_t tables = tableLength <= kKeyTableSlotStride ? kSlotCount : 1;
        for (size_t k = 0; k < tables; ++k)
            std::copy(m.defaultKeys.begin(), m.defaultKeys.end(),
                      m.keyArea.begin() + static_cast<std::ptrdiff_t>(k * kKeyTableSlotStride));
    }
    return m;
}

bool ParseDeviceTag(std::string_view tag, DeviceKind& out) {
    for (const DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) {
        // The tag must equal the prefix exactly; on a mismatch with all three, `out` is left
        // alone.
        if (tag == DevicePrefix(kind)) {
            out = kind;
            return true;
        }
    }
    return false;
}

// Splits the text at its colons, checks the device tag and then reads the fields that the kind
// calls for. For example "ms:drop:2:5" makes the mouse lose two replies, starting at the fifth
// frame after the fault is added.
bool ParseFault(std::string_view text, FaultSpec& out, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = std::string(why) + ": \"" + std::string(text) + "\"";
        return false;
    };
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t colon = text.find(':', start);
        // Empty fields are kept, so "ms:drop:" has three fields and fails in ParseNumber instead
        // of passing for a missing number.
        fields.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    FaultSpec parsed;
    if (fields.size() < 2 || !ParseDeviceTag(fields[0], parsed.device))
        return fail("fault must start with kb, ms or mp and a kind");
    const std::string_view kind = fields[1];
    uint64_t n = 0;
    // silent and drop may name the frame they start at.
    auto startFrame = [&](size_t field) {
        uint64_t frame = 0;
        // Without the field, parsed.frame keeps its default, and AddFault raises it to at least 1,
        // the next frame to arrive.
        if (fields.size() == field) return true;
        if (fields.size() != field + 1 ||
            !ParseNumber(fields[field], 10, std::numeric_limits<uint32_t>::max(), frame) || frame == 0)
            return false;
        parsed.frame = static_cast<uint32_t>(frame);
        return true;
    };
    if (kind == "silent") {
        if (!startFrame(2)) return fail("silent takes at most a frame number, from 1");
        parsed.kind = FaultSpec::Kind::Silent;
    } else if (kind == "drop") {
        if (fields.size() < 3 || !ParseNumber(fields[2], 10, std::numeric_limits<uint32_t>::max(), n))
            return fail("bad number");
        if (n == 0) return fail("count starts from 1");
        if (!startFrame(3)) return fail("drop takes a count and at most a frame number, from 1");
        parsed.kind = FaultSpec::Kind::Drop;
        parsed.count = static_cast<uint32_t>(n);
    } else if (kind == "unplug" || kind == "delay") {
        if (fields.size() != 3) return fail("fault takes one number");
        const uint64_t max = kind == "delay" ? kMaxDelayMs : std::numeric_limits<uint32_t>::max();
        if (!ParseNumber(fields[2], 10, max, n)) return fail("bad number");
        // A delay of 0 ms is accepted and adds no wait. An unplug count of 0 would mean a frame
        // already received, since frames are counted from 1.
        if (n == 0 && kind != "delay") return fail("count starts from 1");
        parsed.kind = kind == "unplug" ? FaultSpec::Kind::Unplug : FaultSpec::Kind::Delay;
        parsed.count = static_cast<uint32_t>(n);
    } else if (kind == "status") {
        if (fields.size() != 5) return fail("status takes <hex>:<command>:<frame>");
        uint64_t status = 0, command = 0, frame = 0;
        // Only the status is hexadecimal; the command and the frame are decimal. In
        // "ms:status:10:10:2" the status byte is 16, the command is 10 and the second such frame
        // gets it.
        if (fields[2].size() > 2 || !ParseNumber(fields[2], 16, 0xFF, status)) return fail("bad status byte");
        if (!ParseNumber(fields[3], 10, 0xFF, command)) return fail("bad command");
        if (!ParseNumber(fields[4], 10, std::numeric_limits<uint32_t>::max(), frame) || frame == 0)
            return fail("bad frame number");
        parsed.kind = FaultSpec::Kind::Status;
        parsed.status = static_cast<uint8_t>(status);
        parsed.command = static_cast<uint8_t>(command);
        parsed.frame = static_cast<uint32_t>(frame);
    } else {
        return fail("unknown fault kind");
    }
    // Assigned only after every check has passed, so a refused text leaves the caller's fault
    // unchanged.
    out = parsed;
    return true;
}

EmulatedDevice::EmulatedDevice(std::shared_ptr<VirtualHidBus> bus, const DeviceModel& model, uint8_t macroUnits)
    : m_bus(std::move(bus)),
      m_model(model),
      m_memory(FactoryMemory(model, macroUnits)),
      m_gate(std::make_shared<Gate>()) {
    // Needs no lock: no handler can hold the gate before Plug installs one.
    m_gate->device = this;
}

EmulatedDevice::~EmulatedDevice() {
    {
        // Waits for handlers running on writers' threads; later calls find no device.
        std::unique_lock gate(m_gate->lock);
        m_gate->device = nullptr;
    }
    // Comes after the gate is closed, so a handler that a writer still holds returns false instead
    // of reaching members about to be destroyed.
    Unplug();
}

void EmulatedDevice::Plug() {
    std::lock_guard plug(m_plugLock);
    // A second Plug does nothing. m_plugLock stays held to the end of the call, while m_lock is
    // taken only for moments, so the bus is called without m_lock.
    if (Plugged() || !m_bus) return;
    PluggedDevice device = PlugDeviceInterfaces(*m_bus, m_model);
    // A plain pointer, used by OnOutput only for comparison. The endpoint holds the handler, so
    // capturing a shared pointer here would make the endpoint keep itself alive.
    const VirtualEndpoint* command = device.command.get();
    {
        std::lock_guard lock(m_lock);
        // Must be stored before the handler is installed, because OnOutput refuses frames from an
        // endpoint that is not the current command interface.
        m_interfaces = device;
    }
    device.command->SetOutputHandler([gate = m_gate, command](const uint8_t* report, size_t length) {
        std::shared_lock lock(gate->lock);
        return gate->device ? gate->device->OnOutput(command, report, length) : false;
    });
}

void EmulatedDevice::Unplug() {
    std::lock_guard plug(m_plugLock);
    PluggedDevice device;
    {
        std::lock_guard lock(m_lock);
        // Once the interfaces are taken out under the lock, OnOutput refuses further frames, even
        // before the handler is removed below.
        device = std::move(m_interfaces);
        // The move empties the shared pointers but only copies the plain model pointer; this
        // clears that as well.
        m_interfaces = PluggedDevice{};
    }
    // Makes a repeated Unplug harmless, such as the destructor's after an unplug fault.
    if (!device.command || !m_bus) return;
    device.command->SetOutputHandler(nullptr);
    UnplugDevice(*m_bus, device);
}

bool EmulatedDevice::Plugged() const {
    std::lock_guard lock(m_lock);
    return m_interfaces.command != nullptr;
}

PluggedDevice EmulatedDevice::Interfaces() const {
    std::lock_guard lock(m_lock);
    // The copy shares ownership of the endpoints, so they stay valid for the caller even if the
    // device is unplugged meanwhile.
    return m_interfaces;
}

// Answers a frame directly from memory, bypassing the log, the frame counters and the faults that
// OnOutput applies.
bool EmulatedDevice::HandleFrame(const uint8_t* report, size_t length, Frame& reply) {
    std::lock_guard lock(m_lock);
    return HandleLocked(report, length, reply);
}

// The caller must hold m_lock. False means there is no report to answer; anything else gets a
// reply. kStatusRejected marks a malformed frame or an unknown command, kStatusRefused a known
// command whose length, offset or data does not fit.
bool EmulatedDevice::HandleLocked(const uint8_t* report, size_t length, Frame& reply) {
    if (!report || length == 0) return false;
    StartReply(report, length, reply);
    auto finish = [&](uint8_t status) { return FinishReply(reply, status); };
    // The length is tested first, so the checksum is computed only over a complete frame.
    if (length != kFrameSize || report[kFrameReportId] != kCommandReportId || !ChecksumMatches(report))
        return finish(kStatusRejected);

    const uint8_t command = report[kFrameCommand];
    // Taken from the frame as sent and possibly larger than the data area, so each case checks it
    // before touching data or out.
    const size_t n = report[kFrameLength];
    const size_t offset = FrameOffset(report);
    const uint8_t* data = report + kFrameData;
    uint8_t* out = reply.data() + kFrameData;
    DeviceMemory& m = m_memory;

    switch (command) {
    case kCmdBeginTransfer:
    // No transfer state is kept: reads and writes work the same outside a begin and end pair.
    case kCmdEndTransfer: return finish(n == 0 ? kStatusDone : kStatusRefused);
    case kCmdReadDeviceInfo:
        if (n != kDeviceInfoBlockSize) return finish(kStatusRefused);
        std::copy(m.info.begin(), m.info.end(), out);
        return finish(kStatusDone);
    case kCmdReadSettings:
        if (!FitsData(n, offset, kSettingsMemorySize)) return finish(kStatusRefused);
        // Goes byte by byte because one request may run from the window into slot 1's record. With
        // slot 3 active, the first part then comes from record 3 and the rest from record 1.
        for (size_t i = 0; i < n; ++i) {
            const size_t a = offset + i;
            out[i] = a == 0 ? m.activeSlot : SettingsByte(m, a);
        }
        return finish(kStatusDone);
    case kCmdWriteSettings: {
        if (!FitsData(n, offset, kSettingsMemorySize)) return finish(kStatusRefused);
        if (offset == 0) {
            // Byte 0 of the window names a slot: alone it switches, with more it selects.
            if (data[0] >= kSlotCount) return finish(kStatusRefused);
            // Has to precede the loop, since SettingsByte follows the active slot. Data 2, a, b at
            // offset 0 makes slot 2 active and puts a and b into bytes 1 and 2 of record 2.
            m.activeSlot = data[0];
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t a = offset + i;
            // A record's byte 0 is its slot number and stays so.
            if (a % kSettingsSlotSize != kRecordSlot) SettingsByte(m, a) = data[i];
        }
        return finish(kStatusDone);
    }
    case kCmdReadDefaultKeyTable:
        // No command writes this table, so only SetMemory can change it.
        if (!FitsData(n, offset, m.defaultKeys.size())) return finish(kStatusRefused);
        std::copy_n(m.defaultKeys.begin() + static_cast<std::ptrdiff_t>(offset), n, out);
        return finish(kStatusDone);
    case kCmdReadKeyTable:
        // The offset covers the key area of all slots: slot 2's table starts at 2 *
        // kKeyTableSlotStride.
        if (!FitsData(n, offset, m.keyArea.size())) return finish(kStatusRefused);
        std::copy_n(m.keyArea.begin() + static_cast<std::ptrdiff_t>(offset), n, out);
        return finish(kStatusDone);
    case kCmdWriteKeyTable:
        if (!FitsData(n, offset, m.keyArea.size())) return finish(kStatusRefused);
        std::copy_n(data, n, m.keyArea.begin() + static_cast<std::ptrdiff_t>(offset));
        return finish(kStatusDone);
    case kCmdWriteMacroImage:
        // The kind is tested besides the size because SetMemory could give another device a macro
        // area.
        if (m_model.kind != DeviceKind::Mouse || !FitsData(n, offset, m.macroArea.size()))
            return finish(kStatusRefused);
        std::copy_n(data, n, m.macroArea.begin() + static_cast<std::ptrdiff_t>(offset));
        return finish(kStatusDone);
    default: return finish(kStatusRejected);
    }
}

// Runs on the writer's thread, with the gate held shared by the handler. The result tells whether
// the write was taken, not whether a reply follows.
bool EmulatedDevice::OnOutput(const VirtualEndpoint* from, const uint8_t* report, size_t length) {
    std::shared_ptr<VirtualEndpoint> endpoint;
    Frame reply{};
    bool send = false;
    bool unplug = false;
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard lock(m_lock);
        // A write that raced an unplug or replug must not reach the new interfaces.
        if (!m_interfaces.command || m_interfaces.command.get() != from) return false;
        // This reference keeps the endpoint alive for SendInput, which runs after m_lock is
        // released, when an unplug may already have happened.
        endpoint = m_interfaces.command;

        // At 65536 entries the oldest 16384 go at once, so the costly shift of the vector happens
        // once in many frames rather than on every one.
        if (m_log.size() >= kLogLimit)
            m_log.erase(m_log.begin(), m_log.begin() + static_cast<std::ptrdiff_t>(kLogLimit / 4));
        Received received{std::chrono::steady_clock::now(), {}};
        // Shorter reports are padded with zeros in the log and longer ones are cut to the frame
        // size.
        if (report) std::copy_n(report, std::min(length, received.frame.size()), received.frame.begin());
        m_log.push_back(received);
        // Raised before the faults are examined, so the first frame is number 1, as the fault
        // syntax counts.
        ++m_framesReceived;
        const bool hasCommand = report && length > kFrameCommand;
        const uint8_t command = hasCommand ? report[kFrameCommand] : 0;
        // A report too short to hold a command adds to the total count only, and no status fault
        // can match it.
        if (hasCommand) ++m_framesPerCommand[command];

        bool silent = false;
        const FaultSpec* status = nullptr;
        FaultSpec* drop = nullptr;
        // When several faults apply, one unplug or silent is enough, the longest delay counts, the
        // last matching status wins and the first drop with replies left is used.
        for (FaultSpec& f : m_faults) {
            switch (f.kind) {
            // Equality makes an unplug fire once: after a replug the count has moved past it.
            // Silent compares with >= and lasts until ClearFaults.
            case FaultSpec::Kind::Unplug: unplug = unplug || f.count == m_framesReceived; break;
            case FaultSpec::Kind::Silent: silent = silent || m_framesReceived >= f.frame; break;
            case FaultSpec::Kind::Status:
                if (hasCommand && f.command == command && f.frame == m_framesPerCommand[command]) status = &f;
                break;
            case FaultSpec::Kind::Delay: delay = std::max(delay, std::chrono::milliseconds(f.count)); break;
            case FaultSpec::Kind::Drop:
                if (!drop && f.count > 0 && m_framesReceived >= f.frame) drop = &f;
                break;
            }
        }
        // An unplugged or silent frame is not handled at all, so it leaves the memory unchanged.
        if (!unplug && !silent) {
            if (status) {
                // Answered with the injected status instead of being handled.
                StartReply(report, length, reply);
                send = FinishReply(reply, status->status);
            } else {
                send = HandleLocked(report, length, reply);
            }
            if (send && drop) {
                // The frame has already been handled, so a dropped write still changed the memory
                // and only its reply is lost. A count of 2 from frame 5 swallows the replies to
                // frames 5 and 6, if both produce one, and lets frame 7 be answered.
                --drop->count;
                send = false;
            }
        }
    }
    if (unplug) {
        // Outside m_lock: unplugging takes the bus's and the endpoints' locks.
        Unplug();
        // The write that triggers the unplug fails for the host, though its frame is in the log.
        return false;
    }
    if (send) endpoint->SendInput(std::vector<uint8_t>(reply.begin(), reply.end()), delay);
    // Also true when the reply was dropped or withheld: the host sees a successful write and no
    // answer.
    return true;
}

// Numbers in a fault count from the moment it is added. After 10 received frames, an unplug count
// of 3 is stored as 13. A delay is not tied to a frame and is stored as given.
void EmulatedDevice::AddFault(const FaultSpec& fault) {
    std::lock_guard lock(m_lock);
    FaultSpec stored = fault;
    // Stored as absolute counts so the handler compares without keeping a base per fault.
    if (stored.kind == FaultSpec::Kind::Unplug) stored.count = SaturatingAdd(stored.count, m_framesReceived);
    if (stored.kind == FaultSpec::Kind::Status)
        stored.frame = SaturatingAdd(stored.frame, m_framesPerCommand[stored.command]);
    // A frame of 0 is treated as 1, the next frame; after 10 received frames it is stored as 11.
    if (stored.kind == FaultSpec::Kind::Silent || stored.kind == FaultSpec::Kind::Drop)
        stored.frame = SaturatingAdd(std::max<uint32_t>(stored.frame, 1), m_framesReceived);
    m_faults.push_back(stored);
}

void EmulatedDevice::ClearFaults() {
    std::lock_guard lock(m_lock);
    // The frame counters keep running; faults added later are placed relative to them.
    m_faults.clear();
}

// Acts as a press on the device itself: it changes the active slot's record and then tells the
// host. It returns true even while unplugged, when the change is kept but the report goes nowhere.
bool EmulatedDevice::Action(std::string_view name) {
    if (!m_model.hasConsumerInterface) return false;
    uint16_t usage = 0;
    {
        std::lock_guard lock(m_lock);
        auto& record = m_memory.slots[ActiveIndex(m_memory)];
        if (name == "dpi") {
            record[kDevarCurrentStage] = static_cast<uint8_t>((record[kDevarCurrentStage] + 1) % kDevarStageCount);
            usage = kUsageSettingsChanged;
        } else if (name == "light") {
            // Wraps around: mode 9 becomes (9 + 1) % 10 = 0.
            record[kLightMode] = static_cast<uint8_t>((record[kLightMode] + 1) % kLightModeCount);
            usage = kUsageLightChanged;
        } else if (name == "key") {
            usage = kUsageKeyPressed;
        } else {
            return false;
        }
    }
    // Called after the block ends because Notify takes m_lock itself. The record is changed first,
    // so a host that reads on the notice finds the new value.
    Notify(usage);
    return true;
}

void EmulatedDevice::Notify(uint16_t usage) {
    std::shared_ptr<VirtualEndpoint> consumer;
    {
        std::lock_guard lock(m_lock);
        consumer = m_interfaces.consumer;
    }
    // Unplugged, the report is lost, as on hardware.
    if (!consumer) return;
    // The usage goes out low byte first: 0x0123 is sent as 0x23, 0x01.
    consumer->SendInput({kConsumerReportId, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8)});
    // The zero usage is the release, without which the next press of the same usage would look
    // like no change.
    consumer->SendInput({kConsumerReportId, 0, 0});
}

DeviceMemory EmulatedDevice::Memory() const {
    std::lock_guard lock(m_lock);
    // A copy made under the lock, so no frame can change it halfway through.
    return m_memory;
}

void EmulatedDevice::SetMemory(const DeviceMemory& memory) {
    std::lock_guard lock(m_lock);
    // Replaces everything, the information block included, and checks nothing; later requests are
    // bounded by the sizes of the new areas.
    m_memory = memory;
}

std::vector<EmulatedDevice::Received> EmulatedDevice::Log() const {
    std::lock_guard lock(m_lock);
    return m_log;
}

void EmulatedDevice::ClearLog() {
    std::lock_guard lock(m_lock);
    // Leaves the frame counters alone, so pending faults still strike at the frames they were set
    // for.
    m_log.clear();
}

}  // namespace tavrix::emu
