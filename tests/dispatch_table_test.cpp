// The notification tables against the skin and the running window: every row names a control
// some layout has, and every row is reached, with its operation, by what the script driver
// does to that control in the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "platform/variant.h"
#include "app/language_settings.h"
#include "app/main_wnd.h"
#include "app/msg_wnd.h"
#include "app/script_driver.h"
#include "emulator/virtual_hid_bus.h"
#include "platform/pointer_settings.h"
#include "settings/device_data.h"
#include "settings/pointer.h"
#include "tests/support/gui_test_base.h"
#include "ui/qt/qt_window.h"
#include "ui/qt/skin_files.h"

namespace tavrix::app {
namespace {

// Every control name in the layouts of the build's skin, each once whatever its case (the
// resource table and the language files are not layouts).
std::vector<std::string> LayoutControlNames() {
    std::vector<std::string> names;
    const QDir skin(TAVRIX_TEST_SKIN_DIR);
    const auto collect = [&names](const ui::qt::LayoutNode& node, const auto& self) -> void {
        if (const QString name = node.Attribute("name"); !name.isEmpty()) names.push_back(name.toStdString());
        for (const ui::qt::LayoutNode& child : node.children) self(child, self);
    };
    for (const QString& file : skin.entryList({"*.xml"}, QDir::Files)) {
        if (file == "res.xml" || file.startsWith("lan_")) continue;
        ui::qt::LayoutNode root;
        if (ui::qt::ReadLayoutFile(skin.filePath(file), root))
            collect(root, collect);
        else
            ADD_FAILURE() << file.toStdString() << " cannot be read";
    }
    std::vector<std::string> once;
    for (const std::string& name : names)
        if (std::none_of(once.begin(), once.end(), [&](const std::string& n) { return ui::SameName(n, name); }))
            once.push_back(name);
    return once;
}

// Every row with its page and event type.
struct Entry {
    const PageRoutes* page;
    const char* event;
    const Route* row;
    std::string What() const { return std::string(page->page) + ": " + event + " " + row->control; }
};
std::vector<Entry> AllRows() {
    std::vector<Entry> rows;
    for (const PageRoutes* page : RoutePages())
        for (const EventRoutes& table : page->events)
            for (const Route& row : table.rows) rows.push_back({page, table.event, &row});
    return rows;
}

// The layout controls a row takes, with their numbers for a prefix row.
std::vector<std::pair<std::string, int>> ControlsOf(const Route& row, const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, int>> taken;
    for (const std::string& name : names) {
        int number = 0;
        if (RouteMatches(row, name, number)) taken.emplace_back(name, number);
    }
    return taken;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Guards a renamed or removed control silently losing its handler: every row names a control of
// some layout (a prefix row at least one numbered control), every alias stands for a control and
// is none itself, and no control is taken by two rows of one event type (the second never runs).
TEST(DispatchTables, EveryRowNamesAControlOfTheSkin) {
    const std::vector<std::string> names = LayoutControlNames();
    ASSERT_GT(names.size(), 100u);
    const std::vector<Entry> rows = AllRows();
    ASSERT_FALSE(rows.empty());
    auto inLayouts = [&](const char* control) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return ui::SameName(n, control); });
    };
    for (const Entry& e : rows) {
        SCOPED_TRACE(e.What());
        EXPECT_FALSE(ControlsOf(*e.row, names).empty()) << "no layout has this control";
        EXPECT_NE(e.row->operation, nullptr);
        EXPECT_NE(e.row->handler, nullptr);
        if (e.row->target) {
            EXPECT_TRUE(inLayouts(e.row->target)) << "no layout has the target " << e.row->target;
        }
    }
    for (const PageRoutes* page : RoutePages())
        for (const RouteAlias& alias : page->aliases) {
            SCOPED_TRACE(alias.alias);
            EXPECT_TRUE(inLayouts(alias.control));
            EXPECT_FALSE(inLayouts(alias.alias)) << "the alias is a control itself";
        }
    for (const std::string& name : names)
        for (const Entry& e : rows) {
            int number = 0;
            if (!RouteMatches(*e.row, name, number)) continue;
            EXPECT_EQ(FindRoute(e.event, name), e.row) << name << " is taken first by another row than " << e.What();
        }
}

