// Exported profiles: packing, checking and taking back the one-file form of a profile.
#include "profiles/profile_transfer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <zlib.h>

#include "platform/ascii.h"
#include "platform/ini_file.h"
#include "profiles/button_name_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_files.h"
#include "profiles/profile_index.h"

namespace tavrix {
namespace {

// Turns a profile into one self-contained byte string and back. Export looks the name up in the
// index, gathers the blob and, for the mouse device set, the button-name side file, and packs them
// behind a header with a checksum at the end. Import runs the other way: the bytes are parsed and
// checked in full, then the index is locked, the name is settled, the files are written and a new
// entry is added last. Sets are identified by their address in kProfileSets throughout, so copies
// of a set do not work here.
constexpr const char* kSetNames[] = {"ms-device", "ms-light", "ms-keys", "kb-device",
                                     "kb-light",  "kb-keys",  "mp-light"};
// Only the count is checked here. The order must follow kProfileSets as well, since SetName and
// ProfileSetByName pair the two arrays by position: index 3 is "kb-device" and kKeyboardDeviceSet.
static_assert(std::size(kSetNames) == std::size(kProfileSets));

// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12. Get reads the same
// order back.
void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Does no bounds check: at + width must lie inside bytes, and width may be at most 4. The cast
// through uint8_t keeps a byte such as 0xFF from being sign-extended over the higher bytes.
uint32_t Get(std::string_view bytes, size_t at, size_t width) {
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    return v;
}

bool IsMouseDevice(const ProfileSet& set) { return &set == &kMouseDeviceSet; }

// Reads a whole file of at most limit bytes; false when it is missing, unreadable or larger.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& out) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (static_cast<unsigned long long>(st.st_size) > limit) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The size is tested again because the file can grow between the stat and the read.
    return !in.bad() && out.size() <= limit;
}

// lstat also reports a symbolic link whose target is gone. ExportProfile then fails on reading it
// instead of leaving the side file out silently.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

ImportOutcome Refused(TransferResult result, std::string why = {}) {
    ImportOutcome out;
    out.result = result;
    out.why = std::move(why);
    return out;
}

}  // namespace

const char* TransferMessage(TransferResult result) {
    switch (result) {
    case TransferResult::Ok: return "done";
    case TransferResult::NoSuchProfile: return "no such profile in that set, or it has no blob yet";
    case TransferResult::ReadFailed: return "the file could not be read";
    case TransferResult::WriteFailed: return "a file could not be written; what was there is unchanged";
    case TransferResult::Damaged: return "the file is not an exported profile, or it is damaged";
    case TransferResult::WrongSet: return "the file holds a profile of another set";
    case TransferResult::UnsafeName:
        return "the name cannot be a profile name (empty, over 200 bytes, a separator, '..', a leading dot "
               "or blank, or a control character)";
    case TransferResult::NameTaken: return "a profile of that name exists (--replace overwrites it)";
    case TransferResult::ListFull: return "the set holds as many profiles as it can";
    }
    return "unknown result";
}

// Several results share a text: a file of the wrong set reads as damaged, while read and write
// failures and a full list fall to the general failure of the direction given by exporting.
const char* TransferMessageKey(TransferResult result, bool exporting) {
    switch (result) {
    case TransferResult::Ok: return exporting ? "profile_export_done" : "profile_import_done";
    case TransferResult::Damaged:
    case TransferResult::WrongSet: return "profile_import_damaged";
    case TransferResult::UnsafeName: return "profile_name_invalid";
    case TransferResult::NameTaken: return "profile_import_name_taken";
    case TransferResult::NoSuchProfile: return "profile_export_no_blob";
    default: return exporting ? "profile_export_failed" : "profile_import_failed";
    }
}

uint32_t Crc32(std::string_view bytes) {
    // crc32_z takes the length as size_t, where crc32 takes a narrower type. The inner call with
    // Z_NULL yields the starting value.
    const uLong crc = crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    return static_cast<uint32_t>(crc);
}

