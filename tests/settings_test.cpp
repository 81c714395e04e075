// The settings operations of mouse, keyboard and mousepad against the emulated devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "device/device_channel.h"
#include "device/device_search.h"
#include "emulator/emulated_device.h"
#include "settings/devar_settings.h"
#include "settings/device_data.h"
#include "settings/key_layout.h"
#include "settings/keyboard_settings.h"
#include "settings/mousepad_settings.h"

namespace tavrix {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

template <class Array>
void Fill(Array& a, uint8_t seed) {
    const Bytes p = Pattern(a.size(), seed);
    std::copy(p.begin(), p.end(), a.begin());
}

// What a frame on the wire asked for.
struct Sent {
    uint8_t command;
    uint8_t length;
    uint16_t offset;
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "{cmd " << int{s.command} << ", len " << int{s.length} << ", at " << s.offset << "}";
}

// Every hook call, in order.
struct Calls {
    std::vector<std::pair<DeviceKind, ProfileClass>> saves;
    std::vector<std::string> messages;
    std::vector<int> storedRates;
    std::vector<DeviceKind> lightPages;
    std::vector<DeviceKind> lightGroups;
    std::vector<int> buttonLabels;

    SettingsHooks Hooks() {
        SettingsHooks h;
        h.saveProfile = [this](DeviceKind k, ProfileClass c) { saves.emplace_back(k, c); };
        h.showMessage = [this](std::string_view key) { messages.emplace_back(key); };
        h.storeReportRate = [this](int position) { storedRates.push_back(position); };
        h.refreshLightPage = [this](DeviceKind k) { lightPages.push_back(k); };
        h.enableLightGroups = [this](DeviceKind k) { lightGroups.push_back(k); };
        h.refreshButtonLabels = [this](int slot) { buttonLabels.push_back(slot); };
        return h;
    }
};

// The three emulated devices on one bus, each with its channel found and connected.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDeviceData();
        for (auto* d : {&keyboard, &mouse, &pad}) d->Plug();
        for (auto [kind, channel] :
             {std::pair{DeviceKind::Keyboard, &kbChannel}, std::pair{DeviceKind::Mouse, &msChannel},
              std::pair{DeviceKind::Mousepad, &mpChannel}}) {
            ConfigureChannel(*channel, kind);
            ASSERT_EQ(FindCommandInterface(*channel, AlsoAcceptedProducts(kind)), 1);
            channel->SetConnected(true);
        }
        ClearLogs();
    }
    void TearDown() override { ResetDeviceData(); }

    void ClearLogs() {
        for (auto* d : {&keyboard, &mouse, &pad}) d->ClearLog();
    }

    static std::vector<emu::Frame> Frames(const emu::EmulatedDevice& device) {
        std::vector<emu::Frame> frames;
        for (const auto& r : device.Log()) frames.push_back(r.frame);
        return frames;
    }

    static std::vector<Sent> Requests(const emu::EmulatedDevice& device) {
        std::vector<Sent> sent;
        for (const auto& f : Frames(device)) sent.push_back({f[3], f[4], static_cast<uint16_t>(f[5] | f[6] << 8)});
        return sent;
    }

    static void Fault(emu::EmulatedDevice& device, const char* text) {
        emu::FaultSpec fault;
        ASSERT_TRUE(emu::ParseFault(text, fault)) << text;
        device.AddFault(fault);
    }

    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    emu::EmulatedDevice keyboard{bus, *FindDeviceModel(0x0C45, 0x6556)};
    emu::EmulatedDevice mouse{bus, *FindDeviceModel(0x260D, 0x1003)};
    emu::EmulatedDevice pad{bus, *FindDeviceModel(0x0C45, 0x5004)};
    DeviceChannel kbChannel{bus}, msChannel{bus}, mpChannel{bus};
    Calls calls;
};

