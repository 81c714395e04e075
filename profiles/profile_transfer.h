// Exported profiles: one file holding a profile's blob and side file, written and taken back.
//
// The file is binary, little-endian:
//
//   offset  size  field
//   0       8     magic "TAVRIXPF"
//   8       2     format version, 1
//   10      1     device kind code of the blob header (1 keyboard, 2 mouse, 3 mousepad)
//   11      1     profile class (0 device, 1 light, 2 keys)
//   12      1     flags: bit 0 a side file follows the blob; the other bits are 0
//   13      1     reserved, 0
//   14      2     name length N, 1..kMaxExportNameBytes
//   16      4     blob length B, kProfileBlobHeaderBytes..kMaxExportBlobBytes
//   20      4     side-file length S, 0..kMaxExportSideBytes (0 without the flag)
//   24      N     the profile's name (UTF-8, a safe profile name)
//   24+N    B     the blob file, byte for byte (its own header included)
//   24+N+B  S     the side file, byte for byte
//   end-4   4     CRC-32 (IEEE 802.3) of every byte before it
//
// Binary rather than text: the blob must come back byte for byte, the lengths make a cut
// file show at once, and the checksum catches damage inside it; an INI file with base64
// would need a second decoder and inherits the INI rules (trimming, first key wins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "profiles/profile_set.h"

namespace tavrix {

constexpr char kExportMagic[8] = {'T', 'A', 'V', 'R', 'I', 'X', 'P', 'F'};
constexpr uint16_t kExportVersion = 1;
constexpr size_t kExportHeaderBytes = 24;
constexpr size_t kExportChecksumBytes = 4;
constexpr size_t kMaxExportNameBytes = 200;
constexpr size_t kMaxExportBlobBytes = 65536;
constexpr size_t kMaxExportSideBytes = 65536;
constexpr uint8_t kExportFlagSideFile = 1;
// What a file chooser offers for exported profiles.
constexpr const char* kExportExtension = ".tavrixprofile";

// Results of parsing, exporting and importing.
enum class TransferResult : int {
    Ok = 0,
    NoSuchProfile,  // export: no profile of that name in the set; its blob missing
    ReadFailed,     // a file could not be read
    WriteFailed,    // a file could not be written; what was there is intact
    Damaged,        // not an exported profile, or cut or changed since it was written
    WrongSet,       // an exported profile of another set than the one asked for
    UnsafeName,     // the name cannot be a profile's (see IsSafeProfileName)
    NameTaken,      // a profile of the set has the name and replacing was not asked
    ListFull,       // the set holds kMaxProfileCount profiles already
};

// One sentence for the user, in English (the command-line tool's messages).
const char* TransferMessage(TransferResult result);
// The language key of the window's message box for a result.
const char* TransferMessageKey(TransferResult result, bool exporting);

struct ExportedProfile {
    const ProfileSet* set = nullptr;
    std::string name;
    std::string blob;
    bool hasSideFile = false;
    std::string sideFile;
};

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
uint32_t Crc32(std::string_view bytes);

// The file's bytes; the caller gives a safe name and a blob with its header.
std::string PackProfile(const ExportedProfile& profile);
// Takes the file apart and checks every field: Ok, Damaged (with `why` saying which check
// failed) or UnsafeName. Nothing of `out` is to be used unless Ok.
TransferResult ParseExportedProfile(std::string_view bytes, ExportedProfile& out, std::string* why = nullptr);

// The set named "ms-device", "ms-light", "ms-keys", "kb-device", "kb-light", "kb-keys" or
// "mp-light" (ignoring case); null for anything else. SetName gives the name back.
const ProfileSet* ProfileSetByName(std::string_view name);
const char* SetName(const ProfileSet& set);

// Entry of the set whose name matches ignoring case; -1 when none.
int FindProfileEntry(const ProfileSet& set, std::string_view name);

// Writes the profile `name` of the set (its blob and, for a mouse device profile, its side
// file when it has one) into one file at path, atomically.
TransferResult ExportProfile(const ProfileSet& set, std::string_view name, const std::string& path);

struct ImportOutcome {
    TransferResult result = TransferResult::Ok;
    std::string why;                  // for Damaged: which check failed
    std::string name;                 // the profile's name in the set
    int entry = -1;                   // its entry in the set's list
    bool replaced = false;            // an existing profile of that name was overwritten
    const ProfileSet* set = nullptr;  // the file's set
};

// Takes an exported profile into its set under `name` (empty: the name the file carries).
// `expected`, when given, must be the file's set. A name a profile of the set has already
// is refused unless `replace`; then that profile's blob and side file are overwritten (a
// file without a side file removes the profile's). A new profile becomes the last entry
// (count, name, link "0"); its blob and side file are written before the index names it.
ImportOutcome ImportProfile(const std::string& path, const ProfileSet* expected, std::string_view name, bool replace);
// The same from bytes already read (the file chooser's file, tests).
ImportOutcome ImportProfileBytes(std::string_view bytes, const ProfileSet* expected, std::string_view name,
                                 bool replace);

}  // namespace tavrix
