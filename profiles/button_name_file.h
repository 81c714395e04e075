// ButtonNameFile: the side file of a mouse device profile ("<name>name.ini" in the mouse folder).
#pragma once

#include <string>
#include <string_view>

#include "platform/variant.h"

namespace tavrix {

// Sections and keys of the side file.
constexpr const char* kMouseSpeedSection = "MOUSESPEED";  // pointer-speed slider, "0"-"10"
constexpr const char* kDoubleClickSection = "DBCLICK";    // double-click slider, "0"-"10"
constexpr const char* kUsbRateSection = "USBRATE";        // report rate, see below
constexpr const char* kSideFileSelectKey = "select";
constexpr const char* kKeyNameSection = "KEYNAME";  // keys "2"-"7": button names
constexpr const char* kMacroSetSection = "MACROSET";
constexpr const char* kMacroNameKey = "MACRONAME";
constexpr const char* kEndStyleKey = "ENDSTYLE";

// "Not set" values the readers default to.
constexpr int kSliderNotSet = 100;
constexpr int kUsbRateNotSet = 0;
// USBRATE: the full variant keeps the slider position "1"-"4" (125, 250, 500, 1000 Hz) and
// reads "0", not set, when it is missing; the reduced variant keeps the rate code "0"-"3",
// the device's own rate byte, and reads "2" (500 Hz) when it is missing.
constexpr int kUsbRate1000Hz = 4;  // the full variant's position of 1000 Hz
constexpr int kUsbRateReadDefault = kReducedVariant ? 2 : kUsbRateNotSet;
// The stored value of rate code 0..3, and the code of a stored value (-1 for none).
constexpr int StoredUsbRate(int code) { return kReducedVariant ? code : code + 1; }
constexpr int UsbRateCode(int stored) {
    const int code = kReducedVariant ? stored : stored - 1;
    return code >= 0 && code <= 3 ? code : -1;
}
// The buttons the file names.
constexpr int kFirstNamedButton = 2;
constexpr int kLastNamedButton = 7;

class ButtonNameFile {
public:
    // The file of the mouse device profile named profileName. A name that is not a safe file
    // name gives a file with no path: it reads the defaults and refuses every write.
    explicit ButtonNameFile(std::string_view profileName);

    // DeviceFolder(mouse) + profileName + "name.ini", the existing spelling when only the
    // case differs; empty for an unsafe name.
    static std::string PathFor(std::string_view profileName);

    const std::string& Path() const { return m_path; }
    // What a message names: the path, or for an unsafe name the folder and the file name as
    // they stand (nothing is ever written there).
    std::string Where() const;
    bool Exists() const;

    // Pointer-speed and double-click slider positions, kSliderNotSet when not set.
    int MouseSpeed() const;
    bool SetMouseSpeed(int position);
    int DoubleClick() const;
    bool SetDoubleClick(int position);
    // The stored report rate as the variant codes it, kUsbRateReadDefault when not set.
    int UsbRate() const;
    bool SetUsbRate(int value);
    // Display name of mouse button 2-7; "0" means the default name.
    std::string KeyName(int button) const;
    bool SetKeyName(int button, std::string_view name);

    // Any key, for the macro settings of a button and what later pages keep here.
    std::string Read(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // The first write of any key creates the file; every write replaces it atomically.
    bool Write(std::string_view section, std::string_view key, std::string_view value);

    // Deletes the file; true when it is gone afterwards.
    bool Remove();

private:
    std::string m_name;
    std::string m_path;
};

}  // namespace tavrix
