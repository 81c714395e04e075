// Every fault the emulator can inject, at every frame of the full reads, the mousepad's slot
// switch and a full macro image write: nothing hangs, each command that failed leaves the
// host's copy of the device as it was, and nothing unread is saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/device_channel.h"
#include "device/device_search.h"
#include "device/protocol.h"
#include "emulator/emulated_device.h"
#include "settings/device_data.h"
#include "settings/devar_settings.h"
#include "settings/keyboard_settings.h"
#include "settings/mousepad_settings.h"
#include "settings/settings_hooks.h"

namespace tavrix {
namespace {

using Bytes = std::vector<uint8_t>;

// Short time-outs keep the hundreds of failing exchanges fast; the emulated device queues
// its reply before the write returns, so an answered request never waits for them.
constexpr uint32_t kTestReadTimeoutMs = 4;
constexpr uint32_t kTestWriteTimeoutMs = 50;
constexpr int kMousepadActiveSlot = 2;  // where the emulated mousepad starts
constexpr int kSwitchTarget = 4;

// The host data a scenario touches, by part, so that each part can be compared whole.
using HostParts = std::map<std::string, Bytes>;

template <class Array>
Bytes Of(const Array& a) {
    return Bytes(a.begin(), a.end());
}

template <class Data>
void AddCommonParts(const Data& d, HostParts& parts) {
    parts["info"] = Of(d.deviceInfo);
    for (size_t s = 0; s < kSlotCount; ++s) parts["slot" + std::to_string(s)] = Of(d.slots[s]);
    parts["current"] = Of(d.current);
    parts["recordKnown"] = {d.recordKnown.load()};
}

HostParts Capture(DeviceKind kind) {
    HostParts parts;
    auto keys = [&](const auto& d) {
        parts["default"] = Of(d.defaultKeyTable);
        for (size_t s = 0; s < kSlotCount; ++s) parts["keys" + std::to_string(s)] = Of(d.keyTableSet[s]);
        parts["keysKnown"] = {d.keysKnown.load()};
    };
    switch (kind) {
    case DeviceKind::Mouse:
        AddCommonParts(Devar(), parts);
        keys(Devar());
        break;
    case DeviceKind::Keyboard:
        AddCommonParts(Keyboard(), parts);
        keys(Keyboard());
        break;
    case DeviceKind::Mousepad: AddCommonParts(Mousepad(), parts); break;
    }
    return parts;
}

template <class Array>
void FillPattern(Array& a, uint8_t seed) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(seed + i * 13);
}

// A host copy unlike anything the device holds, whose current record is the one slot 0's
// data would give (so that rebuilding it from an unchanged slot changes nothing). The
// keyboard keeps the device's key count, which sizes every later read.
void PrepareHost(DeviceKind kind, const emu::DeviceMemory& device) {
    ResetDeviceData();
    auto common = [](auto& d, uint8_t seed) {
        FillPattern(d.deviceInfo, seed);
        for (size_t s = 0; s < kSlotCount; ++s) FillPattern(d.slots[s], static_cast<uint8_t>(seed + 40 * s + 1));
        std::copy_n(d.slots[0].begin(), d.current.size(), d.current.begin());
        d.current[0] = 0;
    };
    auto keys = [](auto& d, uint8_t seed) {
        FillPattern(d.defaultKeyTable, seed);
        for (size_t s = 0; s < kSlotCount; ++s) FillPattern(d.keyTableSet[s], static_cast<uint8_t>(seed + 30 * s + 7));
    };
    switch (kind) {
    case DeviceKind::Mouse:
        common(Devar(), 0x31);
        keys(Devar(), 0x52);
        break;
    case DeviceKind::Keyboard:
        common(Keyboard(), 0x33);
        keys(Keyboard(), 0x54);
        Keyboard().deviceInfo[kInfoKeyCount] = device.info[kInfoKeyCount];
        break;
    case DeviceKind::Mousepad: {
        MousepadData& d = Mousepad();
        common(d, 0x35);
        // The mousepad's record is the active slot's, numbered by byte 0; the host already
        // has it on the slot the mousepad reports, with an edit not yet in that slot.
        d.current[0] = kMousepadActiveSlot;
        d.current[3] ^= 0x5A;
        break;
    }
    }
}

// What a failed command is: refused (the rest goes on) or unanswered (the rest is not sent).
enum class Outcome { Ok, Refused, Silent, NotRun };

// A command of a scenario: its code, how many frames it takes, the host parts its data go to.
struct Command {
    uint8_t code;
    int frames;
    std::vector<std::string> parts;
};

int Chunks(size_t bytes) { return static_cast<int>((bytes + kFrameDataSize - 1) / kFrameDataSize); }

struct Scenario {
    const char* name;
    DeviceKind kind;
    // The commands in the order sent, for a device with this key count.
    std::function<std::vector<Command>(const emu::DeviceMemory&)> commands;
    // Runs the operation on the host; a result where the operation gives one.
    std::function<int(DeviceChannel&, const SettingsHooks&)> run;
    // The saves of profile files the outcomes call for.
    std::function<int(const std::vector<Outcome>&)> expectedSaves;
    // Parts that follow from more than one command, given the host before and after a clean run.
    std::function<void(const std::vector<Outcome>&, const HostParts& before, const HostParts& clean,
                       HostParts& expected)>
        derive = nullptr;
};

bool IsOk(const std::vector<Outcome>& o, size_t i) { return o.at(i) == Outcome::Ok; }

Bytes MacroImage() {
    Bytes image(32 * 128);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + 5);
    return image;
}

