// The autostart entry: its Exec line for any program path, and writing and removing it in
// the config folder the desktop reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/autostart.h"
#include "tests/support/temp_folder.h"

namespace tavrix {
namespace {

constexpr const char* kId = "io.github.tavrix.Tavrix";

std::string ExecLine(const std::string& entry) {
    std::istringstream in(entry);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Exec=", 0) == 0) return line;
    return {};
}

// Guards the Exec line a desktop splits into the command: paths with spaces, quotes, '$',
// '\\' and '%' keep their meaning, and a path no line can carry writes no entry at all.
TEST(Autostart, ExecLineQuotesWhatTheDesktopWouldSplit) {
    const struct {
        const char* program;
        const char* exec;  // empty: no entry
    } cases[] = {
        {"/usr/bin/tavrix", "Exec=/usr/bin/tavrix --hidden"},
        {"/opt/my apps/tavrix", "Exec=\"/opt/my apps/tavrix\" --hidden"},
        {"/opt/a\"b$c`d/tavrix", "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d/tavrix\" --hidden"},
        {"/opt/back\\slash/tavrix", "Exec=\"/opt/back\\\\\\\\slash/tavrix\" --hidden"},
        {"/opt/100%/tavrix", "Exec=/opt/100%%/tavrix --hidden"},
        {"/opt/it's/tavrix", "Exec=\"/opt/it's/tavrix\" --hidden"},
        {"/opt/new\nline/tavrix", ""},
        {"/opt/tab\there/tavrix", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string entry = AutostartEntryText(kId, c.program);
        if (*c.exec == '\0') {
            EXPECT_TRUE(entry.empty());
            continue;
        }
        EXPECT_EQ(ExecLine(entry), c.exec);
        EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
        EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
        EXPECT_NE(entry.find(std::string("\nIcon=") + kId + "\n"), std::string::npos);
    }
}

class AutostartFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ASSERT_TRUE(m_home.Valid() && m_config.Valid());
        ::setenv("HOME", m_home.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    testing::TempFolder m_home{"tavrix-home"}, m_config{"tavrix-config"};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Guards the entry's place and life: under $XDG_CONFIG_HOME/autostart (~/.config when the
// variable is unset or relative), written whole, its presence the state, removed again, and
// removing an entry that is not there is no failure.
TEST_F(AutostartFiles, WrittenAndRemovedWhereTheDesktopLooks) {
    const std::string path = m_config.Path() + "/autostart/" + kId + ".desktop";
    EXPECT_EQ(AutostartEntryPath(kId), path);
    EXPECT_FALSE(AutostartEnabled(kId));
    ASSERT_TRUE(SetAutostart(kId, true, "/usr/bin/tavrix"));
    EXPECT_TRUE(AutostartEnabled(kId));
    EXPECT_EQ(Read(path), AutostartEntryText(kId, "/usr/bin/tavrix"));
    ASSERT_TRUE(SetAutostart(kId, true, "/opt/other/tavrix"));  // a moved program: the entry follows
    EXPECT_EQ(ExecLine(Read(path)), "Exec=/opt/other/tavrix --hidden");
    EXPECT_TRUE(SetAutostart(kId, false, ""));
    EXPECT_FALSE(AutostartEnabled(kId));
    EXPECT_TRUE(SetAutostart(kId, false, ""));

    for (const char* value : {"", "relative/config"}) {
        SCOPED_TRACE(value);
        ::setenv("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ(AutostartEntryPath(kId), m_home.Path() + "/.config/autostart/" + kId + ".desktop");
    }
}

// Guards failures reported as such: a path no Exec line can hold, and a config folder where
// the autostart folder cannot be made, leave no entry and say false.
TEST_F(AutostartFiles, AnEntryThatCannotBeWrittenIsAFailure) {
    EXPECT_FALSE(SetAutostart(kId, true, "/opt/new\nline/tavrix"));
    EXPECT_FALSE(AutostartEnabled(kId));
    std::ofstream(m_config.Path() + "/autostart") << "a file where the folder should be";
    EXPECT_FALSE(SetAutostart(kId, true, "/usr/bin/tavrix"));
    EXPECT_FALSE(AutostartEnabled(kId));
}

}  // namespace
}  // namespace tavrix
