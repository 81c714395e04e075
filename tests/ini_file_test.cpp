// IniFile and the key-by-key INI functions: reading rules, editing, atomic saving.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_dac_override.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
using tavrix::testing::TempFolder;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

size_t EntriesIn(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

// Guards the reading rules: case-blind names, first occurrence wins, trimming, quotes,
// comments, text outside sections, line ends and the BOM.
TEST(IniFile, GetStringRules) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"[Mouse]\nDpi=800\n", "mouse", "DPI", "800"},
        {"[Mouse]\nDpi=800\n", "Mouse", "Rate", "dflt"},
        {"[Mouse]\nDpi=800\n", "Keyboard", "Dpi", "dflt"},
        {"[A]\nk =  spaced value \t\n", "A", "k", "spaced value"},
        {"[ A ]\n  k=v\n", "A", "k", "v"},
        {"[A]\nk=\"quoted \"\n", "A", "k", "quoted "},
        {"[A]\nk='single'\n", "A", "k", "single"},
        {"[A]\nk=\"mixed'\n", "A", "k", "\"mixed'"},
        {"[A]\nk=\"\n", "A", "k", "\""},
        {"[A]\nk=a=b=c\n", "A", "k", "a=b=c"},
        {"[A]\nk=first\nK=second\n", "A", "k", "first"},
        {"[A]\nk=first\n[a]\nk=second\nj=hidden\n", "A", "k", "first"},
        {"[A]\nk=first\n[a]\nk=second\nj=hidden\n", "A", "j", "dflt"},
        {"[A] trailing words\nk=v\n", "A", "k", "v"},
        {"[A]\r\nk=crlf\r\nj=2\r\n", "A", "k", "crlf"},
        {"[A]\rk=old mac\rj=2\r", "A", "k", "old mac"},
        {"\xEF\xBB\xBF[A]\nk=bom\n", "A", "k", "bom"},
        {"k=outside\n[A]\n", "A", "k", "dflt"},
        {"[A]\n;k=comment\n", "A", ";k", "dflt"},
        {"[A]\n#k=comment\n", "A", "#k", "dflt"},
        {"[A]\nk=\xC3\xA9t\xC3\xA9\n", "A", "k", "\xC3\xA9t\xC3\xA9"},
        {"[A]\nk=\n", "A", "k", ""},
        {"[A]\nk=last", "A", "k", "last"},
    };
    for (const Case& c : cases) {
        const IniFile ini = IniFile::FromText(c.text);
        EXPECT_EQ(ini.GetString(c.section, c.key, "dflt"), c.expected) << "text: " << c.text << " key: " << c.key;
    }
}

// Guards GetPrivateProfileInt's rules: leading digits, 0 for a present non-number, the
// default only for a missing key or empty value, saturation instead of overflow.
// Guards the one-pass reader against disagreeing with GetString (duplicates, case, quotes).
TEST(IniFile, EntriesAgreeWithGetString) {
    const IniFile f = IniFile::FromText("[S]\na=1\nA=2\nb=\"q\"\n c = 3 \n[s]\nd=4\n[T]\ne=5\n");
    const auto entries = f.Entries("s");
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& [key, value] : entries) EXPECT_EQ(value, f.GetString("S", key)) << key;
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"a", "1"}));
    EXPECT_EQ(entries[1].second, "q");
    EXPECT_EQ(entries[2].first, "c");
    EXPECT_TRUE(f.Entries("missing").empty());
}