// Guards the two slopes of the DPI formula and the jump between steps 48 and 49.
TEST(SettingsFormula, SensitivityValue) {
    const struct {
        int step, base, value;
    } cases[] = {
        {0, 200, 200}, {48, 200, 5000}, {49, 200, 5200}, {1, 100, 200}, {79, 100, 11100}, {0, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SensitivityValue(c.step, c.base), c.value) << c.step << " " << c.base;
}

// Guards the byte order of a stage colour against the controls' ARGB.
TEST(SettingsFormula, ColourConversion) {
    EXPECT_EQ(ArgbFromRgb(0x12, 0x34, 0x56), 0xFF123456u);
    uint8_t rgb[3] = {};
    RgbFromArgb(0x80ABCDEF, rgb);
    EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{0xAB, 0xCD, 0xEF}));
}

// Guards the start-up state a reset returns to: zeros and cleared flags, but no key position
// (126) rather than slot 0 for every on-screen key.
TEST(SettingsData, ResetState) {
    Devar().current.fill(9);
    Devar().rateToggle = true;
    Keyboard().keyPositionMap.slot.fill(3);
    Keyboard().keyboardKind = kKeyboardKindSingleColour;
    Mousepad().lightDirty = true;
    ResetDeviceData();
    EXPECT_TRUE(std::all_of(Devar().current.begin(), Devar().current.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(Devar().rateToggle);
    EXPECT_TRUE(std::all_of(Keyboard().keyPositionMap.slot.begin(), Keyboard().keyPositionMap.slot.end(),
                            [](uint8_t b) { return b == kNoKeyPosition; }));
    EXPECT_EQ(Keyboard().keyboardKind, kKeyboardKindRgb);
    EXPECT_FALSE(Mousepad().lightDirty);
}

// Guards the report-rate toggle of the slider's third position, the one-byte write at the
// slot's rate address, the side-file position and the record byte.
TEST_F(SettingsTest, ReportRateToggle) {
    const struct {
        uint8_t slot;
        std::vector<int> positions, codes, stored;
    } cases[] = {
        {0, {3, 3, 3}, {2, 3, 2}, {3, 4, 3}},
        {0, {3, 1, 3}, {2, 0, 3}, {3, 1, 4}},  // the toggle survives the 125 Hz choice
        {0, {4, 3, 3}, {3, 2, 3}, {4, 3, 4}},
        {0, {2, 5, 0}, {1}, {2}},  // positions outside 1..4 do nothing
        {1, {1}, {0}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.positions));
        ResetDeviceData();
        calls = {};
        mouse.ClearLog();
        Devar().current[0] = c.slot;
        for (int p : c.positions) SetReportRate(msChannel, nullptr, calls.Hooks(), p);
        const auto frames = Frames(mouse);
        ASSERT_EQ(frames.size(), c.codes.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i][3], kCmdWriteSettings);
            EXPECT_EQ(frames[i][4], 1);
            EXPECT_EQ(frames[i][5] | frames[i][6] << 8, c.slot * 64 + 14);
            EXPECT_EQ(frames[i][8], c.codes[i]);
        }
        EXPECT_EQ(calls.storedRates, c.stored);
        EXPECT_EQ(Devar().current[14], c.codes.back());
        EXPECT_TRUE(Devar().lightDirty);
        EXPECT_EQ(calls.saves.size(), c.codes.size());
        EXPECT_EQ(calls.saves.back(), std::pair(DeviceKind::Mouse, ProfileClass::Light));
        EXPECT_EQ(mouse.Memory().slots[c.slot][14], c.codes.back());
    }
}

// Guards the list choice of the rate: stored for the tick, nothing sent, side file untouched.
TEST_F(SettingsTest, ReportRateFromListIsNotSent) {
    for (int index : {2, 4, -1}) SelectReportRate(msChannel, nullptr, calls.Hooks(), index);
    EXPECT_EQ(Devar().current[14], 2);
    EXPECT_TRUE(Devar().lightDirty);
    EXPECT_TRUE(Frames(mouse).empty());
    EXPECT_TRUE(calls.storedRates.empty());
    EXPECT_EQ(calls.saves.size(), 1u);
}