// Guards a control of the routing the program is built to losing its row (a table edited, a row
// moved to another event type): each notification below finds a row.
TEST(DispatchTables, EveryRoutedControlHasItsRow) {
    using namespace ui;
    // clang-format off
    const struct {
        const char* event;
        std::vector<const char*> controls;
    } routed[] = {
        {kEventClick,
         {"closebtn", "minbtn", "maxbtn", "restorebtn", "skinbtn", "recover_btn", "quesbtn", "menu_website",
          "menu_restore", "menu_update", "speed_up_btn", "speed_down_btn", "config_delete_btn", "config_delete_btn1",
          "config_edit_btn", "config_edit_btn1", "config_copy_btn", "config_copy_btn1", "new_config_btn", "config_btn",
          "config_close_btn", "btn_distribute", "USB_rate_btn", "DPI_set_btn", "light_btn", "XY_set_btn",
          "devar_speed_btn", "DBC_speed_btn", "gunlun_speed_btn", "devar_key_1", "devar_key_2", "devar_key_7",
          "marco_manager_btn", "DPI_btn_1", "DPI_btn_6", "color_option_3", "left_key", "min_key"}},
        {kEventColorChanged, {"ms_deng_Color_Pallet", "mp_deng_Color_Pallet", "kb_deng_Color_Pallet"}},
        {kEventMouseEnter,
         {"devar_key_1", "devar_key_7", "switch_DPI_key", "media_set_key", "office_key", "window_manager_key"}},
        {kEventMouseLeave, {"devar_key_1", "devar_key_7"}},
        {kEventSelectChanged,
         {"DevarFront_check", "DevarSide_check", "light_check_1", "light_check_7", "left_key_check", "right_key_check",
          "middle_key_check", "gunlun_speed_check_row", "gunlun_check_screen", "ms_Deng_7color_check"}},
        {kEventValueChanged,
         {"devar_speed_slider1", "DBC_speed_slider2", "DPI_slider_1", "DPI_slider_6", "slider_cl", "slider_hx",
          "slider_RGB", "slider_ls", "slider_cx", "slider_mc"}},
        // The report rate: a slider, or four buttons in the reduced variant; the gun options
        // only in the full one.
        {kReducedVariant ? kEventClick : kEventValueChanged,
         kReducedVariant ? std::vector<const char*>{"rate_slider1", "rate_slider4"}
                         : std::vector<const char*>{"USB_rate_slider"}},
        {kEventSelectChanged, kReducedVariant ? std::vector<const char*>{} : std::vector<const char*>{"ms_gun_op_1"}},
        {kEventMoveValueChanged,
         {"ms_deng_light_slider", "ms_deng_speed_slider", "mp_deng_light_slider", "mp_deng_speed_slider",
          "ms_point_speed_slider", "ms_sensor_height_slider"}},
        {kEventItemSelect,
         {"config_list", "ms_deng_combo_modeSelect2", "mp_deng_combo_modeSelect", "kb_deng_combo_modeSelect",
          "kb_deng_combo_curtom_count", "ms_report_fct_combo", "ms_MacroName_list", "kb_MacroName_list",
          "ms_Macro_list", "ms_macro_combo_keyselect", "ms_macro_combo_mouselect", "ms_macro_combo_upordown",
          "kb_macro_combo_keyselect", "kb_macro_combo_mouselect", "kb_macro_combo_upordown", "ms_key_fct_combo",
          "kb_key_fct_combo", "ms_key_fct_combo_11", "kb_key_fct_combo_11", "mp_deng_combo_profile",
          "kb_deng_profile_combo", "kb_key_profile_combo", "mp_deng_profile_combo", "kb_device_profile_combo",
          "ms_device_profile_combo", "ms_deng_profile_combo", "ms_key_profile_combo"}},
        {kEventItemClick, {"ms_Macro_list", "kb_Macro_list"}},
        {kEventKillFocus, {"list_edit", "ms_macro_edit_macroname", "kb_macro_edit_macroname", "ms_gunlun_speed_edit"}},
        {kEventSetFocus, {"config_btn", "new_label", "close_label", "devar_map"}},
        {kEventTextChanged,
         {"ms_key_fct_edit_11", "kb_key_fct_edit_11", "ms_Deng_edit_R", "ms_Deng_edit_G", "ms_Deng_edit_B",
          "mp_Deng_edit_R", "kb_Deng_edit_B", "ms_gunlun_speed_edit", "ms__macro_edit_ActionDelay",
          "ms__macro_edit_mou_action_delay", "ms_macro_edit_mou_pointer_skewing", "kb__macro_edit_ActionDelay",
          "kb__macro_edit_mou_action_delay", "kb_macro_edit_mou_pointer_skewing", "ms_cursor_x_eidt",
          "ms_cursor_y_eidt", "ms_cursor_delay_eidt"}},
        {kEventMenu, {"config_list"}},
    };
    // clang-format on
    for (const auto& r : routed)
        for (const char* control : r.controls)
            EXPECT_NE(FindRoute(r.event, control), nullptr) << r.event << " " << control;
}

