// ProfileBlob: the 16-byte header (magic AA 55, kind code at 4) and payload of a profile file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

constexpr size_t kProfileBlobHeaderBytes = 16;
constexpr uint8_t kProfileBlobMagic[2] = {0xAA, 0x55};  // 0x55AA little-endian
constexpr size_t kProfileBlobKindOffset = 4;
// Kind codes of the header.
constexpr uint8_t kBlobKindKeyboard = 1;
constexpr uint8_t kBlobKindMouse = 2;
constexpr uint8_t kBlobKindMousepad = 3;

// Results of ReadProfileBlob and ParseProfileBlob.
constexpr int kBlobRead = 0;      // payload copied
constexpr int kBlobMissing = 1;   // no such file, or it cannot be opened (or is no file)
constexpr int kBlobDamaged = -1;  // wrong magic, or not even a whole header

// Reads the blob at path into buffer (size bytes, the payload size of the set). A file of
// that name in another case is taken when the exact one is missing. Returns:
//   0  read: the first size payload bytes are copied; a shorter payload fills only the
//      front and leaves the rest of the buffer as the caller set it (zeros), extra bytes
//      are ignored; the kind code and the reserved bytes are not checked;
//   1  no such file, or it cannot be opened, or it is not a regular file;
//  -1  bytes 0-1 are not AA 55, or the file ends inside the 16-byte header.
// On 1 and -1 the buffer is not touched.
int ReadProfileBlob(const std::string& path, uint8_t* buffer, size_t size);

// The same check and copy on bytes already in memory: 0 or -1.
int ParseProfileBlob(std::string_view bytes, uint8_t* buffer, size_t size);

// The file contents: header (magic, zeros, kind code, zeros) and size payload bytes.
std::string MakeProfileBlob(const uint8_t* payload, size_t size, uint8_t kindCode);

// Replaces the blob at path (an existing file of that name in another case is the one
// replaced) atomically: a crash leaves the old file or the new one, never a mix. False,
// with the debug text "文件打开失败", when it cannot be written; the old file stays.
bool WriteProfileBlob(const std::string& path, const uint8_t* payload, size_t size, uint8_t kindCode);

// Profile files that could not be read and were moved aside (KeepDamagedFileAside) so that
// no save writes over them, for the window to tell the user once; any thread may note one.
struct KeptAsideFile {
    bool index = false;  // an index file (its list was rebuilt from the blobs), else a blob
    std::string keptAs;  // where the damaged file is now
};
void NoteKeptAside(bool index, const std::string& keptAs);
// The files noted since the last call, oldest first.
std::vector<KeptAsideFile> TakeKeptAsideFiles();

// path itself when it exists, else the first file of its folder whose name matches ignoring
// case, else path unchanged (the spelling a new file gets). Windows-made names come in any
// case, and the program asks for "mpdengdefault.Led" and ".PRO".
std::string ResolveFileIgnoringCase(const std::string& path);

}  // namespace tavrix
