// Vendor and product ids read from interface paths, so foreign interfaces are skipped
// without opening them.
#include <cstdint>
#include <cstring>

#include "device/hid_device.h"
#include "platform/ascii.h"

namespace tavrix {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number the way scanf's %x does (blanks, sign, optional 0x), wrapping
// into 32 bits; 0 when no digit follows.
uint32_t ScanHex(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    uint32_t value = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) value = value * 16u + static_cast<uint32_t>(d);
    return negative ? 0u - value : value;
}

// Finds `marker` ignoring case; null when absent.
const char* FindMarker(const char* path, const char* marker) {
    const size_t n = std::strlen(marker);
    for (const char* p = path; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && ascii::Lower(p[i]) == marker[i]) ++i;
        if (i == n) return p;
    }
    return nullptr;
}

bool HexRun(const char* p, int count) {
    for (int i = 0; i < count; ++i)
        if (HexDigit(p[i]) < 0) return false;
    return true;
}

// The last "BBBB:VVVV:PPPP.N" name in a Linux sysfs path (the HID device nearest the node,
// which matters when one HID device sits on another, as behind a receiver).
const char* FindLinuxHidName(const char* path) {
    const char* found = nullptr;
    const size_t len = std::strlen(path);
    for (size_t i = 0; i + 15 <= len; ++i) {
        const char* p = path + i;
        if (HexRun(p, 4) && p[4] == ':' && HexRun(p + 5, 4) && p[9] == ':' && HexRun(p + 10, 4) && p[14] == '.' &&
            HexDigit(p[15]) >= 0 && (i == 0 || path[i - 1] == '/'))
            found = p;
    }
    return found;
}

uint16_t IdFromPath(const char* path, const char* marker, size_t linuxOffset) {
    if (!path) return 0;
    if (const char* m = FindMarker(path, marker))
        return static_cast<uint16_t>(ScanHex(m + std::strlen(marker)) & 0xFFFFu);
    if (const char* name = FindLinuxHidName(path)) return static_cast<uint16_t>(ScanHex(name + linuxOffset) & 0xFFFFu);
    return 0;
}

}  // namespace

uint16_t VendorIdFromPath(const char* path) { return IdFromPath(path, "vid_", 5); }
uint16_t ProductIdFromPath(const char* path) { return IdFromPath(path, "pid_", 10); }

}  // namespace tavrix