std::vector<Scenario> Scenarios() {
    auto keyTableBytes = [](const emu::DeviceMemory& m) { return m.defaultKeys.size(); };
    return {
        {"MouseFullRead", DeviceKind::Mouse,
         [](const emu::DeviceMemory&) {
             const int table = Chunks(126);
             return std::vector<Command>{{kCmdBeginTransfer, 1, {}},
                                         {kCmdReadDeviceInfo, 1, {"info"}},
                                         {kCmdReadDefaultKeyTable, table, {"default"}},
                                         {kCmdReadKeyTable, table, {"keys0", "keysKnown"}},
                                         {kCmdReadKeyTable, table, {"keys1"}},
                                         {kCmdReadKeyTable, table, {"keys2"}},
                                         {kCmdReadKeyTable, table, {"keys3"}},
                                         {kCmdReadKeyTable, table, {"keys4"}},
                                         {kCmdReadSettings, 1, {"slot0", "current", "recordKnown"}},
                                         {kCmdEndTransfer, 1, {}}};
         },
         [](DeviceChannel& c, const SettingsHooks& h) {
             ReadDevarInFull(c, nullptr, h, true);
             return 0;
         },
         // Saved when anything was read.
         [](const std::vector<Outcome>& o) {
             for (size_t i = 1; i <= 8; ++i)
                 if (IsOk(o, i)) return 1;
             return 0;
         }},
        {"KeyboardFullRead", DeviceKind::Keyboard,
         [=](const emu::DeviceMemory& m) {
             const int table = Chunks(keyTableBytes(m));
             return std::vector<Command>{{kCmdBeginTransfer, 1, {}},
                                         {kCmdReadDeviceInfo, 1, {"info"}},
                                         {kCmdReadDefaultKeyTable, table, {"default"}},
                                         {kCmdReadKeyTable, table, {"keys0", "keysKnown"}},
                                         {kCmdReadSettings, 1, {"slot0", "current", "recordKnown"}},
                                         {kCmdEndTransfer, 1, {}}};
         },
         [](DeviceChannel& c, const SettingsHooks& h) {
             ReadKeyboardInFull(c, nullptr, h);
             return 0;
         },
         // The key and device profiles, when slot 0's table or record came.
         [](const std::vector<Outcome>& o) { return IsOk(o, 3) || IsOk(o, 4) ? 2 : 0; }},
        {"MousepadFullRead", DeviceKind::Mousepad,
         [](const emu::DeviceMemory&) {
             std::vector<Command> commands{{kCmdBeginTransfer, 1, {}}, {kCmdReadDeviceInfo, 1, {"info"}}};
             for (int s = 0; s < static_cast<int>(kSlotCount); ++s) {
                 std::vector<std::string> parts{"slot" + std::to_string(s)};
                 if (s == kMousepadActiveSlot) parts.insert(parts.end(), {"current", "recordKnown"});
                 commands.push_back({kCmdReadSettings, 1, parts});
             }
             commands.push_back({kCmdReadSettings, 1, {}});  // the active slot
             commands.push_back({kCmdEndTransfer, 1, {}});
             return commands;
         },
         [](DeviceChannel& c, const SettingsHooks& h) {
             ReadMousepadInFull(c, nullptr, h);
             return 0;
         },
         // The light profile, when the record being edited came from the mousepad.
         [](const std::vector<Outcome>& o) { return IsOk(o, 2 + kMousepadActiveSlot) ? 1 : 0; }},
        {"MousepadSlotSwitch", DeviceKind::Mousepad,
         [](const emu::DeviceMemory&) {
             return std::vector<Command>{{kCmdReadSettings, 1, {}},
                                         {kCmdWriteSettings, 1, {}},
                                         {kCmdReadSettings, 1, {"slot4"}}};
         },
         [](DeviceChannel& c, const SettingsHooks& h) {
             SelectMousepadSlot(c, nullptr, h, kSwitchTarget);
             return 0;
         },
         [](const std::vector<Outcome>&) { return 0; },
         // Nothing happens unless the mousepad names its slot; then the record being edited
         // goes back into that slot, and the program moves to the new slot unless the
         // mousepad stopped answering, with the slot's data as the host has them when the
         // mousepad refused to send them.
         [](const std::vector<Outcome>& o, const HostParts& before, const HostParts& clean, HostParts& expected) {
             if (o[0] != Outcome::Ok) {
                 expected = before;
                 return;
             }
             expected["slot2"] = clean.at("slot2");
             if (o[1] == Outcome::Silent || o[2] == Outcome::Silent) return;
             if (o[2] == Outcome::Ok) {
                 expected["current"] = clean.at("current");
                 return;
             }
             Bytes current(before.at("slot4").begin(), before.at("slot4").begin() + kLightRecordSize);
             current[0] = kSwitchTarget;
             expected["current"] = current;
         }},
        {"MacroImageWrite", DeviceKind::Mouse,
         [](const emu::DeviceMemory&) {
             return std::vector<Command>{{kCmdWriteMacroImage, Chunks(MacroImage().size()), {}}};
         },
         [](DeviceChannel& c, const SettingsHooks&) {
             const Bytes image = MacroImage();
             return c.WriteMacroImage(image.data(), image.size());
         },
         [](const std::vector<Outcome>&) { return 0; }},
    };
}

