// Tests of the report descriptor parser and report decoding on realistic and damaged descriptors.
#include "device/hid_report_descriptor.h"
#include "emulator/hid_descriptors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tavrix {
namespace {

constexpr uint16_t kPageDesktop = 0x01;
constexpr uint16_t kPageKeyboard = 0x07;
constexpr uint16_t kPageLeds = 0x08;
constexpr uint16_t kPageButton = 0x09;
constexpr uint16_t kPageConsumer = 0x0C;
constexpr uint16_t kUsageX = 0x30;
constexpr uint16_t kUsageY = 0x31;
constexpr uint16_t kUsageWheel = 0x38;

HidReportDescriptor MustParse(const std::vector<uint8_t>& d) {
    HidReportDescriptor out;
    EXPECT_EQ(ParseReportDescriptor(d.data(), d.size(), out), 1);
    return out;
}

std::vector<uint16_t> Usages(const HidCollection& c, HidReportType type, uint16_t page,
                             const std::vector<uint8_t>& report, int32_t* status = nullptr) {
    std::vector<uint16_t> usages(16);
    uint32_t length = static_cast<uint32_t>(usages.size());
    const int32_t s = c.GetUsages(type, page, usages.data(), &length, report.data(), report.size());
    if (status != nullptr) *status = s;
    usages.resize(s == kHidStatusSuccess ? length : 0);
    return usages;
}

// Guards: report ids or byte lengths lost, input and output offsets sharing one counter.
TEST(HidReportDescriptor, VendorCommandCaps) {
    const HidReportDescriptor d = MustParse(emu::VendorCommandDescriptor());
    ASSERT_EQ(d.collections.size(), 1u);
    const HidCollection& c = d.collections[0];
    EXPECT_EQ(c.caps.UsagePage, 0xFF1C);
    EXPECT_EQ(c.caps.Usage, 0x92);
    EXPECT_EQ(c.caps.InputReportByteLength, 64);
    EXPECT_EQ(c.caps.OutputReportByteLength, 64);
    EXPECT_EQ(c.caps.FeatureReportByteLength, 0);
    EXPECT_EQ(c.reportIds, std::vector<uint8_t>{4});
    EXPECT_TRUE(c.UsesReportIds());
    ASSERT_EQ(c.fields.size(), 2u);
    for (const HidField& f : c.fields) {
        EXPECT_EQ(f.bitOffset, 0u);
        EXPECT_EQ(f.reportCount, 63u);
        EXPECT_FALSE(f.isButton);
    }
    EXPECT_EQ(c.caps.NumberInputValueCaps, 1);
    EXPECT_EQ(c.caps.NumberOutputValueCaps, 1);
}

// Guards: the report id byte left out of lengths without ids, array fields taken as values.
TEST(HidReportDescriptor, ConsumerControlCaps) {
    for (const uint8_t id : {uint8_t{3}, uint8_t{0}}) {
        SCOPED_TRACE("report id " + std::to_string(id));
        const HidReportDescriptor d = MustParse(emu::ConsumerControlDescriptor(id));
        ASSERT_EQ(d.collections.size(), 1u);
        const HidCollection& c = d.collections[0];
        EXPECT_EQ(c.caps.UsagePage, kPageConsumer);
        EXPECT_EQ(c.caps.Usage, 0x01);
        EXPECT_EQ(c.caps.InputReportByteLength, 3);
        EXPECT_EQ(c.UsesReportIds(), id != 0);
        EXPECT_EQ(c.MaxUsageListLength(HidReportType::Input, kPageConsumer), 1u);
        EXPECT_EQ(c.caps.NumberInputValueCaps, 0);
        ASSERT_EQ(c.inputButtonCaps.size(), 1u);
        const HidButtonCaps& b = c.inputButtonCaps[0];
        EXPECT_TRUE(b.isRange);
        EXPECT_EQ(b.usagePage, kPageConsumer);
        EXPECT_EQ(b.reportId, id);
        EXPECT_EQ(b.usageMin, 0);
        EXPECT_EQ(b.usageMax, 0x7FF);
    }
}

// Guards: "nothing pressed" (0) reported as a usage, byte order of 16-bit elements, values past
// the logical maximum turned into usages.
TEST(HidReportDescriptor, ConsumerControlUsages) {
    struct Case {
        uint16_t pressed;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {0x000, {}},       // idle report
        {0x0E9, {0x0E9}},  // volume up, one byte
        {0x223, {0x223}},  // home, spans both bytes
        {0x402, {0x402}},  // the device's settings-changed notification
        {0x800, {}},       // outside logical 0..0x7FF: no usage
    };
    for (const uint8_t id : {uint8_t{3}, uint8_t{0}}) {
        const HidReportDescriptor d = MustParse(emu::ConsumerControlDescriptor(id));
        ASSERT_EQ(d.collections.size(), 1u);
        for (const Case& c : cases) {
            SCOPED_TRACE("id " + std::to_string(id) + " pressed " + std::to_string(c.pressed));
            const std::vector<uint8_t> report = {id, static_cast<uint8_t>(c.pressed & 0xFF),
                                                 static_cast<uint8_t>(c.pressed >> 8)};
            int32_t status = -1;
            EXPECT_EQ(Usages(d.collections[0], HidReportType::Input, kPageConsumer, report, &status), c.expected);
            EXPECT_EQ(status, kHidStatusSuccess);
        }
    }
}

// Guards: padding not advancing offsets, output fields laid over input ones, modifier bits
// and key slots decoded with the wrong rule.
TEST(HidReportDescriptor, BootKeyboard) {
    const HidReportDescriptor d = MustParse(emu::BootKeyboardDescriptor());
    ASSERT_EQ(d.collections.size(), 1u);
    const HidCollection& c = d.collections[0];
    EXPECT_EQ(c.caps.UsagePage, kPageDesktop);
    EXPECT_EQ(c.caps.Usage, 0x06);
    EXPECT_EQ(c.caps.InputReportByteLength, 9);
    EXPECT_EQ(c.caps.OutputReportByteLength, 2);
    EXPECT_EQ(c.caps.NumberInputButtonCaps, 2);
    EXPECT_EQ(c.caps.NumberOutputButtonCaps, 1);
    EXPECT_EQ(c.caps.NumberInputValueCaps, 0);
    ASSERT_EQ(c.fields.size(), 3u);
    const HidField& mods = c.fields[0];
    EXPECT_TRUE(mods.isButton);
    EXPECT_FALSE(mods.isArray);
    EXPECT_EQ(mods.bitOffset, 0u);
    EXPECT_EQ(mods.usageMin, 0xE0);
    EXPECT_EQ(mods.usageMax, 0xE7);
    const HidField& leds = c.fields[1];
    EXPECT_EQ(leds.type, HidReportType::Output);
    EXPECT_EQ(leds.usagePage, kPageLeds);
    EXPECT_EQ(leds.bitOffset, 0u);
    const HidField& keys = c.fields[2];
    EXPECT_TRUE(keys.isArray);
    EXPECT_EQ(keys.bitOffset, 16u);
    EXPECT_EQ(keys.reportCount, 6u);
    EXPECT_EQ(c.MaxUsageListLength(HidReportType::Input, kPageKeyboard), 14u);

    // Left shift and right alt held, keys A and B down.
    const std::vector<uint8_t> report = {0, 0x42, 0, 0x04, 0x05, 0, 0, 0, 0};
    EXPECT_EQ(Usages(c, HidReportType::Input, kPageKeyboard, report), (std::vector<uint16_t>{0xE1, 0xE6, 0x04, 0x05}));
}

// Guards: wrong offsets behind padding, Y read from X's bits, explicit usage lists not split
// into one value cap per usage.
TEST(HidReportDescriptor, MouseCaps) {
    const HidReportDescriptor d = MustParse(emu::MouseDescriptor());
    ASSERT_EQ(d.collections.size(), 1u);
    const HidCollection& c = d.collections[0];
    EXPECT_EQ(c.caps.UsagePage, kPageDesktop);
    EXPECT_EQ(c.caps.Usage, 0x02);
    EXPECT_EQ(c.caps.InputReportByteLength, 7);
    ASSERT_EQ(c.inputButtonCaps.size(), 1u);
    EXPECT_EQ(c.inputButtonCaps[0].usagePage, kPageButton);
    EXPECT_EQ(c.inputButtonCaps[0].usageMin, 1);
    EXPECT_EQ(c.inputButtonCaps[0].usageMax, 5);
    EXPECT_EQ(c.inputButtonCaps[0].reportId, 1);

    struct Expected {
        uint16_t usage;
        uint32_t bitOffset;  // of the usage's own element
        uint32_t reportSize;
        int32_t logicalMin;
    };
    const Expected expected[] = {{kUsageX, 8, 16, -32767}, {kUsageY, 24, 16, -32767}, {kUsageWheel, 40, 8, -127}};
    ASSERT_EQ(c.inputValueCaps.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("usage " + std::to_string(expected[i].usage));
        const HidValueCaps& v = c.inputValueCaps[i];
        EXPECT_EQ(v.usagePage, kPageDesktop);
        EXPECT_EQ(v.usageMin, expected[i].usage);
        EXPECT_EQ(v.reportCount, 1u);
        EXPECT_EQ(v.reportSize, expected[i].reportSize);
        EXPECT_EQ(v.logicalMin, expected[i].logicalMin);
        EXPECT_EQ(v.logicalMax, -expected[i].logicalMin);
        const HidField& f = c.fields[v.fieldIndex];
        const uint32_t element = expected[i].usage == kUsageY ? 1 : 0;
        EXPECT_EQ(f.bitOffset + element * f.reportSize, expected[i].bitOffset);
    }
}

// Guards: bit order of buttons, missing sign extension of negative movement.
TEST(HidReportDescriptor, MouseReportDecodes) {
    const HidReportDescriptor d = MustParse(emu::MouseDescriptor());
    ASSERT_EQ(d.collections.size(), 1u);
    const HidCollection& c = d.collections[0];
    // Buttons 1 and 3, X = -300 (0xFED4), Y = 5, wheel = -1.
    const std::vector<uint8_t> report = {1, 0x05, 0xD4, 0xFE, 0x05, 0x00, 0xFF};
    EXPECT_EQ(Usages(c, HidReportType::Input, kPageButton, report), (std::vector<uint16_t>{1, 3}));

    const std::pair<uint16_t, int32_t> scaled[] = {{kUsageX, -300}, {kUsageY, 5}, {kUsageWheel, -1}};
    for (const auto& [usage, want] : scaled) {
        int32_t value = 0;
        EXPECT_EQ(c.GetScaledUsageValue(HidReportType::Input, kPageDesktop, usage, &value, report.data(),
                                        report.size()),
                  kHidStatusSuccess);
        EXPECT_EQ(value, want) << "usage " << usage;
    }
    uint32_t raw = 0;
    EXPECT_EQ(c.GetUsageValue(HidReportType::Input, kPageDesktop, kUsageX, &raw, report.data(), report.size()),
              kHidStatusSuccess);
    EXPECT_EQ(raw, 0xFED4u);
}

// Guards: decode errors misreported (wrong report id, short report, small buffer, null values,
// ranges that cannot be scaled, usages with no element) or reads past the end of the report.
TEST(HidReportDescriptor, DecodeStatuses) {
    const HidCollection consumer = MustParse(emu::ConsumerControlDescriptor(3)).collections.at(0);
    const HidCollection mouse = MustParse(emu::MouseDescriptor()).collections.at(0);
    // Logical range 5..5 in one one-byte element named by usages 1..4.
    const std::vector<uint8_t> flat = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x05, 0x25, 0x05,
                                       0x75, 0x08, 0x95, 0x01, 0x19, 0x01, 0x29, 0x04, 0x81, 0x02, 0xC0};
    const HidCollection degenerate = MustParse(flat).collections.at(0);

