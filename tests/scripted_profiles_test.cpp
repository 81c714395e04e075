// The real program on the emulated devices, driven by scripts that change the mouse profile
// and read back what the pages show with `print`.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "platform/ini_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "profiles/profile_set.h"
#include "settings/device_data.h"
#include "tests/support/gui_test_base.h"
#include "tests/support/run_program.h"

namespace tavrix::app {
namespace {

using tavrix::testing::ReadWholeFile;
using tavrix::testing::RunProgram;

// One `print` line: the name and its fields.
struct Printed {
    std::string name;
    std::map<std::string, std::string> fields;
};

std::vector<Printed> ParsePrinted(const std::string& text) {
    std::vector<Printed> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream parts(line);
        Printed p;
        if (!std::getline(parts, p.name, '\t')) continue;
        for (std::string field; std::getline(parts, field, '\t');) {
            const auto eq = field.find('=');
            if (eq != std::string::npos) p.fields[field.substr(0, eq)] = field.substr(eq + 1);
        }
        if (p.fields.count("visible")) out.push_back(std::move(p));
    }
    return out;
}

class ScriptedProfilesTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        PrepareProgramRuns();
        ::setenv("TAVRIX_POINTER_BACKEND", "recording", 1);
        defaults.assign(kMouseDevicePayload, 0);
        ASSERT_EQ(ReadProfileBlob(std::string(TAVRIX_TEST_INSTALL_DIR) + "/msdevicedefault.config", defaults.data(),
                                  defaults.size()),
                  kBlobRead);
    }
    void TearDown() override { ::unsetenv("TAVRIX_POINTER_BACKEND"); }

    // Mouse device profiles "alpha" and "beta" (remembered) from the defaults, stage 2 at the
    // given steps.
    void SaveMouseProfiles(uint8_t alphaStep, uint8_t betaStep) {
        ASSERT_TRUE(EditProfileIndex(DeviceKind::Mouse, [](IniFile& ini) {
            ini.SetString("PROFILEDEVICECOUNT", "count", "2");
            ini.SetString("PROFILEDEVICENAME", "0", "alpha");
            ini.SetString("PROFILEDEVICENAME", "1", "beta");
            ini.SetString("PROFILEDEVICESELECT", "select", "1");
            return true;
        }));
        for (auto [name, step] : {std::pair{"alpha", alphaStep}, std::pair{"beta", betaStep}}) {
            std::vector<uint8_t> p = defaults;
            p[kKeyTableBytes + kDevarStageStep[1]] = step;
            ASSERT_TRUE(WriteProfileBlob(ProfileBlobPath(kMouseDeviceSet, name), p.data(), p.size(), kBlobKindMouse));
        }
    }
    // Runs the script; the lines it printed, in order.
    std::vector<Printed> Run(const std::string& script) {
        const std::string file = runFolder.File("script.txt");
        const std::string out = runFolder.File("out.txt");
        const std::string err = runFolder.File("err.txt");
        std::ofstream(file) << script;
        EXPECT_EQ(RunProgram({TAVRIX_BINARY, "--demo", "--script", file}, out, err, 60000), 0) << ReadWholeFile(err);
        return ParsePrinted(ReadWholeFile(out));
    }
    std::string Value(const Printed& p) { return p.fields.at("value"); }
    std::string Text(const Printed& p) { return p.fields.at("text"); }
    static std::string Sensitivity(int step) { return std::to_string(step * 100 + 100); }  // the emulated base

    std::vector<uint8_t> defaults;
};

// Guards the mouse page after a selection: the stage sliders and labels show the profile just
// chosen, not the one before it (no device read in between).
TEST_F(ScriptedProfilesTest, SelectingAnotherProfileShowsItsStages) {
    SaveMouseProfiles(11, 33);
    const auto printed = Run(
        "wait 2500\nprint config_list\nprint DPI_slider_2\nprint DPI_label_2\n"
        "select config_list 0\nwait 200\nprint config_list\nprint DPI_slider_2\nprint DPI_label_2\n"
        "print ms_device_profile_name_edit\nquit\n");
    ASSERT_EQ(printed.size(), 7u);
    EXPECT_EQ(printed[0].name, "config_list");
    EXPECT_EQ(Value(printed[0]), "1");
    EXPECT_EQ(Value(printed[1]), "33");
    EXPECT_EQ(Text(printed[2]), Sensitivity(33));
    EXPECT_EQ(Value(printed[3]), "0");
    EXPECT_EQ(Value(printed[4]), "11");
    EXPECT_EQ(Text(printed[5]), Sensitivity(11));
    EXPECT_EQ(Text(printed[6]), "alpha");
}

