// The firmware of the emulated keyboard, mouse and mousepad: a protocol peer on the virtual
// HID bus that keeps onboard memory, answers command frames and can inject faults.
//
// Frames, status bytes, offsets and command codes are those of device/protocol.h. A reply
// echoes bytes 3..6 of the request, carries its own checksum and, for reads, the data from
// byte 8. Its status:
//   done      the command was applied.
//   rejected  the frame: wrong length, wrong report id, bad checksum, unknown command.
//   refused   the command: a length of 0 or above 56 where data moves, an address range
//             outside the memory it names, a slot number above 4, a macro image beyond the
//             macro capacity. Nothing of a refused command is applied.
//
// Memory model (all of it survives unplugging, and the state file keeps it across runs):
//   information block  33 bytes, read whole by command 3. Mouse: byte 6 macro capacity
//                      in units of 128 bytes, byte 12 highest sensitivity step, bytes
//                      13-14 sensitivity base (u16 LE). Keyboard: byte 5 key count,
//                      byte 6 macro capacity. Mousepad: no byte is used by the host.
//   settings memory    five 64-byte slot records; byte 0 of each record is its slot number.
//                      Addresses 64..319 reach slots 1..4 directly (slot k at k * 64).
//                      Addresses 0..63 are the active slot's record, and byte 0 there is
//                      the active slot's number: a read of address 0 gives that number; a
//                      write of one byte at address 0 switches the active slot; a longer
//                      write at address 0 selects the slot its byte 0 names and writes the
//                      rest into that slot's record. Address 320 and above is refused.
//   key tables         the default table (table length bytes, read only, addressed from 0)
//                      and the slot tables in one area addressed slot * 126 + position,
//                      4 * 126 + table length bytes long, so a table longer than 126 bytes
//                      (the keyboard's: 3 bytes a key) overlaps the next slots' places,
//                      which only slot 0 of such a device uses.
//   macro area         capacity * 128 bytes, written by command 21 at image offsets.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_ids.h"
#include "device/protocol.h"
#include "emulator/device_interfaces.h"
#include "emulator/virtual_hid_bus.h"

namespace tavrix::emu {

using Frame = std::array<uint8_t, kFrameSize>;

// Everything the device keeps onboard.
struct DeviceMemory {
    std::array<uint8_t, kDeviceInfoBlockSize> info{};
    uint8_t activeSlot = 0;
    std::array<std::array<uint8_t, kSettingsSlotSize>, kSlotCount> slots{};
    std::vector<uint8_t> defaultKeys;  // table length bytes
    std::vector<uint8_t> keyArea;      // 4 * 126 + table length bytes
    std::vector<uint8_t> macroArea;    // capacity * 128 bytes

    bool operator==(const DeviceMemory&) const = default;
};

// The factory state of a model: plausible information block, settings records with six
// sensitivity stages and colours, default key tables. The emulated mouse has sensitivity
// base 100, highest step 79 and a macro capacity of 32 units unless macroUnits overrides it.
DeviceMemory FactoryMemory(const DeviceModel& model, uint8_t macroUnits = 0);

// One injected fault, in the grammar shared by tests and the command line:
//   <dev>:silent[:<frame>]           never replies (from its <frame>-th frame on, from 1)
//   <dev>:drop:<n>[:<frame>]         drops the next n replies (from its <frame>-th frame on)
//   <dev>:status:<hex>:<cmd>:<frame> answers status <hex> to the <frame>-th frame (from 1)
//                                    of command <cmd> (decimal), instead of handling it
//   <dev>:unplug:<frame>             unplugs itself on receiving its <frame>-th frame
//                                    (from 1, all commands counted), without replying
//   <dev>:delay:<ms>                 replies <ms> milliseconds late
// where <dev> is kb, ms or mp.
struct FaultSpec {
    enum class Kind : uint8_t { Silent, Drop, Status, Unplug, Delay };
    DeviceKind device = DeviceKind::Mouse;
    Kind kind = Kind::Silent;
    uint32_t count = 0;   // drop: replies to drop; unplug: frame number; delay: milliseconds
    uint8_t status = 0;   // status: the status byte to answer
    uint8_t command = 0;  // status: the command code
    uint32_t frame = 0;   // status: which frame of that command, from 1; silent and drop:
                          // the frame they start at, from 1 (0: the next one)
};

// Parses one fault; false (with a reason in *error when given) on anything malformed.
bool ParseFault(std::string_view text, FaultSpec& out, std::string* error = nullptr);
// "kb", "ms", "mp" to a kind; false for anything else.
bool ParseDeviceTag(std::string_view tag, DeviceKind& out);

class EmulatedDevice {
public:
    // Creates the device with its factory memory, not yet plugged in.
    EmulatedDevice(std::shared_ptr<VirtualHidBus> bus, const DeviceModel& model, uint8_t macroUnits = 0);
    ~EmulatedDevice();  // unplugs
    EmulatedDevice(const EmulatedDevice&) = delete;
    EmulatedDevice& operator=(const EmulatedDevice&) = delete;