    const auto usages = [&](uint16_t page, std::vector<uint8_t> report, uint32_t capacity, uint32_t wantLength) {
        return [=, &consumer]() {
            std::vector<uint16_t> out(4);
            uint32_t length = capacity;
            const int32_t s = consumer.GetUsages(HidReportType::Input, page, out.data(), &length, report.data(),
                                                 report.size());
            EXPECT_EQ(length, wantLength);
            return s;
        };
    };
    const auto scaled = [](const HidCollection& c, uint16_t page, uint16_t usage, std::vector<uint8_t> report) {
        return [=, &c]() {
            int32_t v = 0;
            return c.GetScaledUsageValue(HidReportType::Input, page, usage, &v, report.data(), report.size());
        };
    };
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        int32_t expected;
    };
    const Case cases[] = {
        {"foreign report id", usages(kPageConsumer, {2, 0xE9, 0}, 4, 4), kHidStatusIncompatibleReportId},
        {"page without buttons", usages(kPageButton, {3, 0xE9, 0}, 4, 4), kHidStatusUsageNotFound},
        {"short report", usages(kPageConsumer, {3, 0xE9}, 4, 4), kHidStatusInvalidReportLength},
        {"no room", usages(kPageConsumer, {3, 0xE9, 0}, 0, 1), kHidStatusBufferTooSmall},
        {"unknown value usage", scaled(mouse, kPageDesktop, 0x32, {1, 0, 0, 0, 0, 0, 0}), kHidStatusUsageNotFound},
        {"short mouse report", scaled(mouse, kPageDesktop, kUsageWheel, {1, 0, 0, 0, 0, 0}),
         kHidStatusInvalidReportLength},
        {"wheel below logical min", scaled(mouse, kPageDesktop, kUsageWheel, {1, 0, 0, 0, 0, 0, 0x80}),
         kHidStatusNullValue},
        {"empty logical range", scaled(degenerate, 0xFF00, 0x01, {0, 5}), kHidStatusBadLogPhyValues},
        {"range usage past the elements", scaled(degenerate, 0xFF00, 0x03, {0, 5}), kHidStatusUsageNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
}

// Guards: long items not skipped, push/pop not restoring globals, one-byte 0xFF maximum read as
// -1, 4-byte usages losing their page, physical scaling.
TEST(HidReportDescriptor, ItemSemantics) {
    const std::vector<uint8_t> d = {
        0x06, 0x00, 0xFF,              // Usage Page (0xFF00)
        0x0B, 0x30, 0x00, 0x01, 0x00,  // Usage (Generic Desktop X, 4-byte form)
        0xA1, 0x01,                    // Collection (Application)
        0xFE, 0x02, 0x10, 0xA1, 0xC0,  //   long item whose data looks like items
        0x15, 0x00, 0x25, 0xFF,        //   Logical 0..0xFF (one byte)
        0x35, 0x00, 0x46, 0xE8, 0x03,  //   Physical 0..1000
        0x75, 0x08, 0x95, 0x01,        //   Report Size 8, Count 1
        0xA4,                          //   Push
        0x75, 0x10,                    //   Report Size 16
        0x09, 0x01, 0x81, 0x02,        //   Usage 1, Input (Data, Variable)
        0xB4,                          //   Pop
        0x09, 0x02, 0x81, 0x02,        //   Usage 2, Input (Data, Variable)
        0xC0,                          // End Collection
    };
    const HidReportDescriptor parsed = MustParse(d);
    ASSERT_EQ(parsed.collections.size(), 1u);
    const HidCollection& c = parsed.collections[0];
    EXPECT_EQ(c.caps.UsagePage, kPageDesktop);
    EXPECT_EQ(c.caps.Usage, kUsageX);
    EXPECT_EQ(c.caps.InputReportByteLength, 4);
    EXPECT_FALSE(c.UsesReportIds());
    ASSERT_EQ(c.fields.size(), 2u);
    EXPECT_EQ(c.fields[0].reportSize, 16u);
    EXPECT_EQ(c.fields[1].reportSize, 8u);
    EXPECT_EQ(c.fields[1].bitOffset, 16u);
    EXPECT_EQ(c.fields[1].logicalMax, 255);

    struct Case {
        uint8_t raw;
        int32_t scaled;
    };
    for (const Case& k : {Case{0, 0}, Case{51, 200}, Case{255, 1000}}) {
        const std::vector<uint8_t> report = {0, 0, 0, k.raw};
        int32_t value = -1;
        EXPECT_EQ(c.GetScaledUsageValue(HidReportType::Input, 0xFF00, 0x02, &value, report.data(), report.size()),
                  kHidStatusSuccess);
        EXPECT_EQ(value, k.scaled) << "raw " << int{k.raw};
    }
}

// Guards: damaged descriptors accepted, or refused while leaving stale collections behind.
TEST(HidReportDescriptor, RefusesDamagedDescriptors) {
    const std::vector<uint8_t> open = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01};
    const auto inCollection = [&](std::vector<uint8_t> items) {
        std::vector<uint8_t> d = open;
        d.insert(d.end(), items.begin(), items.end());
        d.push_back(0xC0);
        return d;
    };
    std::vector<uint8_t> tooDeep;
    for (int i = 0; i < 33; ++i) tooDeep.insert(tooDeep.end(), {0xA1, 0x01});
    tooDeep.insert(tooDeep.end(), 33, 0xC0);
    // Five fields of 4000 usages: 20000 capabilities, past the 16384 a descriptor may keep.
    std::vector<uint8_t> fiveFields;
    for (int f = 0; f < 5; ++f) {
        for (int i = 0; i < 4000; ++i) fiveFields.insert(fiveFields.end(), {0x09, 0x01});
        fiveFields.insert(fiveFields.end(), {0x75, 0x01, 0x95, 0x01, 0x81, 0x02});
    }
    const std::vector<uint8_t> tooManyUsages = inCollection(fiveFields);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"truncated item", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x26, 0xFF}},
        {"truncated long item", inCollection({0xFE, 0x05, 0x00, 0x01})},
        {"end collection without collection", {0xC0}},
        {"unclosed collection", open},
        {"report id 0", inCollection({0x85, 0x00})},
        {"report size 0", inCollection({0x75, 0x00, 0x95, 0x01, 0x81, 0x02})},
        {"pop without push", {0xB4}},
        {"huge report count", inCollection({0x96, 0x01, 0x10})},
        {"too many bits in one report", inCollection({0x75, 0x20, 0x96, 0x01, 0x04, 0x81, 0x02})},
        {"collections nested too deep", tooDeep},
        {"more usage items than a descriptor may keep", tooManyUsages},
    };
    for (const Case& c : cases) {
        HidReportDescriptor out = MustParse(emu::MouseDescriptor());
        EXPECT_EQ(ParseReportDescriptor(c.bytes.data(), c.bytes.size(), out), 0) << c.name;
        EXPECT_TRUE(out.collections.empty()) << c.name;
    }
}

