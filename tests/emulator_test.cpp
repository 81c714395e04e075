// The emulated devices: factory memory, the memory model behind the frames, faults seen
// through the bus, actions on the device and the state file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/hid_device.h"
#include "emulator/emulated_device.h"
#include "tests/support/temp_folder.h"

namespace tavrix::emu {
namespace {

using Bytes = std::vector<uint8_t>;
using Change = std::function<void(DeviceMemory&)>;
using Clock = std::chrono::steady_clock;

// The first three ids stand for the table sizes the tests rely on: factory key tables of 126 bytes
// for kMouse, 312 for kKeyboard and 261 for kKeyboard87, while kMousepad has none at all. Swapping
// one for another model changes the expected addresses further down.
constexpr uint16_t kMouse = 0x1003;
constexpr uint16_t kKeyboard = 0x6556;
constexpr uint16_t kKeyboard87 = 0x0800;
constexpr uint16_t kMousepad = 0x5004;
// The delay test also reads with this limit and expects nothing yet, so it has to stay well under
// the 400 ms used there.
constexpr uint32_t kNoReplyMs = 50;  // a reply that is not there by now is never coming
constexpr uint32_t kReplyMs = 2000;  // generous: only a broken emulator waits this long

// Any model either variant knows: the emulator plays each, whichever models the host drives.
const DeviceModel& Model(uint16_t productId) {
    for (const auto& known : kKnownDeviceModels)
        if (known.model.productId == productId) return known.model;
    // An id missing from the table falls back to the first model instead of failing, so a mistyped
    // product id shows up as wrong sizes in the test that used it.
    return kKnownDeviceModels[0].model;
}

// One command before it is packed into a frame. Cases fill it by position, so the field order
// matters. length is given apart from data on purpose: reads ask for bytes without carrying any,
// and a refused write can claim 57 bytes while holding 56.
struct Request {
    uint8_t command = 0;
    uint8_t length = 0;
    uint16_t offset = 0;
    Bytes data;
};

// Sum of bytes 3..63, computed here independently of the emulator.
uint16_t Sum(const uint8_t* frame) {
    unsigned sum = 0;
    // Bytes 1 and 2 hold the sum itself, so counting starts at 3 and the result is the same before
    // and after they are filled in. The largest total is 61 * 255 = 15555, which fits 16 bits.
    for (size_t i = 3; i < 64; ++i) sum += frame[i];
    return static_cast<uint16_t>(sum);
}

// Packs a request as report id 4, checksum in bytes 1 and 2, command, length, offset, then data
// from byte 8, with 16-bit values low byte first. Byte 7 stays 0 here; replies carry their status
// there. Writing 1 at offset 78 with command 6 gives the sum 6 + 1 + 78 + 1 = 86, so byte 1 is
// 0x56 and byte 2 is 0.
Frame MakeFrame(const Request& r) {
    Frame f{};
    f[0] = 4;
    f[3] = r.command;
    f[4] = r.length;
    f[5] = static_cast<uint8_t>(r.offset & 0xFF);
    f[6] = static_cast<uint8_t>(r.offset >> 8);
    // Only 56 bytes fit between byte 8 and the end of the 64-byte frame. Longer data is cut here,
    // while the length byte keeps what the request claims.
    std::copy(r.data.begin(), r.data.begin() + std::min<std::ptrdiff_t>(56, std::ssize(r.data)), f.begin() + 8);
    // The sum covers bytes 3 to 63, so it must be taken after the command, length, offset and data
    // are in place.
    const uint16_t sum = Sum(f.data());
    f[1] = static_cast<uint8_t>(sum & 0xFF);
    f[2] = static_cast<uint8_t>(sum >> 8);
    return f;
}

// Steps by 7 modulo 256, so no value repeats within 256 bytes and data that lands shifted by a few
// bytes does not compare equal. Pattern(8, 1) is 1, 8, 15, 22, 29, 36, 43, 50.
Bytes Pattern(size_t n, uint8_t first) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + 7 * i);
    return b;
}

// Report id, echo of bytes 3..6 and a checksum that matches.
void ExpectWellFormedReply(const uint8_t* request, size_t length, const Frame& reply) {
    EXPECT_EQ(reply[0], 4);
    // For a request shorter than seven bytes the missing positions must come back as 0. A one-byte
    // frame, for example, is answered with four zero echo bytes.
    for (size_t i = 3; i <= 6; ++i) EXPECT_EQ(reply[i], i < length ? request[i] : 0) << "byte " << i;
    const uint16_t sum = Sum(reply.data());
    EXPECT_EQ(reply[1], sum & 0xFF);
    EXPECT_EQ(reply[2], sum >> 8);
}

// ---------------------------------------------------------------------------------------
// Factory memory

