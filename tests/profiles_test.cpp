// Profile files: blobs, index keys, side files, the operations, the default blobs and crashes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/emulated_device.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/variant.h"
#include "profiles/button_name_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_files.h"
#include "profiles/profile_index.h"
#include "profiles/profile_set.h"
#include "profiles/save_report.h"
#include "tests/support/temp_folder.h"
#include "tools/defaultgen/default_blobs.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

std::string BlobOf(const ProfileSet& set, const Bytes& payload) {
    return MakeProfileBlob(payload.data(), payload.size(), set.kindCode);
}

// A fresh user data folder (TAVRIX_DATA_DIR) and an installation folder holding the
// generated default blobs, for each test.
class ProfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* saved = std::getenv("TAVRIX_DATA_DIR");
        if (saved) m_savedDataDir = saved;
        ASSERT_TRUE(m_folder.Valid());
        m_root = m_folder.Path();
        m_data = m_root + "/data";
        m_install = m_root + "/install";
        ::setenv("TAVRIX_DATA_DIR", m_data.c_str(), 1);
        InstallDefaults();
    }
    // The generator's blobs, written plainly: its own atomic writes would cost a flush each.
    void InstallDefaults() {
        fs::create_directories(m_install);
        for (const DefaultBlob& blob : MakeDefaultBlobs()) {
            WriteFile(m_install + "/" + blob.fileName,
                      MakeProfileBlob(blob.payload.data(), blob.payload.size(), blob.kindCode));
        }
    }
    void TearDown() override {
        if (m_savedDataDir) {
            ::setenv("TAVRIX_DATA_DIR", m_savedDataDir->c_str(), 1);
        } else {
            ::unsetenv("TAVRIX_DATA_DIR");
        }
    }

    std::string Folder(DeviceKind kind) const { return m_data + "/" + DevicePrefix(kind) + "/"; }
    std::string Blob(const ProfileSet& set, const std::string& name) const {
        return Folder(set.kind) + name + set.extension;
    }
    std::string IndexPath(DeviceKind kind) const {
        return Folder(kind) + (kind == DeviceKind::Mouse      ? "msProfile.ini"
                               : kind == DeviceKind::Keyboard ? "kbProfile.ini"
                                                              : "mpProfile.ini");
    }
    IniFile Index(DeviceKind kind) const { return IniFile(IndexPath(kind)); }
    // The index text of a set's list, written as a file.
    void WriteIndex(DeviceKind kind, const std::string& text) {
        fs::create_directories(Folder(kind));
        WriteFile(IndexPath(kind), text);
    }
    // A set with these names, each with its own blob; returns the blobs' payloads.
    std::vector<Bytes> MakeList(const ProfileSet& set, const std::vector<std::string>& names) {
        std::vector<Bytes> payloads;
        EXPECT_TRUE(EditProfileIndex(set.kind, [&](IniFile& index) {
            index.SetInt(set.countSection, "count", static_cast<int>(names.size()));
            for (size_t i = 0; i < names.size(); ++i) index.SetString(set.nameSection, std::to_string(i), names[i]);
            return true;
        }));
        for (size_t i = 0; i < names.size(); ++i) {
            payloads.push_back(Pattern(set.payloadBytes, static_cast<uint8_t>(i + 1)));
            EXPECT_TRUE(WriteProfileBlob(Blob(set, names[i]), payloads.back().data(), payloads.back().size(),
                                         set.kindCode));
        }
        return payloads;
    }
    std::string InstalledBlob(const char* name) const { return ReadFile(m_install + "/" + name); }

    std::optional<std::string> m_savedDataDir;
    testing::TempFolder m_folder{"tavrix-profiles"};
    std::string m_root, m_data, m_install;
};

// Guards a slip in the set table: device payload = keys + light, only PROCESS is shared.
TEST(ProfileSetTable, DeviceProfileIsKeysPlusLightAndOnlyProcessIsShared) {
    for (const DeviceKind kind : {DeviceKind::Mouse, DeviceKind::Keyboard}) {
        const ProfileSet* device = FindProfileSet(kind, ProfileClass::Device);
        const ProfileSet* light = FindProfileSet(kind, ProfileClass::Light);
        const ProfileSet* keys = FindProfileSet(kind, ProfileClass::Keys);
        ASSERT_TRUE(device && light && keys);
        EXPECT_EQ(device->payloadBytes, keys->payloadBytes + light->payloadBytes);
    }
    EXPECT_EQ(FindProfileSet(DeviceKind::Mousepad, ProfileClass::Device), nullptr);
    std::set<std::string> sections;
    int shared = 0;
    for (const ProfileSet& set : kProfileSets) {
        for (const char* section :
             {set.countSection, set.nameSection, set.selectSection, set.linkSection, set.processSection}) {
            if (!sections.insert(std::string(set.indexFile) + "/" + section).second) ++shared;
        }
    }
    EXPECT_EQ(shared, 1);
    EXPECT_TRUE(ProcessSectionShared(kKeyboardDeviceSet));
    EXPECT_FALSE(ProcessSectionShared(kMouseDeviceSet));
}

// Guards the blob reader: magic only, short/long payloads, cut header, buffer kept on refusal.
TEST_F(ProfilesTest, ReadProfileBlobCases) {
    constexpr size_t kSize = 8;
    const std::string header = MakeProfileBlob(nullptr, 0, 2);
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        std::string buffer;  // the buffer afterwards, from one filled with '.'
    };
    const Case cases[] = {
        {"exact", header + "ABCDEFGH", 0, "ABCDEFGH"},
        {"short payload keeps the rest", header + "ABC", 0, "ABC....."},
        {"header only", header, 0, "........"},
        {"long file reads the payload size", header + "ABCDEFGHIJKL", 0, "ABCDEFGH"},
        {"other kind and reserved bytes", std::string("\xAA\x55\x01\x02\x07", 5) + std::string(11, 'z') + "ABCDEFGH", 0,
         "ABCDEFGH"},
        {"wrong magic", "\x55\xAA" + header.substr(2) + "ABCDEFGH", -1, "........"},
        {"empty file", "", -1, "........"},
        {"header cut short", header.substr(0, 10), -1, "........"},
    };
    const std::string path = m_root + "/blob.config";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.bytes);
        std::string buffer(kSize, '.');
        EXPECT_EQ(ReadProfileBlob(path, reinterpret_cast<uint8_t*>(buffer.data()), kSize), c.result);
        EXPECT_EQ(buffer, c.buffer);
    }
    std::string buffer(kSize, '.');
    auto* out = reinterpret_cast<uint8_t*>(buffer.data());
    EXPECT_EQ(ReadProfileBlob(m_root + "/missing.config", out, kSize), 1);
    EXPECT_EQ(ReadProfileBlob(m_root, out, kSize), 1);  // a folder is no blob
    EXPECT_EQ(buffer, std::string(kSize, '.'));
}