// Guards: off-by-one sanity limits refusing descriptors that sit exactly on them.
TEST(HidReportDescriptor, AcceptsDescriptorsAtTheLimits) {
    std::vector<uint8_t> d;
    for (int i = 0; i < 16; ++i) d.push_back(0xA4);  // Push x16
    for (int i = 0; i < 32; ++i) d.insert(d.end(), {0xA1, 0x01});
    // 32-bit input element, 4096 one-byte feature elements.
    d.insert(d.end(), {0x75, 0x20, 0x95, 0x01, 0x81, 0x02, 0x75, 0x08, 0x96, 0x00, 0x10, 0xB1, 0x02});
    d.insert(d.end(), 32, 0xC0);
    const HidReportDescriptor parsed = MustParse(d);
    ASSERT_EQ(parsed.collections.size(), 1u);
    EXPECT_EQ(parsed.collections[0].caps.InputReportByteLength, 5);
    EXPECT_EQ(parsed.collections[0].caps.FeatureReportByteLength, 4097);
}

// Guards: fields or caps of one top-level collection leaking into another.
TEST(HidReportDescriptor, TwoTopLevelCollections) {
    std::vector<uint8_t> d = emu::MouseDescriptor();
    const std::vector<uint8_t> consumer = emu::ConsumerControlDescriptor(2);
    d.insert(d.end(), consumer.begin(), consumer.end());
    const HidReportDescriptor parsed = MustParse(d);
    ASSERT_EQ(parsed.collections.size(), 2u);
    const HidCollection& mouse = parsed.collections[0];
    const HidCollection& cc = parsed.collections[1];
    EXPECT_EQ(mouse.caps.UsagePage, kPageDesktop);
    EXPECT_EQ(mouse.caps.InputReportByteLength, 7);
    EXPECT_EQ(mouse.caps.NumberInputValueCaps, 3);
    EXPECT_EQ(mouse.reportIds, std::vector<uint8_t>{1});
    EXPECT_EQ(cc.caps.UsagePage, kPageConsumer);
    EXPECT_EQ(cc.caps.InputReportByteLength, 3);
    EXPECT_EQ(cc.caps.NumberInputValueCaps, 0);
    EXPECT_EQ(cc.reportIds, std::vector<uint8_t>{2});
    ASSERT_EQ(cc.inputButtonCaps.size(), 1u);
    EXPECT_EQ(cc.inputButtonCaps[0].fieldIndex, 0u);

    int32_t status = -1;
    Usages(cc, HidReportType::Input, kPageConsumer, {1, 0xE9, 0}, &status);
    EXPECT_EQ(status, kHidStatusIncompatibleReportId);
    EXPECT_EQ(Usages(cc, HidReportType::Input, kPageConsumer, {2, 0xE9, 0}), std::vector<uint16_t>{0xE9});
}