// Guards the record write of the tick for all three devices: 56 bytes at address 0, the
// record then zeros, the dirty flag cleared even when the device is away, and the write's
// result handed back (what the command-line tool reports).
TEST_F(SettingsTest, RecordWriteOnTheTick) {
    const struct {
        const char* name;
        emu::EmulatedDevice* device;
        DeviceChannel* channel;
        int (*send)(DeviceChannel&, ui::Window*, const SettingsHooks&);
        uint8_t* record;
        size_t size;
        DirtyFlag* dirty;
    } cases[] = {
        {"mouse", &mouse, &msChannel, SendDevarRecord, Devar().current.data(), 41, &Devar().lightDirty},
        {"keyboard", &keyboard, &kbChannel, SendKeyboardRecord, Keyboard().current.data(), 21, &Keyboard().lightDirty},
        {"mousepad", &pad, &mpChannel, SendMousepadRecord, Mousepad().current.data(), 21, &Mousepad().lightDirty},
    };
    for (const auto& c : cases) {
        for (bool connected : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (connected ? " connected" : " away"));
            c.device->ClearLog();
            const Bytes record = Pattern(c.size, 0x31);
            std::copy(record.begin(), record.end(), c.record);
            c.record[0] = 0;  // the slot the record belongs to
            *c.dirty = true;
            c.channel->SetConnected(connected);
            EXPECT_EQ(c.send(*c.channel, nullptr, calls.Hooks()), connected ? kResultOk : kResultNoReply);
            c.channel->SetConnected(true);
            EXPECT_FALSE(*c.dirty);
            const auto frames = Frames(*c.device);
            if (!connected) {
                EXPECT_TRUE(frames.empty());
                continue;
            }
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0][3], kCmdWriteSettings);
            EXPECT_EQ(frames[0][4], 56);
            EXPECT_EQ(frames[0][5] | frames[0][6] << 8, 0);
            EXPECT_TRUE(std::equal(c.record, c.record + c.size, frames[0].begin() + 8));
            EXPECT_TRUE(std::all_of(frames[0].begin() + 8 + static_cast<long>(c.size), frames[0].end(),
                                    [](uint8_t b) { return b == 0; }));
        }
    }
    EXPECT_EQ(calls.lightGroups, (std::vector<DeviceKind>{DeviceKind::Mouse, DeviceKind::Mouse}));
}

