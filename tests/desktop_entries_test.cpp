// What desktop entries say of their applications' icons, and which entry a program finds.
#include "platform/desktop_entries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace tavrix {
namespace {

// Guards the reading of one entry: the icon, the program of TryExec or else Exec (past an
// "env" that sets variables, quoting as the shell reads it), a valid StartupWMClass; no
// entry where there is nothing to show or the entry is no application's.
TEST(DesktopEntries, WhatAnEntrySays) {
    const std::string head = "[Desktop Entry]\nType=Application\nName=A\n";
    const struct {
        std::string text;
        bool entry;
        DesktopEntry expected;
    } cases[] = {
        {head + "Exec=/usr/bin/game --full %U\nIcon=game\n", true, {"game", "/usr/bin/game", ""}},
        {head + "TryExec=game-bin\nExec=game\nIcon=/opt/game/icon.png\nStartupWMClass=Game\n",
         true,
         {"/opt/game/icon.png", "game-bin", "Game"}},
        {head + "Exec=env LANG=C GDK_BACKEND=x11 \"/opt/my game/run\" -x\nIcon=g\n",
         true,
         {"g", "/opt/my game/run", ""}},
        {head + "Exec=\"unclosed\nIcon=g\n", true, {"g", "", ""}},
        {head + "Icon=g\nStartupWMClass=bad/class\n", true, {"g", "", ""}},
        {head + "Exec=game\nIcon=g\nIcon[de]=h\n", true, {"g", "game", ""}},
        {head + "Exec=game\n", false, {}},
        {head + "Exec=game\nIcon=\n", false, {}},
        {head + "Exec=game\nIcon=icons/game.png\n", false, {}},  // relative to nothing
        {head + "Exec=game\nIcon=g\nHidden=true\n", false, {}},
        {"[Desktop Entry]\nType=Link\nURL=https://example.org\nIcon=g\n", false, {}},
        {"[Other]\nType=Application\nIcon=g\n", false, {}},
        {"Icon=g\n", false, {}},
        {"\xff\xfe[Desktop Entry]\n", false, {}},
        {"", false, {}},
        {head + "Icon=g\n" + std::string(70000, '#'), false, {}},  // beyond any real entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        const DesktopEntry untouched{"unchanged", "", ""};
        DesktopEntry entry = untouched;
        EXPECT_EQ(ReadDesktopEntry(c.text, entry), c.entry);
        EXPECT_EQ(entry, c.entry ? c.expected : untouched);
    }
}

// Guards which entry a program finds: the id or StartupWMClass for a class or app id
// without regard to case, then the full path of Exec, then its file name alone, then the file
// name of a full path; the first entry of an id wins.
TEST(DesktopEntries, WhichEntryAProgramFinds) {
    DesktopIcons icons;
    icons.Add("org.example.Game", {"game-icon", "/usr/games/game", ""});
    icons.Add("editor", {"editor-icon", "edit", "EditorWindow"});
    icons.Add("org.example.game", {"second", "", ""});  // the same id again
    icons.Add("other", {"other-icon", "/opt/other/bin/edit", ""});
    const struct {
        ForegroundProgram program;
        std::string icon;
    } cases[] = {
        {{"", "org.example.game"}, "game-icon"},
        {{"", "ORG.EXAMPLE.GAME"}, "game-icon"},
        {{"", "editorwindow"}, "editor-icon"},
        {{"/usr/games/game", ""}, "game-icon"},
        {{"/opt/other/bin/edit", ""}, "other-icon"},  // the full path before the file name
        {{"/usr/bin/edit", ""}, "editor-icon"},
        {{"/usr/bin/edit", "unknown"}, "editor-icon"},
        {{"/usr/lib/game/game", ""}, "game-icon"},  // the file of a launcher's full path
        {{"/usr/bin/Edit", ""}, ""},
        {{"", "unknown"}, ""},
        {{"", ""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(icons.IconOf(c.program), c.icon) << c.program.path << " " << c.program.appId;
}

// Guards the folders read: $XDG_DATA_HOME before $XDG_DATA_DIRS, ids of entries in
// sub-folders joined with '-', and files that are not entries passed over.
TEST(DesktopEntries, LoadedFromTheDataFolders) {
    testing::TempFolder folder("tavrix-entries");
    auto write = [&](const std::string& path, const std::string& icon) {
        std::filesystem::create_directories(std::filesystem::path(folder.File(path)).parent_path());
        std::ofstream(folder.File(path)) << "[Desktop Entry]\nType=Application\nName=A\nIcon=" << icon << "\n";
    };
    write("home/applications/game.desktop", "from-home");
    write("system/applications/game.desktop", "from-system");
    write("system/applications/kde/konsole.desktop", "konsole-icon");
    write("system/applications/notes.txt", "not-an-entry");
    const std::string oldHome = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string oldDirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    ::setenv("XDG_DATA_HOME", folder.File("home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", ("relative:" + folder.File("system")).c_str(), 1);
    const DesktopIcons icons = DesktopIcons::Load();
    EXPECT_EQ(icons.IconOf({"", "game"}), "from-home");
    EXPECT_EQ(icons.IconOf({"", "kde-konsole"}), "konsole-icon");
    EXPECT_EQ(icons.IconOf({"", "notes"}), "");
    for (const auto& [name, old] : {std::pair{"XDG_DATA_HOME", oldHome}, std::pair{"XDG_DATA_DIRS", oldDirs}})
        if (old.empty())
            ::unsetenv(name);
        else
            ::setenv(name, old.c_str(), 1);
}

}  // namespace
}  // namespace tavrix
