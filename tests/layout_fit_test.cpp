// The real program on the emulated devices, driven through every page, tab and dialog in each
// of its languages: each window keeps the size its layout gives it, every text fits its
// control, and no shown control lies over another (the script driver's check-layout).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gui_test_base.h"
#include "tests/support/run_program.h"

namespace tavrix::app {
namespace {

using tavrix::testing::ReadWholeFile;
using tavrix::testing::RunProgram;

// Script lines that show the page or dialog, then check what is shown as WHERE.
struct Step {
    std::string show;
    std::string where;
};

void Add(std::vector<Step>& steps, std::string show, std::string where) {
    steps.push_back({std::move(show), std::move(where)});
}

// Each option of a list whose entries change what the page shows.
void AddEach(std::vector<Step>& steps, const std::string& combo, int count, const std::string& where) {
    for (int i = 0; i < count; ++i)
        Add(steps, "select " + combo + " " + std::to_string(i) + "\n", where + " " + combo + "=" + std::to_string(i));
}

// The program-link dialog of a profile field: its message for a file that is no program, then a
// link to a real program, so that the pages after it show the linked program beside the name.
void AddLink(std::vector<Step>& steps, const std::string& linkButton, const std::string& linkedRow,
             const std::string& where) {
    Add(steps, "click " + linkButton + "\nwait-until link_program_edit\n", where + " link dialog");
    Add(steps, "type link_program_edit relative/name\nclick confirm_btn\nwait-until MessageText\n",
        where + " link dialog message");
    Add(steps,
        "click confirm_btn\nwait-until link_program_edit\ntype link_program_edit /usr/bin/env\nclick "
        "confirm_btn\nwait-until " +
            linkedRow + "\n",
        where + " linked");
}

std::vector<Step> MouseSteps() {
    std::vector<Step> s;
    // The same-mode option shows once the other devices are known to the page.
    Add(s, "click ms_tab\nclick ms_deng_Op_tab\nclick ms_deng_view_list\nwait-until ms_deng_same_mode\n",
        "mouse lighting");
    AddEach(s, "ms_deng_combo_modeSelect2", 7, "mouse lighting");
    Add(s, "click ms_deng_view_quick\n", "mouse lighting quick checks");
    Add(s, "click ms_deng_view_list\nclick ms_rich_Op_tab\n", "mouse performance");
    Add(s, "click DPI_btn_1\nwait-until Pallet\n", "mouse performance palette");
    Add(s, "click closebtn\nclick ms_key_Op_tab\n", "mouse buttons");
    Add(s, "click DevarSide_check\n", "mouse buttons side view");
    Add(s, "click DevarFront_check\n", "mouse buttons front view");
    AddEach(s, "ms_key_fct_combo", 10, "mouse buttons");
    Add(s, "click devar_key_2\nwait-until devar_key_list\n", "mouse buttons picture menu");
    for (const char* more : {"switch_DPI_key", "media_set_key", "office_key", "window_manager_key"})
        Add(s, std::string("hover ") + more + "\n", std::string("mouse buttons picture menu ") + more);
    Add(s, "click gunlun_key\nwait-until kb_set_cancel\n", "mouse buttons key-set dialog");
    Add(s,
        "click kb_set_cancel\nclick devar_key_2\nwait-until marco_key\nclick marco_key\nwait-until macro_select_cancel\n",
        "mouse buttons macro choice dialog");
    Add(s, "click macro_select_cancel\nclick ms_macro_Op_tab\n", "mouse macros");
    Add(s, "click marco_manager_btn\nwait-until start_btn\n", "macro manager");
    Add(s, "click new_btn\nclick start_btn\nwait-until macro_capture_scope\n", "macro manager recording");
    Add(s, "tap A\nclick start_btn\n", "macro manager recorded");
    Add(s, "select ms_Macro_list 0\nclick btn_insert_kb\nwait-until kb_set_cancel\n", "macro manager key-set dialog");
    Add(s, "click kb_set_cancel\nselect ms_Macro_list 1\nclick btn_insert_delay\nwait-until x_edit\n",
        "macro manager delay dialog");
    Add(s, "click cancel_btn\nclick cancel_btn\nclick ms_cursor_Op_tab\n", "mouse cursor macros");
    Add(s, "click ms_pointer_Op_tab\n", "mouse pointer");
    for (const char* panel : {"devar_speed_btn", "DBC_speed_btn", "gunlun_speed_btn"})
        Add(s, std::string("click ") + panel + "\n", std::string("mouse pointer ") + panel);
    Add(s, "click config_btn\nwait-until config_list\n", "mouse profile panel");
    Add(s, "click config_close_btn\nclick quesbtn\nwait-until menu_update\n", "help panel");
    Add(s, "click quesbtn\nclick skinbtn\nwait-until skin_default\n", "skin chooser");
    Add(s, "tap Esc\ntray About_setting\nwait-until NetText\n", "about window");
    Add(s, "click closebtn\nclick ms_deng_Op_tab\n", "mouse lighting");
    AddLink(s, "ms_device_profile_link_btn", "ms_device_profile_link_name_hor", "mouse device profile");
    for (const char* page : {"ms_deng_Op_tab", "ms_rich_Op_tab", "ms_key_Op_tab", "ms_macro_Op_tab", "ms_cursor_Op_tab",
                             "ms_pointer_Op_tab"})
        Add(s, std::string("click ") + page + "\n", std::string("mouse linked ") + page);
    Add(s, "click ms_deng_Op_tab\nclick ms_deng_view_quick\n", "mouse linked lighting quick checks");
    return s;
}

std::vector<Step> KeyboardSteps() {
    std::vector<Step> s;
    Add(s, "click kb_tab\nclick kb_deng_Op_tab\nwait-until kb_deng_same_mode\n", "keyboard lighting");
    AddEach(s, "kb_deng_combo_modeSelect", 17, "keyboard lighting");
    Add(s, "click kb_key_Op_tab\n", "keyboard keys");
    AddEach(s, "kb_key_fct_combo", 11, "keyboard keys");
    Add(s, "click kb_macro_Op_tab\n", "keyboard macros");
    AddLink(s, "kb_device_profile_link_btn", "kb_device_profile_link_name_hor", "keyboard device profile");
    Add(s, "click kb_key_Op_tab\n", "keyboard keys");
    AddLink(s, "kb_key_profile_link_btn", "kb_key_profile_link_name_hor", "keyboard key profile");
    for (const char* page : {"kb_deng_Op_tab", "kb_key_Op_tab", "kb_macro_Op_tab"})
        Add(s, std::string("click ") + page + "\n", std::string("keyboard linked ") + page);
    return s;
}

std::vector<Step> MousepadSteps() {
    std::vector<Step> s;
    Add(s, "click mp_tab\nclick mp_deng_Op_tab\nwait-until mp_deng_same_mode\n", "mousepad lighting");
    AddEach(s, "mp_deng_combo_modeSelect", 10, "mousepad lighting");
    AddLink(s, "mp_deng_profile_link_btn", "mp_deng_profile_link_name_hor", "mousepad light profile");
    return s;
}

std::string Script(const std::vector<Step>& steps) {
    std::string script = "wait-until ms_tab\nwait-until kb_tab\nwait-until mp_tab\nprint ms_deng_Op_tab\n";
    for (const Step& step : steps) script += step.show + "check-layout " + step.where + "\n";
    return script + "quit\n";
}

struct Language {
    const char* code;
    int setting;           // main.ini [SKINIMAGE] LANGUAGE
    const char* lighting;  // the light page's tab in that language
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.code; }

class LayoutFitTest : public testing::GuiTestBase, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        PrepareProgramRuns();
        ::setenv("TAVRIX_POINTER_BACKEND", "recording", 1);
    }
    void TearDown() override { ::unsetenv("TAVRIX_POINTER_BACKEND"); }
};