    const DeviceModel& Model() const { return m_model; }

    // Puts the device's interfaces on the bus (new paths each time, as a real replug) or
    // takes them off. Onboard memory is kept either way.
    void Plug();
    void Unplug();
    bool Plugged() const;
    // The interfaces while plugged (endpoints are null while unplugged).
    PluggedDevice Interfaces() const;

    // The firmware proper: one output report in, the reply out. No faults, no I/O; false
    // when the frame gets no reply at all (a report that is not 64 bytes with id 4 is
    // answered with 0xFF as long as it has at least one byte).
    bool HandleFrame(const uint8_t* report, size_t length, Frame& reply);

    // Frame numbers of an unplug or status fault count from the moment it is added.
    void AddFault(const FaultSpec& fault);
    void ClearFaults();

    // Things done on the device itself. Each changes onboard memory first, then reports on
    // the consumer-control interface (a press, then a release with usage 0):
    //   dpi    the active slot's sensitivity stage (record byte 10) steps on, usage
    //          kUsageSettingsChanged
    //   light  the active slot's light mode steps on, usage kUsageLightChanged
    //   key    a key of the device was pressed, usage kUsageKeyPressed
    // False for an unknown name or a device without a consumer-control interface.
    bool Action(std::string_view name);

    DeviceMemory Memory() const;                 // a snapshot
    void SetMemory(const DeviceMemory& memory);  // sizes are taken as given

    // Every 64-byte frame received since the last ClearLog, with its arrival time.
    struct Received {
        std::chrono::steady_clock::time_point at;
        Frame frame;
    };
    std::vector<Received> Log() const;
    void ClearLog();

private:
    // Shared with the command endpoint's handler, so a handler still running on a writer's
    // thread never reaches a destroyed device.
    struct Gate;

    bool OnOutput(const VirtualEndpoint* from, const uint8_t* report, size_t length);
    bool HandleLocked(const uint8_t* report, size_t length, Frame& reply);
    void Notify(uint16_t usage);

    std::shared_ptr<VirtualHidBus> m_bus;
    const DeviceModel& m_model;
    mutable std::mutex m_lock;
    DeviceMemory m_memory;
    PluggedDevice m_interfaces;
    std::vector<FaultSpec> m_faults;
    uint32_t m_framesReceived = 0;
    std::array<uint32_t, 256> m_framesPerCommand{};
    std::vector<Received> m_log;
    std::shared_ptr<Gate> m_gate;
    std::mutex m_plugLock;  // serialises Plug and Unplug; taken before m_lock
};

// The state file: the onboard memory of each device, so the demo behaves like hardware
// across runs. Text, one section per device ("[kb]", "[ms]", "[mp]"), keys with hex values.
std::string SerializeState(const std::vector<const EmulatedDevice*>& devices);
// Applies the sections that parse to the devices of their kind; a damaged or missing
// section leaves that device as it is. Returns the number of devices restored; *damaged
// tells whether any part of the text was damaged (a line, a value, a section cut short).
int ApplyState(std::string_view text, const std::vector<EmulatedDevice*>& devices, bool* damaged = nullptr);
// File forms; the save writes aside and renames, so a crash never leaves half a file. A
// damaged file (or one that cannot be read whole) is moved aside under ".damaged" when
// loaded, with a line on standard error.
bool SaveStateFile(const std::string& path, const std::vector<const EmulatedDevice*>& devices);
int LoadStateFile(const std::string& path, const std::vector<EmulatedDevice*>& devices);

}  // namespace tavrix::emu
