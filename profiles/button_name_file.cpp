// The mouse device profile's side file: slider positions, report rate and button names.
#include "profiles/button_name_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_set.h"

namespace tavrix {

// Reads and writes a profile's settings as text values in an ini file. The path is worked out
// once, at construction, and its being empty is the one sign of an unusable name or folder. The
// typed getters and setters pick a section and key, with numbers stored as decimal text; no value
// is cached, so each getter goes back to the file.
ButtonNameFile::ButtonNameFile(std::string_view profileName) : m_name(profileName), m_path(PathFor(profileName)) {}

std::string ButtonNameFile::PathFor(std::string_view profileName) {
    std::string fileName(profileName);
    fileName += "name.ini";
    // The suffix can mask a bad name: ".." becomes "..name.ini", so the bare name is tested as
    // well as the joined one.
    if (!IsSafeFileName(profileName) || !IsSafeFileName(fileName)) return std::string();
    const std::string folder = DeviceFolder(DeviceKind::Mouse);
    if (folder.empty()) return std::string();
    // Joined without a separator, so the folder string has to end in a slash.
    return ResolveFileIgnoringCase(folder + fileName);
}

std::string ButtonNameFile::Where() const {
    return m_path.empty() ? DeviceFolder(DeviceKind::Mouse) + m_name + "name.ini" : m_path;
}

bool ButtonNameFile::Exists() const {
    struct stat st {};
    return !m_path.empty() && ::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int ButtonNameFile::MouseSpeed() const {
    // The default, 100, lies outside the slider's 0-10, so a missing key can't be mistaken for a
    // stored position.
    return m_path.empty() ? kSliderNotSet : ReadIniInt(m_path, kMouseSpeedSection, kSideFileSelectKey, kSliderNotSet);
}

bool ButtonNameFile::SetMouseSpeed(int position) {
    return Write(kMouseSpeedSection, kSideFileSelectKey, std::to_string(position));
}

int ButtonNameFile::DoubleClick() const {
    return m_path.empty() ? kSliderNotSet : ReadIniInt(m_path, kDoubleClickSection, kSideFileSelectKey, kSliderNotSet);
}

bool ButtonNameFile::SetDoubleClick(int position) {
    return Write(kDoubleClickSection, kSideFileSelectKey, std::to_string(position));
}

int ButtonNameFile::UsbRate() const {
    // The number depends on the variant: rate code 2 is stored as 3 in the full one and as 2 in
    // the reduced one. UsbRateCode turns it back into the code.
    return m_path.empty() ? kUsbRateReadDefault
                          : ReadIniInt(m_path, kUsbRateSection, kSideFileSelectKey, kUsbRateReadDefault);
}

bool ButtonNameFile::SetUsbRate(int value) { return Write(kUsbRateSection, kSideFileSelectKey, std::to_string(value)); }

std::string ButtonNameFile::KeyName(int button) const { return Read(kKeyNameSection, std::to_string(button), "0"); }

bool ButtonNameFile::SetKeyName(int button, std::string_view name) {
    return Write(kKeyNameSection, std::to_string(button), name);
}

std::string ButtonNameFile::Read(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    if (m_path.empty()) return std::string(defaultValue);
    return ReadIniString(m_path, section, key, defaultValue);
}

bool ButtonNameFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    return !m_path.empty() && WriteIniString(m_path, section, key, value);
}

bool ButtonNameFile::Remove() {
    if (m_path.empty()) return false;
    // A file that was never written counts as removed. The path is kept, so a later Write can
    // create the file again.
    return ::unlink(m_path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace tavrix