// The fixed header puts the version at offset 8, kind code at 10, class at 11, flags at 12, a zero
// byte at 13 and the three lengths at 14, 16 and 20, so the name starts at 24. A mouse device
// profile with a 4-byte name, its 592-byte blob (16 + 576) and no side file packs to 24 + 4 + 592
// + 4 = 624 bytes. ParseExportedProfile reads these same offsets, so both must change together.
std::string PackProfile(const ExportedProfile& p) {
    std::string out(kExportMagic, sizeof kExportMagic);
    Put16(out, kExportVersion);
    out += static_cast<char>(p.set ? p.set->kindCode : 0);
    out += static_cast<char>(p.set ? static_cast<uint8_t>(p.set->profileClass) : 0);
    out += static_cast<char>(p.hasSideFile ? kExportFlagSideFile : 0);
    out += '\0';
    // The lengths are narrowed without a check here, so the caller must bound them. ExportProfile
    // does so through IsSafeProfileName and the limits it gives ReadSmallFile.
    Put16(out, static_cast<uint16_t>(p.name.size()));
    Put32(out, static_cast<uint32_t>(p.blob.size()));
    Put32(out, static_cast<uint32_t>(p.hasSideFile ? p.sideFile.size() : 0));
    out += p.name;
    out += p.blob;
    if (p.hasSideFile) out += p.sideFile;
    // The checksum is computed before Put32 appends it, so it covers the header and all contents
    // but not itself.
    Put32(out, Crc32(out));
    return out;
}

// A Damaged result leaves out untouched, since it is filled only after the last of those checks.
// UnsafeName is different: out is then complete, which lets ImportProfileBytes carry on under
// another name.
TransferResult ParseExportedProfile(std::string_view bytes, ExportedProfile& out, std::string* why) {
    auto damaged = [why](const char* what) {
        if (why) *why = what;
        return TransferResult::Damaged;
    };
    // This comes first because the fixed-offset reads below rely on at least a whole header being
    // there.
    if (bytes.size() < kExportHeaderBytes + kExportChecksumBytes) return damaged("shorter than its header");
    if (std::memcmp(bytes.data(), kExportMagic, sizeof kExportMagic) != 0)
        return damaged("no exported profile (magic)");
    if (Get(bytes, 8, 2) != kExportVersion) return damaged("a format version this program does not know");
    const uint8_t kindCode = static_cast<uint8_t>(bytes[10]);
    const uint8_t profileClass = static_cast<uint8_t>(bytes[11]);
    const uint8_t flags = static_cast<uint8_t>(bytes[12]);
    if ((flags & ~kExportFlagSideFile) != 0 || bytes[13] != 0) return damaged("unknown flags");
    const size_t nameBytes = Get(bytes, 14, 2);
    const size_t blobBytes = Get(bytes, 16, 4);
    const size_t sideBytes = Get(bytes, 20, 4);
    if (blobBytes < kProfileBlobHeaderBytes || blobBytes > kMaxExportBlobBytes)
        return damaged("blob length out of range");
    // The flag with a length of 0 is valid and stands for an empty side file. That differs from no
    // side file: import writes an empty file for the first and deletes an existing one for the
    // second.
    if (sideBytes > kMaxExportSideBytes || (sideBytes != 0 && !(flags & kExportFlagSideFile)))
        return damaged("side-file length out of range");
    if (nameBytes > kMaxExportNameBytes) return damaged("name length out of range");
    // Each length is bounded above, so the sum cannot wrap.
    if (bytes.size() != kExportHeaderBytes + nameBytes + blobBytes + sideBytes + kExportChecksumBytes)
        return damaged("its length does not match the lengths it records (cut or extended)");
    const size_t crcAt = bytes.size() - kExportChecksumBytes;
    if (Get(bytes, crcAt, 4) != Crc32(bytes.substr(0, crcAt))) return damaged("checksum mismatch");

    const ProfileSet* set = nullptr;
    // Kind code and class together name at most one row of the table, so the loop needs no early
    // exit. Kind code 3 with the device class matches none, as the mousepad has only a light set.
    for (const ProfileSet& s : kProfileSets)
        if (s.kindCode == kindCode && static_cast<uint8_t>(s.profileClass) == profileClass) set = &s;
    if (!set) return damaged("a device kind and class of no profile set");
    const bool side = (flags & kExportFlagSideFile) != 0;
    if (side && !IsMouseDevice(*set)) return damaged("a side file for a set that keeps none");
    const std::string_view blob = bytes.substr(kExportHeaderBytes + nameBytes, blobBytes);
    // No target buffer is given because only the verdict matters here; the blob itself is passed
    // on byte for byte.
    if (ParseProfileBlob(blob, nullptr, 0) != kBlobRead) return damaged("the blob inside has no profile header");

    out.set = set;
    out.name.assign(bytes.substr(kExportHeaderBytes, nameBytes));
    out.blob.assign(blob);
    out.hasSideFile = side;
    out.sideFile.assign(bytes.substr(kExportHeaderBytes + nameBytes + blobBytes, sideBytes));
    // The name is judged last so that a file with damaged contents is reported as damaged, not as
    // badly named.
    if (!IsSafeProfileName(out.name)) {
        if (why) *why = "unsafe name";
        return TransferResult::UnsafeName;
    }
    return TransferResult::Ok;
}