struct Fault {
    const char* name;
    // The fault's text for the k-th frame (from 1) of the run, `command` and `ofCommand`
    // telling which command that frame carries and which of its frames it is.
    std::function<std::string(int frame, int command, int ofCommand)> text;
    // What becomes of the command the frame belongs to.
    Outcome outcome;
};

std::vector<Fault> Faults(const char* dev) {
    const std::string d = dev;
    std::vector<Fault> faults = {
        {"silent", [=](int k, int, int) { return d + ":silent:" + std::to_string(k); }, Outcome::Silent},
        {"status fe",
         [=](int, int c, int j) { return d + ":status:fe:" + std::to_string(c) + ":" + std::to_string(j); },
         Outcome::Refused},
        {"status ff",
         [=](int, int c, int j) { return d + ":status:ff:" + std::to_string(c) + ":" + std::to_string(j); },
         Outcome::Refused},
        {"unplug", [=](int k, int, int) { return d + ":unplug:" + std::to_string(k); }, Outcome::Silent},
    };
    // Up to three lost replies are made good by the repeats of the same request; four are not.
    for (int n = 1; n <= 4; ++n)
        faults.push_back({n == 1   ? "drop 1"
                          : n == 2 ? "drop 2"
                          : n == 3 ? "drop 3"
                                   : "drop 4",
                          [=](int k, int, int) { return d + ":drop:" + std::to_string(n) + ":" + std::to_string(k); },
                          n < 4 ? Outcome::Ok : Outcome::Silent});
    return faults;
}

const char* Tag(DeviceKind kind) {
    return kind == DeviceKind::Mouse ? "ms" : kind == DeviceKind::Keyboard ? "kb" : "mp";
}

// One device on its own bus with a connected channel, made afresh for every run.
struct Rig {
    explicit Rig(DeviceKind kind) : device(bus, PrimaryModel(kind), 32), channel(bus) {
        emu::DeviceMemory memory = device.Memory();
        memory.activeSlot = kMousepadActiveSlot;
        device.SetMemory(memory);
        device.Plug();
        ConfigureChannel(channel, kind);
        channel.SetTimeouts(kTestReadTimeoutMs, kTestWriteTimeoutMs);
        ok = FindCommandInterface(channel, AlsoAcceptedProducts(kind)) == 1;
        channel.SetConnected(ok);
        device.ClearLog();
    }
    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    emu::EmulatedDevice device;
    DeviceChannel channel;
    bool ok = false;
};

