// INI files read and written with the rules of the Windows private-profile functions.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrix {

// The settings and index files. Reading follows GetPrivateProfileString/-Int:
// - sections and keys match ignoring ASCII case; the first occurrence of a section or key wins;
// - keys and values are trimmed of blanks, and a value wrapped in one pair of matching quotes
//   ('x' or "x") is returned without them;
// - lines break at LF, CR or CRLF; a leading UTF-8 BOM is skipped; other bytes are kept as
//   they are (the files are UTF-8 without BOM).
// Nothing readable is thrown away: comments, lines that are not "key=value" and lines before
// the first section are kept in place and written back, only blank lines are not (one blank
// line separates sections on write). New sections and keys go after the existing ones.
// Written files are plain "[Section]\nkey=value\n" with LF line ends.
class IniFile {
public:
    IniFile() = default;
    // Loads path; a missing file gives an empty one. A file that exists but cannot be read
    // (permissions, a folder, too big) also gives an empty one, with LoadFailed() set.
    explicit IniFile(std::string path);

    // Parses text as the contents of a file; the result has no path, so Save() fails.
    static IniFile FromText(std::string_view text);
    // The file as Save() would write it.
    std::string ToText() const;

    const std::string& Path() const { return m_path; }
    // The file was there but unreadable: Save() refuses so that it is not overwritten with
    // only what was set since.
    bool LoadFailed() const { return m_loadFailed; }

    bool HasSection(std::string_view section) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
    // Leading decimal digits with an optional sign ("12abc" is 12, saturating at the int
    // limits). A missing key or an empty value gives defaultValue; a value that does not
    // start with a number gives 0, as GetPrivateProfileInt does.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

    // Creates the section and key as needed. The value is stored with CR and LF replaced by
    // spaces (so it cannot start a new key or section) and trimmed; a value wrapped in
    // matching quotes gets one more pair so that it reads back unchanged. False (nothing
    // changed) for a name the file cannot hold: an empty key, a key with '=' or starting with
    // '[', ';' or '#', an empty section, a section with ']', and either with CR or LF.
    bool SetString(std::string_view section, std::string_view key, std::string_view value);
    bool SetInt(std::string_view section, std::string_view key, int value);
    // Remove every occurrence (duplicates too); true when something was removed.
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

    // What key-by-key writes of the change from before to after do to this file: the keys
    // whose values differ (or are new) are set, in after's order, and the keys after no
    // longer has are removed; every other key, section and line stays as it is here.
    void ApplyChanges(const IniFile& before, const IniFile& after);

    // Key names of the section in file order, each once, spelled as in the file.
    std::vector<std::string> Keys(std::string_view section) const;
    // Keys of the section with their values as GetString gives them, in file order, each key
    // once (the first wins): one pass for readers of long sections.
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;
    // Section names in file order, each once, spelled as in the file.
    std::vector<std::string> Sections() const;

    // Writes to Path() atomically: a temporary file in the same folder is written, flushed
    // to disk and renamed over the target, then the folder is flushed. On failure the old
    // file is left as it was and the result is false.
    bool Save();
    // Same, to path; on success path becomes Path().
    bool SaveAs(const std::string& path);

    // Same contents (sections, keys, values, kept lines); the path does not count.
    bool operator==(const IniFile& other) const;

private:
    struct Line {
        bool isKey = false;
        std::string key;    // empty for a kept line
        std::string value;  // the value, or the whole kept line
        bool operator==(const Line&) const = default;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
        bool operator==(const Section&) const = default;
    };

    void Parse(std::string_view text);
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    const std::string* FindRawValue(std::string_view section, std::string_view key) const;

    std::string m_path;
    bool m_loadFailed = false;
    std::vector<std::string> m_preamble;  // lines before the first section
    std::vector<Section> m_sections;
};

// Key-by-key access like the Windows calls: each one loads the file (and writes it back).
std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view defaultValue = {});
int ReadIniInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue);
// Read-modify-write with an atomic save; false when the file could not be read or written,
// or the name is refused (see IniFile::SetString). Writers in this process take turns.
bool WriteIniString(const std::string& path, std::string_view section, std::string_view key, std::string_view value);

// Atomically replaces path with contents (temporary file, fsync, rename, fsync of the
// folder); false and the old file intact on failure, no temporary file left, and the failure
// logged with the file and the system's reason. Shared with other writers of small files.
bool WriteFileAtomically(const std::string& path, std::string_view contents);

// Moves a file that could not be read out of the way under path + ".damaged" (then
// ".damaged.1", ".damaged.2" …, never over an existing file) so that nothing writes over it:
// the new name, or empty when it could not be moved.
std::string KeepDamagedFileAside(const std::string& path);

// The write(2) behind every atomic file write, so that tests can make the disk fill up or a
// write stop after any number of bytes. Null puts write(2) back. Change it only while no
// file is being written. For programs a test runs as processes of their own: with
// TAVRIX_TEST_FULL_DISK set to a folder, every atomic write of a file in it or below it
// fails with ENOSPC, as on a full disk.
using FileWriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void SetFileWriteFunction(FileWriteFunction write);

}  // namespace tavrix