// Guards the sizes and records every model starts with, which the host's reads rely on.
TEST(EmulatorFactoryTest, ModelsHaveTheirSizesAndRecords) {
    // clang-format off
    const struct {
        uint16_t productId;
        uint8_t macroUnits;
        size_t tableLength;
        size_t macroBytes;
    } cases[] = {
        {kMouse, 0, 126, 32 * 128}, {0x1099, 0, 126, 32 * 128}, {kMouse, 2, 126, 2 * 128},
        {kKeyboard, 0, 312, 0},     {kKeyboard87, 0, 261, 0},   {0x7200, 0, 312, 0},
        {kMousepad, 0, 0, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.productId << " units " << int{c.macroUnits});
        const DeviceModel& model = Model(c.productId);
        // Zero macro units asks for the model's own amount: both mice then get 32 units of 128
        // bytes. The third case overrides this with 2 units and expects 256 bytes.
        const DeviceMemory m = FactoryMemory(model, c.macroUnits);
        EXPECT_EQ(m.activeSlot, 0);
        EXPECT_EQ(m.defaultKeys.size(), c.tableLength);
        // Slot tables start 126 bytes apart whatever their length, so the area is four strides
        // plus one whole table: 504 + 126 = 630 for the mice, 504 + 312 = 816 and 504 + 261 = 765
        // for the keyboards.
        EXPECT_EQ(m.keyArea.size(), c.tableLength ? 4 * 126 + c.tableLength : 0);
        EXPECT_EQ(m.macroArea.size(), c.macroBytes);
        for (size_t k = 0; k < kSlotCount; ++k) EXPECT_EQ(m.slots[k][0], k);
        // Slot tables start as the default: all five for the mouse, only slot 0 for longer ones.
        const size_t tables = c.tableLength == 0 ? 0 : c.tableLength <= 126 ? 5 : 1;
        // A 312-byte table in slot 0 already covers the starts of slots 1 and 2 at 126 and 252.
        // Slots that overlap like this cannot all equal the default, which is why longer tables
        // are compared in slot 0 alone.
        for (size_t k = 0; k < tables; ++k)
            EXPECT_TRUE(std::equal(m.defaultKeys.begin(), m.defaultKeys.end(),
                                   m.keyArea.begin() + static_cast<std::ptrdiff_t>(k * 126)));
        if (model.kind == DeviceKind::Keyboard) {
            // On keyboards info byte 5 must agree with the table at three bytes a key: 104 * 3 =
            // 312 and 87 * 3 = 261.
            EXPECT_EQ(m.info[5] * 3u, c.tableLength);
            EXPECT_EQ(m.info[6], 16);
        }
        if (model.kind != DeviceKind::Mouse) continue;
        // On mice info byte 6 counts the 128-byte macro units, so it has to follow the macroUnits
        // override as well: 2 there means 256 bytes of macro area.
        EXPECT_EQ(m.info[6] * 128u, c.macroBytes);
        EXPECT_EQ(m.info[12], 79);
        EXPECT_EQ(m.info[13] | m.info[14] << 8, 100);
        for (size_t k = 0; k < kSlotCount; ++k) {
            const auto& r = m.slots[k];
            EXPECT_LE(r[14], 3);
            // The six values sit in bytes 15 to 18, 20 and 21; byte 19 is not part of the run.
            // They must rise strictly, and since the last is held to info byte 12, that limit
            // covers all six.
            const uint8_t steps[] = {r[15], r[16], r[17], r[18], r[20], r[21]};
            for (size_t s = 1; s < 6; ++s) EXPECT_LT(steps[s - 1], steps[s]);
            EXPECT_LE(steps[5], m.info[12]);
            // Compares each pair of the six three-byte colours once, 15 pairs in all. Colour a
            // occupies bytes 23 + 3a to 25 + 3a, so the record's colours end at byte 40.
            for (size_t a = 0; a < 6; ++a)
                for (size_t b = a + 1; b < 6; ++b)
                    EXPECT_FALSE(std::equal(r.begin() + 23 + 3 * a, r.begin() + 26 + 3 * a, r.begin() + 23 + 3 * b))
                        << "stage colours " << a << " and " << b;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Memory model through HandleFrame

using DataFn = std::function<Bytes(const DeviceMemory& factory)>;

// Copies `bytes` into `to` from position `at`.
void Put(auto& to, size_t at, const Bytes& bytes) {
    // Nothing here checks the size of the target: at plus the number of bytes must not go past the
    // end of to.
    std::copy(bytes.begin(), bytes.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
}

// The DataFn helpers describe expected reply bytes before a device exists. Each returns a function
// that is run later with the factory memory, and each captures by value because the helper's
// arguments are gone by then.
DataFn Lit(Bytes b) {
    return [b](const DeviceMemory&) { return b; };
}
// Takes the bytes from the factory snapshot, not from the device after the frames. It therefore
// suits only record bytes that the case's earlier frames left alone.
DataFn Rec(size_t slot, size_t from, size_t n) {
    return [=](const DeviceMemory& m) { return Bytes(m.slots[slot].begin() + from, m.slots[slot].begin() + from + n); };
}
DataFn InfoBlock() {
    return [](const DeviceMemory& m) { return Bytes(m.info.begin(), m.info.end()); };
}
// Serves for key area reads too, because the slot tables start as copies of the default. The read
// at 4 * 126 + 120 in the mouse's key area is expected to give DefaultKeys(120, 6).
DataFn DefaultKeys(size_t from, size_t n) {
    return [=](const DeviceMemory& m) {
        const auto at = m.defaultKeys.begin() + static_cast<std::ptrdiff_t>(from);
        return Bytes(at, at + static_cast<std::ptrdiff_t>(n));
    };
}
// Joins two expectations in order, for a read that begins in one slot's record and ends in
// another's.
DataFn Cat(DataFn a, DataFn b) {
    return [=](const DeviceMemory& m) {
        Bytes x = a(m), y = b(m);
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
}

// A case starts from factory memory, sends the before frames, then checks the reply to the probe
// and the whole memory. change has to describe the combined effect of the before frames and the
// probe, not of the probe alone.
struct MemoryCase {
    const char* what;
    uint16_t productId;
    std::vector<Request> before;  // applied first
    Request probe;
    uint8_t status;
    // A null data leaves the reply's data unchecked, as for writes and refusals. When it is set,
    // only as many bytes as it returns are compared, so it may give at most 56.
    DataFn data;    // the reply's data from byte 8, when checked
    Change change;  // what the frames did to the factory memory; null for nothing
    // Last and defaulted, so that only the case with a smaller macro capacity has to name it.
    uint8_t macroUnits = 0;
};

// Guards the address map of settings, key tables and macros, and that refused commands
// leave every byte as it was.
TEST(EmulatorMemoryTest, FramesReadAndWriteTheRightBytes) {
    // The patterns start at different values, so data from one of them cannot pass for another at
    // the same position.
    const Bytes p20 = Pattern(20, 0xA1);
    const Bytes p8 = Pattern(8, 1);
    const Bytes p56 = Pattern(56, 0x30);
    // p20 with byte 0 naming a slot, as a long write at address 0 carries it.
    auto named = [&](uint8_t slot) {
        Bytes d = p20;
        d[0] = slot;
        return d;
    };
    // Gives the change for cases whose only lasting effect is the switched slot. The slot is
    // captured by value because the returned function runs after this call has ended.
    auto active = [](uint8_t slot) { return [slot](DeviceMemory& m) { m.activeSlot = slot; }; };
    const uint8_t ok = kStatusDone, no = kStatusRefused;
    // clang-format off
    const MemoryCase cases[] = {
        {"transfer begins and ends",
         kMouse, {{1, 0, 0, {}}}, {2, 0, 0, {}}, ok, nullptr, nullptr},
        {"info block read whole",
         kMouse, {}, {3, 33, 0, {}}, ok, InfoBlock(), nullptr},
        {"info read with another length refused",
         kMouse, {}, {3, 32, 0, {}}, no, nullptr, nullptr},
        {"address 0 reads the active slot",
         kMouse, {{6, 1, 0, {3}}}, {5, 1, 0, {}}, ok, Lit({3}), active(3)},
        {"one-byte write at 0 switches the slot",
         kMouse, {}, {6, 1, 0, {4}}, ok, nullptr, active(4)},
        {"switch to slot 5 refused",
         kMouse, {}, {6, 1, 0, {5}}, no, nullptr, nullptr},
        {"refused switch keeps the active slot",
         kMouse, {{6, 1, 0, {2}}, {6, 1, 0, {9}}}, {5, 1, 0, {}}, ok, Lit({2}), active(2)},
        {"window shows the active slot's record",
         kMouse, {{6, 1, 0, {2}}}, {5, 56, 0, {}}, ok, Rec(2, 0, 56), active(2)},
        {"long write at 0 selects its slot and fills it",
         kMouse, {}, {6, 20, 0, named(4)}, ok, nullptr,
         [&](DeviceMemory& m) {
             // Byte 0 of the data picked the slot, and the remaining 19 bytes land in that slot's
             // record from byte 1 on. Byte 0 of the record already holds 4.
             m.activeSlot = 4;
             Put(m.slots[4], 1, Bytes(p20.begin() + 1, p20.end()));
         }},
        {"long write naming slot 7 refused",
         kMouse, {}, {6, 20, 0, named(7)}, no, nullptr, nullptr},
        {"window write lands in the active slot",
         kMouse, {{6, 1, 0, {2}}}, {6, 2, 14, {0, 1}}, ok, nullptr,
         [](DeviceMemory& m) {
             // Addresses 0 to 63 act on whichever slot is active, so offset 14 reaches slot 2 here
             // because of the switch made just before.
             m.activeSlot = 2;
             m.slots[2][14] = 0;
             m.slots[2][15] = 1;
         }},
        {"slot address writes that slot only",
         kMouse, {}, {6, 1, 2 * 64 + 14, {1}}, ok, nullptr,
         [](DeviceMemory& m) { m.slots[2][14] = 1; }},
        {"slot address reads that slot",
         kMouse, {{6, 4, 3 * 64 + 1, {9, 8, 7, 6}}}, {5, 4, 3 * 64 + 1, {}}, ok, Lit({9, 8, 7, 6}),
         [](DeviceMemory& m) { Put(m.slots[3], 1, {9, 8, 7, 6}); }},
        {"record byte 0 keeps its slot number",
         kMouse, {}, {6, 2, 64, {9, 9}}, ok, nullptr,
         [](DeviceMemory& m) { m.slots[1][1] = 9; }},
        {"write from the window runs on into slot 1",
         kMouse, {{6, 1, 0, {3}}}, {6, 8, 60, p8}, ok, nullptr,
         [&](DeviceMemory& m) {
             // The eight bytes at address 60 split at 64. The first four go to bytes 60 to 63 of
             // active slot 3. The other four fall on slot 1, whose record starts at address 64;
             // the first of them, p8[4], would hit its byte 0 and is dropped to keep the slot
             // number, so p8[5] to p8[7] land in bytes 1 to 3.
             m.activeSlot = 3;
             Put(m.slots[3], 60, Bytes(p8.begin(), p8.begin() + 4));
             Put(m.slots[1], 1, Bytes(p8.begin() + 5, p8.end()));
         }},
        {"read from the window runs on into slot 1",
         kMouse, {{6, 1, 0, {2}}}, {5, 8, 60, {}}, ok, Cat(Rec(2, 60, 4), Rec(1, 0, 4)), active(2)},
        {"last settings byte",
         kMouse, {}, {5, 1, 319, {}}, ok, Rec(4, 63, 1), nullptr},
        {"read crossing 320 refused",
         kMouse, {}, {5, 2, 319, {}}, no, nullptr, nullptr},
        {"read at 320 refused",
         kMouse, {}, {5, 1, 320, {}}, no, nullptr, nullptr},
        {"write crossing 320 refused whole",
         kMouse, {}, {6, 8, 316, p8}, no, nullptr, nullptr},
        {"read of length 0 refused",
         kMouse, {}, {5, 0, 64, {}}, no, nullptr, nullptr},
        {"write of length 57 refused",
         kMouse, {}, {6, 57, 64, p56}, no, nullptr, nullptr},
        {"mouse default table start",
         kMouse, {}, {7, 56, 0, {}}, ok, DefaultKeys(0, 56), nullptr},
        {"mouse default table end",
         kMouse, {}, {7, 14, 112, {}}, ok, DefaultKeys(112, 14), nullptr},
        {"mouse default table past its end",
         kMouse, {}, {7, 15, 112, {}}, no, nullptr, nullptr},
        {"key write at slot 2 with stride 126",
         kMouse, {{9, 3, 258, {2, 0, 0x2C}}}, {8, 3, 2 * 126 + 6, {}}, ok, Lit({2, 0, 0x2C}),
         [](DeviceMemory& m) { Put(m.keyArea, 258, {2, 0, 0x2C}); }},
        {"mouse key area end",
         kMouse, {}, {8, 6, 4 * 126 + 120, {}}, ok, DefaultKeys(120, 6), nullptr},
        {"mouse key area past its end",
         kMouse, {}, {9, 7, 4 * 126 + 120, p8}, no, nullptr, nullptr},
        {"keyboard default table end",
         kKeyboard, {}, {7, 32, 280, {}}, ok, DefaultKeys(280, 32), nullptr},
        {"keyboard default table past its end",
         kKeyboard, {}, {7, 33, 280, {}}, no, nullptr, nullptr},
        {"keyboard slot 0 table runs past 126",
         kKeyboard, {}, {8, 56, 126, {}}, ok, DefaultKeys(126, 56), nullptr},
        {"keyboard key area end at 816",
         kKeyboard, {}, {9, 56, 4 * 126 + 256, p56}, ok, nullptr,
         [&](DeviceMemory& m) { Put(m.keyArea, 760, p56); }},
        {"keyboard key area past 816",
         kKeyboard, {}, {8, 56, 4 * 126 + 257, {}}, no, nullptr, nullptr},
        {"87-key table last byte",
         kKeyboard87, {}, {7, 1, 260, {}}, ok, DefaultKeys(260, 1), nullptr},
        {"87-key table past its end",
         kKeyboard87, {}, {7, 1, 261, {}}, no, nullptr, nullptr},
        {"macro image up to capacity",
         kMouse, {}, {21, 56, 4096 - 56, p56}, ok, nullptr,
         [&](DeviceMemory& m) { Put(m.macroArea, 4096 - 56, p56); }},
        {"macro image past capacity",
         kMouse, {}, {21, 56, 4096 - 55, p56}, no, nullptr, nullptr},
        {"macro image past a smaller capacity",
         kMouse, {}, {21, 1, 256, {1}}, no, nullptr, nullptr, 2},
        {"keyboard takes no macro image",
         kKeyboard, {}, {21, 1, 0, {1}}, no, nullptr, nullptr},
        {"mousepad takes no macro image",
         kMousepad, {}, {21, 1, 0, {1}}, no, nullptr, nullptr},
        {"mousepad has no default table",
         kMousepad, {}, {7, 1, 0, {}}, no, nullptr, nullptr},
        {"mousepad has no key tables",
         kMousepad, {}, {8, 1, 0, {}}, no, nullptr, nullptr},
        {"mousepad takes no key table",
         kMousepad, {}, {9, 1, 0, {1}}, no, nullptr, nullptr},
        {"mousepad slots work",
         kMousepad, {{6, 1, 0, {1}}}, {5, 2, 0, {}}, ok, Rec(1, 0, 2), active(1)},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bus and device for each case keep one case's writes out of the next. The device is
        // not plugged, since HandleFrame is called directly and nothing travels over the bus.
        auto bus = std::make_shared<VirtualHidBus>();
        EmulatedDevice device(bus, Model(c.productId), c.macroUnits);
        // Must be taken before the first frame: both the expected reply data and the expected
        // memory are worked out from this snapshot.
        const DeviceMemory factory = device.Memory();
        Frame reply{};
        for (const Request& r : c.before) {
            const Frame f = MakeFrame(r);
            // True means that a reply was produced, not that the command was accepted. The status
            // is left unchecked because one case sends a refused slot switch here on purpose.
            ASSERT_TRUE(device.HandleFrame(f.data(), f.size(), reply));
        }
        const Frame probe = MakeFrame(c.probe);
        ASSERT_TRUE(device.HandleFrame(probe.data(), probe.size(), reply));
        ExpectWellFormedReply(probe.data(), probe.size(), reply);
        EXPECT_EQ(reply[7], c.status);
        if (c.data) {
            const Bytes expected = c.data(factory);
            EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 8 + std::ssize(expected)), expected);
        }
        // Applies the described change to a copy of the factory memory and compares all of it, so
        // a stray write anywhere fails the case. With no change given, the frames must have left
        // the memory as it was.
        DeviceMemory expected = factory;
        if (c.change) c.change(expected);
        EXPECT_TRUE(device.Memory() == expected);
    }
}

// Guards the frame checks: damaged frames are answered 0xFF and never applied.
TEST(EmulatorMemoryTest, DamagedFramesRejected) {
    // A write that would change slot 1 if it were carried out: offset 65 is byte 1 of that record.
    // That makes the later comparison with the factory memory a real proof that the damaged frame
    // was not applied.
    const Frame valid = MakeFrame({6, 4, 65, {1, 2, 3, 4}});
    // Another command code under a checksum that matches.
    auto recode = [](Bytes& f, uint8_t command) {
        // Keeps the checksum right so that the command code is the only thing left to reject.
        // Needs a full 64-byte frame, as Sum reads up to byte 63.
        f[3] = command;
        const uint16_t sum = Sum(f.data());
        f[1] = static_cast<uint8_t>(sum & 0xFF);
        f[2] = static_cast<uint8_t>(sum >> 8);
    };
    // Each damage breaks one rule. In the 63-byte case the byte cut off is a zero, so the sum over
    // the rest still matches and only the length is wrong; the 65-byte case adds a zero for the
    // same reason.
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"checksum low byte off", [](Bytes& f) { f[1] ^= 1; }},
        {"checksum high byte off", [](Bytes& f) { f[2] ^= 0x80; }},
        {"report id 3", [](Bytes& f) { f[0] = 3; }},
        {"63 bytes", [](Bytes& f) { f.resize(63); }},
        {"65 bytes", [](Bytes& f) { f.push_back(0); }},
        {"one byte", [](Bytes& f) { f.resize(1); }},
        {"unknown command 4", [&](Bytes& f) { recode(f, 4); }},
        {"unknown command 22", [&](Bytes& f) { recode(f, 22); }},
        {"unknown command 0", [&](Bytes& f) { recode(f, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmulatedDevice device(std::make_shared<VirtualHidBus>(), Model(kMouse));
        const DeviceMemory factory = device.Memory();
        Bytes frame(valid.begin(), valid.end());
        c.damage(frame);
        Frame reply{};
        ASSERT_TRUE(device.HandleFrame(frame.data(), frame.size(), reply));
        // The echo is checked against the damaged frame as sent, including its changed command or
        // missing bytes, not against the valid one.
        ExpectWellFormedReply(frame.data(), frame.size(), reply);
        EXPECT_EQ(reply[7], kStatusRejected);
        EXPECT_TRUE(device.Memory() == factory);
    }
    // Nothing at all gets no reply.
    EmulatedDevice device(std::make_shared<VirtualHidBus>(), Model(kMouse));
    Frame reply{};
    // An empty frame and a null pointer each make HandleFrame return false, in contrast to the
    // damaged frames above, which do get an answer.
    EXPECT_FALSE(device.HandleFrame(valid.data(), 0, reply));
    EXPECT_FALSE(device.HandleFrame(nullptr, 64, reply));
}

// ---------------------------------------------------------------------------------------
// The device on the bus, seen by a host

class EmulatorBusTest : public ::testing::Test {
protected:
    // The device has to be plugged first, because the command interface that OpenCommand looks up
    // is there only while it is plugged.
    void SetUp() override {
        device.Plug();
        ASSERT_TRUE(OpenCommand(host));
    }

    bool OpenCommand(HidDevice& h) {
        // The null check and the path come from one copy of the interfaces. ConcurrentUseIsSafe
        // calls this while another thread unplugs the device, so asking the device twice could
        // find the interface there and then gone.
        const PluggedDevice interfaces = device.Interfaces();
        return interfaces.command && h.Open(interfaces.command->Path().c_str(), true, true, true, false);
    }

    // Sends the frame at its own size, so tests can put frames on the bus that are too short or
    // otherwise malformed.
    bool Send(const Bytes& frame) {
        return host.WriteReport(frame.data(), static_cast<uint32_t>(frame.size()), nullptr, 1000);
    }

    // A timeout and a reply of any size but 64 bytes both give nullopt, so a test that gets a
    // value knows the frame is whole.
    std::optional<Frame> Read(uint32_t timeoutMs) {
        Frame reply{};
        uint32_t read = 0;
        if (!host.ReadReport(reply.data(), 64, &read, timeoutMs) || read != 64) return std::nullopt;
        return reply;
    }

    // Writes the request and waits for the reply.
    std::optional<Frame> Exchange(const Request& r, uint32_t timeoutMs = kReplyMs) {
        const Frame f = MakeFrame(r);
        // Nullopt stands for a failed write as well as for a missing reply. Tests that care about
        // the difference call Send and Read themselves.
        if (!Send(Bytes(f.begin(), f.end()))) return std::nullopt;
        return Read(timeoutMs);
    }

    // Counts the paths of everything plugged into the bus, not just those of this fixture's
    // device.
    size_t PathsOnBus() {
        std::vector<std::string> paths;
        bus->Enumerate(paths);
        return paths.size();
    }

    // Declared first because the device and the host are both built from it; members are
    // constructed in this order and destroyed in reverse, so the host goes first.
    std::shared_ptr<VirtualHidBus> bus = std::make_shared<VirtualHidBus>();
    EmulatedDevice device{bus, Model(kMouse)};
    HidDevice host{bus};
};

// Guards the reply path through the bus and its echo.
TEST_F(EmulatorBusTest, RepliesReachTheHost) {
    const auto reply = Exchange({3, 33, 0, {}});
    ASSERT_TRUE(reply);
    // Built again from the same values, since Exchange keeps its frame to itself and the echo
    // check needs the request's bytes.
    const Frame request = MakeFrame({3, 33, 0, {}});
    ExpectWellFormedReply(request.data(), 64, *reply);
    EXPECT_EQ(reply->at(7), kStatusDone);
    const DeviceMemory m = device.Memory();
    EXPECT_TRUE(std::equal(m.info.begin(), m.info.end(), reply->begin() + 8));
}

// One request and what must come back. An empty status also selects the short wait, so silent
// steps cost 50 ms each and not two seconds.
struct FaultStep {
    Request request;
    std::optional<uint8_t> status;  // none: no reply may come
};

// Guards silent, drop and status faults: which frames get which reply, and what is applied.
TEST_F(EmulatorBusTest, FaultsShapeTheReplies) {
    const Request info{3, 33, 0, {}};
    // Two writes to different slots, so the memory shows which of them was carried out: offset 78
    // is byte 14 of slot 1, and offset 142 is byte 14 of slot 2.
    const Request rateOf1{6, 1, 64 + 14, {1}};
    const Request rateOf2{6, 1, 128 + 14, {2}};
    const struct {
        const char* fault;
        std::vector<FaultStep> steps;
        Change change;
    } cases[] = {
        // Silent: nothing is answered and nothing handled.
        {"ms:silent", {{info, std::nullopt}, {rateOf1, std::nullopt}}, nullptr},
        // Dropped replies still have their commands applied; the third reply is the third frame's.
        {"ms:drop:2",
         {{rateOf1, std::nullopt}, {rateOf2, std::nullopt}, {info, kStatusDone}},
         [](DeviceMemory& m) {
             m.slots[1][14] = 1;
             m.slots[2][14] = 2;
         }},
        // Only the second frame of command 9 is answered 0xFE and left undone; frames of
        // other commands do not count.
        {"ms:status:fe:9:2",
         {{{9, 3, 0, {1, 2, 3}}, kStatusDone},
          {{8, 3, 0, {}}, kStatusDone},
          {{9, 3, 3, {4, 5, 6}}, kStatusRefused},
          {{9, 3, 6, {7, 8, 9}}, kStatusDone}},
         [](DeviceMemory& m) {
             // The write of 4, 5, 6 at offset 3 is the one answered with the injected status, so
             // bytes 3 to 5 keep their factory values between the two writes that went through.
             Put(m.keyArea, 0, {1, 2, 3});
             Put(m.keyArea, 6, {7, 8, 9});
         }},
        // Any status byte can be injected.
        {"ms:status:33:3:1", {{info, 0x33}, {info, kStatusDone}}, nullptr},
        // Silent and drop wait for the frame they name.
        {"ms:silent:2", {{info, kStatusDone}, {rateOf1, std::nullopt}, {info, std::nullopt}}, nullptr},
        {"ms:drop:1:2",
         {{info, kStatusDone}, {rateOf1, std::nullopt}, {info, kStatusDone}},
         [](DeviceMemory& m) { m.slots[1][14] = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const DeviceMemory factory = FactoryMemory(Model(kMouse));
        // The cases share the fixture's device, so both memory and faults are put back each time.
        // A silent fault left over from the first case would swallow the frames of the following
        // ones.
        device.SetMemory(factory);
        device.ClearFaults();
        FaultSpec fault;
        ASSERT_TRUE(ParseFault(c.fault, fault));
        device.AddFault(fault);
        for (const FaultStep& step : c.steps) {
            // Waits long only when a reply is due. For a silent step the short limit has to run
            // out in full before the next request is sent.
            const auto reply = Exchange(step.request, step.status ? kReplyMs : kNoReplyMs);
            ASSERT_EQ(reply.has_value(), step.status.has_value()) << "command " << int{step.request.command};
            if (!reply) continue;
            const Frame request = MakeFrame(step.request);
            ExpectWellFormedReply(request.data(), 64, *reply);
            EXPECT_EQ(reply->at(7), *step.status);
        }
        // Memory is compared after the last step, which shows whether unanswered commands took
        // effect: dropped ones must have, silenced ones must not.
        DeviceMemory expected = factory;
        if (c.change) c.change(expected);
        EXPECT_TRUE(device.Memory() == expected);
    }
}

// Guards the self-unplug: no reply, interfaces gone, a replug under new paths keeps memory.
TEST_F(EmulatorBusTest, UnplugFaultTakesTheDeviceOffAndPlugBringsItBack) {
    FaultSpec fault;
    ASSERT_TRUE(ParseFault("ms:unplug:3", fault));
    device.AddFault(fault);
    // Copied now because the command interface is null once the device has unplugged itself, and
    // the test later needs the old path to see that the new one differs.
    const std::string oldPath = device.Interfaces().command->Path();
    const size_t plugged = PathsOnBus();
    ASSERT_GT(plugged, 0u);

    // The first two frames must still be answered, since the fault names the third. This one also
    // leaves a 2 in slot 1, byte 14, to be looked for after the replug.
    ASSERT_TRUE(Exchange({6, 1, 64 + 14, {2}}));
    ASSERT_TRUE(Exchange({3, 33, 0, {}}));
    const Frame third = MakeFrame({3, 33, 0, {}});
    // The result of the write is not checked, because the device goes away while handling this
    // frame; what counts is that no reply follows and the interfaces are gone.
    Send(Bytes(third.begin(), third.end()));
    EXPECT_FALSE(Read(kNoReplyMs));
    EXPECT_FALSE(device.Plugged());
    EXPECT_EQ(device.Interfaces().command, nullptr);
    EXPECT_EQ(PathsOnBus(), 0u);

    device.Plug();
    EXPECT_EQ(PathsOnBus(), plugged);
    // The host's earlier handle belonged to the old path, so it has to be opened again on the new
    // interface before it can exchange frames.
    ASSERT_TRUE(OpenCommand(host));
    EXPECT_NE(device.Interfaces().command->Path(), oldPath);
    // The fault fired once: the next frames are answered, and the write before it was kept.
    const auto reply = Exchange({5, 1, 64 + 14, {}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->at(7), kStatusDone);
    EXPECT_EQ(reply->at(8), 2);
    // Three frames before the unplug, counting the third that got no reply, and one after it: the
    // log survives the replug like the memory does.
    EXPECT_EQ(device.Log().size(), 4u);
}

// Guards the delay fault: the reply is held back, then delivered.
TEST_F(EmulatorBusTest, DelayFaultHoldsTheReplyBack) {
    FaultSpec fault;
    ASSERT_TRUE(ParseFault("ms:delay:400", fault));
    device.AddFault(fault);
    const Frame request = MakeFrame({3, 33, 0, {}});
    // Taken before the write. Starting the clock after it could miss part of the delay and make
    // the measured time fall short of 400 ms.
    const auto sent = Clock::now();
    ASSERT_TRUE(Send(Bytes(request.begin(), request.end())));
    // The first read gives up after 50 ms with nothing to show, and the second then picks up the
    // same reply. A timed-out read must therefore not lose what arrives later.
    EXPECT_FALSE(Read(kNoReplyMs));
    const auto reply = Read(kReplyMs);
    ASSERT_TRUE(reply);
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(400));
    EXPECT_EQ(reply->at(7), kStatusDone);
}

// Guards the frame log: every frame in order, malformed ones too, emptied by ClearLog.
TEST_F(EmulatorBusTest, LogKeepsEveryFrame) {
    const Frame valid = MakeFrame({3, 33, 0, {}});
    // Changing only the report id leaves the checksum valid, since byte 0 is not part of the sum.
    Bytes wrongId(valid.begin(), valid.end());
    wrongId[0] = 5;
    const Bytes shortFrame = {4, 0, 0, 5, 1};
    const Bytes frames[] = {Bytes(valid.begin(), valid.end()), shortFrame, wrongId};
    for (const Bytes& f : frames) {
        ASSERT_TRUE(Send(f));
        // Each reply is read before the next frame is sent, so the status checked below belongs to
        // the frame just written.
        const auto reply = Read(kReplyMs);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->at(7), f == frames[0] ? kStatusDone : kStatusRejected);
    }
    const auto log = device.Log();
    ASSERT_EQ(log.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Compares only the bytes that were sent, five for shortFrame and 64 for the others.
        EXPECT_TRUE(std::equal(frames[i].begin(),
                               frames[i].begin() + std::min<std::ptrdiff_t>(64, std::ssize(frames[i])),
                               log[i].frame.begin()))
            << "frame " << i;
        if (i > 0) {
            // Equal times are allowed, as two frames may be logged within one tick of the clock.
            EXPECT_LE(log[i - 1].at, log[i].at);
        }
    }
    device.ClearLog();
    EXPECT_TRUE(device.Log().empty());
}

// Guards the handler outliving the device: after destruction writes fail and nothing is left.
TEST_F(EmulatorBusTest, DestroyedDeviceLeavesTheBus) {
    // Held by pointer so that it can be destroyed in the middle of the test while the bus and the
    // open host handle live on.
    auto other = std::make_unique<EmulatedDevice>(bus, Model(kKeyboard));
    other->Plug();
    HidDevice otherHost(bus);
    // Copied while the device exists, because the same path is tried again after its destruction.
    const auto path = other->Interfaces().command->Path();
    ASSERT_TRUE(otherHost.Open(path.c_str(), true, true, true, false));
    other.reset();
    const Frame f = MakeFrame({3, 33, 0, {}});
    // The handle was opened before the device went away, so this write reaches for an interface
    // whose owner no longer exists. It has to fail cleanly, and opening the old path anew must
    // fail too.
    EXPECT_FALSE(otherHost.WriteReport(f.data(), 64, nullptr, 100));
    HidDevice again(bus);
    EXPECT_FALSE(again.Open(path.c_str(), true, true, true, false));
}

// Guards locking: host frames, actions, snapshots and replugs from several threads at once
// (meant for the ThreadSanitizer build; must also never deadlock).
TEST_F(EmulatorBusTest, ConcurrentUseIsSafe) {
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    // The loop counts good replies in an atomic and leaves the check to the main thread after the
    // join. stop is still false throughout this phase, so all 100 exchanges are made.
    std::thread writer([&] {
        for (int i = 0; i < 100 && !stop; ++i)
            if (auto r = Exchange({5, 1, 0, {}}); r && r->at(7) == kStatusDone) ++answered;
    });
    std::thread actor([&] {
        for (int i = 0; i < 100; ++i) {
            device.Action("dpi");
            Frame reply{};
            // i & 3 runs through 0 to 3, so the actor keeps rewriting slot 1 while the writer
            // reads the active slot's number through the bus.
            const Frame f = MakeFrame({6, 1, 64 + 14, {static_cast<uint8_t>(i & 3)}});
            device.HandleFrame(f.data(), 64, reply);
            (void)device.Memory();
        }
    });
    // Both threads must be done before replugging begins: an unplug would cost the writer replies,
    // and the count below demands all 100.
    writer.join();
    actor.join();
    EXPECT_EQ(answered.load(), 100);

    // Ends on Plug, so the device must be plugged once this thread is joined. Only then is stop
    // set, which ends the main thread's loop.
    std::thread replugger([&] {
        for (int i = 0; i < 20; ++i) {
            device.Unplug();
            device.Plug();
        }
        stop = true;
    });
    // A handle of its own for this phase, opened again on each round because a replug gives the
    // interface a new path.
    HidDevice h(bus);
    while (!stop) {
        if (OpenCommand(h)) {
            const Frame f = MakeFrame({5, 1, 0, {}});
            // The result is ignored, since the device may be unplugged between the open and the
            // write. The point is that neither call crashes or hangs.
            h.WriteReport(f.data(), 64, nullptr, 10);
        }
    }
    replugger.join();
    EXPECT_TRUE(device.Plugged());
}

// ---------------------------------------------------------------------------------------
// Faults in text

// Guards the fault grammar: every field parsed, anything malformed refused with a reason.
TEST(EmulatorFaultTest, ParseFaultTable) {
    using Kind = FaultSpec::Kind;
    // Fields a fault does not use are expected to be 0. count doubles as the milliseconds of a
    // delay, and frame 0 means that none was named. In status faults the status is hexadecimal and
    // the command decimal, so "A:21" gives 0x0A and 21.
    const struct {
        const char* text;
        DeviceKind device;
        Kind kind;
        uint32_t count;
        uint8_t status, command;
        uint32_t frame;
    } valid[] = {
        {"kb:silent", DeviceKind::Keyboard, Kind::Silent, 0, 0, 0, 0},
        {"ms:drop:2", DeviceKind::Mouse, Kind::Drop, 2, 0, 0, 0},
        {"ms:drop:2:3", DeviceKind::Mouse, Kind::Drop, 2, 0, 0, 3},
        {"mp:silent:7", DeviceKind::Mousepad, Kind::Silent, 0, 0, 0, 7},
        {"mp:status:fe:9:2", DeviceKind::Mousepad, Kind::Status, 0, 0xFE, 9, 2},
        {"ms:status:A:21:4294967295", DeviceKind::Mouse, Kind::Status, 0, 0x0A, 21, 4294967295u},
        {"ms:unplug:3", DeviceKind::Mouse, Kind::Unplug, 3, 0, 0, 0},
        {"kb:delay:400", DeviceKind::Keyboard, Kind::Delay, 400, 0, 0, 0},
        {"kb:delay:0", DeviceKind::Keyboard, Kind::Delay, 0, 0, 0, 0},
    };
    for (const auto& v : valid) {
        SCOPED_TRACE(v.text);
        FaultSpec f;
        std::string error;
        ASSERT_TRUE(ParseFault(v.text, f, &error)) << error;
        EXPECT_EQ(f.device, v.device);
        EXPECT_EQ(f.kind, v.kind);
        EXPECT_EQ(f.count, v.count);
        EXPECT_EQ(f.status, v.status);
        EXPECT_EQ(f.command, v.command);
        EXPECT_EQ(f.frame, v.frame);
    }
    // clang-format off
    const char* malformed[] = {
        "", "ms", "ms:", "xx:silent", "MS:silent", ":silent", "ms:silent:0", "ms:silent:x", "ms:silent:1:1", "ms:drop", "ms:drop:",
        "ms:drop:0", "ms:drop:-1", "ms:drop:+1", "ms:drop:2x", "ms:drop: 2", "ms:drop:4294967296",
        "ms:drop:99999999999999999999999", "ms:drop:2:0", "ms:drop:2:3:4", "ms:status:fe:9", "ms:status:fe:9:2:1",
        "ms:status:g1:9:2", "ms:status:1fe:9:2", "ms:status::9:2", "ms:status:fe:256:2",
        "ms:status:fe:0x9:2", "ms:status:fe:9:0", "ms:unplug:0", "ms:unplug", "ms:delay:600001",
        "ms:explode", "ms:silent ",
    };
    // clang-format on
    for (const char* text : malformed) {
        // Several of these would get through ordinary number parsing: a sign, a leading blank, a
        // trailing letter, or 4294967296, which is one more than 32 bits hold and would wrap to 0.
        SCOPED_TRACE(text);
        FaultSpec f;
        // A value other than the default, so that a parser which clears or partly fills the fault
        // before finding the error is caught.
        f.count = 77;
        std::string error;
        EXPECT_FALSE(ParseFault(text, f, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(f.count, 77u);  // left as it was
    }
}

// Guards the device tags shared by faults, the state file and the command line.
TEST(EmulatorFaultTest, DeviceTags) {
    const struct {
        const char* tag;
        bool ok;
        DeviceKind kind;
    } cases[] = {
        // clang-format off
        {"kb", true, DeviceKind::Keyboard}, {"ms", true, DeviceKind::Mouse},
        {"mp", true, DeviceKind::Mousepad}, {"", false, {}}, {"KB", false, {}}, {"kbd", false, {}},
        {"m", false, {}}, {"ms ", false, {}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Starting from Mousepad, the keyboard and mouse tags pass only if the parser really
        // writes the kind. For refused tags the expected kind is a filler and is not compared.
        DeviceKind kind = DeviceKind::Mousepad;
        EXPECT_EQ(ParseDeviceTag(c.tag, kind), c.ok);
        if (c.ok) {
            EXPECT_EQ(kind, c.kind);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Actions on the device

// Guards the actions: the active slot's memory changes, then a press and a release arrive
// on the consumer interface.
TEST(EmulatorActionTest, ActionsChangeMemoryAndReport) {
    // setup prepares the memory before the action, change gives what the action must do to it, and
    // usage is what the press must report. A null setup or change means none.
    const struct {
        const char* what;
        uint16_t productId;
        const char* action;
        Change setup;
        uint16_t usage;
        Change change;
    } cases[] = {
        // clang-format off
        {"mouse dpi steps the stage",
         kMouse, "dpi", nullptr, 0x402, [](DeviceMemory& m) { ++m.slots[2][10]; }},
        {"mouse dpi wraps after stage 6",
         kMouse, "dpi", [](DeviceMemory& m) { m.slots[2][10] = 5; }, 0x402,
         [](DeviceMemory& m) { m.slots[2][10] = 0; }},
        {"mouse light steps the mode",
         kMouse, "light", nullptr, 0x401, [](DeviceMemory& m) { ++m.slots[2][1]; }},
        {"light wraps after the last mode",
         kKeyboard, "light",
         [](DeviceMemory& m) { m.slots[2][1] = static_cast<uint8_t>(m.info[8] - 1); },
         0x401, [](DeviceMemory& m) { m.slots[2][1] = 0; }},
        {"keyboard dpi steps byte 10",
         kKeyboard, "dpi", nullptr, 0x402, [](DeviceMemory& m) { ++m.slots[2][10]; }},
        {"keyboard key changes nothing",
         kKeyboard, "key", nullptr, 0x403, nullptr},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bus = std::make_shared<VirtualHidBus>();
        EmulatedDevice device(bus, Model(c.productId));
        DeviceMemory start = device.Memory();
        start.activeSlot = 2;  // the change must land in the active slot, not slot 0
        // Runs after the active slot is set and before the memory is stored, so a wrap case can
        // place slot 2 on its last value, such as stage 5 of 0 to 5 for the mouse.
        if (c.setup) c.setup(start);
        device.SetMemory(start);
        device.Plug();
        HidDevice consumer(bus);
        // Opened before the action so that a reader is in place when the press and the release are
        // sent.
        ASSERT_TRUE(consumer.Open(device.Interfaces().consumer->Path().c_str(), true, false, true, false));

        ASSERT_TRUE(device.Action(c.action));
        DeviceMemory expected = start;
        if (c.change) c.change(expected);
        EXPECT_TRUE(device.Memory() == expected);
        // The press carries the action's usage and the release carries 0, and they must arrive in
        // that order.
        for (const uint16_t usage : {c.usage, uint16_t{0}}) {
            uint32_t read = 0;
            ASSERT_TRUE(consumer.ReadReport(consumer.InputReportBuffer(), 3, &read, kReplyMs));
            // The report has to be decoded before InputItems is looked at, and the next read goes
            // into the same buffer, so each report is checked before moving on.
            ASSERT_TRUE(consumer.DecodeInputReport(consumer.InputReportBuffer(), read));
            EXPECT_EQ(consumer.InputItems()[0].usages[0], usage);
        }
        // With a timeout of 0 this finds any third report already waiting: one action must send
        // exactly two.
        EXPECT_FALSE(consumer.ReadReport(consumer.InputReportBuffer(), 3, nullptr, 0));
    }
}

// Guards the actions over the device table by capability: every model with a consumer
// interface reports each action with its usage (then a release), every model without one
// refuses them all, and unknown actions are refused by every model; a refusal changes nothing.
TEST(EmulatorActionTest, ActionsFollowTheConsumerInterface) {
    // Usage 0 marks an action that no model accepts, here an unknown word and the empty string.
    const std::pair<const char*, uint16_t> actions[] = {
        {"dpi", 0x402}, {"light", 0x401}, {"key", 0x403}, {"zoom", 0}, {"", 0}};
    for (const DeviceModel& model : kDeviceModels) {
        for (const auto& [action, usage] : actions) {
            SCOPED_TRACE(::testing::Message() << model.name << " " << action);
            auto bus = std::make_shared<VirtualHidBus>();
            EmulatedDevice device(bus, model);
            device.Plug();
            const DeviceMemory before = device.Memory();
            const bool reports = model.hasConsumerInterface && usage != 0;
            // Checks acceptance alone, before anyone has the consumer interface open. For a
            // refused action the memory is then compared and the combination is finished.
            ASSERT_EQ(device.Action(action), reports);
            if (!reports) {
                EXPECT_TRUE(device.Memory() == before);
                continue;
            }
            HidDevice consumer(bus);
            ASSERT_TRUE(consumer.Open(device.Interfaces().consumer->Path().c_str(), true, false, true, false));
            // Runs the action again now that there is a reader, so that its press and release can
            // be checked. Opening is possible because reports is true only for models with a
            // consumer interface.
            ASSERT_TRUE(device.Action(action));
            for (const uint16_t expected : {usage, uint16_t{0}}) {
                uint32_t read = 0;
                ASSERT_TRUE(consumer.ReadReport(consumer.InputReportBuffer(), 3, &read, kReplyMs));
                ASSERT_TRUE(consumer.DecodeInputReport(consumer.InputReportBuffer(), read));
                EXPECT_EQ(consumer.InputItems()[0].usages[0], expected);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The state file

// Changes every part of the memory a state file carries.
void Scramble(EmulatedDevice& device, uint8_t seed) {
    // Edits a copy and stores it in one step. Different seeds give different contents, so a
    // section applied to the wrong device or not at all shows up in a comparison. The active slot
    // becomes 3 because factory memory has 0.
    DeviceMemory m = device.Memory();
    m.info[20] = seed;
    m.activeSlot = 3;
    // Byte 9 is changed and byte 0 is left alone, since a record whose first byte is not its own
    // slot number makes the state file's section invalid.
    for (size_t k = 0; k < kSlotCount; ++k) m.slots[k][9] = static_cast<uint8_t>(seed + k);
    // Areas a model does not have are empty, and the inner loop then does nothing: the mousepad
    // has no key tables, and the keyboard has no macro area.
    for (auto* area : {&m.defaultKeys, &m.keyArea, &m.macroArea})
        for (size_t i = 0; i < area->size(); ++i) (*area)[i] = static_cast<uint8_t>(seed + i * 13);
    device.SetMemory(m);
}

using tavrix::testing::TempFolder;

// Guards the round trip of every device's memory through text and through a file.
TEST(EmulatorStateTest, RoundTrip) {
    auto bus = std::make_shared<VirtualHidBus>();
    EmulatedDevice kb(bus, Model(kKeyboard)), ms(bus, Model(kMouse)), mp(bus, Model(kMousepad));
    Scramble(kb, 1);
    Scramble(ms, 2);
    Scramble(mp, 3);
    std::string text = SerializeState({&kb, &ms, &mp});
    // Keys from a newer version are skipped.
    text.insert(text.find("[ms]\n") + 5, "future_key=zz\n");

    // Fresh devices with factory memory, so equality with the scrambled ones can come only from
    // the text.
    EmulatedDevice kb2(bus, Model(kKeyboard)), ms2(bus, Model(kMouse)), mp2(bus, Model(kMousepad));
    EXPECT_EQ(ApplyState(text, {&kb2, &ms2, &mp2}), 3);
    EXPECT_TRUE(kb2.Memory() == kb.Memory());
    EXPECT_TRUE(ms2.Memory() == ms.Memory());
    EXPECT_TRUE(mp2.Memory() == mp.Memory());

    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.Path() + "/state.txt";
    ASSERT_TRUE(SaveStateFile(path, {&kb, &ms, &mp}));
    // The second save has to differ from the first; otherwise loading it back could not show that
    // the old file was replaced.
    Scramble(ms, 9);
    ASSERT_TRUE(SaveStateFile(path, {&kb, &ms, &mp}));  // replaces the first
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++files;
        EXPECT_EQ(entry.path().filename(), "state.txt");  // no temporary file left behind
    }
    EXPECT_EQ(files, 1u);
    EmulatedDevice kb3(bus, Model(kKeyboard)), ms3(bus, Model(kMouse)), mp3(bus, Model(kMousepad));
    EXPECT_EQ(LoadStateFile(path, {&kb3, &ms3, &mp3}), 3);
    EXPECT_TRUE(ms3.Memory() == ms.Memory());
    EXPECT_TRUE(kb3.Memory() == kb.Memory());

    // A missing file counts as no device restored, not as an error, and a missing folder makes the
    // save fail instead of being created.
    EXPECT_EQ(LoadStateFile(folder.Path() + "/missing.txt", {&kb3}), 0);
    EXPECT_FALSE(SaveStateFile(folder.Path() + "/no/such/folder/state.txt", {&kb}));
}

// Replaces the value of `key` in the first section of `text`.
void SetValue(std::string& text, const std::string& key, const std::string& value) {
    // Searching with the line break in front keeps the key from matching inside a longer name. The
    // value starts after the break, the key and the equals sign, so for "active" it is 8
    // characters past the match. The key must be present and must not be on the very first line,
    // as the result of find is used directly.
    const size_t at = text.find("\n" + key + "=") + key.size() + 2;
    text.replace(at, text.find('\n', at) - at, value);
}

// Guards against damaged files half-applying: any damage leaves the device as it was.
TEST(EmulatorStateTest, DamagedSectionsChangeNothing) {
    auto bus = std::make_shared<VirtualHidBus>();
    EmulatedDevice source(bus, Model(kMouse));
    Scramble(source, 5);
    // Serves as the starting text for all the damages, each applied to its own copy, so each case
    // has a single thing wrong.
    const std::string good = SerializeState({&source});
    // The text ends in macro digits and a line break. Cutting 2 characters therefore splits a
    // byte, while cutting 3 removes one whole byte and leaves valid hex of the wrong length. An
    // info value of 68 digits is 34 bytes where 33 belong, and offset 7 after "slot1=" is the low
    // digit of the slot number. The binary junk is given a length because a plain string would
    // stop at its zero byte.
    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"hex cut mid-byte", [](std::string& t) { t.resize(t.size() - 2); }},
        {"macro one byte short", [](std::string& t) { t.resize(t.size() - 3); }},
        {"file cut in half", [](std::string& t) { t.resize(t.size() / 2); }},
        {"info too long", [](std::string& t) { SetValue(t, "info", std::string(68, '0')); }},
        {"non-hex digit", [](std::string& t) { t[t.find("info=") + 7] = 'g'; }},
        {"active slot 7", [](std::string& t) { SetValue(t, "active", "07"); }},
        {"record with another slot number", [](std::string& t) { t[t.find("slot1=") + 7] = '2'; }},
        {"key missing", [](std::string& t) { t.erase(t.find("active="), 10); }},
        {"other mouse model", [](std::string& t) { SetValue(t, "model", "260d1099"); }},
        {"key table of other size", [](std::string& t) { SetValue(t, "keys", std::string(2 * 816, 'a')); }},
        {"line without a value", [](std::string& t) { t.insert(t.find("\nkeys=") + 1, "garbage\n"); }},
        {"upper-case tag", [](std::string& t) { t.replace(t.find("[ms]"), 4, "[MS]"); }},
        {"binary junk", [](std::string& t) { t = std::string("\x01\xff[ms]\n=\n\0[", 12); }},
        {"empty", [](std::string& t) { t.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = good;
        c.damage(text);
        EmulatedDevice device(bus, Model(kMouse));
        const DeviceMemory factory = device.Memory();
        // Zero means that no section was applied. The memory check after it also catches a section
        // that was given up halfway, with its first values already stored.
        EXPECT_EQ(ApplyState(text, {&device}), 0);
        EXPECT_TRUE(device.Memory() == factory);
    }
}

// Guards a damaged state file being replaced without a word: it is moved aside (".damaged",
// then ".damaged.1", never over the first), standard error says so, the devices keep their
// factory memory; a whole file, or one of another model, stays where it is and says nothing.
TEST(EmulatorStateTest, DamagedFileIsKeptAsideAndToldOnStandardError) {
    auto bus = std::make_shared<VirtualHidBus>();
    EmulatedDevice source(bus, Model(kMouse));
    Scramble(source, 4);
    const std::string good = SerializeState({&source});
    // Well formed, merely meant for another device: it must not count as damage, so the file has
    // to stay where it is.
    std::string otherModel = good;
    SetValue(otherModel, "model", "260d1099");
    const struct {
        const char* what;
        std::string text;
        const char* keptAs;  // null: not damaged
    } cases[] = {
        {"binary junk", std::string("\x01\xff[ms]\n=\n\0[", 12), ".damaged"},
        {"file cut in half", good.substr(0, good.size() / 2), ".damaged.1"},
        {"whole", good, nullptr},
        {"other mouse model", otherModel, nullptr},
    };
    // One folder serves all the cases, and their order matters: the second damaged file gets
    // ".damaged.1" only because the first case left ".damaged" behind.
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.Path() + "/state.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block closes the stream, which writes everything out before LoadStateFile
            // opens the file.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.text;
        }
        EmulatedDevice device(bus, Model(kMouse));
        const DeviceMemory factory = device.Memory();
        ::testing::internal::CaptureStderr();
        LoadStateFile(path, {&device});
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (!c.keptAs) {
            EXPECT_EQ(said, "");
            EXPECT_TRUE(std::filesystem::exists(path));
            // An undamaged file needs no further checks here. It stays in place and is overwritten
            // by the next case.
            continue;
        }
        EXPECT_TRUE(device.Memory() == factory);
        EXPECT_FALSE(std::filesystem::exists(path));
        std::ifstream kept(path + c.keptAs, std::ios::binary);
        // Compared byte for byte, in binary mode, because the file set aside must still hold
        // exactly what was there, zero bytes included.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.text);
        EXPECT_NE(said.find("damaged"), std::string::npos) << said;
        // The message has to name the new path in full, so that the user can find the file.
        EXPECT_NE(said.find(path + c.keptAs), std::string::npos) << said;
    }
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
}

// Guards section independence: a good section applies beside a damaged one, and a keyboard
// of another key count never takes a foreign table.
TEST(EmulatorStateTest, SectionsApplyOnTheirOwn) {
    auto bus = std::make_shared<VirtualHidBus>();
    EmulatedDevice kb(bus, Model(kKeyboard)), ms(bus, Model(kMouse)), kb87(bus, Model(kKeyboard87));
    Scramble(kb, 1);
    Scramble(ms, 2);
    Scramble(kb87, 3);
    std::string damagedMouse = SerializeState({&ms});
    // Not hexadecimal, so the mouse section is damaged while its tag and model still match the
    // mouse.
    SetValue(damagedMouse, "active", "xx");
    // The intact keyboard section comes last, behind one for another keyboard model and a damaged
    // one, so neither may stop the reading of the text.
    const std::string text = SerializeState({&kb87}) + damagedMouse + SerializeState({&kb});

    EmulatedDevice kb2(bus, Model(kKeyboard)), ms2(bus, Model(kMouse));
    const DeviceMemory mouseFactory = ms2.Memory();
    // Only kb2 is restored. The 87-key section carries the keyboard tag as well but names another
    // model, so it must neither be applied to kb2 nor block the matching section after it.
    EXPECT_EQ(ApplyState(text, {&kb2, &ms2}), 1);
    EXPECT_TRUE(kb2.Memory() == kb.Memory());
    EXPECT_TRUE(ms2.Memory() == mouseFactory);

    // The 87-key keyboard's section, relabelled as the 104-key model, is refused by size.
    std::string relabelled = SerializeState({&kb87});
    // Its last four digits are kKeyboard's product id, so the model check now passes. What remains
    // to refuse it is the table length: 261 bytes in the section against the 312 the device holds.
    SetValue(relabelled, "model", "0c456556");
    EmulatedDevice kb3(bus, Model(kKeyboard));
    const DeviceMemory keyboardFactory = kb3.Memory();
    EXPECT_EQ(ApplyState(relabelled, {&kb3}), 0);
    EXPECT_TRUE(kb3.Memory() == keyboardFactory);
}

}  // namespace
}  // namespace tavrix::emu