const ProfileSet* ProfileSetByName(std::string_view name) {
    for (size_t i = 0; i < std::size(kSetNames); ++i)
        if (ascii::SameName(name, kSetNames[i])) return &kProfileSets[i];
    return nullptr;
}

// The position comes from pointer subtraction, so set must be an element of kProfileSets; a copy
// would give a meaningless index.
const char* SetName(const ProfileSet& set) { return kSetNames[static_cast<size_t>(&set - kProfileSets)]; }

namespace {

// Works on values the caller has already read, so a caller holding the index searches the same
// state it goes on to use. The first match counts, and -1 means none.
int EntryIn(const IniFile& index, const ProfileSet& set, std::string_view name) {
    const std::vector<std::string> names = ProfileNames(index, set);
    for (size_t k = 0; k < names.size(); ++k)
        if (ascii::SameName(names[k], name)) return static_cast<int>(k);
    return -1;
}

}  // namespace

int FindProfileEntry(const ProfileSet& set, std::string_view name) {
    // The index object is gone when this returns, so the number is a snapshot that a later change
    // can outdate. ImportProfileBytes therefore searches again under its own lock.
    return EntryIn(ProfileIndex(set.kind, ProfileIndex::Use::Read).Values(), set, name);
}

TransferResult ExportProfile(const ProfileSet& set, std::string_view name, const std::string& path) {
    const ProfileIndex index(set.kind);  // the name and the blob read as one
    const int k = EntryIn(index.Values(), set, name);
    if (k < 0) return TransferResult::NoSuchProfile;
    ExportedProfile p;
    p.set = &set;
    // The spelling in the index replaces the caller's, as the blob and the side file are found by
    // it.
    p.name = ProfileName(index.Values(), set, k);
    if (!IsSafeProfileName(p.name)) return TransferResult::UnsafeName;
    // A missing, unreadable or oversized blob all end as NoSuchProfile, the result whose message
    // also covers a profile without a blob.
    if (!ReadSmallFile(ProfileBlobPath(set, p.name), kMaxExportBlobBytes, p.blob)) return TransferResult::NoSuchProfile;
    if (ParseProfileBlob(p.blob, nullptr, 0) != kBlobRead) return TransferResult::Damaged;
    if (IsMouseDevice(set)) {
        const std::string side = ButtonNameFile::PathFor(p.name);
        // An absent side file is normal and just leaves the flag clear, but one that exists and
        // cannot be read stops the export, so button names are not lost unnoticed.
        if (FileExists(side)) {
            if (!ReadSmallFile(side, kMaxExportSideBytes, p.sideFile)) return TransferResult::ReadFailed;
            p.hasSideFile = true;
        }
    }
    return WriteFileAtomically(path, PackProfile(p)) ? TransferResult::Ok : TransferResult::WriteFailed;
}

ImportOutcome ImportProfile(const std::string& path, const ProfileSet* expected, std::string_view name, bool replace) {
    std::string bytes;
    // A file longer than the longest exported profile is refused before it is read whole.
    constexpr size_t kLongest = kExportHeaderBytes + kMaxExportNameBytes + kMaxExportBlobBytes + kMaxExportSideBytes +
                                kExportChecksumBytes;
    struct stat st {};
    // This test decides the result: ReadSmallFile would refuse an overlong file too, but as
    // ReadFailed instead of Damaged. When stat fails, the read below reports it.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > kLongest)
        return Refused(TransferResult::Damaged, "longer than any exported profile");
    if (!ReadSmallFile(path, kLongest, bytes)) return Refused(TransferResult::ReadFailed);
    return ImportProfileBytes(bytes, expected, name, replace);
}

