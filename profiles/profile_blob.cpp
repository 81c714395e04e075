// Reading and atomic writing of profile blobs, with names matched ignoring case.
#include "profiles/profile_blob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace tavrix {
namespace {

// Opens path for reading only when it is a regular file; O_NONBLOCK so that a FIFO put in
// place of a blob cannot hang the program.
int OpenRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to limit bytes; a read error ends the data where it happened.
std::string ReadUpTo(int fd, size_t limit) {
    std::string data(limit, '\0');
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, data.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    return data;
}

}  // namespace

std::string ResolveFileIgnoringCase(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    const std::string found = FindFileIgnoringCase(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
    return found.empty() ? path : found;
}

namespace {
std::mutex g_keptAsideLock;
std::vector<KeptAsideFile> g_keptAside;
}  // namespace

void NoteKeptAside(bool index, const std::string& keptAs) {
    LogDebug("profile: %s could not be read and was kept aside", keptAs.c_str());
    const std::lock_guard<std::mutex> hold(g_keptAsideLock);
    g_keptAside.push_back(KeptAsideFile{index, keptAs});
}

std::vector<KeptAsideFile> TakeKeptAsideFiles() {
    const std::lock_guard<std::mutex> hold(g_keptAsideLock);
    std::vector<KeptAsideFile> taken;
    taken.swap(g_keptAside);
    return taken;
}

int ParseProfileBlob(std::string_view bytes, uint8_t* buffer, size_t size) {
    if (bytes.size() < kProfileBlobHeaderBytes || static_cast<uint8_t>(bytes[0]) != kProfileBlobMagic[0] ||
        static_cast<uint8_t>(bytes[1]) != kProfileBlobMagic[1]) {
        return kBlobDamaged;
    }
    const size_t available = std::min(size, bytes.size() - kProfileBlobHeaderBytes);
    if (available > 0 && buffer) std::memcpy(buffer, bytes.data() + kProfileBlobHeaderBytes, available);
    return kBlobRead;
}

int ReadProfileBlob(const std::string& path, uint8_t* buffer, size_t size) {
    if (path.empty()) return kBlobMissing;
    const int fd = OpenRegularFile(ResolveFileIgnoringCase(path));
    if (fd < 0) return kBlobMissing;
    // Only what the set's payload needs: an oversized file costs no more than a right one.
    std::string bytes;
    try {
        bytes = ReadUpTo(fd, kProfileBlobHeaderBytes + size);
    } catch (...) {
        ::close(fd);
        return kBlobMissing;
    }
    ::close(fd);
    return ParseProfileBlob(bytes, buffer, size);
}

std::string MakeProfileBlob(const uint8_t* payload, size_t size, uint8_t kindCode) {
    std::string bytes(kProfileBlobHeaderBytes + size, '\0');
    bytes[0] = static_cast<char>(kProfileBlobMagic[0]);
    bytes[1] = static_cast<char>(kProfileBlobMagic[1]);
    bytes[kProfileBlobKindOffset] = static_cast<char>(kindCode);
    if (size > 0 && payload) std::memcpy(bytes.data() + kProfileBlobHeaderBytes, payload, size);
    return bytes;
}

bool WriteProfileBlob(const std::string& path, const uint8_t* payload, size_t size, uint8_t kindCode) {
    bool ok = false;
    if (!path.empty()) {
        try {
            ok = WriteFileAtomically(ResolveFileIgnoringCase(path), MakeProfileBlob(payload, size, kindCode));
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) LogDebug("文件打开失败");
    return ok;
}

}  // namespace tavrix