// Guards the written header layout and case-blind names (".PRO", "mpdengdefault.Led").
TEST_F(ProfilesTest, BlobWriteLayoutAndCaseBlindNames) {
    const Bytes payload = {1, 2, 3};
    const std::string path = m_root + "/profile1.pro";
    WriteFile(path, std::string(100, 'x'));  // longer than the new blob
    ASSERT_TRUE(WriteProfileBlob(m_root + "/PROFILE1.PRO", payload.data(), payload.size(), 3));
    std::string expected(16, '\0');
    expected[0] = '\xAA';
    expected[1] = '\x55';
    expected[4] = 3;
    EXPECT_EQ(ReadFile(path), expected + "\x01\x02\x03");
    EXPECT_FALSE(Exists(m_root + "/PROFILE1.PRO"));

    fs::rename(m_install + "/mpdengdefault.Led", m_install + "/MPDENGDEFAULT.LED");
    Bytes buffer(kMousepadLightSet.payloadBytes, 0);
    EXPECT_EQ(ReadProfileBlob(m_install + "/mpdengdefault.Led", buffer.data(), buffer.size()), 0);
    EXPECT_EQ(PrepareProfileSet(kMousepadLightSet, m_install).result, kProfileOk);
}

// Guards the index's "0" defaults: no count, count without names, no select, damaged counts.
TEST_F(ProfilesTest, IndexReadsWithDefaults) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
        int select;
    };
    const Case cases[] = {
        {"", {}, 0},
        {"[PROFILEDEVICECOUNT]\ncount=2\n[PROFILEDEVICENAME]\n0=first\n", {"first", "0"}, 0},
        {"[profiledevicecount]\nCOUNT=1\n[PROFILEDEVICESELECT]\nselect=3\n", {"0"}, 3},
        {"[PROFILEDEVICECOUNT]\ncount=abc\n", {}, 0},
        {"[PROFILEDEVICECOUNT]\ncount=-4\n[PROFILEDEVICESELECT]\nselect=-2\n", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const IniFile index = IniFile::FromText(c.text);
        EXPECT_EQ(ProfileNames(index, kMouseDeviceSet), c.names);
        EXPECT_EQ(SelectedProfile(index, kMouseDeviceSet), c.select);
    }
    const IniFile huge = IniFile::FromText("[PROFILEDEVICECOUNT]\ncount=2000000000\n");
    EXPECT_EQ(ProfileCount(huge, kMouseDeviceSet), kMaxProfileCount);

    WriteIndex(DeviceKind::Mouse, cases[1].text);
    EXPECT_EQ(ProfileBlobPath(kMouseDeviceSet, 1), Blob(kMouseDeviceSet, "0"));
    EXPECT_EQ(ReadProfileNames(kMouseDeviceSet), cases[1].names);
}

// Guards the first start: "profile1" with the whole default payload and its four index keys.
TEST_F(ProfilesTest, FirstStartCreatesProfile1FromDefaults) {
    const std::vector<PreparedSet> prepared = PrepareProfileSetsAtStart(m_install);
    ASSERT_EQ(prepared.size(), 5u);
    for (const PreparedSet& p : prepared) {
        const ProfileSet& set = *p.set;
        SCOPED_TRACE(set.listControl);
        EXPECT_EQ(p.outcome.result, kProfileOk);
        EXPECT_EQ(p.outcome.names, std::vector<std::string>{"profile1"});
        EXPECT_EQ(p.outcome.select, &set == &kMouseDeviceSet ? 0 : -1);
        EXPECT_EQ(ReadFile(Blob(set, "profile1")), InstalledBlob(set.defaultBlob));
        const IniFile index = Index(set.kind);
        EXPECT_EQ(index.GetString(set.countSection, "count"), "1");
        EXPECT_EQ(index.GetString(set.nameSection, "0"), "profile1");
        EXPECT_EQ(index.GetString(set.selectSection, "select"), "0");
        EXPECT_EQ(index.GetString(set.linkSection, "0"), "0");
    }
    EXPECT_EQ(ReadFile(Blob(kKeyboardLightSet, "profile1")).size(), 16u + 1958u);
    const IniFile mouse = Index(DeviceKind::Mouse);
    EXPECT_FALSE(mouse.HasSection(kMouseLightSet.countSection));
    EXPECT_FALSE(mouse.HasSection(kMouseKeysSet.countSection));
    EXPECT_FALSE(ButtonNameFile("profile1").Exists());

    // A second start lists what is there and writes nothing.
    const std::string before = ReadFile(IndexPath(DeviceKind::Mouse));
    EXPECT_EQ(PrepareProfileSet(kMouseDeviceSet, m_install).names, std::vector<std::string>{"profile1"});
    EXPECT_EQ(ReadFile(IndexPath(DeviceKind::Mouse)), before);
}