// A gamepad of nine buttons whose two last usages are on the consumer page: the Usage Page
// item between the usages, then one put after the usages of the next field.
// clang-format off
const std::vector<uint8_t> kGamepadWithConsumerKeys = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,  // Usage Page (Desktop), Usage (Game Pad), Collection
    0x05, 0x09,                          //   Usage Page (Button)
    0x09, 0x01, 0x09, 0x02, 0x09, 0x03, 0x09, 0x04, 0x09, 0x05,
    0x09, 0x06, 0x09, 0x07, 0x09, 0x08, 0x09, 0x09,  //   Usage (1) .. Usage (9)
    0x05, 0x0C,                          //   Usage Page (Consumer)
    0x0A, 0x23, 0x02, 0x0A, 0x24, 0x02,  //   Usage (AC Home), Usage (AC Back)
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x0B,  // Logical 0..1, Size 1, Count 11
    0x81, 0x02,                          //   Input (Data, Variable)
    0x75, 0x05, 0x95, 0x01, 0x81, 0x01,  //   5 bits of padding
    0x09, 0x30, 0x09, 0x31,              //   Usage (X), Usage (Y) while the page is Consumer ...
    0x05, 0x01,                          //   ... then Usage Page (Desktop) after them
    0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02,  // X, Y: -127..127, 8 bits
    0xC0,
};
// clang-format on

