// A folder of its own for a test: made empty under the system's temporary folder and removed
// with everything in it when the test is done, also what the test made read-only.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tavrix::testing {

class TempFolder {
public:
    explicit TempFolder(std::string_view tag = "tavrix") {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / (std::string(tag) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempFolder() {
        if (m_path.empty()) return;
        // Folders the test closed are opened again first; links are never followed.
        namespace fs = std::filesystem;
        std::error_code ec;
        ::chmod(m_path.c_str(), 0700);
        for (fs::recursive_directory_iterator it(m_path, ec), end; !ec && it != end; it.increment(ec))
            if (it->symlink_status(ec).type() == fs::file_type::directory) ::chmod(it->path().c_str(), 0700);
        fs::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // False when the folder could not be made (Path is then empty).
    bool Valid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    std::string File(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
};

}  // namespace tavrix::testing