// Guards start-up with a missing or damaged default: its message, nothing written for the kind.
TEST_F(ProfilesTest, FirstStartWithBrokenDefaults) {
    struct Case {
        const char* file;
        bool remove;  // else damaged
        int result;
        const char* message;
        DeviceKind kind;
        size_t prepared;
    };
    const Case cases[] = {
        {"kbdevicedefault.config", true, 1, "message_text_8", DeviceKind::Keyboard, 3},
        {"kbdevicedefault.config", false, -1, "message_text_9", DeviceKind::Keyboard, 3},
        {"msdevicedefault.config", true, 1, "message_text_8", DeviceKind::Mouse, 5},
        {"mpdengdefault.Led", false, -1, "message_text_9", DeviceKind::Mousepad, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(m_data);
        InstallDefaults();
        const std::string path = m_install + "/" + c.file;
        if (c.remove) {
            fs::remove(path);
        } else {
            WriteFile(path, std::string(2, '\0') + ReadFile(path).substr(2));
        }
        const std::vector<PreparedSet> prepared = PrepareProfileSetsAtStart(m_install);
        ASSERT_EQ(prepared.size(), c.prepared);
        for (const PreparedSet& p : prepared) {
            if (p.set->kind != c.kind) {
                EXPECT_EQ(p.outcome.result, kProfileOk);
                continue;
            }
            EXPECT_EQ(p.outcome.result, c.result);
            EXPECT_STREQ(p.outcome.messageKey, c.message);
            EXPECT_TRUE(p.outcome.names.empty());
            EXPECT_EQ(p.outcome.select, -1);
        }
        EXPECT_FALSE(Exists(IndexPath(c.kind)));
        const char* extension = c.kind == DeviceKind::Mousepad ? ".led" : ".config";
        EXPECT_FALSE(Exists(Folder(c.kind) + "profile1" + extension));
    }
}

// Guards the "15" defaults of the single-colour keyboard and a blob kept when its index is lost.
TEST_F(ProfilesTest, FirstStartVariantAndLeftoverBlob) {
    EXPECT_EQ(PrepareProfileSet(kKeyboardKeysSet, m_install, true).result, kProfileOk);
    EXPECT_EQ(ReadFile(Blob(kKeyboardKeysSet, "profile1")), InstalledBlob("kbkey15default.pro"));
    EXPECT_NE(InstalledBlob("kbkey15default.pro"), InstalledBlob("kbkeydefault.pro"));

    const Bytes mine = Pattern(kMouseDeviceSet.payloadBytes, 9);
    fs::create_directories(Folder(DeviceKind::Mouse));
    ASSERT_TRUE(WriteProfileBlob(Blob(kMouseDeviceSet, "profile1"), mine.data(), mine.size(), 2));
    EXPECT_EQ(PrepareProfileSet(kMouseDeviceSet, m_install).names, std::vector<std::string>{"profile1"});
    EXPECT_EQ(ReadFile(Blob(kMouseDeviceSet, "profile1")), BlobOf(kMouseDeviceSet, mine));
}

// Guards new-profile numbering: count + 1, moved past a name taken in any case (PROFILE3).
TEST_F(ProfilesTest, CreateNumbersProfiles) {
    struct Case {
        std::vector<std::string> names;
        const char* expected;
    };
    const Case cases[] = {
        {{"profile1", "profile2"}, "profile3"},
        {{"profile1", "PROFILE3"}, "profile4"},
        {{"mine"}, "profile2"},
        {{"profile3", "profile4", "x"}, "profile5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        fs::remove_all(m_data);
        const std::vector<Bytes> payloads = MakeList(kMouseDeviceSet, c.names);
        WriteFile(Blob(kMouseDeviceSet, c.expected), "leftover");
        const ProfileOutcome made = CreateProfile(kMouseDeviceSet, m_install);
        const int n = static_cast<int>(c.names.size());
        EXPECT_EQ(made.result, kProfileOk);
        EXPECT_EQ(made.name, c.expected);
        EXPECT_EQ(made.select, n);
        EXPECT_EQ(made.names.size(), c.names.size() + 1);
        const IniFile index = Index(DeviceKind::Mouse);
        EXPECT_EQ(index.GetInt("PROFILEDEVICECOUNT", "count", 0), n + 1);
        EXPECT_EQ(index.GetString("PROFILEDEVICENAME", std::to_string(n)), c.expected);
        EXPECT_EQ(index.GetString("PROFILELIKEDEVICEEXE", std::to_string(n)), "0");
        EXPECT_EQ(ReadFile(Blob(kMouseDeviceSet, c.expected)), InstalledBlob("msdevicedefault.config"));
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(ReadFile(Blob(kMouseDeviceSet, c.names[i])), BlobOf(kMouseDeviceSet, payloads[i]));
    }
}

// Guards a create without default: message_text_8, the entry stays without a blob, no selection.
TEST_F(ProfilesTest, CreateWithoutDefaultKeepsTheEntry) {
    MakeList(kMouseDeviceSet, {"profile1"});
    WriteFile(Blob(kMouseDeviceSet, "profile2"), "leftover");
    fs::remove(m_install + "/msdevicedefault.config");
    const ProfileOutcome made = CreateProfile(kMouseDeviceSet, m_install);
    EXPECT_EQ(made.result, kProfileDefaultMissing);
    EXPECT_STREQ(made.messageKey, "message_text_8");
    EXPECT_EQ(made.select, -1);
    EXPECT_EQ(ReadProfileNames(kMouseDeviceSet), (std::vector<std::string>{"profile1", "profile2"}));
    EXPECT_FALSE(Exists(Blob(kMouseDeviceSet, "profile2")));
}

// Guards renaming: the blob follows the name, and refused names never touch another's blob.
TEST_F(ProfilesTest, RenameKeepsBlobsAndRefusesBadNames) {
    struct Case {
        std::string newName;
        int result;
        const char* message;
        const char* stored;  // the entry's name afterwards
    };
    const Case cases[] = {
        {"renamed", kProfileOk, nullptr, "renamed"},
        {"  spaced\t", kProfileOk, nullptr, "spaced"},
        {"Profile1", kProfileOk, nullptr, "Profile1"},
        {"profile2", kProfileNameTaken, "profile_name_taken", "profile1"},
        {"PROFILE2", kProfileNameTaken, "profile_name_taken", "profile1"},
        {"", kProfileNameEmpty, "profile_name_empty", "profile1"},
        {" \t ", kProfileNameEmpty, "profile_name_empty", "profile1"},
        {"../profile2", kProfileNameUnsafe, "profile_name_invalid", "profile1"},
        {"a/b", kProfileNameUnsafe, "profile_name_invalid", "profile1"},
        {"..", kProfileNameUnsafe, "profile_name_invalid", "profile1"},
        {".hidden", kProfileNameUnsafe, "profile_name_invalid", "profile1"},
        {std::string(201, 'n'), kProfileNameUnsafe, "profile_name_invalid", "profile1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName);
        fs::remove_all(m_data);
        const std::vector<Bytes> payloads = MakeList(kMouseDeviceSet, {"profile1", "profile2"});
        ASSERT_TRUE(ButtonNameFile("profile1").SetUsbRate(2));
        const ProfileOutcome renamed = RenameProfile(kMouseDeviceSet, 0, c.newName);
        EXPECT_EQ(renamed.result, c.result);
        EXPECT_STREQ(renamed.messageKey, c.message);
        EXPECT_EQ(ReadProfileName(kMouseDeviceSet, 0), c.stored);
        EXPECT_EQ(renamed.names[0], c.stored);
        // The profile's data is found under its (new) name; the other's is untouched.
        Bytes loaded;
        EXPECT_EQ(LoadProfilePayload(kMouseDeviceSet, 0, loaded), 0);
        EXPECT_EQ(loaded, payloads[0]);
        EXPECT_EQ(ReadFile(Blob(kMouseDeviceSet, "profile2")), BlobOf(kMouseDeviceSet, payloads[1]));
        const bool moved = c.result == kProfileOk && std::string(c.stored) != "Profile1";
        EXPECT_EQ(Exists(Blob(kMouseDeviceSet, "profile1")), !moved);
        // The side file keeps its old name.
        EXPECT_EQ(ButtonNameFile("profile1").UsbRate(), 2);
    }
    EXPECT_EQ(RenameProfile(kMouseDeviceSet, 2, "x").result, kProfileNoEntry);
}

// Guards copying twice: each copy gets a free name and its own blob, unlinked (no link or
// process key written, a stale one dropped), selection kept.
TEST_F(ProfilesTest, CopyTakesAFreeName) {
    const std::vector<Bytes> payloads = MakeList(kMouseDeviceSet, {"profile1", "other"});
    ASSERT_TRUE(WriteLinkFlag(kMouseDeviceSet, 2, "1"));  // a stale key of the next number
    ASSERT_TRUE(EditProfileIndex(DeviceKind::Mouse,
                                 [](IniFile& ini) { return ini.SetString("DEVICEPROCESS", "2", "/usr/bin/game"); }));
    ASSERT_TRUE(WriteSelectedProfile(kMouseDeviceSet, 1));
    const ProfileOutcome first = CopyProfile(kMouseDeviceSet, 0);
    const ProfileOutcome second = CopyProfile(kMouseDeviceSet, 0);
    EXPECT_EQ(first.name, "profile1_copy");
    EXPECT_EQ(second.name, "profile1_copy2");
    EXPECT_EQ(second.select, -1);
    EXPECT_EQ(ReadProfileNames(kMouseDeviceSet),
              (std::vector<std::string>{"profile1", "other", "profile1_copy", "profile1_copy2"}));
    for (const char* name : {"profile1", "profile1_copy", "profile1_copy2"})
        EXPECT_EQ(ReadFile(Blob(kMouseDeviceSet, name)), BlobOf(kMouseDeviceSet, payloads[0]));
    EXPECT_EQ(ReadProfileLink(kMouseDeviceSet, 2).flag, 0);
    const IniFile index = LoadProfileIndex(DeviceKind::Mouse);
    for (const char* section : {"PROFILELIKEDEVICEEXE", "DEVICEPROCESS"})
        for (const char* key : {"2", "3"})
            EXPECT_EQ(index.GetString(section, key, "absent"), "absent") << section << key;
    EXPECT_EQ(ReadSelectedProfile(kMouseDeviceSet), 1);
    EXPECT_FALSE(ButtonNameFile("profile1_copy").Exists());
}

// Guards deleting: later links move down, other sections stay, the last profile is never deleted.
TEST_F(ProfilesTest, DeleteMovesLinksDown) {
    WriteIndex(DeviceKind::Mouse,
               "; kept comment\n"
               "[PROFILEDENGCOUNT]\ncount=1\n[PROFILEDENGNAME]\n0=light\n"
               "[PROFILECOUNT]\ncount=1\n[PROFILENAME]\n0=keys\n"
               "[PROFILELIKEDEVICEEXE]\n0=1\n1=0\n2=1\n"
               "[DEVICEPROCESS]\n0=/opt/a/game\n1=0\n2=/opt/c/other\n");
    MakeList(kMouseDeviceSet, {"p0", "p1", "p2"});
    ASSERT_TRUE(ButtonNameFile("p1").SetMouseSpeed(3));
    const IniFile before = Index(DeviceKind::Mouse);

    const ProfileOutcome deleted = DeleteProfile(kMouseDeviceSet, 1);
    EXPECT_EQ(deleted.result, kProfileOk);
    EXPECT_EQ(deleted.names, (std::vector<std::string>{"p0", "p2"}));
    EXPECT_EQ(deleted.select, 1);
    const IniFile after = Index(DeviceKind::Mouse);
    EXPECT_EQ(after.GetString("PROFILEDEVICECOUNT", "count"), "2");
    EXPECT_EQ(after.GetString("PROFILEDEVICESELECT", "select"), "1");
    EXPECT_EQ(after.GetString("PROFILELIKEDEVICEEXE", "0"), "1");
    EXPECT_EQ(after.GetString("DEVICEPROCESS", "0"), "/opt/a/game");
    EXPECT_EQ(after.GetString("PROFILEDEVICENAME", "1"), "p2");
    EXPECT_EQ(after.GetString("PROFILELIKEDEVICEEXE", "1"), "1");
    EXPECT_EQ(after.GetString("DEVICEPROCESS", "1"), "/opt/c/other");
    for (const char* section : {"PROFILEDEVICENAME", "PROFILELIKEDEVICEEXE", "DEVICEPROCESS"})
        EXPECT_FALSE(after.HasKey(section, "2")) << section;
    for (const char* section : {"PROFILEDENGCOUNT", "PROFILEDENGNAME", "PROFILECOUNT", "PROFILENAME"}) {
        EXPECT_EQ(after.Keys(section), before.Keys(section)) << section;
        for (const std::string& key : before.Keys(section))
            EXPECT_EQ(after.GetString(section, key), before.GetString(section, key)) << section;
    }
    EXPECT_NE(after.ToText().find("; kept comment"), std::string::npos);
    EXPECT_FALSE(Exists(Blob(kMouseDeviceSet, "p1")));
    EXPECT_FALSE(ButtonNameFile("p1").Exists());
    EXPECT_TRUE(Exists(Blob(kMouseDeviceSet, "p2")));

    fs::remove_all(m_data);
    MakeList(kMouseDeviceSet, {"only"});
    EXPECT_EQ(DeleteProfile(kMouseDeviceSet, 0).result, kProfileLastOne);
    EXPECT_EQ(ReadProfileNames(kMouseDeviceSet), std::vector<std::string>{"only"});
    EXPECT_TRUE(Exists(Blob(kMouseDeviceSet, "only")));
}

// Guards data under a damaged index: shared names keep their blob, "../" names touch nothing.
TEST_F(ProfilesTest, DamagedIndexNeverLosesData) {
    MakeList(kMouseDeviceSet, {"twin", "twin"});
    EXPECT_EQ(DeleteProfile(kMouseDeviceSet, 0).result, kProfileOk);
    EXPECT_TRUE(Exists(Blob(kMouseDeviceSet, "twin")));

    const std::string outside = m_root + "/escape.config";
    WriteFile(outside, BlobOf(kMouseDeviceSet, Pattern(576, 1)));
    WriteIndex(DeviceKind::Mouse, "[PROFILEDEVICECOUNT]\ncount=2\n[PROFILEDEVICENAME]\n0=../../escape\n1=fine\n");
    Bytes payload;
    EXPECT_EQ(LoadProfilePayload(kMouseDeviceSet, 0, payload), kBlobMissing);
    EXPECT_EQ(SaveProfilePayload(kMouseDeviceSet, payload.data(), payload.size()), kProfileNameUnsafe);
    EXPECT_EQ(CopyProfile(kMouseDeviceSet, 0).result, kProfileNameUnsafe);
    EXPECT_EQ(DeleteProfile(kMouseDeviceSet, 0).result, kProfileOk);
    EXPECT_EQ(ReadFile(outside), BlobOf(kMouseDeviceSet, Pattern(576, 1)));
}

// Guards an index of binary garbage: it is kept aside as ".damaged" (".damaged.1" the next
// time, never over the first), noted once, and the list comes back from the blobs in the
// folder, so that no profile disappears and the next save writes a whole new index.
TEST_F(ProfilesTest, GarbageIndexIsKeptAsideAndTheListRebuiltFromTheBlobs) {
    TakeKeptAsideFiles();
    const std::vector<Bytes> payloads = MakeList(kKeyboardDeviceSet, {"profile1", "games", "work"});
    MakeList(kKeyboardLightSet, {"glow"});
    std::string garbage(300, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 37 + 11) % 256);
    garbage += "\n[not an index]\nx=1\n";
    for (const char* aside : {".damaged", ".damaged.1"}) {
        SCOPED_TRACE(aside);
        WriteIndex(DeviceKind::Keyboard, garbage);
        EXPECT_EQ(ReadProfileNames(kKeyboardDeviceSet), (std::vector<std::string>{"games", "profile1", "work"}));
        EXPECT_EQ(ReadProfileNames(kKeyboardLightSet), std::vector<std::string>{"glow"});
        EXPECT_EQ(ReadFile(IndexPath(DeviceKind::Keyboard) + aside), garbage);
        const std::vector<KeptAsideFile> noted = TakeKeptAsideFiles();
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_TRUE(noted[0].index);
        EXPECT_EQ(noted[0].keptAs, IndexPath(DeviceKind::Keyboard) + aside);
        // Read again and saved: the rebuilt index is the one on disk, nothing more is noted.
        EXPECT_EQ(ReadSelectedProfile(kKeyboardDeviceSet), 0);
        EXPECT_EQ(SaveProfilePayload(kKeyboardDeviceSet, payloads[1].data(), payloads[1].size()), kProfileOk);
        EXPECT_EQ(Index(DeviceKind::Keyboard).GetString("PROFILEDEVICENAME", "2", "none"), "work");
        EXPECT_TRUE(TakeKeptAsideFiles().empty());
    }
    EXPECT_EQ(ReadFile(IndexPath(DeviceKind::Keyboard) + ".damaged"), garbage);
    // An index that only lacks sets, or is empty, is no damage.
    WriteIndex(DeviceKind::Mousepad, "");
    EXPECT_TRUE(ReadProfileNames(kMousepadLightSet).empty());
    EXPECT_FALSE(Exists(IndexPath(DeviceKind::Mousepad) + ".damaged"));
    EXPECT_TRUE(TakeKeptAsideFiles().empty());
}

// Guards a blob with a wrong magic being written over without a word: loading it reports -1
// and leaves it; the save that follows moves it aside under ".damaged" first (noted once) and
// writes a new blob, and the damaged one stays as it was.
TEST_F(ProfilesTest, BlobWithAWrongMagicIsKeptAsideBeforeASave) {
    TakeKeptAsideFiles();
    MakeList(kMousepadLightSet, {"pad"});
    std::string damaged = BlobOf(kMousepadLightSet, Pattern(kMousepadLightSet.payloadBytes, 3));
    damaged[0] = 'X';
    WriteFile(Blob(kMousepadLightSet, "pad"), damaged);
    Bytes payload;
    EXPECT_EQ(LoadProfilePayload(kMousepadLightSet, 0, payload), kBlobDamaged);
    EXPECT_EQ(ReadFile(Blob(kMousepadLightSet, "pad")), damaged);
    EXPECT_TRUE(TakeKeptAsideFiles().empty());
    const Bytes now = Pattern(kMousepadLightSet.payloadBytes, 8);
    EXPECT_EQ(SaveProfilePayload(kMousepadLightSet, now.data(), now.size()), kProfileOk);
    const std::vector<KeptAsideFile> noted = TakeKeptAsideFiles();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_FALSE(noted[0].index);
    EXPECT_EQ(noted[0].keptAs, Blob(kMousepadLightSet, "pad") + ".damaged");
    EXPECT_EQ(ReadFile(Blob(kMousepadLightSet, "pad")), BlobOf(kMousepadLightSet, now));
    EXPECT_EQ(ReadFile(Blob(kMousepadLightSet, "pad") + ".damaged"), damaged);
    // A whole blob is written over as ever, with nothing noted.
    EXPECT_EQ(SaveProfilePayload(kMousepadLightSet, payload.data(), payload.size()), kProfileOk);
    EXPECT_TRUE(TakeKeptAsideFiles().empty());
}

// Guards restoring defaults: MOUSESPEED "5", USBRATE "4", the six names, DBCLICK left alone
// (the reduced variant: USBRATE "2", its code of 500 Hz, and DBCLICK "5"); the light blob
// keeps the pointer bytes the program had before (the restore saves the device profile, and
// so its record, before it resets them), the device blob gets 10 and 3. All of it goes to the
// entry shown (a linked program's), none to the stored selection's profile.
TEST_F(ProfilesTest, RestoreWritesFiveFourAndTheSixNames) {
    const std::vector<Bytes> payloads = MakeList(kMouseDeviceSet, {"profile1", "shown"});
    ButtonNameFile side("shown");
    ASSERT_TRUE(side.SetDoubleClick(7));
    ASSERT_TRUE(WriteSelectedProfile(kMouseDeviceSet, 0));

    const ProfileOutcome restored = RestoreDevarDefaultFiles(m_install, 1, 14, 7);
    ASSERT_EQ(restored.result, kProfileOk);
    EXPECT_EQ(ReadIniString(side.Path(), "MOUSESPEED", "select"), "5");
    EXPECT_EQ(ReadIniString(side.Path(), "USBRATE", "select"), kReducedVariant ? "2" : "4");
    EXPECT_EQ(ReadIniString(side.Path(), "DBCLICK", "select"), kReducedVariant ? "5" : "7");
    const char* names[] = {"Middle Click", "Right Click", "Forward", "Backward", "DPI Loop", "DPI-"};
    for (int button = 2; button <= 7; ++button)
        EXPECT_EQ(ReadIniString(side.Path(), "KEYNAME", std::to_string(button)), names[button - 2]);

    Bytes expected(576, 0);
    ASSERT_EQ(ReadProfileBlob(m_install + "/msdevicedefault.config", expected.data(), 576), 0);
    expected[553] = 10;
    expected[554] = 3;
    EXPECT_EQ(restored.payload, expected);
    EXPECT_EQ(ReadFile(Blob(kMouseDeviceSet, "shown")), BlobOf(kMouseDeviceSet, expected));
    EXPECT_EQ(ReadFile(Blob(kMouseDeviceSet, "profile1")), BlobOf(kMouseDeviceSet, payloads[0]));
    Bytes light(expected.begin() + 512, expected.end());
    light[41] = 14;
    light[42] = 7;
    EXPECT_EQ(ReadFile(Blob(kMouseLightSet, "0")), BlobOf(kMouseLightSet, light));
    EXPECT_FALSE(ButtonNameFile("profile1").Exists());

    fs::remove(m_install + "/msdevicedefault.config");
    const std::string before = ReadFile(side.Path());
    const ProfileOutcome failed = RestoreDevarDefaultFiles(m_install, 1, 14, 7);
    EXPECT_EQ(failed.result, kProfileDefaultMissing);
    EXPECT_STREQ(failed.messageKey, "message_text_8");
    EXPECT_EQ(ReadFile(side.Path()), before);
}

// Guards selection: a linked path without a separator is reported and the profile still loads.
TEST_F(ProfilesTest, SelectLoadsEvenWithAPathWithoutSeparator) {
    const std::vector<Bytes> payloads = MakeList(kMousepadLightSet, {"a", "b", "c"});
    ASSERT_TRUE(WriteLinkFlag(kMousepadLightSet, 1, "1"));
    ASSERT_TRUE(WriteLinkPath(kMousepadLightSet, 1, "game.exe"));
    ASSERT_TRUE(WriteLinkFlag(kMousepadLightSet, 2, "2"));
    ASSERT_TRUE(WriteLinkPath(kMousepadLightSet, 2, "C:\\Games\\run.exe"));
    struct Case {
        int k;
        int flag;
        const char* programName;
        bool withoutSeparator;
    };
    const Case cases[] = {{0, 0, "0", false}, {1, 1, "game.exe", true}, {2, 2, "run.exe", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        const ProfileOutcome selected = SelectProfileFiles(kMousepadLightSet, c.k);
        EXPECT_EQ(selected.result, kBlobRead);
        EXPECT_EQ(selected.payload, payloads[static_cast<size_t>(c.k)]);
        EXPECT_EQ(ReadSelectedProfile(kMousepadLightSet), c.k);
        EXPECT_EQ(selected.link.flag, c.flag);
        EXPECT_EQ(selected.link.programName, c.programName);
        EXPECT_EQ(selected.link.pathWithoutSeparator, c.withoutSeparator);
    }
    // The selection stored again leaves the index file as it is; another one replaces it.
    auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(IndexPath(DeviceKind::Mousepad).c_str(), &st), 0);
        return st.st_ino;
    };
    const ino_t before = inode();
    SelectProfileFiles(kMousepadLightSet, 2);
    EXPECT_EQ(inode(), before);
    SelectProfileFiles(kMousepadLightSet, 0);
    EXPECT_NE(inode(), before);
    EXPECT_EQ(ReadSelectedProfile(kMousepadLightSet), 0);
}

// Guards saving with no profiles listed: select and name read "0", so the blob is "0.led".
TEST_F(ProfilesTest, SaveWithoutProfilesWritesBlobZero) {
    const Bytes record = Pattern(64, 3);
    EXPECT_EQ(SaveProfilePayload(kMouseLightSet, record.data(), record.size()), kProfileOk);
    EXPECT_EQ(ReadFile(Blob(kMouseLightSet, "0")), BlobOf(kMouseLightSet, record));
}

// Guards the side file: its name, "not set" defaults, made by the first write, unsafe refused.
TEST_F(ProfilesTest, ButtonNameFileDefaultsAndCreation) {
    ButtonNameFile side("profile1");
    EXPECT_EQ(side.Path(), Folder(DeviceKind::Mouse) + "profile1name.ini");
    EXPECT_EQ(side.MouseSpeed(), 100);
    EXPECT_EQ(side.DoubleClick(), 100);
    EXPECT_EQ(side.UsbRate(), kReducedVariant ? 2 : 0);  // the reduced variant reads 500 Hz
    EXPECT_EQ(side.KeyName(4), "0");
    EXPECT_FALSE(side.Exists());
    ASSERT_TRUE(side.SetKeyName(4, "Forward"));
    EXPECT_TRUE(side.Exists());
    EXPECT_EQ(ButtonNameFile("PROFILE1").KeyName(4), "Forward");
    EXPECT_FALSE(ButtonNameFile("../x").SetUsbRate(1));
    EXPECT_FALSE(Exists(m_data + "/xname.ini"));
}

// Guards the report rate's coding in the side file, which differs by variant: the full variant
// keeps the slider position "1"-"4" and reads a missing key as not set; the reduced variant
// keeps the rate code "0"-"3" and reads a missing key as 500 Hz. A value outside the coding
// stands for no rate.
TEST_F(ProfilesTest, UsbRateCodingFollowsTheVariant) {
    const struct {
        int code;  // 0 125 Hz … 3 1000 Hz
        const char* full;
        const char* reduced;
    } rates[] = {{0, "1", "0"}, {1, "2", "1"}, {2, "3", "2"}, {3, "4", "3"}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.code);
        ButtonNameFile side("profile1");
        ASSERT_TRUE(side.SetUsbRate(StoredUsbRate(r.code)));
        EXPECT_EQ(ReadIniString(side.Path(), "USBRATE", "select"), kReducedVariant ? r.reduced : r.full);
        EXPECT_EQ(UsbRateCode(side.UsbRate()), r.code);
    }
    const struct {
        const char* stored;  // nullptr: no key
        int fullCode, reducedCode;
    } read[] = {{nullptr, -1, 2}, {"0", -1, 0}, {"4", 3, -1}, {"5", -1, -1}, {"-1", -1, -1}, {"x", -1, 0}};
    for (const auto& r : read) {
        SCOPED_TRACE(r.stored ? r.stored : "missing");
        fs::remove_all(m_data);
        ButtonNameFile side("profile2");
        if (r.stored) {
            ASSERT_TRUE(side.Write("USBRATE", "select", r.stored));
        }
        EXPECT_EQ(UsbRateCode(side.UsbRate()), kReducedVariant ? r.reducedCode : r.fullCode);
    }
}

