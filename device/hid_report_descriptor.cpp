// HID report descriptor parser: items to fields, fields to capabilities, reports to usages/values.
#include "device/hid_report_descriptor.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <limits>
#include <tuple>
#include <utility>

namespace tavrix {

namespace {

// Bounds that no real peripheral comes near; past them a descriptor is treated as damaged.
constexpr size_t kMaxDescriptorBytes = 64 * 1024;
constexpr size_t kMaxPushDepth = 16;
constexpr int kMaxCollectionDepth = 32;
constexpr uint32_t kMaxReportCount = 4096;
constexpr uint32_t kMaxFieldBits = 32;
constexpr uint64_t kMaxReportBits = 8ull * 4096;
constexpr size_t kMaxFields = 1024;
constexpr size_t kMaxUsages = 4096;
// Usage items kept over the whole descriptor: each becomes a capability of its own, and each
// input button capability a decoding buffer, so their number is what memory grows with.
constexpr size_t kMaxDescriptorUsages = 16384;
constexpr size_t kReportTypes = 3;

// Item types of the short item prefix byte (bits 3..2).
constexpr uint8_t kTypeMain = 0;
constexpr uint8_t kTypeGlobal = 1;
constexpr uint8_t kTypeLocal = 2;

// Main item tags.
constexpr uint8_t kTagInput = 0x8;
constexpr uint8_t kTagOutput = 0x9;
constexpr uint8_t kTagCollection = 0xA;
constexpr uint8_t kTagFeature = 0xB;
constexpr uint8_t kTagEndCollection = 0xC;

// Global item tags.
constexpr uint8_t kTagUsagePage = 0x0;
constexpr uint8_t kTagLogicalMin = 0x1;
constexpr uint8_t kTagLogicalMax = 0x2;
constexpr uint8_t kTagPhysicalMin = 0x3;
constexpr uint8_t kTagPhysicalMax = 0x4;
constexpr uint8_t kTagUnitExponent = 0x5;
constexpr uint8_t kTagUnit = 0x6;
constexpr uint8_t kTagReportSize = 0x7;
constexpr uint8_t kTagReportId = 0x8;
constexpr uint8_t kTagReportCount = 0x9;
constexpr uint8_t kTagPush = 0xA;
constexpr uint8_t kTagPop = 0xB;

// Local item tags (designator, string and delimiter items are ignored).
constexpr uint8_t kTagUsage = 0x0;
constexpr uint8_t kTagUsageMin = 0x1;
constexpr uint8_t kTagUsageMax = 0x2;

constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr uint32_t kFlagConstant = 0x01;
constexpr uint32_t kFlagVariable = 0x02;

// A signed item value keeps its raw bytes too: a maximum may need re-reading as unsigned.
struct ItemNumber {
    uint32_t raw = 0;
    uint8_t size = 0;
    int64_t Signed() const {
        if (size == 0 || size >= 4) return static_cast<int32_t>(raw);
        const uint32_t bits = 8u * size;
        const uint32_t sign = 1u << (bits - 1);
        return (raw & sign) ? static_cast<int64_t>(raw) - (int64_t{1} << bits) : raw;
    }
};

struct Globals {
    uint16_t usagePage = 0;
    ItemNumber logicalMin, logicalMax, physicalMin, physicalMax;
    uint32_t unitExponent = 0;
    uint32_t unit = 0;
    uint32_t reportSize = 0;
    uint8_t reportId = 0;
    uint32_t reportCount = 0;
};

// A local usage as written: a 4-byte usage names its own page, shorter ones take the global
// page in force when they are declared (see ResolveTrailingPages for the one exception).
struct LocalUsage {
    uint32_t raw = 0;
    bool extended = false;
    uint16_t page = 0;  // of a short usage
    uint16_t Page() const { return extended ? static_cast<uint16_t>(raw >> 16) : page; }
    // The page of a range bound, which follows the global page at the main item.
    uint16_t RangePage(uint16_t globalPage) const { return extended ? static_cast<uint16_t>(raw >> 16) : globalPage; }
    uint16_t Id() const { return static_cast<uint16_t>(raw & 0xFFFF); }
};

struct Locals {
    std::vector<LocalUsage> usages;
    bool haveMin = false;
    bool haveMax = false;
    LocalUsage usageMin, usageMax;
    void Clear() {
        usages.clear();
        haveMin = haveMax = false;
    }
    // At a main item: the short usages at the end of the list that were declared before the
    // last Usage Page item take that page, back to the first one already on it. So a page
    // written after the usages still applies to them (older descriptors do that), while a
    // page followed by usages of its own leaves the usages before it alone (a gamepad's
    // buttons, then two consumer usages). The Linux HID core resolves pages the same way.
    void ResolveTrailingPages(uint16_t globalPage) {
        for (size_t i = usages.size(); i-- > 0;) {
            LocalUsage& u = usages[i];
            if (u.extended) continue;
            if (u.page == globalPage) break;
            u.page = globalPage;
        }
    }
};

// Resolves a min/max pair: when the minimum is not negative and the signed maximum falls below
// it, the maximum was written unsigned (0xFF in one byte meaning 255).
std::pair<int32_t, int32_t> ResolveRange(const ItemNumber& minItem, const ItemNumber& maxItem) {
    const int64_t lo = minItem.Signed();
    int64_t hi = maxItem.Signed();
    if (lo >= 0 && hi < lo && maxItem.raw <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        hi = maxItem.raw;
    return {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
}

size_t TypeIndex(HidReportType type) { return static_cast<size_t>(type); }

class Parser {
public:
    bool Run(const uint8_t* data, size_t size, HidReportDescriptor& out);

private:
    bool HandleMain(uint8_t tag, uint32_t value);
    bool HandleGlobal(uint8_t tag, uint32_t value, uint8_t size);
    bool HandleLocal(uint8_t tag, uint32_t value, uint8_t size);
    bool AddDataItem(HidReportType type, uint32_t flags);
    void Finish(HidReportDescriptor& out);

    Globals globals_;
    std::vector<Globals> stack_;
    Locals locals_;
    int depth_ = 0;
    size_t fieldCount_ = 0;
    size_t usageCount_ = 0;
    std::vector<HidCollection> collections_;
    // Which (report type, report id) pairs each top-level collection uses.
    std::vector<std::array<std::bitset<256>, kReportTypes>> idsUsed_;
    // Bits declared so far per (report type, report id), over the whole descriptor.
    std::array<std::array<uint64_t, 256>, kReportTypes> bits_{};
};

bool Parser::Run(const uint8_t* data, size_t size, HidReportDescriptor& out) {
    if (size > kMaxDescriptorBytes || (data == nullptr && size != 0)) return false;
    size_t pos = 0;
    while (pos < size) {
        const uint8_t prefix = data[pos];
        if (prefix == kLongItemPrefix) {
            // Long items carry no meaning for us; skip them by their declared length.
            if (size - pos < 3) return false;
            const size_t dataSize = data[pos + 1];
            if (size - pos - 3 < dataSize) return false;
            pos += 3 + dataSize;
            continue;
        }
        const uint8_t sizeCode = prefix & 0x3;
        const uint8_t itemSize = sizeCode == 3 ? 4 : sizeCode;
        if (size - pos - 1 < itemSize) return false;
        uint32_t value = 0;
        for (uint8_t i = 0; i < itemSize; ++i) value |= static_cast<uint32_t>(data[pos + 1 + i]) << (8 * i);
        pos += 1 + itemSize;

        const uint8_t type = (prefix >> 2) & 0x3;
        const uint8_t tag = prefix >> 4;
        bool ok = true;
        if (type == kTypeMain)
            ok = HandleMain(tag, value);
        else if (type == kTypeGlobal)
            ok = HandleGlobal(tag, value, itemSize);
        else if (type == kTypeLocal)
            ok = HandleLocal(tag, value, itemSize);
        if (!ok) return false;
    }
    if (depth_ != 0) return false;
    Finish(out);
    return true;
}

bool Parser::HandleMain(uint8_t tag, uint32_t value) {
    bool ok = true;
    locals_.ResolveTrailingPages(globals_.usagePage);
    switch (tag) {
    case kTagInput: ok = AddDataItem(HidReportType::Input, value); break;
    case kTagOutput: ok = AddDataItem(HidReportType::Output, value); break;
    case kTagFeature: ok = AddDataItem(HidReportType::Feature, value); break;
    case kTagCollection:
        if (depth_ >= kMaxCollectionDepth) return false;
        if (depth_ == 0) {
            HidCollection c;
            if (!locals_.usages.empty()) {
                c.caps.UsagePage = locals_.usages.front().Page();
                c.caps.Usage = locals_.usages.front().Id();
            } else if (locals_.haveMin) {
                c.caps.UsagePage = locals_.usageMin.RangePage(globals_.usagePage);
                c.caps.Usage = locals_.usageMin.Id();
            } else {
                c.caps.UsagePage = globals_.usagePage;
            }
            collections_.push_back(std::move(c));
            idsUsed_.emplace_back();
        }
        ++depth_;
        break;
    case kTagEndCollection:
        if (depth_ == 0) return false;
        --depth_;
        break;
    default: break;
    }
    locals_.Clear();
    return ok;
}

bool Parser::AddDataItem(HidReportType type, uint32_t flags) {
    // Items outside every collection belong to no top-level collection a program could open.
    if (depth_ == 0) return true;
    const bool constant = (flags & kFlagConstant) != 0;
    if (!constant && globals_.reportSize == 0) return false;

    const size_t t = TypeIndex(type);
    const uint8_t id = globals_.reportId;
    const uint64_t itemBits = uint64_t{globals_.reportSize} * globals_.reportCount;
    const uint64_t offset = bits_[t][id];
    if (offset + itemBits > kMaxReportBits) return false;
    bits_[t][id] = offset + itemBits;

    HidCollection& c = collections_.back();
    if (!c.HasReportId(id)) c.reportIds.push_back(id);
    idsUsed_.back()[t].set(id);

    // A field wider than 32 bits (a stylus serial number) holds no value we could hand out;
    // it takes its room in the report and nothing else. A constant item is padding unless it
    // names a usage: the host stack gives such an item its capabilities like any other.
    const bool padding = constant && locals_.usages.empty() && !locals_.haveMin && !locals_.haveMax;
    if (padding || globals_.reportCount == 0 || globals_.reportSize > kMaxFieldBits) return true;
    if (++fieldCount_ > kMaxFields) return false;

    HidField f;
    f.type = type;
    f.reportId = id;
    f.usagePage = globals_.usagePage;
    if (locals_.haveMin || locals_.haveMax) {
        // A range wins over loose usages; a lone bound stands for a one-usage range.
        const LocalUsage lo = locals_.haveMin ? locals_.usageMin : locals_.usageMax;
        const LocalUsage hi = locals_.haveMax ? locals_.usageMax : locals_.usageMin;
        f.isRange = true;
        f.usagePage = lo.RangePage(globals_.usagePage);
        f.usageMin = lo.Id();
        f.usageMax = std::max(lo.Id(), hi.Id());
    } else if (!locals_.usages.empty()) {
        usageCount_ += locals_.usages.size();
        if (usageCount_ > kMaxDescriptorUsages) return false;
        f.usagePage = locals_.usages.front().Page();
        f.usages.reserve(locals_.usages.size());
        f.usagePages.reserve(locals_.usages.size());
        for (const LocalUsage& u : locals_.usages) {
            f.usages.push_back(u.Id());
            f.usagePages.push_back(u.Page());
        }
    }
    f.bitOffset = static_cast<uint32_t>(offset);
    f.reportSize = globals_.reportSize;
    f.reportCount = globals_.reportCount;
    std::tie(f.logicalMin, f.logicalMax) = ResolveRange(globals_.logicalMin, globals_.logicalMax);
    std::tie(f.physicalMin, f.physicalMax) = ResolveRange(globals_.physicalMin, globals_.physicalMax);
    f.flags = flags;
    f.isArray = (flags & kFlagVariable) == 0;
    f.isButton = f.isArray || f.reportSize == 1;
    c.fields.push_back(std::move(f));
    return true;
}

bool Parser::HandleGlobal(uint8_t tag, uint32_t value, uint8_t size) {
    const ItemNumber number{value, size};
    switch (tag) {
    case kTagUsagePage: globals_.usagePage = static_cast<uint16_t>(value); break;
    case kTagLogicalMin: globals_.logicalMin = number; break;
    case kTagLogicalMax: globals_.logicalMax = number; break;
    case kTagPhysicalMin: globals_.physicalMin = number; break;
    case kTagPhysicalMax: globals_.physicalMax = number; break;
    case kTagUnitExponent: globals_.unitExponent = value; break;
    case kTagUnit: globals_.unit = value; break;
    case kTagReportSize: globals_.reportSize = value; break;
    case kTagReportId:
        if (value == 0 || value > 0xFF) return false;
        globals_.reportId = static_cast<uint8_t>(value);
        break;
    case kTagReportCount:
        if (value > kMaxReportCount) return false;
        globals_.reportCount = value;
        break;
    case kTagPush:
        if (stack_.size() >= kMaxPushDepth) return false;
        stack_.push_back(globals_);
        break;
    case kTagPop:
        if (stack_.empty()) return false;
        globals_ = stack_.back();
        stack_.pop_back();
        break;
    default: break;
    }
    return true;
}

bool Parser::HandleLocal(uint8_t tag, uint32_t value, uint8_t size) {
    const LocalUsage usage{value, size == 4, globals_.usagePage};
    switch (tag) {
    case kTagUsage:
        if (locals_.usages.size() >= kMaxUsages) return false;
        locals_.usages.push_back(usage);
        break;
    case kTagUsageMin:
        locals_.usageMin = usage;
        locals_.haveMin = true;
        break;
    case kTagUsageMax:
        locals_.usageMax = usage;
        locals_.haveMax = true;
        break;
    default: break;
    }
    return true;
}

struct CapLists {
    std::vector<HidButtonCaps> buttons;
    std::vector<HidValueCaps> values;
};

void AddCaps(const HidField& f, uint32_t fieldIndex, CapLists& caps) {
    if (f.isButton) {
        HidButtonCaps b;
        b.usagePage = f.usagePage;
        b.reportId = f.reportId;
        b.fieldIndex = fieldIndex;
        if (f.isRange || f.usages.empty()) {
            b.isRange = f.isRange;
            b.usageMin = f.usageMin;
            b.usageMax = f.usageMax;
            caps.buttons.push_back(b);
            return;
        }
        // One capability per Usage item, repeats included.
        for (size_t i = 0; i < f.usages.size(); ++i) {
            b.usagePage = f.usagePages[i];
            b.usageMin = b.usageMax = f.usages[i];
            caps.buttons.push_back(b);
        }
        return;
    }
    HidValueCaps v;
    v.usagePage = f.usagePage;
    v.reportId = f.reportId;
    v.reportSize = f.reportSize;
    v.logicalMin = f.logicalMin;
    v.logicalMax = f.logicalMax;
    v.fieldIndex = fieldIndex;
    if (f.isRange || f.usages.empty()) {
        v.isRange = f.isRange;
        v.usageMin = f.usageMin;
        v.usageMax = f.usageMax;
        v.reportCount = f.reportCount;
        caps.values.push_back(v);
        return;
    }
    // Each listed usage names one element; the last one names all the elements left over.
    const size_t n = std::min<size_t>(f.usages.size(), f.reportCount);
    for (size_t i = 0; i < n; ++i) {
        v.usagePage = f.usagePages[i];
        v.usageMin = v.usageMax = f.usages[i];
        v.reportCount = i + 1 < n ? 1 : f.reportCount - static_cast<uint32_t>(i);
        caps.values.push_back(v);
    }
}

void Parser::Finish(HidReportDescriptor& out) {
    for (size_t ci = 0; ci < collections_.size(); ++ci) {
        HidCollection& c = collections_[ci];
        std::array<CapLists, kReportTypes> caps;
        for (size_t fi = 0; fi < c.fields.size(); ++fi)
            AddCaps(c.fields[fi], static_cast<uint32_t>(fi), caps[TypeIndex(c.fields[fi].type)]);

        std::array<uint16_t, kReportTypes> lengths{};
        for (size_t t = 0; t < kReportTypes; ++t) {
            for (size_t id = 0; id < 256; ++id) {
                if (!idsUsed_[ci][t][id]) continue;
                // One byte more than the data for the report id, present or not.
                const uint64_t bytes = (bits_[t][id] + 7) / 8 + 1;
                lengths[t] = std::max(lengths[t], static_cast<uint16_t>(bytes));
            }
        }
        const auto count = [](size_t n) { return static_cast<uint16_t>(n); };
        c.caps.InputReportByteLength = lengths[0];
        c.caps.OutputReportByteLength = lengths[1];
        c.caps.FeatureReportByteLength = lengths[2];
        c.caps.NumberInputButtonCaps = count(caps[0].buttons.size());
        c.caps.NumberInputValueCaps = count(caps[0].values.size());
        c.caps.NumberOutputButtonCaps = count(caps[1].buttons.size());
        c.caps.NumberOutputValueCaps = count(caps[1].values.size());
        c.caps.NumberFeatureButtonCaps = count(caps[2].buttons.size());
        c.caps.NumberFeatureValueCaps = count(caps[2].values.size());
        c.inputButtonCaps = std::move(caps[0].buttons);
        c.inputValueCaps = std::move(caps[0].values);
    }
    out.collections = std::move(collections_);
}

// Reads `size` bits LSB first, starting `bitPos` bits after the report id byte.
uint32_t ReadBits(const uint8_t* report, uint64_t bitPos, uint32_t size) {
    uint32_t value = 0;
    const uint64_t start = bitPos + 8;
    for (uint32_t i = 0; i < size; ++i) {
        const uint64_t b = start + i;
        value |= static_cast<uint32_t>((report[b / 8] >> (b % 8)) & 1u) << i;
    }
    return value;
}

int64_t SignExtend(uint32_t value, uint32_t size) {
    if (size == 0 || size >= 32) return static_cast<int32_t>(value);
    const uint32_t sign = 1u << (size - 1);
    return (value & sign) ? static_cast<int64_t>(value) - (int64_t{1} << size) : value;
}

// Element value as the field's logical range reads it: signed only when the range goes negative.
int64_t ElementValue(const HidField& f, uint32_t raw) {
    return f.logicalMin < 0 ? SignExtend(raw, f.reportSize) : static_cast<int64_t>(raw);
}

bool FitsReport(const HidField& f, size_t reportLength) {
    const uint64_t endBit = 8 + uint64_t{f.bitOffset} + uint64_t{f.reportSize} * f.reportCount;
    return endBit <= uint64_t{reportLength} * 8;
}

// Element index of the usage in a value field, or -1 when the field does not carry it.
int64_t ElementOf(const HidField& f, uint16_t usagePage, uint16_t usage) {
    if (f.isRange) {
        if (f.usagePage != usagePage || usage < f.usageMin || usage > f.usageMax) return -1;
        const int64_t index = usage - f.usageMin;
        return index < int64_t{f.reportCount} ? index : -1;
    }
    const size_t n = std::min<size_t>(f.usages.size(), f.reportCount);
    for (size_t i = 0; i < n; ++i)
        if (f.usages[i] == usage && f.usagePages[i] == usagePage) return static_cast<int64_t>(i);
    return -1;
}

// Finds the value field element carrying the usage in the report's id and reads it raw.
int32_t FindValue(const HidCollection& c, HidReportType type, uint16_t usagePage, uint16_t usage, const uint8_t* report,
                  size_t reportLength, const HidField** field, uint32_t* raw) {
    if (report == nullptr || reportLength == 0) return kHidStatusInvalidReportLength;
    bool seen = false;
    for (const HidField& f : c.fields) {
        if (f.type != type || f.isButton) continue;
        const int64_t index = ElementOf(f, usagePage, usage);
        if (index < 0) continue;
        seen = true;
        if (f.reportId != report[0]) continue;
        if (!FitsReport(f, reportLength)) return kHidStatusInvalidReportLength;
        *field = &f;
        *raw = ReadBits(report, f.bitOffset + uint64_t(index) * f.reportSize, f.reportSize);
        return kHidStatusSuccess;
    }
    return seen ? kHidStatusIncompatibleReportId : kHidStatusUsageNotFound;
}

}  // namespace

uint16_t HidField::UsageAt(uint32_t index) const {
    if (isRange) {
        const uint32_t u = uint32_t{usageMin} + index;
        return u <= usageMax ? static_cast<uint16_t>(u) : 0;
    }
    if (usages.empty()) return 0;
    return index < usages.size() ? usages[index] : usages.back();
}

uint16_t HidField::PageAt(uint32_t index) const {
    if (isRange || usagePages.empty()) return usagePage;
    return index < usagePages.size() ? usagePages[index] : usagePages.back();
}

bool HidField::HasPage(uint16_t page) const {
    if (isRange || usagePages.empty()) return usagePage == page;
    return std::find(usagePages.begin(), usagePages.end(), page) != usagePages.end();
}

bool HidCollection::HasReportId(uint8_t id) const {
    return std::find(reportIds.begin(), reportIds.end(), id) != reportIds.end();
}

uint32_t HidCollection::MaxUsageListLength(HidReportType type, uint16_t usagePage) const {
    uint32_t total = 0;
    for (const HidField& f : fields) {
        if (f.type != type || !f.isButton || !f.HasPage(usagePage)) continue;
        if (f.isArray) {
            total += f.reportCount;  // every slot may hold a usage of the page
            continue;
        }
        for (uint32_t i = 0; i < f.reportCount; ++i) total += f.PageAt(i) == usagePage ? 1 : 0;
    }
    return total;
}

int32_t HidCollection::GetUsages(HidReportType type, uint16_t usagePage, uint16_t* usages, uint32_t* length,
                                 const uint8_t* report, size_t reportLength) const {
    if (length == nullptr) return kHidStatusBufferTooSmall;
    const uint32_t capacity = usages == nullptr ? 0 : *length;
    if (report == nullptr || reportLength == 0) return kHidStatusInvalidReportLength;

    bool seen = false;
    bool matched = false;
    uint32_t found = 0;
    const auto emit = [&](uint16_t u) {
        if (u == 0) return;
        if (found < capacity) usages[found] = u;
        ++found;
    };
    for (const HidField& f : fields) {
        if (f.type != type || !f.isButton || !f.HasPage(usagePage)) continue;
        seen = true;
        if (f.reportId != report[0]) continue;
        matched = true;
        if (!FitsReport(f, reportLength)) return kHidStatusInvalidReportLength;
        for (uint32_t i = 0; i < f.reportCount; ++i) {
            const uint32_t raw = ReadBits(report, f.bitOffset + uint64_t{i} * f.reportSize, f.reportSize);
            if (!f.isArray) {
                if ((raw & 1u) && f.PageAt(i) == usagePage) emit(f.UsageAt(i));
                continue;
            }
            // Array elements hold usage indices; 0 or out-of-range values mean "no key".
            const int64_t v = ElementValue(f, raw);
            if (v < f.logicalMin || v > f.logicalMax) continue;
            const auto index = static_cast<uint32_t>(v - f.logicalMin);
            if (f.PageAt(index) == usagePage) emit(f.UsageAt(index));
        }
    }
    if (!seen) return kHidStatusUsageNotFound;
    if (!matched) return kHidStatusIncompatibleReportId;
    *length = found;
    return found > capacity ? kHidStatusBufferTooSmall : kHidStatusSuccess;
}

int32_t HidCollection::GetUsageValue(HidReportType type, uint16_t usagePage, uint16_t usage, uint32_t* value,
                                     const uint8_t* report, size_t reportLength) const {
    if (value == nullptr) return kHidStatusBufferTooSmall;
    const HidField* f = nullptr;
    uint32_t raw = 0;
    const int32_t status = FindValue(*this, type, usagePage, usage, report, reportLength, &f, &raw);
    if (status == kHidStatusSuccess) *value = raw;
    return status;
}

int32_t HidCollection::GetScaledUsageValue(HidReportType type, uint16_t usagePage, uint16_t usage, int32_t* value,
                                           const uint8_t* report, size_t reportLength) const {
    if (value == nullptr) return kHidStatusBufferTooSmall;
    const HidField* f = nullptr;
    uint32_t raw = 0;
    const int32_t status = FindValue(*this, type, usagePage, usage, report, reportLength, &f, &raw);
    if (status != kHidStatusSuccess) return status;
    if (f->logicalMin >= f->logicalMax) return kHidStatusBadLogPhyValues;
    const int64_t v = ElementValue(*f, raw);
    if (v < f->logicalMin || v > f->logicalMax) return kHidStatusNullValue;
    int64_t result = v;
    if (f->physicalMin != f->physicalMax) {
        // Both spans reach 2^32, so their product needs more than 64 bits.
        __extension__ typedef __int128 Wide;
        const Wide span = Wide{f->logicalMax} - f->logicalMin;
        const Wide scaled = Wide{v - f->logicalMin} * (Wide{f->physicalMax} - f->physicalMin) / span;
        result = static_cast<int64_t>(f->physicalMin + scaled);
    }
    result = std::clamp<int64_t>(result, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    *value = static_cast<int32_t>(result);
    return kHidStatusSuccess;
}

int ParseReportDescriptor(const uint8_t* data, size_t size, HidReportDescriptor& out) {
    out.collections.clear();
    try {
        Parser parser;
        HidReportDescriptor parsed;
        if (!parser.Run(data, size, parsed)) return 0;
        out = std::move(parsed);
        return 1;
    } catch (...) {
        // Only allocation can throw here; a descriptor we cannot hold is refused like a damaged one.
        out.collections.clear();
        return 0;
    }
}

}  // namespace tavrix
