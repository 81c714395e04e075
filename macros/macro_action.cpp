// Parsing and formatting of macro action lines.
#include "macros/macro_action.h"

#include <vector>

namespace tavrix {

// The cap comes before the narrowing, so a long 64-bit wait cannot wrap round to a short one. 1000
// ms is 0x3E8: low byte 232, high byte 3, which Delay() reads back as 232 + 256 * 3.
void MacroAction::SetDelay(uint64_t ms) {
    const uint32_t d = ms > kMaxMacroDelay ? kMaxMacroDelay : static_cast<uint32_t>(ms);
    delayLow = static_cast<uint8_t>(d & 0xFF);
    delayHigh = static_cast<uint8_t>(d >> 8);
}

int64_t ReadDecimal(std::string_view text) {
    constexpr int64_t kLimit = int64_t{1} << 40;  // far beyond any field, far below overflow
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    // At most one sign is taken; a second one is not a digit, so "--5" reads 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    // Once the limit is reached, further digits are stepped over but not added, so value stays
    // below 2^44.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < kLimit) value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;
    return negative ? -value : value;
}

std::optional<MacroAction> parseAction(std::string_view line) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string_view::npos; start = comma + 1)
        parts.push_back(line.substr(start, comma - start));
    parts.push_back(line.substr(start));
    if (parts.size() < 6) return std::nullopt;
    const size_t n = parts.size();
    // The mask keeps the low eight bits: 300 reads 44 and -1 reads 255.
    auto byte = [](std::string_view t) { return static_cast<uint8_t>(ReadDecimal(t) & 0xFF); };
    MacroAction a;
    a.name = std::string(parts[n - 1]);
    a.down = static_cast<uint16_t>(ReadDecimal(parts[n - 2]) & 0xFFFF);
    a.code = byte(parts[n - 3]);
    a.event = byte(parts[n - 4]);
    a.delayHigh = byte(parts[n - 5]);
    a.delayLow = byte(parts[0]);  // commas beyond five leave their text to the first field
    return a;
}

// parseAction gives the same action back only while the name has no comma, because it takes the
// name from after the last one.
std::string formatAction(const MacroAction& a) {
    return std::to_string(a.delayLow) + ',' + std::to_string(a.delayHigh) + ',' + std::to_string(a.event) + ',' +
           std::to_string(a.code) + ',' + std::to_string(a.down) + ',' + a.name;
}

}  // namespace tavrix
