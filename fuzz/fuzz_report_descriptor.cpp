// libFuzzer target: report descriptor parsing, then decoding reports made of the same bytes.
#include "device/hid_report_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A report of `length` bytes carrying `id`, filled cyclically from the fuzz input.
std::vector<uint8_t> MakeReport(const uint8_t* data, size_t size, size_t length, uint8_t id) {
    std::vector<uint8_t> report(length == 0 ? 1 : length);
    for (size_t i = 0; i < report.size(); ++i) report[i] = size == 0 ? 0 : data[(i * 7 + 3) % size];
    report[0] = id;
    return report;
}

void Decode(const tavrix::HidCollection& c, const std::vector<uint8_t>& report) {
    uint16_t usages[64];
    // Every call walks all fields; probing a bounded number keeps each run quick.
    const size_t probed = c.fields.size() < 16 ? c.fields.size() : 16;
    for (size_t i = 0; i < probed; ++i) {
        const tavrix::HidField& f = c.fields[i];
        // The field's own page and the page of its last usage, which a Usage Page item
        // between its Usage items may have changed.
        for (const uint16_t page : {f.usagePage, f.PageAt(f.reportCount - 1)}) {
            uint32_t length = sizeof(usages) / sizeof(usages[0]);
            const int32_t status = c.GetUsages(f.type, page, usages, &length, report.data(), report.size());
            // Never more usages than the longest list the collection announces for the page.
            if (status == tavrix::kHidStatusSuccess && length > c.MaxUsageListLength(f.type, page)) __builtin_trap();
            uint32_t none = 0;
            c.GetUsages(f.type, page, nullptr, &none, report.data(), report.size());
        }
        // Probe the field's first and last usages and one usage past its range.
        const uint16_t probes[] = {f.UsageAt(0), f.UsageAt(f.reportCount - 1), f.usageMax,
                                   static_cast<uint16_t>(f.usageMax + 1)};
        for (const uint16_t u : probes) {
            uint32_t raw = 0;
            int32_t scaled = 0;
            c.GetUsageValue(f.type, f.usagePage, u, &raw, report.data(), report.size());
            c.GetScaledUsageValue(f.type, f.usagePage, u, &scaled, report.data(), report.size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tavrix::HidReportDescriptor d;
    if (!tavrix::ParseReportDescriptor(data, size, d)) return 0;
    for (const tavrix::HidCollection& c : d.collections) {
        const size_t lengths[] = {c.caps.InputReportByteLength, c.caps.OutputReportByteLength,
                                  c.caps.FeatureReportByteLength};
        for (const uint8_t id : c.reportIds) {
            for (const size_t length : lengths) {
                Decode(c, MakeReport(data, size, length, id));
                // A report one byte short must be refused, never read past its end.
                if (length > 1) Decode(c, MakeReport(data, size, length - 1, id));
            }
        }
        // An empty report and a null one.
        Decode(c, {});
        c.GetUsageValue(tavrix::HidReportType::Input, 0, 0, nullptr, nullptr, 0);
    }
    return 0;
}
