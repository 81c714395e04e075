// Damaged skin and language files: the parsers name the file and the line of the damage, and
// the program builds what it can from a skin with any one file missing or cut short, or exits
// with status 1 when its main window cannot be built.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_wnd.h"
#include "emulator/virtual_hid_bus.h"
#include "tests/support/gui_test_base.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/skin_files.h"

extern char** environ;

namespace tavrix::app {
namespace {

using ui::qt::LayoutNode;
using ui::qt::QtToolkit;
using ui::qt::SkinProblem;

// Guards the problem a damaged layout gives: refused, with the line of the damage (the user
// must be able to find it), and nothing half-built left in the tree; a sound layout keeps its
// elements, attributes and lines.
TEST(SkinFileParsers, LayoutDamageNamesItsLine) {
    QByteArray deep;
    for (size_t i = 0; i <= ui::qt::kMaxLayoutDepth; ++i) deep += "<VerticalLayout>\n";
    const struct {
        const char* what;
        QByteArray text;
        qint64 line;  // 0: any line
    } cases[] = {
        {"end tag of another element", "<Window>\n  <Label>\n  </Button>\n</Window>\n", 3},
        {"second root element", "<Window/>\n<Window/>\n", 2},
        {"cut short inside a tag", "<Window size=\"1,2\">\n  <Label name=\"a\"\n", 0},
        {"not XML at all", QByteArray("\x01\x02garbage", 9), 1},
        {"no element", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", 0},
        {"nested too deep", deep, static_cast<qint64>(ui::qt::kMaxLayoutDepth) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutNode root;
        SkinProblem problem;
        EXPECT_FALSE(ui::qt::ParseLayout(c.text, "skin/x.xml", root, problem));
        EXPECT_EQ(problem.file, "skin/x.xml");
        EXPECT_FALSE(problem.message.isEmpty());
        if (c.line) {
            EXPECT_EQ(problem.line, c.line) << problem.message.toStdString();
        } else {
            EXPECT_GE(problem.line, 1) << problem.message.toStdString();
        }
        EXPECT_TRUE(root.tag.isEmpty());
        EXPECT_TRUE(root.children.empty());
    }

    LayoutNode root;
    SkinProblem problem;
    ASSERT_TRUE(ui::qt::ParseLayout("<Window size=\"4,5\">\n  <Label Name=\"a\"/>\n  <Button/>\n</Window>", "x", root,
                                    problem));
    EXPECT_EQ(root.tag, "Window");
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].Attribute("name"), "a");
    EXPECT_EQ(root.children[1].line, 3);
}

// Guards the language file and the resource table: the entries before the damage are kept
// (the program starts with what it could load), the problem names the damaged line, and a
// missing file names the file.
TEST(SkinFileParsers, LanguageAndResourceDamageKeepsWhatCameFirst) {
    std::map<std::string, std::string> texts;
    SkinProblem problem;
    EXPECT_FALSE(
        ui::qt::ParseLanguageTexts("<Language>\n<Text key=\"a\">A</Text>\n<Text key=\"b\">B</Text>\n"
                                   "<Text key=\"c\">C</Tex>\n<Text key=\"d\">D</Text>\n</Language>\n",
                                   "lan_en.xml", texts, problem));
    EXPECT_EQ(problem.line, 4);
    EXPECT_EQ(problem.file, "lan_en.xml");
    EXPECT_EQ(texts, (std::map<std::string, std::string>{{"a", "A"}, {"b", "B"}}));

    std::map<QString, QString> resources;
    EXPECT_FALSE(
        ui::qt::ParseResourceTable("<Resources>\n<Resource name=\"XML_MAIN\" file=\"main.xml\"/>\n"
                                   "<Resource name=\"XML_MSG\" file=msg.xml/>\n</Resources>\n",
                                   "res.xml", resources, problem));
    EXPECT_EQ(problem.line, 3);
    EXPECT_EQ(resources, (std::map<QString, QString>{{"xml_main", "main.xml"}}));

    QByteArray text = "left over";
    EXPECT_FALSE(ui::qt::ReadSkinFile("/nonexistent-tavrix-skin/lan_en.xml", text, problem));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(problem.file, "/nonexistent-tavrix-skin/lan_en.xml");
    EXPECT_EQ(problem.line, 0);
    EXPECT_TRUE(problem.message.startsWith("cannot be read")) << problem.message.toStdString();
}

enum class Damage { Missing, CutInHalf };

// A copy of the build's skin (links to its files) with one file missing or cut in half.
class DamagedSkin {
public:
    DamagedSkin(const QString& file, Damage damage) {
        const QDir source(TAVRIX_TEST_SKIN_DIR);
        for (const QString& name : source.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (name == file) continue;
            QFile::link(source.filePath(name), File(name));
        }
        if (damage == Damage::CutInHalf) {
            QFile whole(source.filePath(file)), cut(File(file));
            if (whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly)) {
                const QByteArray text = whole.readAll();
                cut.write(text.left(text.size() / 2));
            }
        }
    }
    QString Path() const { return QString::fromStdString(folder.Path()); }
    QString File(const QString& name) const { return QString::fromStdString(folder.File(name.toStdString())); }

private:
    testing::TempFolder folder{"tavrix-skin"};
};

struct DamageCase {
    const char* file;
    Damage damage;
    friend std::ostream& operator<<(std::ostream& out, const DamageCase& c) {
        return out << c.file << (c.damage == Damage::Missing ? " missing" : " cut in half");
    }
};

// Every file of the skin that the program reads.
// clang-format off
const char* const kSkinFiles[] = {
    "res.xml",           "main.xml",          "msg.xml",           "menu1.xml",          "skin.xml",
    "CopyRight.xml",     "GmPalletDialog.xml", "Devar_DPI.xml",    "Devar_cursor.xml",   "Devar_deng.xml",
    "Devar_key.xml",     "Devar_macro.xml",   "Devar_pointer.xml", "Devar_profiles.xml", "DevarPad_deng.xml",
    "keyboard_deng.xml", "keyboard_key.xml",  "keyboard_macro.xml", "lan_en.xml",        "lan_cn.xml",
    "lan_sn.xml",        "Devar_rate.xml",    "Devar_cursor_slot.xml",
};
// clang-format on

std::vector<DamageCase> AllDamages() {
    std::vector<DamageCase> cases;
    for (const char* file : kSkinFiles)
        for (Damage d : {Damage::Missing, Damage::CutInHalf}) cases.push_back({file, d});
    return cases;
}

class DamagedSkinTest : public testing::GuiTestBase, public ::testing::WithParamInterface<DamageCase> {
protected:
    void TearDown() override { QtToolkit::Instance().SetSkinFolder(TAVRIX_TEST_SKIN_DIR); }
};

// Guards a damaged skin crashing the program or passing unnoticed: with any one file of the
// skin missing or cut in half, every window the program builds (the main window with its
// pages, the message box, the palette, the about window, the skin chooser), the tray menu
// and the three languages are built or refused without a crash; the main window is built
// unless its own layout or the resource table is the damaged file; and standard error names
// the damaged file, with the line of the damage when the file is there but cut.
TEST_P(DamagedSkinTest, BuildsWhatItCanAndNamesTheFile) {
    const DamageCase c = GetParam();
    DamagedSkin skin(c.file, c.damage);
    auto& toolkit = QtToolkit::Instance();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(toolkit.SetSkinFolder(skin.Path().toStdString()));
    bool mainBuilt = false;
    {
        CMainWnd main(std::make_shared<emu::VirtualHidBus>());
        mainBuilt = main.Create();
        for (const char* layout : {"XML_MSG", "GmPalletDialog.xml", "CopyRight.xml", "skin.xml"})
            toolkit.CreateWindow(layout, main.Window(), {}, ui::WindowStyle::Dialog);
        if (toolkit.ShowMenu("menu1.xml", 10, 10, {}, {})) toolkit.CloseMenu();
        for (const char* language : {"lan_en.xml", "lan_cn.xml", "lan_sn.xml"}) toolkit.LoadLanguageFile(language);
        toolkit.RemoveTrayIcon();
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();

    const std::string name = c.file;
    EXPECT_EQ(mainBuilt, name != "main.xml" && name != "res.xml") << errors;
    if (c.damage == Damage::Missing) {
        EXPECT_NE(errors.find(name), std::string::npos) << errors;
    } else {
        const std::string path = skin.File(c.file).toStdString();
        EXPECT_NE(errors.find("tavrix: " + path + ", line "), std::string::npos) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DamagedSkinTest, ::testing::ValuesIn(AllDamages()),
                         [](const ::testing::TestParamInfo<DamageCase>& param) {
                             std::string name = param.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name + (param.param.damage == Damage::Missing ? "_missing" : "_cut");
                         });

// A run of the program: its process and the file holding what it wrote on standard error.
struct ProgramRun {
    pid_t pid = -1;
    std::string errors;
};

class DamagedProgramTest : public testing::GuiTestBase {};

// Guards the exit status of the real program on a damaged skin: 1 with the file and line on
// standard error when the main window cannot be built; 0 after a normal run when only a page
// or a language file is damaged, with the file named. The programs run side by side.
TEST_F(DamagedProgramTest, ExitsCleanlyAndNamesTheFile) {
    const struct {
        const char* file;
        Damage damage;
        int status;
        const char* message;  // after "tavrix: <skin>/"
    } cases[] = {
        {"main.xml", Damage::CutInHalf, 1, "main.xml, line "},
        {"res.xml", Damage::Missing, 1, "res.xml: cannot be read"},
        {"lan_en.xml", Damage::CutInHalf, 0, "lan_en.xml, line "},
        {"Devar_DPI.xml", Damage::Missing, 0, "main.xml, line "},
    };
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string script = runFolder.File("quit.txt");
    std::ofstream(script) << "wait 1500\nquit\n";

    std::vector<std::unique_ptr<testing::TempFolder>> installs;
    std::vector<ProgramRun> runs;
    for (const auto& c : cases) {
        // An installation folder of its own: the default blobs linked, the damaged skin.
        auto install = std::make_unique<testing::TempFolder>("tavrix-install");
        ASSERT_TRUE(install->Valid());
        auto at = [&](const QString& name) { return QString::fromStdString(install->File(name.toStdString())); };
        const QDir build(TAVRIX_TEST_INSTALL_DIR);
        for (const QString& blob : build.entryList({"*.config", "*.led", "*.Led", "*.pro", "*.cur"}, QDir::Files))
            QFile::link(build.filePath(blob), at(blob));
        ASSERT_TRUE(QDir().mkdir(at("skin")));
        DamagedSkin skin(c.file, c.damage);
        for (const QString& name : QDir(skin.Path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QFile::rename(skin.File(name), at("skin/" + name)));

        const std::string dataFolder = install->File("data");
        const std::string errors = install->File("errors.txt");
        // Folders of its own, the runtime folder too: one copy runs per runtime folder.
        ASSERT_TRUE(QDir().mkdir(at("runtime")));
        const std::vector<std::string> own = {"TAVRIX_INSTALL_DIR=" + install->Path(), "TAVRIX_DATA_DIR=" + dataFolder,
                                              "XDG_RUNTIME_DIR=" + install->File("runtime")};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('=') + 1);
            if (key != "TAVRIX_INSTALL_DIR=" && key != "TAVRIX_DATA_DIR=" && key != "XDG_RUNTIME_DIR=")
                env.push_back(entry);
        }
        env.insert(env.end(), own.begin(), own.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {TAVRIX_BINARY, "--demo", "--script", script};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ProgramRun run;
        const int spawned = ::posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        run.errors = errors;
        runs.push_back(run);
        installs.push_back(std::move(install));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(testing::WaitExit(runs[i].pid, 60000), cases[i].status);
        std::ifstream in(runs[i].errors);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string expected = "tavrix: " + installs[i]->File("skin/") + cases[i].message;
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

// Guards the scalable application icon the desktop shows: drawn by the same code as the
// 256-pixel picture, it must render like it (gradients and strokes a scalable picture cannot
// hold would turn parts of it black or bare); only the soft shadows, which it leaves out, differ.
TEST(SkinIcon, ScalableIconRendersLikeThePicture) {
    const QString folder = QStringLiteral(TAVRIX_TEST_SKIN_DIR "/images/icon/");
    QSvgRenderer svg(folder + QStringLiteral("tavrix.svg"));
    ASSERT_TRUE(svg.isValid());
    const QImage picture = QImage(folder + QStringLiteral("tavrix_256.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(256, 256));
    QImage rendered(picture.size(), QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    {
        QPainter p(&rendered);
        svg.render(&p);
    }
    int alike = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor a = rendered.pixelColor(x, y), b = picture.pixelColor(x, y);
            const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
            alike += d <= 48;
        }
    EXPECT_GE(alike, picture.width() * picture.height() * 96 / 100);
}

}  // namespace
}  // namespace tavrix::app