// Guards the mouse's full read: the frames in order, the tables landing in their slots with
// the rest of each buffer kept, slot 0 made current with byte 0 forced to 0, and the saves.
TEST_F(SettingsTest, DevarFullRead) {
    const struct {
        bool afterArrival;
        bool recordKnown;  // false: no profile could be loaded, the record comes from the mouse
    } cases[] = {{true, true}, {false, true}, {true, false}};
    for (const auto& [afterArrival, recordKnown] : cases) {
        SCOPED_TRACE(testing::Message() << afterArrival << recordKnown);
        ResetDeviceData();
        calls = {};
        mouse.ClearLog();
        DevarData& d = Devar();
        Fill(d.slots[0], 0x40);
        d.slots[0][0] = 4;
        d.recordKnown = recordKnown;
        for (auto& t : d.keyTableSet) t.fill(0xEE);
        d.defaultKeyTable.fill(0xEE);
        ReadDevarInFull(msChannel, nullptr, calls.Hooks(), afterArrival);

        std::vector<Sent> expected = {{kCmdBeginTransfer, 0, 0}, {kCmdReadDeviceInfo, 33, 0}};
        // Three chunks a table: 56, 56 and 14 bytes, at the slot's base offset.
        auto table = [&](uint8_t command, int base) {
            for (int at : {0, 56, 112})
                expected.push_back({command, static_cast<uint8_t>(at == 112 ? 14 : 56),
                                    static_cast<uint16_t>(base + at)});
        };
        table(kCmdReadDefaultKeyTable, 0);
        for (int slot = 0; slot < 5; ++slot) table(kCmdReadKeyTable, slot * 126);
        if (!recordKnown) expected.push_back({kCmdReadSettings, 56, 0});
        expected.push_back({kCmdEndTransfer, 0, 0});
        EXPECT_EQ(Requests(mouse), expected);
        EXPECT_TRUE(d.recordKnown);

        const auto memory = mouse.Memory();
        EXPECT_TRUE(std::equal(memory.info.begin(), memory.info.end(), d.deviceInfo.begin()));
        EXPECT_TRUE(std::equal(memory.defaultKeys.begin(), memory.defaultKeys.end(), d.defaultKeyTable.begin()));
        EXPECT_EQ(d.defaultKeyTable[126], 0xEE);
        for (size_t slot = 0; slot < 5; ++slot) {
            EXPECT_TRUE(std::equal(d.keyTableSet[slot].begin(), d.keyTableSet[slot].begin() + 126,
                                   memory.keyArea.begin() + static_cast<long>(slot * 126)));
            EXPECT_EQ(d.keyTableSet[slot][126], 0xEE);
        }
        EXPECT_EQ(d.current[0], 0);
        EXPECT_TRUE(std::equal(d.current.begin() + 1, d.current.end(), d.slots[0].begin() + 1));
        if (recordKnown) {
            EXPECT_EQ(d.slots[0][0], 4);  // the slot itself is not rewritten
            EXPECT_EQ(d.current[16], static_cast<uint8_t>(0x40 + 16 * 7));
        } else {
            EXPECT_TRUE(std::equal(d.current.begin() + 1, d.current.end(), memory.slots[0].begin() + 1));
        }
        EXPECT_EQ(calls.saves, (std::vector{std::pair(DeviceKind::Mouse, ProfileClass::Device)}));
        EXPECT_EQ(calls.buttonLabels, afterArrival ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(calls.lightPages, std::vector<DeviceKind>{DeviceKind::Mouse});
    }
}

// Guards the reloads of mouse and keyboard: the record goes back to its slot, the record at
// address 0 lands in slot 0 with byte 0 = 0 and becomes current; a failed read keeps slot 0
// and saves nothing, and a slot number beyond the five is never used as an index.
TEST_F(SettingsTest, ReloadAfterChangeOnTheDevice) {
    const struct {
        const char* fault;  // on the second settings read, the 56-byte one
        uint8_t slot;
    } cases[] = {{nullptr, 2}, {"status:fe:5:2", 3}, {nullptr, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.slot});
        for (bool isMouse : {true, false}) {
            ResetDeviceData();
            calls = {};
            emu::EmulatedDevice& device = isMouse ? mouse : keyboard;
            device.ClearFaults();
            if (c.fault) Fault(device, (std::string(isMouse ? "ms:" : "kb:") + c.fault).c_str());
            SettingsSlots& slots = isMouse ? Devar().slots : Keyboard().slots;
            uint8_t* current = isMouse ? Devar().current.data() : Keyboard().current.data();
            const size_t size = isMouse ? 41 : 21;
            for (size_t s = 0; s < 5; ++s) Fill(slots[s], static_cast<uint8_t>(s * 40));
            const SettingsSlots before = slots;
            const Bytes record = Pattern(size, 0x99);
            std::copy(record.begin(), record.end(), current);
            current[0] = c.slot;
            if (isMouse)
                ReloadDevarSettings(msChannel, nullptr, calls.Hooks());
            else
                ReloadKeyboardSettings(kbChannel, nullptr, calls.Hooks());

            for (size_t s = 1; s < 5; ++s) {
                if (s == c.slot) {
                    EXPECT_EQ(slots[s][0], c.slot);
                    EXPECT_TRUE(std::equal(record.begin() + 1, record.end(), slots[s].begin() + 1));
                    EXPECT_TRUE(std::equal(before[s].begin() + static_cast<long>(size), before[s].end(),
                                           slots[s].begin() + static_cast<long>(size)));
                } else {
                    EXPECT_EQ(slots[s], before[s]);
                }
            }
            if (c.fault) {
                EXPECT_EQ(slots[0], before[0]);
            } else {
                const auto active = device.Memory().slots[0];
                EXPECT_EQ(slots[0][0], 0);
                EXPECT_TRUE(std::equal(active.begin() + 1, active.begin() + 56, slots[0].begin() + 1));
                EXPECT_TRUE(std::equal(before[0].begin() + 56, before[0].end(), slots[0].begin() + 56));
            }
            EXPECT_EQ(current[0], 0);
            EXPECT_TRUE(std::equal(current + 1, current + size, slots[0].begin() + 1));
            const auto kind = isMouse ? DeviceKind::Mouse : DeviceKind::Keyboard;
            auto expectedSaves = std::vector{std::pair(kind, ProfileClass::Device)};
            if (isMouse) expectedSaves.insert(expectedSaves.begin(), std::pair(kind, ProfileClass::Light));
            if (c.fault) expectedSaves.clear();
            EXPECT_EQ(calls.saves, expectedSaves);
        }
    }
}