// Guards the code map in docs/ going stale: every row's control stands on a line of the map
// together with the operation the row names, below the heading of the page's row file.
TEST(DispatchTables, TheCodeMapNamesEveryRow) {
    std::ifstream in(std::string(TAVRIX_SOURCE_DIR) + "/docs/code-map.md");
    ASSERT_TRUE(in) << "docs/code-map.md is missing";
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (const PageRoutes* page : RoutePages()) {
        const std::string heading = std::string("### ") + page->page + ": `app/route_";
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.rfind(heading, 0) == 0; });
        ASSERT_NE(at, lines.end()) << "no section for " << page->page;
        const auto end = std::find_if(at + 1, lines.end(),
                                      [](const std::string& l) { return l.rfind("### ", 0) == 0; });
        for (const EventRoutes& table : page->events)
            for (const Route& row : table.rows) {
                std::string control = row.control;
                if (control.back() == '_') control += "\u2026";
                const std::string name = "`" + control + "`", operation = "`" + std::string(row.operation) + "`";
                EXPECT_TRUE(std::any_of(at, end,
                                        [&](const std::string& l) {
                                            return l.find(name) != std::string::npos &&
                                                   l.find(operation) != std::string::npos;
                                        }))
                    << page->page << ": " << row.control << " " << row.operation;
            }
    }
}

// Guards the row lookup's rules on names that are not a row's: a prefix wants digits after it,
// and a plain name matches whole, in any case.
TEST(DispatchTables, PrefixAndCaseRules) {
    const Route prefix{"DPI_btn_", "op", nullptr};
    const Route plain{"config_list", "op", nullptr};
    const struct {
        const Route* row;
        const char* name;
        bool matches;
        int number;
    } cases[] = {
        {&prefix, "DPI_btn_3", true, 3},        {&prefix, "dpi_BTN_12", true, 12},  {&prefix, "DPI_btn_", false, 0},
        {&prefix, "DPI_btn_3a", false, 0},      {&prefix, "DPI_btn_x_3", false, 0}, {&prefix, "DPI_set_btn", false, 0},
        {&prefix, "DPI_btn_9999999", false, 0}, {&plain, "CONFIG_LIST", true, 0},   {&plain, "config_list_1", false, 0},
        {&plain, "config_lis", false, 0},
    };
    for (const auto& c : cases) {
        int number = -1;
        EXPECT_EQ(RouteMatches(*c.row, c.name, number), c.matches) << c.row->control << " " << c.name;
        if (c.matches) {
            EXPECT_EQ(number, c.number) << c.name;
        }
    }
    EXPECT_EQ(FindRoute(ui::kEventClick, "no_such_control"), nullptr);
    EXPECT_EQ(FindRoute("no_such_event", "closebtn"), nullptr);
}

