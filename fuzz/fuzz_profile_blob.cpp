// libFuzzer target: profile blob parsing, index reading and the index rewrite of a delete.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "profiles/profile_set.h"

namespace {

// Aborts the run so the fuzzer keeps the input: a broken invariant is a finding like a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr uint8_t kUntouched = 0xA5;

// Whatever the bytes: 0 or -1; -1 exactly for a missing header or magic, and then the buffer
// is untouched; 0 copies the payload's first bytes and leaves the rest as it was.
void CheckBlob(std::string_view input, size_t size) {
    std::vector<uint8_t> buffer(size, kUntouched);
    const int result = tavrix::ParseProfileBlob(input, buffer.data(), size);
    const bool valid = input.size() >= tavrix::kProfileBlobHeaderBytes && static_cast<uint8_t>(input[0]) == 0xAA &&
                       static_cast<uint8_t>(input[1]) == 0x55;
    Check(result == (valid ? tavrix::kBlobRead : tavrix::kBlobDamaged));
    const size_t copied = valid ? std::min(size, input.size() - tavrix::kProfileBlobHeaderBytes) : 0;
    Check(copied == 0 || std::memcmp(buffer.data(), input.data() + 16, copied) == 0);
    Check(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(copied), buffer.end(),
                      [](uint8_t b) { return b == kUntouched; }));
}

void CheckIndex(const tavrix::IniFile& index, uint8_t pick) {
    using namespace tavrix;
    for (const ProfileSet& set : kProfileSets) {
        const std::vector<std::string> names = ProfileNames(index, set);
        const int n = ProfileCount(index, set);
        Check(n >= 0 && n <= kMaxProfileCount && names.size() == static_cast<size_t>(n));
        Check(SelectedProfile(index, set) >= 0);
        for (int k = 0; k < std::min(n, 8); ++k) {
            const ProfileLink link = ProfileLinkOf(index, set, k);
            Check(link.path.size() >= link.programName.size() &&
                  link.path.compare(link.path.size() - link.programName.size(), std::string::npos, link.programName) ==
                      0);
            Check(link.programName.find_first_of("/\\") == std::string::npos);
            Check(!link.pathWithoutSeparator || link.flag != 0);
        }

        // A delete leaves the others in order, one fewer, and no other set's list changes;
        // a number outside the list changes nothing.
        if (n > 64) continue;
        IniFile edited = index;
        const int k = n == 0 ? 0 : pick % (n + 1);
        if (!RemoveProfileFromIndex(edited, set, k)) {
            Check(k >= n && edited == index);
            continue;
        }
        std::vector<std::string> expected = names;
        expected.erase(expected.begin() + k);
        Check(ProfileNames(edited, set) == expected);
        Check(!edited.HasKey(set.nameSection, std::to_string(n - 1)));
        for (const ProfileSet& other : kProfileSets) {
            if (std::string_view(other.nameSection) == set.nameSection ||
                std::string_view(other.countSection) == set.countSection) {
                continue;
            }
            Check(ProfileNames(edited, other) == ProfileNames(index, other));
        }
        // What is written reads back the same.
        Check(IniFile::FromText(edited.ToText()) == edited);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const size_t payload :
         {size_t{0}, size_t{8}, tavrix::kSettingsRecordBytes, tavrix::kKeyTableBytes, tavrix::kMouseDevicePayload,
          tavrix::kKeyboardLightPayload, tavrix::kKeyboardDevicePayload}) {
        CheckBlob(input, payload);
    }

    // The bytes as a payload: what is made is read back unchanged.
    const uint8_t kind = size > 0 ? data[0] : 0;
    const std::string blob = tavrix::MakeProfileBlob(data, size, kind);
    std::vector<uint8_t> back(size, 0);
    Check(tavrix::ParseProfileBlob(blob, back.data(), size) == tavrix::kBlobRead);
    Check(size == 0 || std::memcmp(back.data(), data, size) == 0);
    Check(static_cast<uint8_t>(blob[tavrix::kProfileBlobKindOffset]) == kind);

    CheckIndex(tavrix::IniFile::FromText(input), size > 0 ? data[size - 1] : 0);
    return 0;
}