// Guards the keyboard's full read for key counts up to the limit: the data size, the tables
// in 56-byte chunks, the bytes past 3 × N kept, the key positions rebuilt and the saves.
TEST_F(SettingsTest, KeyboardFullRead) {
    const struct {
        uint8_t keys;
        int chunks;
        uint8_t lastChunk;
        bool recordKnown;  // false: no profile loaded, the record comes from the keyboard
    } cases[] = {{104, 6, 32, true}, {170, 10, 6, true}, {104, 6, 32, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.keys} << c.recordKnown);
        ResetDeviceData();
        calls = {};
        const size_t n = 3u * c.keys;
        auto memory = keyboard.Memory();
        memory.info[5] = c.keys;
        memory.defaultKeys = Pattern(n, 1);
        memory.keyArea = Pattern(4 * 126 + n, 2);
        keyboard.SetMemory(memory);
        keyboard.ClearLog();
        KeyboardData& d = Keyboard();
        d.defaultKeyTable.fill(0xEE);
        d.keyTableSet[0].fill(0xEE);
        d.keyPositionMap.slot.fill(7);
        Fill(d.slots[0], 0x50);
        d.slots[0][0] = 3;
        d.recordKnown = c.recordKnown;
        ReadKeyboardInFull(kbChannel, nullptr, calls.Hooks());

        EXPECT_EQ(kbChannel.DataSize(), static_cast<uint16_t>(n));
        std::vector<Sent> expected = {{kCmdBeginTransfer, 0, 0}, {kCmdReadDeviceInfo, 33, 0}};
        for (uint8_t command : {kCmdReadDefaultKeyTable, kCmdReadKeyTable})
            for (int i = 0; i < c.chunks; ++i)
                expected.push_back({command, i + 1 == c.chunks ? c.lastChunk : uint8_t{56},
                                    static_cast<uint16_t>(i * 56)});
        if (!c.recordKnown) expected.push_back({kCmdReadSettings, 56, 0});
        expected.push_back({kCmdEndTransfer, 0, 0});
        EXPECT_EQ(Requests(keyboard), expected);
        EXPECT_TRUE(d.recordKnown);
        EXPECT_TRUE(std::equal(memory.defaultKeys.begin(), memory.defaultKeys.end(), d.defaultKeyTable.begin()));
        EXPECT_TRUE(std::equal(d.keyTableSet[0].begin(), d.keyTableSet[0].begin() + static_cast<long>(n),
                               memory.keyArea.begin()));
        EXPECT_EQ(d.defaultKeyTable[n], 0xEE);
        EXPECT_EQ(d.keyTableSet[0][n], 0xEE);
        EXPECT_EQ(d.current[0], 0);
        EXPECT_TRUE(std::equal(d.current.begin() + 1, d.current.end(), d.slots[0].begin() + 1));
        const auto& record = c.recordKnown ? Pattern(kSettingsSlotSize, 0x50)
                                           : Bytes(memory.slots[0].begin(), memory.slots[0].end());
        EXPECT_TRUE(std::equal(d.current.begin() + 1, d.current.end(), record.begin() + 1));
        // Rebuilt from the table just read, which has none of the layout's codes.
        EXPECT_TRUE(std::all_of(d.keyPositionMap.slot.begin(), d.keyPositionMap.slot.end(),
                                [](uint8_t s) { return s == kNoKeyPosition; }));
        EXPECT_EQ(calls.saves, (std::vector{std::pair(DeviceKind::Keyboard, ProfileClass::Keys),
                                            std::pair(DeviceKind::Keyboard, ProfileClass::Device)}));
        EXPECT_TRUE(calls.messages.empty());
        EXPECT_EQ(calls.lightPages, std::vector<DeviceKind>{DeviceKind::Keyboard});
    }
}

