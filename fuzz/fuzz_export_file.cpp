// libFuzzer target: the exported profile and exported macro files an import reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "macros/macro_library.h"
#include "macros/macro_transfer.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_files.h"
#include "profiles/profile_transfer.h"

namespace {

// Aborts the run so the fuzzer keeps the input: a broken invariant is a finding like a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Whatever the bytes: a profile accepted is one this program would write byte for byte, with
// a safe name, a set, and a blob with its header.
void CheckProfile(std::string_view input) {
    tavrix::ExportedProfile p;
    const tavrix::TransferResult r = tavrix::ParseExportedProfile(input, p);
    if (r != tavrix::TransferResult::Ok) return;
    Check(p.set != nullptr && tavrix::IsSafeProfileName(p.name));
    Check(tavrix::ParseProfileBlob(p.blob, nullptr, 0) == tavrix::kBlobRead);
    Check(tavrix::PackProfile(p) == input);
}

// The bytes as the blob and side file of a profile: what is packed parses back the same.
void CheckRoundTrip(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const tavrix::ProfileSet& set = tavrix::kProfileSets[data[0] % std::size(tavrix::kProfileSets)];
    tavrix::ExportedProfile p;
    p.set = &set;
    p.name = "profile1";
    const size_t blobBytes = std::min(size, tavrix::kMaxExportBlobBytes - tavrix::kProfileBlobHeaderBytes);
    p.blob = tavrix::MakeProfileBlob(data, blobBytes, set.kindCode);
    p.hasSideFile = &set == &tavrix::kMouseDeviceSet;
    if (p.hasSideFile)
        p.sideFile.assign(reinterpret_cast<const char*>(data), std::min(size, tavrix::kMaxExportSideBytes));
    const std::string packed = tavrix::PackProfile(p);
    tavrix::ExportedProfile back;
    Check(tavrix::ParseExportedProfile(packed, back) == tavrix::TransferResult::Ok);
    Check(back.set == p.set && back.name == p.name && back.blob == p.blob && back.sideFile == p.sideFile &&
          back.hasSideFile == p.hasSideFile);
    // Any one byte changed is caught (the checksum, or a field check before it).
    std::string changed = packed;
    changed[data[size - 1] % changed.size()] ^= static_cast<char>(1 + (data[0] % 255));
    Check(tavrix::ParseExportedProfile(changed, back) != tavrix::TransferResult::Ok);
}

// A macro accepted packs to a file that reads back the same macro.
void CheckMacro(std::string_view input) {
    tavrix::ExportedMacro m;
    if (tavrix::ParseExportedMacro(input, m) != tavrix::MacroTransferResult::Ok) return;
    Check(tavrix::IsSafeMacroName(m.name));
    tavrix::ExportedMacro back;
    Check(tavrix::ParseExportedMacro(tavrix::PackMacro(m), back) == tavrix::MacroTransferResult::Ok);
    Check(back.name == m.name && back.loopCount == m.loopCount && back.actions.size() == m.actions.size());
    for (size_t i = 0; i < m.actions.size(); ++i)
        Check(tavrix::formatAction(back.actions[i]) == tavrix::formatAction(m.actions[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckProfile(input);
    CheckRoundTrip(data, size);
    CheckMacro(input);
    return 0;
}