// Guards create, delete and restore as a user runs them: each leaves the page showing the
// profile it selected or restored, and the files follow.
TEST_F(ScriptedProfilesTest, CreateDeleteAndRestoreShowTheirProfile) {
    SaveMouseProfiles(11, 33);
    const int defaultStep = defaults[kKeyTableBytes + kDevarStageStep[1]];
    ASSERT_NE(defaultStep, 33);
    const auto printed = Run(
        "wait 2500\nclick new_config_btn\nwait 300\nprint config_list\nprint DPI_slider_2\n"
        "select config_list 0\nwait 200\nclick config_delete_btn\nwait 300\nprint config_list\n"
        "print ms_device_profile_name_edit\nprint DPI_slider_2\n"
        "select config_list 0\nwait 200\nprint DPI_slider_2\nclick recover_btn\nwait 300\nprint DPI_slider_2\n"
        "print DPI_label_2\nquit\n");
    ASSERT_EQ(printed.size(), 8u);
    // Created: "profile3", selected and shown from the defaults.
    EXPECT_EQ(Value(printed[0]), "2");
    EXPECT_EQ(Value(printed[1]), std::to_string(defaultStep));
    // "alpha" deleted: the last entry, "profile3", selected and shown.
    EXPECT_EQ(Value(printed[2]), "1");
    EXPECT_EQ(Text(printed[3]), "profile3");
    EXPECT_EQ(Value(printed[4]), std::to_string(defaultStep));
    // "beta" shown, then restored to the defaults.
    EXPECT_EQ(Value(printed[5]), "33");
    EXPECT_EQ(Value(printed[6]), std::to_string(defaultStep));
    EXPECT_EQ(Text(printed[7]), Sensitivity(defaultStep));

    EXPECT_FALSE(std::filesystem::exists(ProfileBlobPath(kMouseDeviceSet, "alpha")));
    std::vector<uint8_t> beta(kMouseDevicePayload, 0);
    ASSERT_EQ(ReadProfileBlob(ProfileBlobPath(kMouseDeviceSet, "beta"), beta.data(), beta.size()), kBlobRead);
    EXPECT_EQ(beta[kKeyTableBytes + kDevarStageStep[1]], defaultStep);
}

// Guards the profile watcher of the mouse device list in the running program: the profile
// linked to the program in front is applied while it is there, the user's own comes back after,
// and the stored selection stays the user's throughout.
TEST_F(ScriptedProfilesTest, LinkedProgramInFrontSelectsItsProfile) {
    SaveMouseProfiles(11, 33);
    ASSERT_TRUE(WriteLinkFlag(kMouseDeviceSet, 0, "1"));
    ASSERT_TRUE(WriteLinkPath(kMouseDeviceSet, 0, "/opt/games/Racer"));
    const auto printed = Run(
        "wait 2500\nprint config_list\nforeground /OPT/games/racer\nwait 2600\nprint config_list\n"
        "print DPI_slider_2\nprint ms_device_profile_link_edit\nforeground /usr/bin/editor\nwait 2600\n"
        "print config_list\nprint DPI_slider_2\nquit\n");
    ASSERT_EQ(printed.size(), 6u);
    EXPECT_EQ(Value(printed[0]), "1");
    EXPECT_EQ(Value(printed[1]), "0");   // the linked "alpha", whatever the case of the path
    EXPECT_EQ(Value(printed[2]), "11");
    EXPECT_EQ(Text(printed[3]), "Racer");
    EXPECT_EQ(Value(printed[4]), "1");   // "beta" again
    EXPECT_EQ(Value(printed[5]), "33");
    EXPECT_EQ(ReadSelectedProfile(kMouseDeviceSet), 1);
}

// Guards linking from the page: the chooser takes a program file and writes the link flag and
// path of the entry shown; clearing the link check unlinks it and keeps the path.
TEST_F(ScriptedProfilesTest, ChooserLinksAndTheCheckUnlinks) {
    SaveMouseProfiles(11, 33);
    const auto printed = Run(
        "wait 2500\nprint ms_device_profile_link_name_hor\n"
        "click ms_device_profile_link_btn\nwait 300\ntype link_program_edit /usr/bin/env\nclick confirm_btn\n"
        "wait 300\nprint ms_device_profile_link_name_hor\nprint ms_device_profile_link_edit\n"
        "print ms_device_profile_link_check\nclick ms_device_profile_link_check\nwait 200\n"
        "print ms_device_profile_link_name_hor\nquit\n");
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_EQ(printed[0].fields.at("visible"), "0");
    EXPECT_EQ(printed[1].fields.at("visible"), "1");
    EXPECT_EQ(Text(printed[2]), "env");
    EXPECT_EQ(Value(printed[3]), "1");
    EXPECT_EQ(printed[4].fields.at("visible"), "0");
    const ProfileLink link = ReadProfileLink(kMouseDeviceSet, 1);
    EXPECT_EQ(link.flag, 0);
    EXPECT_EQ(link.path, "/usr/bin/env");
    EXPECT_EQ(ReadProfileLink(kMouseDeviceSet, 0).flag, 0);
}

// Guards the print command's rules: an unknown control stops the script with status 2.
TEST_F(ScriptedProfilesTest, PrintOfAnUnknownControlStopsTheScript) {
    const std::string file = runFolder.File("script.txt");
    std::ofstream(file) << "print no_such_control\nquit\n";
    EXPECT_EQ(RunProgram({TAVRIX_BINARY, "--demo", "--script", file}, "/dev/null", "/dev/null", 30000), 2);
}

}  // namespace
}  // namespace tavrix::app