// Guards the page of each usage: all eleven gamepad usages taking the consumer page (the
// Usage Page after nine button usages must apply only to the two after it), while a page
// written after every usage of a field still applies to them all.
TEST(HidReportDescriptor, UsagePageAppliesToUsagesDeclaredAfterIt) {
    const HidReportDescriptor d = MustParse(kGamepadWithConsumerKeys);
    ASSERT_EQ(d.collections.size(), 1u);
    const HidCollection& c = d.collections[0];
    EXPECT_EQ(c.caps.InputReportByteLength, 5);
    ASSERT_EQ(c.inputButtonCaps.size(), 11u);
    for (uint16_t i = 0; i < 9; ++i) {
        EXPECT_EQ(c.inputButtonCaps[i].usagePage, kPageButton) << i;
        EXPECT_EQ(c.inputButtonCaps[i].usageMin, i + 1) << i;
    }
    EXPECT_EQ(c.inputButtonCaps[9].usagePage, kPageConsumer);
    EXPECT_EQ(c.inputButtonCaps[9].usageMin, 0x223);
    EXPECT_EQ(c.inputButtonCaps[10].usagePage, kPageConsumer);
    EXPECT_EQ(c.inputButtonCaps[10].usageMin, 0x224);
    EXPECT_EQ(c.MaxUsageListLength(HidReportType::Input, kPageButton), 9u);
    EXPECT_EQ(c.MaxUsageListLength(HidReportType::Input, kPageConsumer), 2u);
    ASSERT_EQ(c.inputValueCaps.size(), 2u);
    EXPECT_EQ(c.inputValueCaps[0].usagePage, kPageDesktop);
    EXPECT_EQ(c.inputValueCaps[1].usagePage, kPageDesktop);

    // Buttons 1 and 9 and AC Back held, X at -2, Y at 3.
    const std::vector<uint8_t> report = {0, 0x01, 0x05, 0xFE, 0x03};
    EXPECT_EQ(Usages(c, HidReportType::Input, kPageButton, report), (std::vector<uint16_t>{1, 9}));
    EXPECT_EQ(Usages(c, HidReportType::Input, kPageConsumer, report), std::vector<uint16_t>{0x224});
    int32_t x = 0, y = 0;
    EXPECT_EQ(c.GetScaledUsageValue(HidReportType::Input, kPageDesktop, kUsageX, &x, report.data(), report.size()),
              kHidStatusSuccess);
    EXPECT_EQ(c.GetScaledUsageValue(HidReportType::Input, kPageDesktop, kUsageY, &y, report.data(), report.size()),
              kHidStatusSuccess);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(c.GetScaledUsageValue(HidReportType::Input, kPageConsumer, kUsageX, &x, report.data(), report.size()),
              kHidStatusUsageNotFound);
}

