// The interface language and the background image: main.ini, the language preset an
// installer can leave, and switching languages at run time.
#pragma once

#include <string>
#include <string_view>

#include "ui/ui.h"

namespace tavrix::app {

// <user data>/main.ini, section "SKINIMAGE".
std::string MainIniPath();
// The language setting in force: main.ini's LANGUAGE, else the preset's, else the desktop's
// locale (DesktopLocale), so that the very first boxes already speak the user's language.
int StoredLanguage();  // 0, 1 or 2
// The setting a locale name asks for ("zh_TW.UTF-8", "zh_CN"): 1 for zh_CN and zh_SG, 2 for
// zh_TW and zh_HK, 0 for anything else.
int LanguageForLocale(std::string_view locale);
// The locale of messages: the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::string DesktopLocale();
// The setting a preset value stands for: "2020" 1, "3030" 2, anything else 0; and back.
int LanguageForPreset(const std::string& value);
const char* PresetForLanguage(int setting);

struct LanguageChoice {
    const char* code;
    const char* file;
};
// 0 English, 1 simplified Chinese, anything else traditional Chinese.
LanguageChoice LanguageFor(int setting);

// The language preset: a file "language" holding "2020" (simplified Chinese), "3030"
// (traditional Chinese) or "1010" (English), read from the user's config folder, then from
// the system's XDG config folders.
bool ReadLanguagePreset(std::string& value);
bool WriteLanguagePreset(const std::string& value);

// At start: a preset stores its setting (LanguageForPreset) in main.ini; without a preset
// main.ini decides (logged).
void MirrorLanguagePreset();
// Sets the code and loads the file of StoredLanguage().
void ApplyStoredLanguage(ui::Toolkit& toolkit);
// The tray menu's language items (0 English, 1 simplified, 2 traditional Chinese): code,
// file, main.ini, preset, then every text reloaded.
void SwitchLanguage(ui::Toolkit& toolkit, ui::Window& window, int setting);

// main.ini FLAGS/IMAGE: the background image of the main window, empty when not set.
std::string StoredBackgroundImage();
void StoreBackgroundImage(const std::string& image);

}  // namespace tavrix::app