// Guards the key layout and the position map: every place of the layout is filled (106 keys,
// 20 empty places); each key of the two factory keyboards finds its slot (keys the keyboard
// lacks, the empty places, the ISO key and Fn find none); the first matching slot below the
// key count wins.
TEST(KeyLayout, PositionsOfTheFactoryKeyboards) {
    const KeyCode none{kKeyTypeKeyboard, 0, 0};
    EXPECT_EQ(std::count(kKeyLayoutTable.begin(), kKeyLayoutTable.end(), none), 20);
    EXPECT_EQ(std::count(kKeyLayoutTable.begin(), kKeyLayoutTable.end(), KeyCode{0, 0, 0}), 0);
    auto row = [&](KeyCode code) {
        return static_cast<size_t>(std::find(kKeyLayoutTable.begin(), kKeyLayoutTable.end(), code) -
                                   kKeyLayoutTable.begin());
    };
    const size_t fn = row({kKeyTypeSpecial, 2, 2}), iso = row({kKeyTypeKeyboard, 0, 0x64}),
                 numLock = row({kKeyTypeKeyboard, 0, 0x53}), esc = row({kKeyTypeKeyboard, 0, 0x29}),
                 rightWin = row({kKeyTypeKeyboard, 0x80, 0});
    EXPECT_EQ(esc, 0u);
    EXPECT_EQ(rightWin, 125u);

    auto bus = std::make_shared<emu::VirtualHidBus>();
    const struct {
        uint16_t productId;
        size_t keys;
        bool keypad;
    } models[] = {{0x6556, 104, true}, {0x0800, 87, false}};
    for (const auto& m : models) {
        SCOPED_TRACE(m.productId);
        emu::EmulatedDevice device(bus, *FindDeviceModel(0x0C45, m.productId));
        KeyboardData d;
        const auto memory = device.Memory();
        d.deviceInfo[kInfoKeyCount] = memory.info[5];
        std::copy(memory.defaultKeys.begin(), memory.defaultKeys.end(), d.defaultKeyTable.begin());
        RebuildKeyPositionMap(d);
        std::vector<uint8_t> slots;
        for (size_t i = 0; i < kKeyPositionCount; ++i) {
            const uint8_t s = d.keyPositionMap.slot[i];
            if (s == kNoKeyPosition) continue;
            slots.push_back(s);
            const uint8_t* entry = &d.defaultKeyTable[3u * s];
            EXPECT_EQ((KeyCode{entry[0], entry[1], entry[2]}), kKeyLayoutTable[i]) << "key " << i;
        }
        EXPECT_EQ(slots.size(), m.keys);
        std::sort(slots.begin(), slots.end());
        EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
        for (size_t i : {fn, iso, row(none)}) EXPECT_EQ(d.keyPositionMap.slot[i], kNoKeyPosition) << "key " << i;
        EXPECT_EQ(d.keyPositionMap.slot[numLock] != kNoKeyPosition, m.keypad);
    }

    // Esc twice: the first wins; Esc only at the key count or beyond: no place.
    KeyboardData d;
    d.deviceInfo[kInfoKeyCount] = 6;
    for (size_t slot : {2u, 5u, 6u}) {
        d.defaultKeyTable[3 * slot] = kKeyTypeKeyboard;
        d.defaultKeyTable[3 * slot + 2] = 0x29;
    }
    RebuildKeyPositionMap(d);
    EXPECT_EQ(d.keyPositionMap.slot[esc], 2);
    d.deviceInfo[kInfoKeyCount] = 2;
    RebuildKeyPositionMap(d);
    EXPECT_EQ(d.keyPositionMap.slot[esc], kNoKeyPosition);
}