ImportOutcome ImportProfileBytes(std::string_view bytes, const ProfileSet* expected, std::string_view name,
                                 bool replace) {
    ExportedProfile p;
    std::string why;
    const TransferResult parsed = ParseExportedProfile(bytes, p, &why);
    // A file whose own name is unsafe may still come in under a name the caller gives.
    if (parsed != TransferResult::Ok && !(parsed == TransferResult::UnsafeName && !name.empty()))
        return Refused(parsed, why);
    // Comparing addresses is enough because the parser returns a pointer into kProfileSets. A null
    // expected accepts a profile of whichever set the file names.
    if (expected && expected != p.set) return Refused(TransferResult::WrongSet);
    const ProfileSet& set = *p.set;
    const std::string wanted = name.empty() ? p.name : std::string(name);
    if (!IsSafeProfileName(wanted)) return Refused(TransferResult::UnsafeName, "unsafe name");

    // The name is checked and claimed under the index's lock, before any file is written:
    // an import refused for its name changes nothing, and two imports never both take one.
    ProfileIndex index(set.kind);
    if (!index.Held()) return Refused(TransferResult::WriteFailed, "the profile index stayed locked");
    ImportOutcome out;
    out.set = &set;
    const int existing = EntryIn(index.Values(), set, wanted);
    if (existing >= 0 && !replace) {
        out.result = TransferResult::NameTaken;
        // The caller gets the name and number of the profile in the way, in the index's spelling,
        // which may differ in case from the wanted one.
        out.name = ProfileName(index.Values(), set, existing);
        out.entry = existing;
        return out;
    }
    // An existing profile keeps its own spelling of the name (its blob is found by it).
    out.name = existing >= 0 ? ProfileName(index.Values(), set, existing) : wanted;
    // The name may now come from the index instead of the caller, so it is tested again before
    // paths are built from it.
    if (!IsSafeProfileName(out.name)) return Refused(TransferResult::UnsafeName, "unsafe name");
    // Only a new profile needs room; replacing one works in a full list too.
    if (existing < 0 && ProfileCount(index.Values(), set) >= kMaxProfileCount) return Refused(TransferResult::ListFull);

    // Files first: an index never names a profile whose data were not written.
    const std::string blobPath = ProfileBlobPath(set, out.name);
    if (blobPath.empty() || !WriteFileAtomically(blobPath, p.blob)) return Refused(TransferResult::WriteFailed);
    if (IsMouseDevice(set)) {
        const std::string sidePath = ButtonNameFile::PathFor(out.name);
        if (sidePath.empty()) return Refused(TransferResult::WriteFailed);
        if (p.hasSideFile) {
            if (!WriteFileAtomically(sidePath, p.sideFile)) return Refused(TransferResult::WriteFailed);
        } else if (::unlink(sidePath.c_str()) != 0 && errno != ENOENT) {
            return Refused(TransferResult::WriteFailed);
        }
    }
    // An imported key table's keyboard model is not known: a stale one must not pass for it.
    if (existing >= 0) {
        if (set.keyModelSection)
            index.Change([&](IniFile& file) { return SetProfileKeyModel(file, set, existing, KeyTableModel{}); });
        out.entry = existing;
        out.replaced = true;
        return out;
    }
    int entry = -1;
    bool takenMeanwhile = false;
    // The names are read again from the file that Change hands over, and the callback gives up if
    // the name has appeared there or the list is full. Its false return alone could not tell a
    // taken name from a failed write, hence the separate flag.
    const bool stored = index.Change([&](IniFile& file) {
        const std::vector<std::string> names = ProfileNames(file, set);
        for (const std::string& n : names)
            if (ascii::SameName(n, out.name)) takenMeanwhile = true;
        const int n = static_cast<int>(names.size());
        if (takenMeanwhile || n >= kMaxProfileCount) return false;
        // Entries are numbered from 0, so the count is the next free key: with three profiles, "0"
        // to "2", the new one becomes "3" and the count 4.
        const std::string key = std::to_string(n);
        entry = n;
        // Whatever model the index may still hold under this number is cleared, so the new entry
        // does not inherit it.
        if (set.keyModelSection) SetProfileKeyModel(file, set, n, KeyTableModel{});
        return file.SetInt(set.countSection, "count", n + 1) && file.SetString(set.nameSection, key, out.name) &&
               file.SetString(set.linkSection, key, "0");
    });
    // Tested before stored, because a taken name makes stored false as well and would otherwise be
    // reported as a write failure.
    if (takenMeanwhile) return Refused(TransferResult::NameTaken);
    if (!stored) return Refused(TransferResult::WriteFailed);
    out.entry = entry;
    return out;
}

}  // namespace tavrix