TEST(IniFile, GetIntRules) {
    struct Case {
        const char* value;  // nullptr: key missing
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {nullptr, -7},      {"", -7},          {"12", 12},
        {"12abc", 12},      {"abc", 0},        {"-5", -5},
        {"+7", 7},          {"  42  ", 42},    {"-", 0},
        {"0x10", 0},        {"\"15\"", 15},    {"007", 7},
        {"2147483647", INT_MAX},               {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},     {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string text = c.value ? std::string("[S]\nn=") + c.value + "\n" : "[S]\n";
        EXPECT_EQ(IniFile::FromText(text).GetInt("s", "N", -7), c.expected)
            << "value: " << (c.value ? c.value : "(missing)");
    }
}

// Guards the order of sections and keys (file order, new ones appended, the file's spelling
// kept on update) and the exact text written.
TEST(IniFile, OrderAndWrittenText) {
    IniFile ini = IniFile::FromText("; header\n[Zeta]\nb=1\na=2\n\n\n[alpha]\nx=3\n");
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Zeta", "alpha"}));
    EXPECT_EQ(ini.Keys("ZETA"), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(ini.Keys("missing").empty());

    EXPECT_TRUE(ini.SetString("ALPHA", "X", "30"));
    EXPECT_TRUE(ini.SetString("zeta", "c", "new"));
    EXPECT_TRUE(ini.SetInt("Beta", "n", -4));
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Zeta", "alpha", "Beta"}));
    EXPECT_EQ(ini.Keys("zeta"), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(ini.ToText(), "; header\n\n[Zeta]\nb=1\na=2\nc=new\n\n[alpha]\nx=30\n\n[Beta]\nn=-4\n");
}

// Guards damaged input: unparsable lines never crash, never hide the lines that do parse,
// and are written back as they were.
TEST(IniFile, DamagedTextKeepsWhatParses) {
    const std::string damaged = std::string("garbage before\nk=orphan\n[Good]\nok=1\n") +
                                "no equals sign\n=no key\n[unclosed\nstill=here\n" +
                                std::string("bin\0ary=\x01\xff\n", 11) + "[]\nempty=section\n";
    const IniFile ini = IniFile::FromText(damaged);
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Good", ""}));
    EXPECT_EQ(ini.Keys("Good"), (std::vector<std::string>{"ok", "still", std::string("bin\0ary", 7)}));
    EXPECT_EQ(ini.GetString("good", "still"), "here");
    EXPECT_EQ(ini.GetString("", "empty"), "section");
    EXPECT_EQ(ini.ToText(),
              "garbage before\nk=orphan\n\n[Good]\nok=1\nno equals sign\n=no key\n"
              "[unclosed\nstill=here\n" +
                  std::string("bin\0ary=\x01\xff\n", 11) + "\n[]\nempty=section\n");
    EXPECT_EQ(IniFile::FromText(ini.ToText()), ini);
}

// Guards against a value with line breaks adding keys or sections to the file.
TEST(IniFile, LineBreaksInValuesCannotInject) {
    const char* values[] = {"a\n[Evil]\nk=v", "a\r\nother=1", "a\rother=1", "\n[x]", "a\n\n"};
    for (const char* value : values) {
        IniFile ini;
        ASSERT_TRUE(ini.SetString("S", "k", value));
        const IniFile reread = IniFile::FromText(ini.ToText());
        EXPECT_EQ(reread.Sections(), (std::vector<std::string>{"S"})) << value;
        EXPECT_EQ(reread.Keys("S"), (std::vector<std::string>{"k"})) << value;
        std::string flat = value;
        for (char& c : flat) c = (c == '\r' || c == '\n') ? ' ' : c;
        const size_t first = flat.find_first_not_of(' ');
        flat = first == std::string::npos ? "" : flat.substr(first, flat.find_last_not_of(' ') - first + 1);
        EXPECT_EQ(reread.GetString("S", "k"), flat) << value;
    }
}

// Guards the names the file cannot hold: they are refused and nothing changes.
TEST(IniFile, RefusedNames) {
    struct Case {
        const char* section;
        const char* key;
    };
    // clang-format off
    const Case cases[] = {
        {"", "k"},      {"  ", "k"},     {"a]b", "k"},  {"a\nb", "k"}, {"S", ""},
        {"S", " \t "},  {"S", "a=b"},    {"S", "[k"},   {"S", ";k"},   {"S", "#k"},
        {"S", "a\rb"},  {"S", "a\nb"},
    };
    // clang-format on
    for (const Case& c : cases) {
        IniFile ini = IniFile::FromText("[S]\nk=v\n");
        const std::string before = ini.ToText();
        EXPECT_FALSE(ini.SetString(c.section, c.key, "x")) << c.section << "/" << c.key;
        EXPECT_EQ(ini.ToText(), before);
    }
}

// Guards values that look quoted: what was set is what is read, also after a reload.
TEST(IniFile, QuotedValuesReadBackUnchanged) {
    const char* values[] = {"\"boss\"", "'x'", "\"\"", "\"", "\"a'", "  \"pad\"  ", "plain"};
    for (const char* value : values) {
        IniFile ini;
        ASSERT_TRUE(ini.SetString("S", "k", value));
        std::string expected = value;
        expected = expected.substr(expected.find_first_not_of(' '));
        expected = expected.substr(0, expected.find_last_not_of(' ') + 1);
        EXPECT_EQ(ini.GetString("S", "k"), expected) << value;
        EXPECT_EQ(IniFile::FromText(ini.ToText()).GetString("S", "k"), expected) << value;
    }
}

// Guards deletion: every occurrence goes, so a hidden duplicate does not surface.
TEST(IniFile, DeleteRemovesDuplicates) {
    IniFile ini = IniFile::FromText("[A]\nk=1\nK=2\nj=3\n[B]\nx=1\n[a]\nk=4\n");
    EXPECT_TRUE(ini.DeleteKey("a", "k"));
    EXPECT_FALSE(ini.HasKey("A", "k"));
    EXPECT_EQ(ini.GetString("A", "k", "gone"), "gone");
    EXPECT_EQ(ini.GetString("A", "j"), "3");
    EXPECT_FALSE(ini.DeleteKey("A", "k"));
    EXPECT_FALSE(ini.DeleteKey("Missing", "k"));
    EXPECT_TRUE(ini.DeleteSection("A"));
    EXPECT_FALSE(ini.HasSection("a"));
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"B"}));
    EXPECT_FALSE(ini.DeleteSection("A"));
}

