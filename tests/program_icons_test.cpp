// The icons of the link chooser's rows: from the desktop entry of a window's class or app id
// or of a program's path, through the icon theme of the data folders.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/program_links.h"
#include "platform/desktop_entries.h"
#include "tests/support/gui_test_base.h"
#include "tests/support/scoped_env.h"
#include "ui/qt/qt_controls.h"

namespace tavrix::app {
namespace {

using tavrix::testing::ScopedEnv;

// A desktop that tells which windows are open.
class OpenWindows : public ForegroundProcess {
public:
    explicit OpenWindows(std::vector<OpenProgram> open) : m_open(std::move(open)) {}
    const char* Name() const override { return "open-windows"; }
    bool Recognises() const override { return true; }
    std::string ProgramPath() override { return {}; }
    std::vector<OpenProgram> OpenPrograms() override { return m_open; }

private:
    std::vector<OpenProgram> m_open;
};

class ChooserIconsTest : public testing::GuiTestBase {};

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void WriteImage(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

// Guards the chooser's icons: a window known by its app id gets the icon its desktop entry
// names in the hicolor theme, a window by its class through the entry's StartupWMClass, a
// running program through the entry whose Exec names its file (an icon given as a full
// path), and a program no entry names gets none, its text still in the column of the others.
TEST_F(ChooserIconsTest, RowsOfKnownProgramsGetTheirIcons) {
    testing::TempFolder folder("tavrix-icons");
    const std::string share = folder.File("share");
    WriteText(share + "/applications/org.example.Probe.desktop",
              "[Desktop Entry]\nType=Application\nName=Probe\nExec=tavrix-probe-app %U\nIcon=org.example.probe\n");
    WriteText(share + "/applications/vendor/tool.desktop",
              "[Desktop Entry]\nType=Application\nName=Tool\nExec=tavrix-tool-app\nIcon=org.example.probe\n"
              "StartupWMClass=ToolWindow\n");
    const std::string self = ExecutableOfProcess(::getpid());
    const std::string selfIcon = folder.File("self.png");
    WriteText(share + "/applications/tests.desktop", "[Desktop Entry]\nType=Application\nName=Tests\nExec=env A=1 " +
                                                         ProgramFileName(self) + " --x\nIcon=" + selfIcon + "\n");
    WriteText(share + "/icons/hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nContext=Applications\n"
              "Type=Threshold\n");
    WriteImage(share + "/icons/hicolor/48x48/apps/org.example.probe.png");
    WriteImage(selfIcon);
    ScopedEnv dataHome("XDG_DATA_HOME", folder.File("home")), dataDirs("XDG_DATA_DIRS", share);

    OpenWindows desktop(
        {{{"", "org.example.probe"}, "Probe"}, {{"", "toolwindow"}, "Tool"}, {{"", "org.example.unknown"}, "Unknown"}});
    auto dialog = Toolkit().CreateWindow("XML_LINK", nullptr, {}, ui::WindowStyle::Dialog);
    ASSERT_TRUE(dialog);
    ui::Control* list = dialog->FindControl("link_program_list");
    ASSERT_NE(list, nullptr);
    FillProgramList(*list, desktop);
    auto* widget = dynamic_cast<QListWidget*>(dynamic_cast<ui::qt::ControlBase*>(list)->Widget());
    ASSERT_NE(widget, nullptr);
    ASSERT_GE(widget->count(), 4);
    auto row = [&](const std::string& userData) -> QListWidgetItem* {
        for (int i = 0; i < widget->count(); ++i)
            if (list->ItemUserData(i) == userData) return widget->item(i);
        return nullptr;
    };
    for (const char* known : {"org.example.probe", "toolwindow"}) {
        ASSERT_NE(row(known), nullptr) << known;
        EXPECT_FALSE(row(known)->icon().isNull()) << known;
        EXPECT_FALSE(row(known)->icon().pixmap(48, 48).isNull()) << known;
    }
    ASSERT_NE(row("org.example.unknown"), nullptr);
    EXPECT_TRUE(row("org.example.unknown")->icon().isNull());
    // It keeps the icon's place empty, so that its text lines up with the others.
    EXPECT_TRUE(row("org.example.unknown")->data(Qt::DecorationRole).isValid());
    ASSERT_NE(row(self), nullptr);
    EXPECT_FALSE(row(self)->icon().isNull());
    // Every other row has no entry here, but other copies of this program (of other builds)
    // are named by the same entry.
    for (int i = 0; i < widget->count(); ++i) {
        const std::string value = list->ItemUserData(i);
        const bool expected = value == "org.example.probe" || value == "toolwindow" ||
                              (!value.empty() && value.front() == '/' &&
                               ProgramFileName(value) == ProgramFileName(self));
        EXPECT_EQ(!widget->item(i)->icon().isNull(), expected) << value;
    }
}

}  // namespace
}  // namespace tavrix::app