// Guards repeated usages merged into one capability: the host stack keeps one input button
// capability per Usage item (48 times usage 1 and 8 times usage 2 are 56 capabilities, not 2),
// and decoding reports every pressed element.
TEST(HidReportDescriptor, RepeatedUsagesKeepOneCapabilityEach) {
    std::vector<uint8_t> d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};  // vendor page, Collection
    for (int i = 0; i < 48; ++i) d.insert(d.end(), {0x09, 0x01});
    for (int i = 0; i < 8; ++i) d.insert(d.end(), {0x09, 0x02});
    d.insert(d.end(), {0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x38, 0x81, 0x02, 0xC0});
    const HidReportDescriptor parsed = MustParse(d);
    ASSERT_EQ(parsed.collections.size(), 1u);
    const HidCollection& c = parsed.collections[0];
    EXPECT_EQ(c.caps.NumberInputButtonCaps, 56);
    ASSERT_EQ(c.inputButtonCaps.size(), 56u);
    for (size_t i = 0; i < 56; ++i) {
        EXPECT_EQ(c.inputButtonCaps[i].usageMin, i < 48 ? 1 : 2) << i;
        EXPECT_EQ(c.inputButtonCaps[i].usagePage, 0xFF00) << i;
        EXPECT_FALSE(c.inputButtonCaps[i].isRange) << i;
    }
    EXPECT_EQ(c.caps.InputReportByteLength, 8);
    // Elements 0 and 47 (usage 1) and 55 (usage 2) set.
    std::vector<uint8_t> report(8, 0);
    report[1] = 0x01;
    report[6] = 0x80;
    report[7] = 0x80;
    EXPECT_EQ(Usages(c, HidReportType::Input, 0xFF00, report), (std::vector<uint16_t>{1, 1, 2}));
}