// Guards load and save on disk: missing file is empty, CRLF files load, the written file
// has LF ends and reloads equal, and the free functions read and write single keys.
// The change between two readings of a file laid onto a third, as key-by-key writes of it
// would be: what a writer who did not take turns put there meanwhile stays.
TEST(IniFile, ApplyChangesSetsOnlyTheChangedKeys) {
    const struct {
        const char *before, *after, *onto, *expected;
    } kCases[] = {
        // changed value; the other key keeps the outside writer's value
        {"[A]\nx=1\ny=2\n", "[A]\nx=5\ny=2\n", "[A]\nx=1\ny=9\n", "[A]\nx=5\ny=9\n"},
        // a new key at the end of its section, a new section after the others, lines kept
        {"[A]\nx=1\n", "[A]\nx=1\nz=3\n[B]\nk=v\n", "[A]\nx=1\n; note\n[C]\nc=1\n",
         "[A]\nx=1\n; note\nz=3\n\n[C]\nc=1\n\n[B]\nk=v\n"},
        // a removed key goes with all its copies
        {"[A]\nx=1\ny=2\n", "[A]\nx=1\n", "[A]\ny=2\nx=1\ny=3\n", "[A]\nx=1\n"},
        // names match ignoring case, and keep the file's spelling
        {"[a]\nKey=1\n", "[a]\nKey=2\n", "[A]\nkey=1\n", "[A]\nkey=2\n"},
        // a quoted value the change does not touch stays as the file writes it
        {"[A]\nq=\"a b\"\nn=1\n", "[A]\nq=\"a b\"\nn=2\n", "[A]\nq='c'\nn=1\n", "[A]\nq='c'\nn=2\n"},
        // a value set to what it reads as, but spelled otherwise, is set
        {"[A]\nq=\"x\"\n", "[A]\nq=x\n", "[A]\nq=\"x\"\n", "[A]\nq=x\n"},
        // no change: the file as it was
        {"[A]\nx=1\n", "[A]\nx=1\n", "; top\n[A]\nx=7\n", "; top\n\n[A]\nx=7\n"},
    };
    for (const auto& c : kCases) {
        IniFile onto = IniFile::FromText(c.onto);
        onto.ApplyChanges(IniFile::FromText(c.before), IniFile::FromText(c.after));
        EXPECT_EQ(onto.ToText(), c.expected) << c.before << " -> " << c.after << " onto " << c.onto;
        // Onto the first reading itself the change gives the second one.
        IniFile same = IniFile::FromText(c.before);
        same.ApplyChanges(IniFile::FromText(c.before), IniFile::FromText(c.after));
        EXPECT_EQ(same, IniFile::FromText(c.after)) << c.before << " -> " << c.after;
    }
}

