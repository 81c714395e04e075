// Folder lookup: documents via XDG user dirs, data/config/installation folders, file names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "tests/support/temp_folder.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

// Gives each test a fake home and restores the variables the functions read.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ASSERT_TRUE(m_folder.Valid());
        m_root = m_folder.Path();
        m_home = m_root + "/home";
        fs::create_directories(m_home + "/.config");
        ::setenv("HOME", m_home.c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    void WriteUserDirs(const std::string& folder, const std::string& text) {
        fs::create_directories(folder);
        std::ofstream(folder + "/user-dirs.dirs", std::ios::binary) << text;
    }
    static void Touch(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
    }

    static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "TAVRIX_DATA_DIR", "TAVRIX_INSTALL_DIR"};
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
    testing::TempFolder m_folder{"tavrix-paths"};
    std::string m_root, m_home;
};

// Guards the parsing of user-dirs.dirs: $HOME expansion, absolute paths, quoting and escapes,
// the last line winning, and the fall-back to ~/Documents for anything invalid.
TEST_F(PathsTest, DocumentsFromUserDirs) {
    struct Case {
        const char* text;      // nullptr: no file
        const char* expected;  // relative to the fake home when it does not start with '/'
    };
    const Case cases[] = {
        {nullptr, "Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "Dokumente"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR = \"$HOME/Docs/\"\n", "Docs"},
        {"XDG_DOCUMENTS_DIR=\"/srv/papers/\"\n", "/srv/papers"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", ""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", ""},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", "Documents"},
        {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", "Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My\\ \\\"Docs\\\"\"\n", "My \"Docs\""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/One\"\nXDG_DOCUMENTS_DIR=\"$HOME/Two\"\n", "Two"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/One\"\nXDG_DOCUMENTS_DIR=\"bad\"\n", "One"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", "Documents"},
        {"XDG_DOCUMENTS_DIR_OLD=\"$HOME/Old\"\n", "Documents"},
        {"XDG_DOCUMENTS_DIR=$HOME/Bare # comment\n", "Bare"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Crlf\"\r\n", "Crlf"},
    };
    for (const Case& c : cases) {
        fs::remove(m_home + "/.config/user-dirs.dirs");
        if (c.text) WriteUserDirs(m_home + "/.config", c.text);
        const std::string expected = c.expected[0] == '/' ? std::string(c.expected)
                                     : c.expected[0] == 0 ? m_home
                                                          : m_home + "/" + c.expected;
        EXPECT_EQ(DocumentsFolder(), expected) << (c.text ? c.text : "(no file)");
    }
}

// Guards the choice of the configuration folder: an absolute XDG_CONFIG_HOME is used (for
// user-dirs.dirs too), a relative one is ignored as XDG requires.
TEST_F(PathsTest, ConfigHomeChoice) {
    EXPECT_EQ(ConfigFolder(), m_home + "/.config/tavrix");
    const std::string xdg = m_root + "/xdg";
    WriteUserDirs(xdg, "XDG_DOCUMENTS_DIR=\"$HOME/FromXdg\"\n");
    ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    EXPECT_EQ(ConfigFolder(), xdg + "/tavrix");
    EXPECT_EQ(DocumentsFolder(), m_home + "/FromXdg");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(ConfigFolder(), m_home + "/.config/tavrix");
    EXPECT_EQ(DocumentsFolder(), m_home + "/Documents");
}

// Guards the data folder under Documents and its override for tests and demos.
TEST_F(PathsTest, UserDataFolder) {
    EXPECT_EQ(UserDataFolder(), m_home + "/Documents/QZ418");
    ::setenv("TAVRIX_DATA_DIR", (m_root + "/data/").c_str(), 1);
    EXPECT_EQ(UserDataFolder(), m_root + "/data");
}

// Guards the home fall-back when HOME is unset: the password database gives an absolute path.
TEST_F(PathsTest, HomeFromPasswordDatabase) {
    ::unsetenv("HOME");
    const std::string documents = DocumentsFolder();
    ASSERT_FALSE(documents.empty());
    EXPECT_EQ(documents.front(), '/');
    EXPECT_NE(documents.find(m_home), 0u);
}

// Guards the executable and installation folders: the test binary's own folder, the three
// places the skin may be (next to the binary, its parent, <prefix>/share/tavrix) in that
// order, none, and the override.
TEST_F(PathsTest, ExecutableAndInstallationFolders) {
    EXPECT_EQ(ExecutableFolder(), fs::canonical("/proc/self/exe").parent_path().string());

    const std::string app = m_root + "/tree/app";
    fs::create_directories(app);
    EXPECT_EQ(FindInstallationFolder(app), "");
    EXPECT_EQ(FindInstallationFolder(""), "");
    Touch(m_root + "/tree/share/tavrix/skin/res.xml");
    EXPECT_EQ(FindInstallationFolder(app), m_root + "/tree/share/tavrix");
    Touch(m_root + "/tree/skin/res.xml");
    EXPECT_EQ(FindInstallationFolder(app + "/"), m_root + "/tree");
    Touch(app + "/skin/res.xml");
    EXPECT_EQ(FindInstallationFolder(app), app);
    fs::create_directories(m_root + "/other/skin/res.xml");  // a folder is not the file
    EXPECT_EQ(FindInstallationFolder(m_root + "/other/bin"), "");

    ::setenv("TAVRIX_INSTALL_DIR", app.c_str(), 1);
    EXPECT_EQ(InstallationFolder(), app);
}

// Guards mkdir -p: nested, existing, doubled slashes, and failure when a file is in the way.
TEST_F(PathsTest, MakeFolders) {
    EXPECT_TRUE(MakeFolders(m_root + "/a/b/c"));
    EXPECT_TRUE(fs::is_directory(m_root + "/a/b/c"));
    EXPECT_TRUE(MakeFolders(m_root + "/a/b/c"));
    EXPECT_TRUE(MakeFolders(m_root + "//x///y/"));
    EXPECT_TRUE(fs::is_directory(m_root + "/x/y"));
    Touch(m_root + "/file");
    EXPECT_FALSE(MakeFolders(m_root + "/file"));
    EXPECT_FALSE(MakeFolders(m_root + "/file/sub"));
    EXPECT_FALSE(MakeFolders(""));
}

// Guards the case-blind lookup: exact spelling first, else the first in byte order, only
// whole-name matches, and no escape from the folder.
TEST_F(PathsTest, FindFileIgnoringCase) {
    const std::string dir = m_root + "/skin";
    for (const char* name : {"Res.XML", "macro.txt", "MACRO.TXT", "Other.ini"}) Touch(dir + "/" + name);
    fs::create_directories(dir + "/Images");
    struct Case {
        const char* name;
        const char* expected;  // "" for none
    };
    // clang-format off
    const Case cases[] = {
        {"res.xml", "Res.XML"}, {"RES.XML", "Res.XML"}, {"macro.txt", "macro.txt"},
        {"MACRO.TXT", "MACRO.TXT"}, {"Macro.Txt", "MACRO.TXT"}, {"images", "Images"},
        {"res.xm", ""}, {"res.xmll", ""}, {"none", ""}, {"", ""}, {"..", ""},
        {"../skin/Res.XML", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string expected = c.expected[0] ? dir + "/" + c.expected : "";
        EXPECT_EQ(FindFileIgnoringCase(dir, c.name), expected) << c.name;
    }
    EXPECT_EQ(FindFileIgnoringCase(dir + "/", "other.INI"), dir + "/Other.ini");
    EXPECT_EQ(FindFileIgnoringCase(m_root + "/missing", "res.xml"), "");
}

// Guards the names that may become profile or macro files.
TEST(IsSafeFileName, Table) {
    struct Case {
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        {"Profile 1", true},
        {"Macro-\xC3\xA9t\xC3\xA9.mcr", true},
        {"..hidden dots..", true},
        {".profile", true},
        {std::string(200, 'a'), true},
        {std::string(201, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/abs", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
        {"line\nbreak", false},
        {"del\x7f", false},
        {"esc\x1b[31m", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace tavrix