// A pen whose transducer serial number is a 64-bit field between the tip switch and X.
// clang-format off
const std::vector<uint8_t> kPenWithSerialNumber = {
    0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01,  // Usage Page (Digitizer), Usage (Pen), Collection
    0x85, 0x02,                          //   Report ID 2
    0x09, 0x42, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02,  // Tip Switch
    0x75, 0x07, 0x81, 0x01,              //   7 bits of padding
    0x09, 0x5B, 0x17, 0x00, 0x00, 0x00, 0x00, 0x27, 0xFF, 0xFF, 0xFF, 0x7F,
    0x75, 0x40, 0x95, 0x01, 0x81, 0x02,  //   Transducer Serial Number, 64 bits
    0x05, 0x01, 0x09, 0x30, 0x26, 0xFF, 0x7F, 0x75, 0x10, 0x81, 0x02,  // X, 16 bits
    0xC0,
};
// clang-format on

// Guards fields wider than 32 bits: such a descriptor refused (the pen's whole interface
// vanishing), or the field left out of the offsets and lengths, or a value read from it.
TEST(HidReportDescriptor, WideFieldsTakeRoomButGiveNoValue) {
    const HidReportDescriptor d = MustParse(kPenWithSerialNumber);
    ASSERT_EQ(d.collections.size(), 1u);
    const HidCollection& c = d.collections[0];
    EXPECT_EQ(c.caps.UsagePage, 0x0D);
    EXPECT_EQ(c.caps.InputReportByteLength, 1 + 1 + 8 + 2);
    ASSERT_EQ(c.fields.size(), 2u);
    EXPECT_EQ(c.fields[1].bitOffset, 8u + 64u);
    EXPECT_EQ(c.caps.NumberInputValueCaps, 1);
    EXPECT_EQ(c.caps.NumberInputButtonCaps, 1);

    std::vector<uint8_t> report = {2, 0x01, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0x34, 0x12};
    uint32_t raw = 0;
    EXPECT_EQ(c.GetUsageValue(HidReportType::Input, kPageDesktop, kUsageX, &raw, report.data(), report.size()),
              kHidStatusSuccess);
    EXPECT_EQ(raw, 0x1234u);
    EXPECT_EQ(c.GetUsageValue(HidReportType::Input, 0x0D, 0x5B, &raw, report.data(), report.size()),
              kHidStatusUsageNotFound);
    EXPECT_EQ(Usages(c, HidReportType::Input, 0x0D, report), std::vector<uint16_t>{0x42});
    // A report one byte short of X is refused rather than read past its end.
    report.pop_back();
    EXPECT_EQ(c.GetUsageValue(HidReportType::Input, kPageDesktop, kUsageX, &raw, report.data(), report.size()),
              kHidStatusInvalidReportLength);

    // Widths between 33 and the report's limit are taken the same way.
    for (const uint8_t bits : {uint8_t{33}, uint8_t{48}, uint8_t{255}}) {
        const std::vector<uint8_t> wide = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09,
                                           0x02, 0x75, bits, 0x95, 0x01, 0x81, 0x02, 0xC0};
        const HidReportDescriptor w = MustParse(wide);
        ASSERT_EQ(w.collections.size(), 1u) << int{bits};
        EXPECT_EQ(w.collections[0].caps.InputReportByteLength, 1 + (bits + 7) / 8) << int{bits};
        EXPECT_TRUE(w.collections[0].fields.empty()) << int{bits};
    }
}