// The main window on the real skin, with its profile lists, no device plugged and a tray (so
// that the close button minimises); every run of a row is recorded.
class DispatchWalkTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        ::setenv("TAVRIX_INSTALL_DIR", TAVRIX_TEST_INSTALL_DIR, 1);
        ::setenv("TAVRIX_TRAY", "on", 1);
        SetPointerSettingsBackend(std::make_shared<RecordingPointerSettings>());
        ResetDeviceData();
        main = std::make_unique<CMainWnd>(std::make_shared<emu::VirtualHidBus>());
        ASSERT_TRUE(main->Create());
        main->Window()->Show();
        ASSERT_TRUE(WaitFor([&] { return Find("config_list") && Find("config_list")->ItemCount() > 0; }, 5000));
        main->SetRouteObserver([this](const RouteCall& call) {
            runs.push_back({&call.row, call.n.type, call.number});
        });
        // Boxes and dialogs an operation opens are closed as the window manager closes them.
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* w = dynamic_cast<ui::qt::QtWindow*>(QApplication::activeModalWidget()); w && w->InModalRun())
                w->close();
        });
        closer.start(20);
    }
    void TearDown() override {
        closer.stop();
        if (main) main->Shutdown();
        main.reset();
        WaitForPointerApplies();
        SetPointerSettingsBackend(nullptr);
        ::unsetenv("TAVRIX_INSTALL_DIR");
        ::unsetenv("TAVRIX_TRAY");
    }

    ui::Control* Find(const std::string& name) { return main->Window()->FindControl(name); }

    // Runs script lines through the driver; its exit status.
    int RunScript(const std::string& lines) {
        ScriptDriver driver(*main, nullptr);
        driver.LoadText(lines);
        int status = -1;
        driver.Start([&](int s) { status = s; });
        if (!WaitFor([&] { return status >= 0; }, 10000)) return -1;
        return status;
    }

    // Raises the event on the control as a user does it: the driver's command for the event where
    // it raises the event whatever the control's state, otherwise the driver's own raise.
    void Act(const std::string& event, const std::string& control) {
        // clang-format off
        static const std::pair<const char*, const char*> kCommands[] = {
            {ui::kEventClick, "click %"},         {ui::kEventValueChanged, "set % 1"},
            {ui::kEventMoveValueChanged, "set % 1"}, {ui::kEventTextChanged, "type % 7"},
            {ui::kEventSetFocus, "focus %"},      {ui::kEventKillFocus, "blur %"},
            {ui::kEventMenu, "menu %"},           {ui::kEventMouseEnter, "hover %"},
            {ui::kEventMouseLeave, "leave %"},    {ui::kEventColorChanged, "color % #102030"},
        };
        // clang-format on
        for (const auto& [type, command] : kCommands) {
            if (event != type) continue;
            std::string line = command;
            line.replace(line.find('%'), 1, control);
            EXPECT_EQ(RunScript(line + "\n"), 0) << line;
            return;
        }
        // A selection of an option, a list's selection and pick, Enter: their commands depend on
        // what the control holds (an option already selected, a list with one entry).
        ui::Control* c = Find(control);
        ASSERT_NE(c, nullptr) << control;
        main->Window()->Raise(ui::Notification{event, c, c->Name(), 0, 0});
    }

    // What a row left open (a popup, the tray menu) is closed before the next.
    void Tidy() {
        Toolkit().CloseMenu();
        for (ui::qt::QtWindow* w : Toolkit().Windows())
            if (w != main->Window() && w->isVisible()) w->Hide();
        ASSERT_TRUE(LetQueuedWorkRun());
    }

    struct Run {
        const Route* row;
        std::string event;
        int number;
    };
    std::unique_ptr<CMainWnd> main;
    std::vector<Run> runs;
    QTimer closer;
};

// Guards the ways out of the skin chooser, a popup: Escape from the script reaches it as a
// real key press does (not the main window beneath), and closes it; a click beside it closes
// it (the toolkit closes a popup so); choosing nothing keeps the background.
TEST_F(DispatchWalkTest, TheSkinChooserClosesOnEscapeAndOnAClickBesideIt) {
    const std::string before = StoredBackgroundImage();
    for (const char* way : {"escape", "click beside"}) {
        ASSERT_EQ(RunScript("click skinbtn\n"), 0) << way;
        ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 3000)) << way;
        if (std::string(way) == "escape")
            ASSERT_EQ(RunScript("tap Esc\n"), 0);
        else
            QApplication::activePopupWidget()->close();
        EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 3000)) << way;
    }
    EXPECT_EQ(StoredBackgroundImage(), before);
}

// Guards a row that the window never reaches: for every row of every page, what the script
// driver does to its control in the main window (each numbered control of a prefix row) runs
// that row with the control's number, and the same name in upper case finds the same row; an
// alias's notifications run the rows of the control it stands for.
TEST_F(DispatchWalkTest, EveryRowReachesItsOperationThroughTheScriptDriver) {
    const std::vector<std::string> names = LayoutControlNames();
    for (const Entry& e : AllRows()) {
        for (const auto& [control, number] : ControlsOf(*e.row, names)) {
            SCOPED_TRACE(e.What() + " on " + control + " (" + e.row->operation + ")");
            ASSERT_NE(Find(control), nullptr) << "the main window has no such control";
            // The walk checks routing, not the state earlier rows left: a user can click the control.
            Find(control)->SetEnabled(true);
            runs.clear();
            Act(e.event, control);
            Tidy();
            EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [&, n = number](const Run& r) {
                return r.row == e.row && r.event == e.event && r.number == n;
            })) << "the row did not run";
            EXPECT_EQ(FindRoute(e.event, Upper(control)), e.row);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    for (const PageRoutes* page : RoutePages())
        for (const RouteAlias& alias : page->aliases)
            for (const Entry& e : AllRows()) {
                if (!ui::SameName(e.row->control, alias.control)) continue;
                SCOPED_TRACE(std::string(alias.alias) + " for " + e.What());
                runs.clear();
                main->Window()->Raise(ui::Notification{e.event, Find(alias.control), alias.alias, 0, 0});
                Tidy();
                ASSERT_EQ(runs.size(), 1u);
                EXPECT_EQ(runs[0].row, e.row);
            }
}

}  // namespace
}  // namespace tavrix::app