struct RunResult {
    int result = 0;
    int saves = 0;
    HostParts host;
};

RunResult RunOnce(const Scenario& s, const std::string& fault, std::vector<emu::Frame>* frames = nullptr) {
    Rig rig(s.kind);
    EXPECT_TRUE(rig.ok);
    PrepareHost(s.kind, rig.device.Memory());
    if (!fault.empty()) {
        emu::FaultSpec spec;
        EXPECT_TRUE(emu::ParseFault(fault, spec)) << fault;
        rig.device.AddFault(spec);
    }
    RunResult r;
    SettingsHooks hooks;
    hooks.saveProfile = [&](DeviceKind kind, ProfileClass) {
        EXPECT_EQ(kind, s.kind);
        ++r.saves;
    };
    r.result = s.run(rig.channel, hooks);
    r.host = Capture(s.kind);
    if (frames)
        for (const auto& received : rig.device.Log()) frames->push_back(received.frame);
    return r;
}

class FaultMatrix : public ::testing::TestWithParam<Scenario> {};

// Guards every failure path of the scenario: for each fault at each frame, the parts of the
// host data whose command failed (or was never sent) are as before, the others as after a
// clean run, and profile files are saved only for data that came.
TEST_P(FaultMatrix, FailedCommandsLeaveTheHostDataAlone) {
    const Scenario& s = GetParam();
    const emu::DeviceMemory factory = Rig(s.kind).device.Memory();
    PrepareHost(s.kind, factory);
    const HostParts before = Capture(s.kind);

    // A clean run: the commands go out as listed, and every part they fill changes.
    std::vector<emu::Frame> frames;
    const RunResult clean = RunOnce(s, "", &frames);
    const std::vector<Command> commands = s.commands(factory);
    std::vector<int> commandOfFrame, indexInCommand;
    for (size_t c = 0; c < commands.size(); ++c)
        for (int j = 1; j <= commands[c].frames; ++j) {
            commandOfFrame.push_back(static_cast<int>(c));
            indexInCommand.push_back(j);
        }
    ASSERT_EQ(frames.size(), commandOfFrame.size());
    std::map<uint8_t, int> framesPerCode;
    for (size_t k = 0; k < frames.size(); ++k) {
        ASSERT_EQ(frames[k][3], commands[commandOfFrame[k]].code) << "frame " << k + 1;
        // Status faults count the frames of one command code.
        indexInCommand[k] = ++framesPerCode[frames[k][3]];
    }
    for (const Command& c : commands) {
        for (const std::string& part : c.parts) EXPECT_NE(clean.host.at(part), before.at(part)) << part;
    }
    if (s.name == std::string("MacroImageWrite")) {
        EXPECT_EQ(clean.result, kResultOk);
    }

    for (const Fault& fault : Faults(Tag(s.kind))) {
        for (size_t k = 0; k < frames.size(); ++k) {
            const int failed = commandOfFrame[k];
            const std::string text = fault.text(static_cast<int>(k + 1), frames[k][3], indexInCommand[k]);
            SCOPED_TRACE(text);
            std::vector<Outcome> outcomes(commands.size(), Outcome::Ok);
            outcomes[failed] = fault.outcome;
            if (fault.outcome == Outcome::Silent)
                for (size_t c = failed + 1; c < commands.size(); ++c) outcomes[c] = Outcome::NotRun;

            const RunResult r = RunOnce(s, text);
            HostParts expected = before;
            for (size_t c = 0; c < commands.size(); ++c)
                if (outcomes[c] == Outcome::Ok)
                    for (const std::string& part : commands[c].parts) expected[part] = clean.host.at(part);
            if (s.derive) s.derive(outcomes, before, clean.host, expected);
            for (const auto& [part, bytes] : expected) EXPECT_EQ(r.host.at(part), bytes) << part;
            EXPECT_EQ(r.saves, s.expectedSaves(outcomes));

            if (s.name == std::string("MacroImageWrite")) {
                const int result = r.result;
                switch (fault.outcome) {
                case Outcome::Ok: EXPECT_EQ(result, kResultOk); break;
                case Outcome::Refused:
                    EXPECT_EQ(result, text.find(":fe:") != std::string::npos ? kResultStatusFE : kResultStatusFF);
                    break;
                default: EXPECT_TRUE(DeviceSilent(result)) << result; break;
                }
            }
            if (::testing::Test::HasFailure()) return;  // one broken case says enough
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFrame, FaultMatrix, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tavrix
