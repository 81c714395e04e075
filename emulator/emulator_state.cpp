// The emulator's state file: each device's onboard memory as a section of hex lines.
//
//   [ms]
//   model=260d1003          vendor and product id
//   info=...                the information block
//   active=00               the active slot
//   slot0=... .. slot4=...  the settings records
//   default_keys=...  keys=...  macro=...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "emulator/emulated_device.h"
#include "platform/ini_file.h"

namespace tavrix::emu {

namespace {

// Far above any device's state (a mouse with 255 macro units needs about 70 KB).
constexpr size_t kMaxStateFile = 4u << 20;

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes two lower-case digits per byte, high half first, so 0x0A becomes "0a". The reserve leaves
// one character spare for the newline that AppendLine adds.
void AppendHex(std::string& out, const uint8_t* data, size_t size) {
    out.reserve(out.size() + 2 * size + 1);
    for (size_t i = 0; i < size; ++i) {
        out += kHexDigits[data[i] >> 4];
        out += kHexDigits[data[i] & 0x0F];
    }
}

void AppendLine(std::string& out, const char* key, const uint8_t* data, size_t size) {
    out += key;
    out += '=';
    AppendHex(out, data, size);
    out += '\n';
}

// Returns -1 for anything that is not a hex digit, which DecodeHex turns into a failure. Upper
// case is accepted on reading although AppendHex writes lower case only.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Empty text decodes to an empty vector and counts as success, so callers that need a certain
// length must check it themselves. On failure the output may already be resized and partly filled,
// so it must not be used.
bool DecodeHex(std::string_view text, std::vector<uint8_t>& out) {
    if (text.size() % 2 != 0) return false;
    out.resize(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // The shift binds tighter than the or, so the digits '2' and '6' give 2 << 4 | 6 = 0x26.
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

template <size_t N>
bool DecodeHexExact(std::string_view text, std::array<uint8_t, N>& out) {
    // Decoding goes through a temporary so that the target array changes only when the text is
    // valid hex of exactly N bytes.
    std::vector<uint8_t> bytes;
    if (!DecodeHex(text, bytes) || bytes.size() != N) return false;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}

// Carriage returns are stripped as well, so a file with CRLF line ends reads the same. The result
// is a view into the caller's text and lives no longer than that text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// One section while it is read: it applies only when complete and undamaged.
struct Section {
    bool known = false;  // a device tag we know
    bool damaged = false;
    DeviceKind kind = DeviceKind::Mouse;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    DeviceMemory memory;
    // Compared with kAllKeys once the section ends, which is how a section cut short is told from
    // a whole one.
    unsigned seen = 0;  // bit per required key
};

// The five slot records take bits 3 to 7 (kSlot0 << 4 is 1 << 7), so the table keys start at bit 8
// and kAllKeys is 0x7FF. A sixth slot would run into kDefaultKeys, so the later bits must move if
// kSlotCount grows.
enum Key : unsigned {
    kModel = 1u << 0,
    kInfo = 1u << 1,
    kActive = 1u << 2,
    kSlot0 = 1u << 3,  // .. kSlot0 << 4
    kDefaultKeys = 1u << 8,
    kKeys = 1u << 9,
    kMacro = 1u << 10,
    kAllKeys = (1u << 11) - 1,
};

// Stores one value in the section and records that its key was present. A repeated key overwrites
// the earlier value, but damage once noted stays noted, so a later good line does not rescue the
// section.
void ReadKey(Section& s, std::string_view key, std::string_view value) {
    bool ok = true;
    unsigned bit = 0;
    if (key == "model") {
        std::vector<uint8_t> ids;
        ok = DecodeHex(value, ids) && ids.size() == 4;
        if (ok) {
            // The ids are stored high byte first, as SerializeState writes them: "260d1003" gives
            // vendor 0x260d and product 0x1003.
            s.vendorId = static_cast<uint16_t>(ids[0] << 8 | ids[1]);
            s.productId = static_cast<uint16_t>(ids[2] << 8 | ids[3]);
        }
        bit = kModel;
    } else if (key == "info") {
        ok = DecodeHexExact(value, s.memory.info);
        bit = kInfo;
    } else if (key == "active") {
        std::vector<uint8_t> active;
        // The range check matters because the number selects one of the kSlotCount records; "05"
        // is rejected when there are five slots.
        ok = DecodeHex(value, active) && active.size() == 1 && active[0] < kSlotCount;
        if (ok) s.memory.activeSlot = active[0];
        bit = kActive;
    } else if (key.size() == 5 && key.substr(0, 4) == "slot" && key[4] >= '0' &&
               key[4] < static_cast<char>('0' + kSlotCount)) {
        const size_t k = static_cast<size_t>(key[4] - '0');
        // A record whose byte 0 is not its slot number is not one this firmware wrote.
        ok = DecodeHexExact(value, s.memory.slots[k]) && s.memory.slots[k][0] == k;
        // For "slot3" k is 3 and the bit is 1 << 6.
        bit = kSlot0 << k;
    } else if (key == "default_keys") {
        // The three tables differ in length between models, so only the hex is checked here. Apply
        // compares the lengths with those of the real device.
        ok = DecodeHex(value, s.memory.defaultKeys);
        bit = kDefaultKeys;
    } else if (key == "keys") {
        ok = DecodeHex(value, s.memory.keyArea);
        bit = kKeys;
    } else if (key == "macro") {
        ok = DecodeHex(value, s.memory.macroArea);
        bit = kMacro;
    } else {
        // Returning here skips both the damage flag and the seen bits, so an extra key neither
        // spoils a section nor helps to complete it.
        return;  // unknown keys are left for newer versions
    }
    if (!ok) s.damaged = true;
    s.seen |= bit;
}

// Applies a finished section to every device of its model whose memory has the same sizes.
void Apply(const Section& s, const std::vector<EmulatedDevice*>& devices, std::set<EmulatedDevice*>& restored) {
    // All or nothing: one bad value or one missing key keeps the whole section from the device, so
    // it never runs on a mixture of restored and factory memory.
    if (!s.known || s.damaged || s.seen != kAllKeys) return;
    for (EmulatedDevice* device : devices) {
        if (!device) continue;
        const DeviceModel& model = device->Model();
        if (model.kind != s.kind || model.vendorId != s.vendorId || model.productId != s.productId) continue;
        // SetMemory takes sizes as given, so this comparison is what keeps a table of the wrong
        // length out of the device. A mouse set up with another macro capacity, for example, is
        // skipped and keeps its present memory.
        const DeviceMemory current = device->Memory();
        if (current.defaultKeys.size() != s.memory.defaultKeys.size() ||
            current.keyArea.size() != s.memory.keyArea.size() || current.macroArea.size() != s.memory.macroArea.size())
            continue;
        device->SetMemory(s.memory);
        // A set, so that a device matched by two sections of the same text is counted once; the
        // later section's memory is the one that stays.
        restored.insert(device);
    }
}

}  // namespace

std::string SerializeState(const std::vector<const EmulatedDevice*>& devices) {
    std::string out = "# Tavrix emulator state: the onboard memory of each emulated device\n";
    for (const EmulatedDevice* device : devices) {
        if (!device) continue;
        const DeviceModel& model = device->Model();
        // One snapshot serves the whole section, so its lines agree with each other even if the
        // device handles frames meanwhile.
        const DeviceMemory m = device->Memory();
        out += '[';
        out += DevicePrefix(model.kind);
        out += "]\n";
        const uint8_t ids[4] = {static_cast<uint8_t>(model.vendorId >> 8), static_cast<uint8_t>(model.vendorId & 0xFF),
                                static_cast<uint8_t>(model.productId >> 8),
                                static_cast<uint8_t>(model.productId & 0xFF)};
        AppendLine(out, "model", ids, sizeof ids);
        AppendLine(out, "info", m.info.data(), m.info.size());
        AppendLine(out, "active", &m.activeSlot, 1);
        for (size_t k = 0; k < kSlotCount; ++k) {
            const std::string key = "slot" + std::to_string(k);
            AppendLine(out, key.c_str(), m.slots[k].data(), m.slots[k].size());
        }
        AppendLine(out, "default_keys", m.defaultKeys.data(), m.defaultKeys.size());
        AppendLine(out, "keys", m.keyArea.data(), m.keyArea.size());
        AppendLine(out, "macro", m.macroArea.data(), m.macroArea.size());
    }
    return out;
}

int ApplyState(std::string_view text, const std::vector<EmulatedDevice*>& devices, bool* damaged) {
    std::set<EmulatedDevice*> restored;
    // Its known flag is false, so stray keys before the first header are never applied, though a
    // malformed line there still counts as damage.
    Section section;  // lines before the first section belong to none
    bool anyDamage = false;
    // Closes the current section. It runs at each header and once more after the loop, since the
    // last section has no header behind it. Missing keys count as damage only for a known tag.
    const auto finish = [&] {
        anyDamage = anyDamage || section.damaged || (section.known && section.seen != kAllKeys);
        Apply(section, devices, restored);
    };
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // A last line without a newline is still processed: find gives npos and the rest of the
        // text is consumed, which also ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            finish();
            section = Section{};
            // An unknown tag leaves known false, so the lines that follow are read but reach no
            // device.
            section.known = ParseDeviceTag(line.substr(1, line.size() - 2), section.kind);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            section.damaged = true;
            continue;
        }
        ReadKey(section, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
    finish();
    if (damaged) *damaged = anyDamage;
    return static_cast<int>(restored.size());
}

bool SaveStateFile(const std::string& path, const std::vector<const EmulatedDevice*>& devices) {
    if (path.empty()) return false;
    const std::string text = SerializeState(devices);
    // The temporary file sits beside the target, so the rename stays within one file system and
    // replaces the old file in one step. mkstemp fills in the X characters in place, so temp then
    // holds the real name.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the data, in which case the loop goes on from there. A
        // result of 0 is treated as failure, as the loop would otherwise never end.
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the final name pointing
    // at incomplete contents.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left so that it runs even after an earlier failure and the descriptor is
    // not leaked.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself survives a crash only once the folder is on disk too.
    const size_t slash = path.rfind('/');
    // "state" gives ".", "/state" gives "/" and "run/state" gives "run".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place by now, so failing to open or sync the folder does not fail
    // the save.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

int LoadStateFile(const std::string& path, const std::vector<EmulatedDevice*>& devices) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened, as on a first run, is not damage: nothing is moved or printed
    // and the devices keep their memory.
    if (fd < 0) return 0;
    std::string text;
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // Checked before appending, so the text held in memory never exceeds the limit.
        if (text.size() + static_cast<size_t>(n) > kMaxStateFile) {
            ok = false;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    bool damaged = !ok;
    // Text that was not read whole is not applied at all, and damaged then stays true. Otherwise
    // ApplyState overwrites the flag, and good sections are restored even when others are damaged.
    const int restored = ok ? ApplyState(text, devices, &damaged) : 0;
    if (damaged) {
        // Kept for a look, never written over by the next save; the devices it could not
        // restore start from their factory memory, and the user is told so.
        const std::string aside = KeepDamagedFileAside(path);
        std::fprintf(stderr,
                     "tavrix: the emulator state file %s is damaged; %s, and the devices it could not restore start "
                     "from factory memory\n",
                     path.c_str(), aside.empty() ? "it could not be moved aside" : ("it was kept as " + aside).c_str());
    }
    return restored;
}

}  // namespace tavrix::emu