// Guards the window against a layout that does not fit: a page whose minimum height made the
// window taller than 800 x 572, a button cut off at its card's edge, the profile field pushed
// off the page by the link note, the link display lying over a page's own buttons, a text
// wider than its control. Every page, tab and dialog, also with linked profiles, is checked in
// the language of the run; a fault names the page, the language, the window and the control.
TEST_P(LayoutFitTest, EveryPageAndDialogFitsItsWindow) {
    std::ofstream(data.File("main.ini")) << "[SKINIMAGE]\nLANGUAGE=" << GetParam().setting << "\n";
    std::vector<Step> steps = MouseSteps();
    for (const auto& more : {KeyboardSteps(), MousepadSteps()}) steps.insert(steps.end(), more.begin(), more.end());
    const std::string script = runFolder.File("layout.txt");
    std::ofstream(script) << Script(steps);
    const std::string out = runFolder.File("out.txt"), err = runFolder.File("err.txt");
    const int status = RunProgram({TAVRIX_BINARY, "--demo", "--script", script}, out, err, 300000);
    const std::string printed = ReadWholeFile(out);
    std::istringstream lines(printed);
    std::vector<std::string> faults;
    size_t checks = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("layout\t", 0) == 0) faults.push_back(line);
    for (const Step& step : steps) checks += step.where.empty() ? 0 : 1;
    std::string report;
    for (const std::string& f : faults) report += f + "\n";
    EXPECT_EQ(status, 0) << report << ReadWholeFile(err);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults in " << checks << " checks:\n" << report;
    // No line stopped the run, and it ran in the language it was given.
    EXPECT_EQ(ReadWholeFile(err).find("script line"), std::string::npos) << ReadWholeFile(err);
    EXPECT_NE(printed.find(std::string("ms_deng_Op_tab\ttext=") + GetParam().lighting + "\t"), std::string::npos)
        << printed.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutFitTest,
                         ::testing::Values(Language{"English", 0, "Lighting"}, Language{"Simplified", 1, "灯光"},
                                           Language{"Traditional", 2, "燈光"}),
                         [](const ::testing::TestParamInfo<Language>& run) { return run.param.code; });

}  // namespace
}  // namespace tavrix::app
