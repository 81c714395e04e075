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

constexpr const char* kSection = "SKINIMAGE";

std::vector<std::string> SystemConfigFolders() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ':');)
        if (!item.empty() && item[0] == '/') out.push_back(item + "/tavrix");
    return out;
}

bool ReadFirstLine(const std::string& path, std::string& value) {
    std::ifstream in(path);
    if (!in) return false;
    std::getline(in, value);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    return true;
}

}  // namespace

std::string MainIniPath() { return UserDataFolder() + "/main.ini"; }

int StoredLanguage() { return ReadIniInt(MainIniPath(), kSection, "LANGUAGE", 0); }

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
    WriteIniString(MainIniPath(), kSection, "LANGUAGE", std::atoi(value.c_str()) == 2020 ? "1" : "0");
}

void ApplyStoredLanguage(ui::Toolkit& toolkit) {
    const LanguageChoice choice = LanguageFor(StoredLanguage());
    toolkit.SetLanguageCode(choice.code);
    toolkit.LoadLanguageFile(choice.file);
    toolkit.ReloadTexts();
}

void SwitchLanguage(ui::Toolkit& toolkit, ui::Window& window, bool chinese) {
    const LanguageChoice choice = LanguageFor(chinese ? 1 : 0);
    toolkit.SetLanguageCode(choice.code);
    toolkit.LoadLanguageFile(choice.file);
    MakeFolders(UserDataFolder());
    WriteIniString(MainIniPath(), kSection, "LANGUAGE", chinese ? "1" : "0");
    // A preset that cannot be written is no reason to keep the old language.
    if (WriteLanguagePreset(chinese ? "2020" : "1010")) LogDebug("写成功！");
    toolkit.ReloadTexts();
    window.Invalidate();
}

std::string StoredBackgroundImage() {
    if (ReadIniInt(MainIniPath(), kSection, "FLAGS", 0) != 1) return {};
    return ReadIniString(MainIniPath(), kSection, "IMAGE", "0");
}

void StoreBackgroundImage(const std::string& image) {
    MakeFolders(UserDataFolder());
    WriteIniString(MainIniPath(), kSection, "FLAGS", "1");
    WriteIniString(MainIniPath(), kSection, "IMAGE", image);
}

}  // namespace tavrix::app
