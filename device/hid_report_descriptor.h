// HID report descriptor parser and report field extraction, presenting a descriptor the way
// the host HID stack presents it to programs: one entry per top-level collection, each with
// its capabilities (usage page, usage, report byte lengths counting the report id byte),
// button capabilities and value capabilities, and usage/value extraction from raw reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrix {

enum class HidReportType : uint8_t { Input, Output, Feature };

// Status codes of report decoding. Success is 0; the others name why a decode failed.
enum HidStatus : int32_t {
    kHidStatusSuccess = 0,
    kHidStatusInvalidReportLength = 1,   // the report is shorter than the field needs
    kHidStatusIncompatibleReportId = 2,  // no field of this usage page in this report id
    kHidStatusUsageNotFound = 3,         // the usage (page) has no field in this report type
    kHidStatusBufferTooSmall = 4,        // more usages active than the caller's array holds
    kHidStatusNullValue = 5,             // a value outside its logical range (the "null" state)
    kHidStatusBadLogPhyValues = 6,       // logical/physical ranges that cannot be scaled
};

// One data main item (Input, Output or Feature) of the descriptor, with the global and local
// state in force when it was declared. Constant items without a usage (padding) and data
// items wider than 32 bits are not kept as fields (no value of theirs can be read) but still
// advance the bit offsets of the fields after them and count for the report lengths; a
// constant item that names a usage is a field like the others (bit 0 of `flags` set).
struct HidField {
    HidReportType type = HidReportType::Input;
    uint8_t reportId = 0;    // 0 when the descriptor declares no report ids
    uint16_t usagePage = 0;  // of the range, or of the first listed usage
    bool isRange = false;    // usages given as usageMin..usageMax
    uint16_t usageMin = 0;
    uint16_t usageMax = 0;
    std::vector<uint16_t> usages;  // explicit usages in declaration order (when !isRange)
    // The page of each listed usage: a Usage Page item between two Usage items applies only
    // to the usages after it, so one field may span pages.
    std::vector<uint16_t> usagePages;
    uint32_t bitOffset = 0;    // offset of the first element, counted after the report id byte
    uint32_t reportSize = 0;   // bits per element (1..32)
    uint32_t reportCount = 0;  // number of elements
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    int32_t physicalMin = 0;
    int32_t physicalMax = 0;
    uint32_t flags = 0;     // the main item's data bits (bit 1 variable, bit 2 relative ...)
    bool isArray = false;   // an array (selector) field: elements carry usage indices
    bool isButton = false;  // arrays and one-bit variable fields are buttons, the rest values

    // Usage of element i of a variable field, or of array index i: ranges count up from
    // usageMin (0 past usageMax), lists repeat their last usage.
    uint16_t UsageAt(uint32_t index) const;
    // The page of that usage.
    uint16_t PageAt(uint32_t index) const;
    // Whether any usage of the field lies on the page.
    bool HasPage(uint16_t page) const;
};

// Capabilities of one top-level collection.
struct HidCaps {
    uint16_t Usage = 0;
    uint16_t UsagePage = 0;
    uint16_t InputReportByteLength = 0;  // longest input report + 1 for the report id byte
    uint16_t OutputReportByteLength = 0;
    uint16_t FeatureReportByteLength = 0;
    uint16_t NumberInputButtonCaps = 0;
    uint16_t NumberInputValueCaps = 0;
    uint16_t NumberOutputButtonCaps = 0;
    uint16_t NumberOutputValueCaps = 0;
    uint16_t NumberFeatureButtonCaps = 0;
    uint16_t NumberFeatureValueCaps = 0;
};

// A button capability: the usage range of a button field, or one Usage item of its list (a
// usage listed twice gives two capabilities, as the host stack reports them).
struct HidButtonCaps {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
    bool isRange = false;
    uint16_t usageMin = 0;  // equal to usageMax when the capability is a single usage
    uint16_t usageMax = 0;
    uint32_t fieldIndex = 0;  // index into HidCollection::fields
};

// A value capability: one usage, or one usage range, of a value field.
struct HidValueCaps {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
    bool isRange = false;
    uint16_t usageMin = 0;
    uint16_t usageMax = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    uint32_t fieldIndex = 0;
};

struct HidCollection {
    HidCaps caps;
    std::vector<HidField> fields;    // every data field of the collection, in order
    std::vector<uint8_t> reportIds;  // distinct report ids used, in first-seen order
    std::vector<HidButtonCaps> inputButtonCaps;
    std::vector<HidValueCaps> inputValueCaps;

    bool UsesReportIds() const { return !reportIds.empty() && reportIds.front() != 0; }
    bool HasReportId(uint8_t id) const;

    // Longest number of usages GetUsages can return for this usage page and report type.
    uint32_t MaxUsageListLength(HidReportType type, uint16_t usagePage) const;

    // Active usages of the button fields of this usage page in the report (report[0] is the
    // report id byte, 0 without ids). On entry *length is the capacity of `usages`; on return
    // the number of usages stored (or, with kHidStatusBufferTooSmall, the number needed).
    int32_t GetUsages(HidReportType type, uint16_t usagePage, uint16_t* usages, uint32_t* length, const uint8_t* report,
                      size_t reportLength) const;

    // Raw (unsigned, not sign-extended) value of the first element carrying this usage.
    int32_t GetUsageValue(HidReportType type, uint16_t usagePage, uint16_t usage, uint32_t* value,
                          const uint8_t* report, size_t reportLength) const;

    // Value sign-extended when the logical minimum is negative and scaled onto the physical
    // range when one is declared; kHidStatusNullValue when outside the logical range.
    int32_t GetScaledUsageValue(HidReportType type, uint16_t usagePage, uint16_t usage, int32_t* value,
                                const uint8_t* report, size_t reportLength) const;
};

struct HidReportDescriptor {
    std::vector<HidCollection> collections;  // one per top-level collection, in order
};

// Parses a report descriptor. Returns 1 and fills `out` when the descriptor is well formed,
// 0 when it is damaged (unbalanced collections, truncated items, report id 0, a data field
// of size 0, absurd sizes); `out` is then left empty. Never throws.
int ParseReportDescriptor(const uint8_t* data, size_t size, HidReportDescriptor& out);

}  // namespace tavrix