// Guards defaults that disagree with the emulator's factory state or the table's file names.
TEST_F(ProfilesTest, DefaultBlobsMatchFactoryMemory) {
    const std::string generated = m_root + "/generated";
    std::string error;
    ASSERT_TRUE(WriteDefaultBlobs(generated, &error)) << error;
    auto factory = [](uint16_t productId) {
        for (const DeviceModel& model : kDeviceModels)
            if (model.productId == productId) return emu::FactoryMemory(model);
        return emu::DeviceMemory{};
    };
    auto payloadOf = [&](const char* name, size_t size) {
        Bytes payload(size, 0);
        EXPECT_EQ(ReadProfileBlob(generated + "/" + name, payload.data(), size), 0) << name;
        return payload;
    };
    auto startsWith = [](const Bytes& bytes, size_t at, const std::vector<uint8_t>& part) {
        return Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + part.size())) ==
               part;
    };
    const emu::DeviceMemory mouse = factory(0x1003);
    const Bytes ms = payloadOf("msdevicedefault.config", 576);
    EXPECT_TRUE(startsWith(ms, 0, mouse.defaultKeys));
    Bytes record(mouse.slots[0].begin(), mouse.slots[0].end());
    record[41] = 10;
    record[42] = 3;
    record[14] = kReducedVariant ? 2 : 3;  // the report rate the variant restores: 500 or 1000 Hz
    EXPECT_TRUE(startsWith(ms, 512, record));

    const struct {
        const char* device;
        const char* keys;
        uint16_t productId;
    } keyboards[] = {{"kbdevicedefault.config", "kbkeydefault.pro", 0x0800},
                     {"kbdevice15default.config", "kbkey15default.pro", 0x6556}};
    for (const auto& kb : keyboards) {
        const emu::DeviceMemory memory = factory(kb.productId);
        const Bytes device = payloadOf(kb.device, 2470);
        EXPECT_TRUE(startsWith(device, 0, memory.defaultKeys)) << kb.device;
        EXPECT_TRUE(startsWith(device, 512, Bytes(memory.slots[0].begin(), memory.slots[0].end())));
        EXPECT_TRUE(startsWith(payloadOf(kb.keys, 512), 0, memory.defaultKeys)) << kb.keys;
    }
    const Bytes light = payloadOf("kbdengdefault.led", 1958);
    EXPECT_TRUE(startsWith(payloadOf("kbdevicedefault.config", 2470), 512, light));
    const emu::DeviceMemory pad = factory(0x5004);
    EXPECT_EQ(payloadOf("mpdengdefault.Led", 64), Bytes(pad.slots[0].begin(), pad.slots[0].end()));

    std::set<std::string> expected, written;
    for (const ProfileSet& set : kProfileSets) {
        for (const char* name : {set.defaultBlob, set.singleColourDefaultBlob})
            if (name) expected.insert(name);
    }
    for (const auto& entry : fs::directory_iterator(generated)) written.insert(entry.path().filename().string());
    EXPECT_EQ(written, expected);
}

