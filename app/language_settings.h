// The interface language and the background image: main.ini, the language preset an
// installer can leave, and switching languages at run time.
#pragma once

#include <string>

#include "ui/ui.h"

namespace tavrix::app {

// <user data>/main.ini, section "SKINIMAGE".
std::string MainIniPath();
int StoredLanguage();  // LANGUAGE, 0 when missing

struct LanguageChoice {
    const char* code;
    const char* file;
};
// 0 English, 1 simplified Chinese, anything else traditional Chinese.
LanguageChoice LanguageFor(int setting);

// The language preset: a file "language" holding "2020" (simplified Chinese) or "1010"
// (English), read from the user's config folder, then from the system's XDG config folders.
bool ReadLanguagePreset(std::string& value);
bool WriteLanguagePreset(const std::string& value);

// At start: a preset of 2020 stores LANGUAGE 1 in main.ini, any other number 0; without a
// preset main.ini decides (logged).
void MirrorLanguagePreset();
// Sets the code and loads the file of main.ini's LANGUAGE.
void ApplyStoredLanguage(ui::Toolkit& toolkit);
// The tray menu's language items: code, file, main.ini, preset, then every text reloaded.
void SwitchLanguage(ui::Toolkit& toolkit, ui::Window& window, bool chinese);

// main.ini FLAGS/IMAGE: the background image of the main window, empty when not set.
std::string StoredBackgroundImage();
void StoreBackgroundImage(const std::string& image);

}  // namespace tavrix::app