// Guards the refused key count: the message, no table read, no end of transfer, nothing saved.
TEST_F(SettingsTest, KeyboardTooManyKeys) {
    auto memory = keyboard.Memory();
    memory.info[5] = 171;
    keyboard.SetMemory(memory);
    ASSERT_EQ(kbChannel.SetDataSize(312), 1);
    KeyboardData& d = Keyboard();
    d.defaultKeyTable.fill(0xEE);
    d.keyTableSet[0].fill(0xEE);
    d.current.fill(0x77);
    d.keyPositionMap.slot.fill(7);
    ReadKeyboardInFull(kbChannel, nullptr, calls.Hooks());
    EXPECT_EQ(Requests(keyboard), (std::vector<Sent>{{kCmdBeginTransfer, 0, 0}, {kCmdReadDeviceInfo, 33, 0}}));
    EXPECT_EQ(calls.messages, std::vector<std::string>{"message_text_11"});
    EXPECT_EQ(kbChannel.DataSize(), 312);
    EXPECT_TRUE(std::all_of(d.defaultKeyTable.begin(), d.defaultKeyTable.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(std::all_of(d.keyTableSet[0].begin(), d.keyTableSet[0].end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(d.current[0], 0x77);
    EXPECT_TRUE(calls.saves.empty());
    EXPECT_EQ(d.keyPositionMap.slot[0], 7);
}

// Guards the full read with no keyboard: tables, slots and the key-table size of the last
// keyboard untouched (a later arrival writes its profile's table with it), nothing saved.
TEST_F(SettingsTest, KeyboardFullReadWithoutKeyboard) {
    kbChannel.SetConnected(false);
    ASSERT_EQ(kbChannel.SetDataSize(312), 1);
    KeyboardData& d = Keyboard();
    Fill(d.defaultKeyTable, 1);
    for (auto& t : d.keyTableSet) Fill(t, 2);
    for (auto& s : d.slots) Fill(s, 3);
    const KeyTable defaultBefore = d.defaultKeyTable;
    const KeyTableSet tablesBefore = d.keyTableSet;
    const SettingsSlots slotsBefore = d.slots;
    ReadKeyboardInFull(kbChannel, nullptr, calls.Hooks());
    EXPECT_EQ(kbChannel.DataSize(), 312);
    EXPECT_TRUE(calls.saves.empty());
    EXPECT_EQ(d.defaultKeyTable, defaultBefore);
    EXPECT_EQ(d.keyTableSet, tablesBefore);
    EXPECT_EQ(d.slots, slotsBefore);
    EXPECT_TRUE(Frames(keyboard).empty());
    EXPECT_TRUE(calls.messages.empty());
}

// Guards the slot switch: the exact frames, the edited record kept in the slot the mousepad
// had (or the program's own slot when the mousepad names none of the five), the new slot read.
TEST_F(SettingsTest, MousepadSlotSwitch) {
    const struct { uint8_t deviceActive, programSlot, target, keptIn; } cases[] = {{1, 1, 3, 1}, {7, 2, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.deviceActive});
        ResetDeviceData();
        calls = {};
        auto memory = pad.Memory();
        memory.activeSlot = c.deviceActive;
        pad.SetMemory(memory);
        pad.ClearLog();
        MousepadData& d = Mousepad();
        for (size_t s = 0; s < 5; ++s) Fill(d.slots[s], static_cast<uint8_t>(s * 30));
        Fill(d.current, 0xA0);
        d.current[0] = c.programSlot;
        const MousepadLightRecord edited = d.current;
        SelectMousepadSlot(mpChannel, nullptr, calls.Hooks(), c.target);

        EXPECT_EQ(Requests(pad), (std::vector<Sent>{{kCmdReadSettings, 1, 0},
                                                    {kCmdWriteSettings, 1, 0},
                                                    {kCmdReadSettings, 56, static_cast<uint16_t>(c.target * 64)}}));
        const auto frames = Frames(pad);
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[1][8], c.target);
        EXPECT_EQ(pad.Memory().activeSlot, c.target);
        EXPECT_TRUE(std::equal(edited.begin(), edited.end(), d.slots[c.keptIn].begin()));
        const auto onDevice = pad.Memory().slots[c.target];
        EXPECT_TRUE(std::equal(onDevice.begin(), onDevice.begin() + 56, d.slots[c.target].begin()));
        EXPECT_EQ(d.current[0], c.target);
        EXPECT_TRUE(std::equal(d.current.begin() + 1, d.current.end(), onDevice.begin() + 1));
        EXPECT_EQ(calls.lightPages, std::vector<DeviceKind>{DeviceKind::Mousepad});
    }
}

// Guards the choices that change nothing: the active slot costs one read, a slot outside
// 0..4 costs none.
TEST_F(SettingsTest, MousepadSlotNoSwitch) {
    const struct {
        int target;
        size_t frames;
    } cases[] = {{1, 1}, {5, 0}, {-1, 0}};
    auto memory = pad.Memory();
    memory.activeSlot = 1;
    pad.SetMemory(memory);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        pad.ClearLog();
        MousepadData& d = Mousepad();
        Fill(d.current, 0x11);
        d.current[0] = 1;
        const MousepadLightRecord before = d.current;
        const SettingsSlots slotsBefore = d.slots;
        SelectMousepadSlot(mpChannel, nullptr, calls.Hooks(), c.target);
        EXPECT_EQ(Frames(pad).size(), c.frames);
        EXPECT_EQ(d.current, before);
        EXPECT_EQ(d.slots, slotsBefore);
    }
    EXPECT_TRUE(calls.lightPages.empty());
}

// Guards the mousepad's full read: all five slots and the active one made current; an
// active slot above 4 keeps the program's slot; an absent mousepad leaves the slots and the
// record alone and saves nothing (its profile is not wiped with what the program holds).
TEST_F(SettingsTest, MousepadFullRead) {
    const struct {
        const char* name;
        bool present;
        uint8_t deviceActive, programSlot, expectedSlot;
    } cases[] = {
        {"present", true, 2, 0, 2},
        {"active slot above 4", true, 7, 4, 4},
        {"absent", false, 2, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDeviceData();
        calls = {};
        auto memory = pad.Memory();
        memory.activeSlot = c.deviceActive;
        pad.SetMemory(memory);
        pad.ClearLog();
        mpChannel.SetConnected(c.present);
        MousepadData& d = Mousepad();
        for (size_t s = 0; s < 5; ++s) Fill(d.slots[s], static_cast<uint8_t>(s * 30 + 1));
        const SettingsSlots before = d.slots;
        d.current[0] = c.programSlot;
        ReadMousepadInFull(mpChannel, nullptr, calls.Hooks());
        mpChannel.SetConnected(true);

        if (c.present) {
            EXPECT_EQ(Requests(pad), (std::vector<Sent>{{kCmdBeginTransfer, 0, 0},
                                                        {kCmdReadDeviceInfo, 33, 0},
                                                        {kCmdReadSettings, 56, 0},
                                                        {kCmdReadSettings, 56, 64},
                                                        {kCmdReadSettings, 56, 128},
                                                        {kCmdReadSettings, 56, 192},
                                                        {kCmdReadSettings, 56, 256},
                                                        {kCmdReadSettings, 1, 0},
                                                        {kCmdEndTransfer, 0, 0}}));
            for (size_t s = 1; s < 5; ++s) {
                EXPECT_TRUE(std::equal(memory.slots[s].begin(), memory.slots[s].begin() + 56, d.slots[s].begin()));
                EXPECT_TRUE(std::equal(before[s].begin() + 56, before[s].end(), d.slots[s].begin() + 56));
            }
        } else {
            EXPECT_TRUE(Frames(pad).empty());
            EXPECT_EQ(d.slots, before);
        }
        EXPECT_EQ(d.current[0], c.expectedSlot);
        if (c.present) {
            EXPECT_TRUE(std::equal(d.current.begin() + 1, d.current.end(), d.slots[c.expectedSlot].begin() + 1));
            EXPECT_EQ(calls.saves, (std::vector{std::pair(DeviceKind::Mousepad, ProfileClass::Light)}));
        } else {
            EXPECT_TRUE(std::all_of(d.current.begin() + 1, d.current.end(), [](uint8_t b) { return b == 0; }));
            EXPECT_TRUE(calls.saves.empty());
        }
        EXPECT_EQ(calls.lightPages, std::vector<DeviceKind>{DeviceKind::Mousepad});
    }
}

}  // namespace
}  // namespace tavrix