// Guards atomic saving: a child killed while saving leaves every file whole, old or new.
TEST_F(ProfilesTest, KilledWhileSavingLeavesWholeFiles) {
    const ProfileSet* blobSets[] = {&kMouseDeviceSet, &kKeyboardDeviceSet, &kMousepadLightSet};
    const std::vector<std::string> versions[2] = {{"alpha0", "alpha1"}, {"beta0", "beta1"}};
    auto save = [&](int v) {
        EditProfileIndex(DeviceKind::Mouse, [&](IniFile& index) {
            index.SetInt("PROFILEDEVICECOUNT", "count", 2);
            index.SetString("PROFILEDEVICENAME", "0", versions[v][0]);
            index.SetString("PROFILEDEVICENAME", "1", versions[v][1]);
            index.SetInt("PROFILEDEVICESELECT", "select", v);
            return true;
        });
        for (const ProfileSet* set : blobSets) {
            const Bytes payload = Pattern(set->payloadBytes, static_cast<uint8_t>(v * 100));
            WriteProfileBlob(DeviceFolder(set->kind) + "saved" + set->extension, payload.data(), payload.size(),
                             set->kindCode);
        }
        ButtonNameFile("saved").SetKeyName(2, versions[v][0]);
    };
    save(0);

    std::random_device seedSource;
    const unsigned seed = seedSource();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            for (int i = 0; i < 100000; ++i) {
                save((i + 1) % 2);
                if (i == 0) {
                    const char byte = 1;
                    if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const IniFile index = Index(DeviceKind::Mouse);
        ASSERT_FALSE(index.LoadFailed());
        const int v = SelectedProfile(index, kMouseDeviceSet);
        ASSERT_TRUE(v == 0 || v == 1);
        EXPECT_EQ(ProfileNames(index, kMouseDeviceSet), versions[v]);
        for (const ProfileSet* set : blobSets) {
            const std::string bytes = ReadFile(Folder(set->kind) + "saved" + set->extension);
            EXPECT_TRUE(bytes == BlobOf(*set, Pattern(set->payloadBytes, 0)) ||
                        bytes == BlobOf(*set, Pattern(set->payloadBytes, 100)))
                << set->extension << " torn, " << bytes.size() << " bytes";
        }
        const std::string name = ButtonNameFile("saved").KeyName(2);
        EXPECT_TRUE(name == "alpha0" || name == "beta0") << name;

        // The index's lock file stays between writers (removing it would race a waiting one).
        const std::set<std::string> expected = {"msProfile.ini", "saved.config", "savedname.ini", "kbProfile.ini",
                                                "mpProfile.ini", "saved.led",    ".index.lock"};
        for (const DeviceKind kind : {DeviceKind::Mouse, DeviceKind::Keyboard, DeviceKind::Mousepad}) {
            for (const auto& entry : fs::directory_iterator(Folder(kind))) {
                const std::string file = entry.path().filename().string();
                if (expected.count(file)) continue;
                EXPECT_EQ(file.front(), '.') << file;
                EXPECT_NE(file.find(".tmp-"), std::string::npos) << file;
                EXPECT_FALSE(IsSafeProfileName(file)) << file;
            }
        }
    }
    // The lists still show only what the index names, and a new profile takes a real name.
    const ProfileOutcome made = CreateProfile(kMouseDeviceSet, m_install);
    EXPECT_EQ(made.name, "profile3");
    EXPECT_EQ(made.names.size(), 3u);
}

// Guards the rule of the save report: a message for every step of a drag on a failing disk,
// a failure never told (another control, a new file, no operation yet), the same file told
// again within an operation though it was never written since, a message per file where one
// turn failed several, and a file that was written and failed again left untold. Each row is a script: "@c" the user acts on control c, "-f" file
// f fails, "+f" file f is written, "|" a turn of the event loop ends (posted work runs).
TEST(SaveFailureReportRule, OncePerOperationAndAgainAfterASuccess) {
    const struct {
        const char* name;
        std::vector<std::string> script;
        std::vector<std::vector<std::string>> shown;
    } cases[] = {
        {"steps of one drag", {"@s", "-a", "-b", "|", "@s", "-a", "-b", "|", "@s", "-a", "|"}, {{"a", "b"}}},
        {"another control", {"@s", "-a", "|", "@t", "-a", "|", "@s", "-a", "|"}, {{"a"}, {"a"}, {"a"}}},
        {"written again within the drag", {"@s", "-a", "|", "+a", "@s", "-a", "|"}, {{"a"}, {"a"}}},
        {"another file written", {"@s", "-a", "|", "+b", "-a", "|"}, {{"a"}}},
        {"one turn, one message", {"@s", "-a", "-b", "-a", "|"}, {{"a", "b"}}},
        {"a new file in the same drag", {"@s", "-a", "|", "@s", "-a", "-b", "|"}, {{"a"}, {"b"}}},
        {"names ignore case", {"@DPI_slider_1", "-a", "|", "@dpi_SLIDER_1", "-a", "|"}, {{"a"}}},
        {"before any operation", {"-a", "|", "-a", "|"}, {{"a"}}},
        {"writes that work", {"@s", "+a", "+b", "|"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::function<void()>> posted;
        std::vector<std::vector<std::string>> shown;
        SaveFailureReport report([&](std::function<void()> fn) { posted.push_back(std::move(fn)); },
                                 [&](const std::vector<std::string>& files) { shown.push_back(files); });
        for (const std::string& step : c.script) {
            if (step == "|") {
                for (size_t i = 0; i < posted.size(); ++i) posted[i]();
                posted.clear();
            } else if (step[0] == '@') {
                report.BeginOperation(step.substr(1));
            } else {
                report.Written(step.substr(1), step[0] == '+');
            }
        }
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ(shown, c.shown);
    }
}

}  // namespace
}  // namespace tavrix