// Guards the capabilities of constant items: one that names a usage counts as the host stack
// counts it (a headset's feature report lists its fixed bits by usage), padding without a
// usage gives none, and the report lengths stay those of the bits either way.
TEST(HidReportDescriptor, ConstantItemsWithAUsageHaveCapabilities) {
    // Consumer control, report 5: in each of the three report types two data bits (0xE9, 0xEA),
    // one constant bit named 0xCD, five bits of padding and a constant byte named 0xE0.
    auto descriptor = [](uint8_t mainTag) {
        return std::vector<uint8_t>{0x05, 0x0C, 0x09, 0x01, 0xA1,    0x01, 0x85, 0x05, 0x15,    0x00,    0x25,
                                    0x01, 0x75, 0x01, 0x95, 0x02,    0x09, 0xE9, 0x09, 0xEA,    mainTag, 0x02,
                                    0x95, 0x01, 0x09, 0xCD, mainTag, 0x03, 0x95, 0x05, mainTag, 0x03,    0x26,
                                    0xFF, 0x00, 0x75, 0x08, 0x95,    0x01, 0x09, 0xE0, mainTag, 0x03,    0xC0};
    };
    const struct {
        const char* type;
        uint8_t mainTag;
        uint16_t HidCaps::*buttons;
        uint16_t HidCaps::*values;
        uint16_t HidCaps::*length;
    } cases[] = {
        {"input", 0x81, &HidCaps::NumberInputButtonCaps, &HidCaps::NumberInputValueCaps,
         &HidCaps::InputReportByteLength},
        {"output", 0x91, &HidCaps::NumberOutputButtonCaps, &HidCaps::NumberOutputValueCaps,
         &HidCaps::OutputReportByteLength},
        {"feature", 0xB1, &HidCaps::NumberFeatureButtonCaps, &HidCaps::NumberFeatureValueCaps,
         &HidCaps::FeatureReportByteLength},
    };
    for (const auto& c : cases) {
        const HidReportDescriptor d = MustParse(descriptor(c.mainTag));
        ASSERT_EQ(d.collections.size(), 1u) << c.type;
        const HidCaps& caps = d.collections[0].caps;
        EXPECT_EQ(caps.*c.buttons, 3) << c.type;
        EXPECT_EQ(caps.*c.values, 1) << c.type;
        EXPECT_EQ(caps.*c.length, 1 + 2) << c.type;
    }
    // The constant input bit reads as its usage; the padding after it shifts the byte.
    const HidReportDescriptor input = MustParse(descriptor(0x81));
    const HidCollection& in = input.collections[0];
    EXPECT_EQ(Usages(in, HidReportType::Input, kPageConsumer, {5, 0x05, 0x00}), (std::vector<uint16_t>{0xE9, 0xCD}));
    uint32_t raw = 0;
    const std::vector<uint8_t> report = {5, 0x00, 0x7A};
    EXPECT_EQ(in.GetUsageValue(HidReportType::Input, kPageConsumer, 0xE0, &raw, report.data(), report.size()),
              kHidStatusSuccess);
    EXPECT_EQ(raw, 0x7Au);
}

}  // namespace
}  // namespace tavrix
