// Language and background settings.
#include "app/language_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace tavrix::app {
namespace {

// Keeps the interface language and the background image in one section of main.ini, and turns a
// language number into the code and text file the toolkit loads. The number comes from main.ini,
// then from a preset file, then from the environment's locale. MirrorLanguagePreset copies a
// preset into main.ini, so it has to run before ApplyStoredLanguage if the preset is to win.
constexpr const char* kSection = "SKINIMAGE";

// Keeps the order of XDG_CONFIG_DIRS, so an earlier folder's preset wins. Relative entries are
// dropped: "/etc/xdg:conf" gives only "/etc/xdg/tavrix".
std::vector<std::string> SystemConfigFolders() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ':');)
        if (!item.empty() && item[0] == '/') out.push_back(item + "/tavrix");
    return out;
}

// False only if the file cannot be opened. An empty file succeeds with an empty value, which ends
// ReadLanguagePreset's search and maps to setting 0.
bool ReadFirstLine(const std::string& path, std::string& value) {
    std::ifstream in(path);
    if (!in) return false;
    std::getline(in, value);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    return true;
}

}  // namespace

std::string MainIniPath() { return UserDataFolder() + "/main.ini"; }

int StoredLanguage() {
    // The key is read as text first, because an integer read with default 0 could not tell a
    // missing key from a stored 0.
    if (!ReadIniString(MainIniPath(), kSection, "LANGUAGE", "").empty()) {
        const int stored = ReadIniInt(MainIniPath(), kSection, "LANGUAGE", 0);
        return stored == 0 || stored == 1 ? stored : 2;  // anything else is traditional Chinese
    }
    if (std::string preset; ReadLanguagePreset(preset)) return LanguageForPreset(preset);
    return LanguageForLocale(DesktopLocale());
}

int LanguageForLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    // Only these exact names match once codeset and modifier are cut off; a bare "zh" gives 0.
    if (name == "zh_CN" || name == "zh_SG") return 1;
    if (name == "zh_TW" || name == "zh_HK") return 2;
    return 0;
}

std::string DesktopLocale() {
    // An empty variable counts as unset, so the next one is tried.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return {};
}

int LanguageForPreset(const std::string& value) {
    // Text that is not a number becomes 0 here and so falls through to setting 0.
    const int number = std::atoi(value.c_str());
    return number == 2020 ? 1 : number == 3030 ? 2 : 0;
}

const char* PresetForLanguage(int setting) { return setting == 0 ? "1010" : setting == 1 ? "2020" : "3030"; }

LanguageChoice LanguageFor(int setting) {
    if (setting == 0) return {"en", "lan_en.xml"};
    if (setting == 1) return {"cn_zh", "lan_cn.xml"};
    return {"cn_tw", "lan_sn.xml"};
}

bool ReadLanguagePreset(std::string& value) {
    if (ReadFirstLine(ConfigFolder() + "/language", value)) return true;
    for (const std::string& folder : SystemConfigFolders())
        if (ReadFirstLine(folder + "/language", value)) return true;
    return false;
}

bool WriteLanguagePreset(const std::string& value) {
    if (!MakeFolders(ConfigFolder())) return false;
    return WriteFileAtomically(ConfigFolder() + "/language", value + "\n");
}

void MirrorLanguagePreset() {
    std::string value;
    if (!ReadLanguagePreset(value)) {
        LogDebug("读注册表失败了");
        return;
    }
    MakeFolders(UserDataFolder());
    // Replaces whatever main.ini held. SwitchLanguage therefore writes the preset as well: an old
    // preset would undo the user's choice here.
    WriteIniString(MainIniPath(), kSection, "LANGUAGE", std::to_string(LanguageForPreset(value)));
}

void ApplyStoredLanguage(ui::Toolkit& toolkit) {
    const LanguageChoice choice = LanguageFor(StoredLanguage());
    toolkit.SetLanguageCode(choice.code);
    toolkit.LoadLanguageFile(choice.file);
    toolkit.ReloadTexts();
}

void SwitchLanguage(ui::Toolkit& toolkit, ui::Window& window, int setting) {
    // Folded first so that main.ini and the preset agree: 7 is stored as 2 with preset "3030".
    setting = setting == 0 || setting == 1 ? setting : 2;
    const LanguageChoice choice = LanguageFor(setting);
    toolkit.SetLanguageCode(choice.code);
    toolkit.LoadLanguageFile(choice.file);
    MakeFolders(UserDataFolder());
    WriteIniString(MainIniPath(), kSection, "LANGUAGE", std::to_string(setting));
    // A preset that cannot be written is no reason to keep the old language.
    if (WriteLanguagePreset(PresetForLanguage(setting))) LogDebug("写成功！");
    toolkit.ReloadTexts();
    window.Invalidate();
}

std::string StoredBackgroundImage() {
    if (ReadIniInt(MainIniPath(), kSection, "FLAGS", 0) != 1) return {};
    return ReadIniString(MainIniPath(), kSection, "IMAGE", "0");
}

void StoreBackgroundImage(const std::string& image) {
    MakeFolders(UserDataFolder());
    // StoredBackgroundImage ignores IMAGE unless FLAGS is 1, so both are written.
    WriteIniString(MainIniPath(), kSection, "FLAGS", "1");
    WriteIniString(MainIniPath(), kSection, "IMAGE", image);
}

}  // namespace tavrix::app