TEST(IniFile, SaveLoadAndFreeFunctions) {
    TempFolder tmp;
    const std::string path = tmp.File("settings.ini");
    IniFile missing(path);
    EXPECT_FALSE(missing.LoadFailed());
    EXPECT_TRUE(missing.Sections().empty());

    WriteFile(path, "[Main]\r\nLanguage=en\r\nVolume=7\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.GetString("main", "language"), "en");
    ASSERT_TRUE(ini.SetString("Main", "Language", "de"));
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadFile(path), "[Main]\nLanguage=de\nVolume=7\n");
    EXPECT_EQ(IniFile(path), ini);

    EXPECT_EQ(ReadIniString(path, "MAIN", "volume", "x"), "7");
    EXPECT_EQ(ReadIniString(path, "Main", "nope", "x"), "x");
    EXPECT_EQ(ReadIniInt(path, "Main", "Volume", -1), 7);
    EXPECT_EQ(ReadIniInt(tmp.File("absent.ini"), "Main", "Volume", -1), -1);
    EXPECT_TRUE(WriteIniString(path, "Other", "Key", "v"));
    EXPECT_TRUE(WriteIniString(tmp.File("new.ini"), "S", "k", "1"));
    EXPECT_EQ(ReadFile(path), "[Main]\nLanguage=de\nVolume=7\n\n[Other]\nKey=v\n");
    EXPECT_EQ(ReadFile(tmp.File("new.ini")), "[S]\nk=1\n");
    EXPECT_FALSE(WriteIniString(path, "S", "bad=key", "1"));
    EXPECT_EQ(EntriesIn(tmp.Path()), 2u);  // no temporary files left behind
}

// Guards the atomic save's failure paths: the result is false, the old contents stay and no
// temporary file is left.
TEST(IniFile, FailedSaveLeavesOldFile) {
    TempFolder tmp;
    IniFile ini = IniFile::FromText("[S]\nk=new\n");
    EXPECT_FALSE(ini.SaveAs(tmp.File("no/such/folder/a.ini")));
    EXPECT_FALSE(ini.Save());  // no path yet
    EXPECT_FALSE(WriteIniString(tmp.File("no/such/folder/a.ini"), "S", "k", "v"));

    // A folder where the file should be: rename cannot replace it.
    const std::string dirTarget = tmp.File("target.ini");
    ASSERT_EQ(::mkdir(dirTarget.c_str(), 0755), 0);
    WriteFile(dirTarget + "/inside", "keep");
    EXPECT_FALSE(ini.SaveAs(dirTarget));
    EXPECT_EQ(ReadFile(dirTarget + "/inside"), "keep");
    EXPECT_EQ(EntriesIn(tmp.Path()), 1u);
    // And loading it is a failed load that Save and WriteIniString refuse to overwrite.
    IniFile unreadable(dirTarget);
    EXPECT_TRUE(unreadable.LoadFailed());
    EXPECT_FALSE(unreadable.Save());
    EXPECT_FALSE(WriteIniString(dirTarget, "S", "k", "v"));
}

// Guards the atomic save in a folder where no temporary file can be made: false, and the
// old file untouched.
TEST(IniFile, SaveIntoReadOnlyFolderFails) {
    TempFolder tmp;
    const std::string locked = tmp.File("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    WriteFile(locked + "/a.ini", "[S]\nk=old\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    IniFile old(locked + "/a.ini");
    ASSERT_TRUE(old.SetString("S", "k", "new"));
    {
        testing::WithoutDacOverride unprivileged;  // root too
        EXPECT_FALSE(old.Save());
    }
    EXPECT_EQ(ReadFile(locked + "/a.ini"), "[S]\nk=old\n");
    EXPECT_EQ(EntriesIn(locked), 1u);
    ::chmod(locked.c_str(), 0755);
}

// Guards what a save must keep of the old file: its permission bits, and a symbolic link
// pointing at it (the link's target is replaced, not the link).
TEST(IniFile, SaveKeepsModeAndLinks) {
    TempFolder tmp;
    const std::string real = tmp.File("real.ini");
    WriteFile(real, "[S]\nk=1\n");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const std::string link = tmp.File("link.ini");
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);

    ASSERT_TRUE(WriteIniString(link, "S", "k", "2"));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadIniString(real, "S", "k"), "2");
}

// Guards read-modify-write from several threads of one process: no key is lost.
TEST(IniFile, ConcurrentWritersLoseNothing) {
    TempFolder tmp;
    const std::string path = tmp.File("shared.ini");
    constexpr int kThreads = 4, kKeys = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                WriteIniString(path, "T" + std::to_string(t), "k" + std::to_string(k), "v");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const IniFile ini(path);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(ini.Keys("T" + std::to_string(t)).size(), static_cast<size_t>(kKeys)) << t;
    }
}

}  // namespace
}  // namespace tavrix
