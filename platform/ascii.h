// ASCII case folding for names: control names, INI sections and keys, file names.
#pragma once

#include <string>
#include <string_view>

namespace tavrix::ascii {

// Only A-Z fold: names never follow the locale's rules.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Lowered(std::string_view s) {
    std::string lowered(s);
    for (char& c : lowered) c = Lower(c);
    return lowered;
}

// Whether two names are the same without regard to ASCII case.
constexpr bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace tavrix::ascii
