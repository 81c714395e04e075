// The program on the desktops people use, each run as a real process: a StatusNotifier host
// opening the tray icon's own menu over D-Bus, the autostart entry and the hidden start, and
// the window's app id and size under a tiling Wayland compositor.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <chrono>
#include <filesystem>
#include <optional>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/main_wnd.h"
#include "emulator/demo_desk.h"
#include "platform/autostart.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "tests/support/gui_test_base.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/run_program.h"
#include "tests/support/virtual_x_server.h"

namespace tavrix::app {
namespace {

// A script line reached only when the run did not end before it.
constexpr const char* kFailIfStillRunning = "click no_such_control_the_run_should_have_ended\n";

// The least of a StatusNotifier host's watcher that Qt asks for: a host is registered, and
// items register. Called on Qt's D-Bus thread, hence the lock.
class Watcher : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QDBusMessage reply;
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == "Get") {
            reply = message.createReply(
                QVariant::fromValue(QDBusVariant(Property(message.arguments().value(1).toString()))));
        } else if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == "GetAll") {
            QVariantMap all;
            for (const char* name :
                 {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered", "ProtocolVersion"})
                all[name] = Property(name);
            reply = message.createReply(QVariant::fromValue(all));
        } else if (member == "RegisterStatusNotifierItem") {
            // The item names its service (or only its path, on the sender's connection).
            QString item = message.arguments().value(0).toString();
            if (item.startsWith('/')) item = message.service() + item;
            {
                std::lock_guard lock(m_mutex);
                m_items.push_back(item);
            }
            reply = message.createReply();
        } else if (member == "RegisterStatusNotifierHost") {
            reply = message.createReply();
        } else {
            return false;
        }
        QDBusConnection(connection).send(reply);
        return true;
    }
    QStringList Items() const {
        std::lock_guard lock(m_mutex);
        return m_items;
    }

private:
    QVariant Property(const QString& name) const {
        if (name == "IsStatusNotifierHostRegistered") return true;
        if (name == "ProtocolVersion") return 0;
        return Items();
    }
    mutable std::mutex m_mutex;
    QStringList m_items;
};

// One entry of an exported dbusmenu layout, depth first.
struct ExportedItem {
    int id = 0;
    QVariantMap properties;
    int depth = 0;
};

void ReadLayout(const QDBusArgument& node, int depth, std::vector<ExportedItem>& out) {
    ExportedItem item;
    item.depth = depth;
    node.beginStructure();
    node >> item.id >> item.properties;
    out.push_back(item);
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        ReadLayout(child.variant().value<QDBusArgument>(), depth + 1, out);
    }
    node.endArray();
    node.endStructure();
}

class DesktopTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        PrepareProgramRuns();
        ::setenv("TAVRIX_LOG", "debug", 1);
        // A desktop of English messages, whatever the machine's.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        if (const char* home = std::getenv("HOME")) m_home = home;
    }
    void TearDown() override {
        for (const char* name : {"TAVRIX_LOG", "LC_ALL", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
            ::unsetenv(name);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (m_home)
            ::setenv("HOME", m_home->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    std::optional<std::string> m_home;
    // Starts the program in the demo with a script; the log goes to log.txt of the run folder.
    pid_t Start(const std::string& script, std::vector<std::string> extra = {}) {
        const std::string file = runFolder.File("script.txt");
        std::ofstream(file) << script;
        std::vector<std::string> args{TAVRIX_BINARY, "--demo", "--demo-state", runFolder.File("state.ini"),
                                      "--script",    file};
        args.insert(args.end(), extra.begin(), extra.end());
        return tavrix::testing::Spawn(args, runFolder.File("log.txt"));
    }
    std::string Log() const {
        std::ifstream in(runFolder.File("log.txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Guards the tray on StatusNotifier hosts (GNOME's AppIndicator extension, XFCE), which open
// the item's exported menu themselves and pass no click on: the item names a real menu
// object and the theme's icon, that menu holds every item of the tray menu in order, and
// its "exit" chosen over D-Bus ends the program with status 0. Without the menu the item
// said /NO_DBUSMENU and nobody on those desktops could quit.
TEST_F(DesktopTest, AStatusNotifierHostOpensTheTrayMenuAndExits) {
    if (!testing::PrivateSessionBus::Installed() || !tavrix::testing::VirtualXServer::Installed())
        GTEST_SKIP() << "needs dbus-daemon and Xvfb (scripts/setup installs them)";
    tavrix::testing::VirtualXServer x;
    ASSERT_TRUE(x.Valid());
    testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.Valid());
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()),
                                                               QStringLiteral("tavrix-test-watcher"));
    struct Disconnect {
        ~Disconnect() { QDBusConnection::disconnectFromBus(QStringLiteral("tavrix-test-watcher")); }
    } disconnect;
    ASSERT_TRUE(connection.isConnected());
    Watcher watcher;
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    ::setenv("DISPLAY", x.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const pid_t pid = Start(std::string("wait 60000\n") + kFailIfStillRunning);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return !watcher.Items().isEmpty(); }, 20000)) << Log();
    const QString service = watcher.Items().front().section('/', 0, 0);

    auto property = [&](const char* name) {
        QDBusMessage get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierItem") << QString::fromLatin1(name);
        const QDBusMessage reply = connection.call(get, QDBus::Block, 5000);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    const QString menuPath = property("Menu").value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    ASSERT_NE(menuPath.toStdString(), "/NO_DBUSMENU");
    EXPECT_EQ(property("IconName").toString().toStdString(), kDesktopId);

    // The menu as the host reads it: every item of the tray menu, in its order.
    std::vector<ExportedItem> items;
    auto readLayout = [&] {
        QDBusMessage layout = QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "GetLayout");
        layout << 0 << -1 << QStringList();
        const QDBusMessage reply = connection.call(layout, QDBus::Block, 5000);
        items.clear();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return false;
        ReadLayout(reply.arguments().at(1).value<QDBusArgument>(), 0, items);
        return items.size() > 1;
    };
    auto click = [&](int id) {
        QDBusMessage event = QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "Event");
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        connection.call(event, QDBus::Block, 5000);
    };
    auto idOf = [&](const QString& label) {
        for (const ExportedItem& item : items)
            if (item.depth == 1 && item.properties.value("label").toString() == label) return item.id;
        return -1;
    };
    ASSERT_TRUE(WaitFor(readLayout, 10000));
    ASSERT_TRUE(Toolkit().LoadLanguageFile("lan_en.xml"));
    const std::vector<std::string> expected{"English",
                                            "简体中文",
                                            "繁體中文",
                                            Toolkit().LanguageText("ui_menu_export"),
                                            Toolkit().LanguageText("ui_menu_import"),
                                            Toolkit().LanguageText("ui_menu_about"),
                                            Toolkit().LanguageText("ui_menu_autostart"),
                                            "Close"};
    std::vector<std::string> labels;
    int exitId = -1;
    const ExportedItem* autostart = nullptr;
    for (const ExportedItem& item : items) {
        if (item.depth != 1) continue;
        const std::string label = item.properties.value("label").toString().toStdString();
        labels.push_back(label);
        if (label == "Close") exitId = item.id;
        if (label == expected[6]) autostart = &item;
    }
    EXPECT_EQ(labels, expected);
    ASSERT_NE(autostart, nullptr);
    EXPECT_EQ(autostart->properties.value("toggle-type").toString(), "checkmark");
    EXPECT_EQ(autostart->properties.value("toggle-state").toInt(), 0);  // no entry in this config folder
    ASSERT_GE(exitId, 0);

    // A language chosen there renames the items the host shows, without the host asking again.
    const int traditional = idOf(QStringLiteral("繁體中文"));
    ASSERT_GE(traditional, 0);
    click(traditional);
    ASSERT_TRUE(WaitFor([&] { return readLayout() && idOf(QStringLiteral("關閉")) >= 0; }, 10000)) << Log();
    EXPECT_EQ(idOf(QStringLiteral("關閉")), exitId);

    click(exitId);
    EXPECT_EQ(tavrix::testing::WaitExit(pid, 30000), 0) << Log();
    EXPECT_EQ(ReadIniString(data.File("main.ini"), "SKINIMAGE", "LANGUAGE", ""), "2");
}

// Guards "Start with the desktop" in the tray menu: the item writes the autostart entry (in
// this config folder) that starts this program hidden, its check mark is the entry's
// presence, also when the entry goes behind the program's back, and it removes the entry.
TEST_F(DesktopTest, StartWithTheDesktopFollowsTheEntry) {
    ::setenv("TAVRIX_TRAY", "on", 1);
    emu::DemoDesk desk({}, "");
    CMainWnd main(desk.Bus());
    ASSERT_TRUE(main.Create());
    const std::string entry = config.Path() + "/autostart/" + kDesktopId + ".desktop";
    auto checked = [&] {
        for (const ui::MenuItem& item : main.TrayMenuExtras())
            if (item.name == "autostart") return item.checkable && item.checked;
        ADD_FAILURE() << "no autostart item";
        return false;
    };
    QMenu* trayMenu = Toolkit().TrayMenu();
    ASSERT_NE(trayMenu, nullptr);
    auto trayChecked = [&] {
        Q_EMIT trayMenu->aboutToShow();
        QAction* action = trayMenu->findChild<QAction*>("autostart");
        return action && action->isCheckable() && action->isChecked();
    };
    EXPECT_FALSE(checked());
    EXPECT_FALSE(trayChecked());

    main.OnMenu(ui::MenuItem{"autostart", "", ""});
    std::ifstream in(entry);
    std::string line, exec;
    while (std::getline(in, line))
        if (line.rfind("Exec=", 0) == 0) exec = line;
    EXPECT_EQ(exec, "Exec=" + ExecutableFolder() + "/tavrix --hidden");
    EXPECT_TRUE(checked());
    EXPECT_TRUE(trayChecked());

    ASSERT_EQ(std::remove(entry.c_str()), 0);  // the user's file manager
    EXPECT_FALSE(checked());
    EXPECT_FALSE(trayChecked());
    main.OnMenu(ui::MenuItem{"autostart", "", ""});
    EXPECT_TRUE(AutostartEnabled(kDesktopId));
    main.OnMenu(ui::MenuItem{"autostart", "", ""});
    EXPECT_FALSE(AutostartEnabled(kDesktopId));
    EXPECT_FALSE(trayChecked());
}

// Guards the start the autostart entry asks for: with a tray the window stays hidden while
// the devices arrive, and the tray icon brings it; a second start (the user's) raises it too.
TEST_F(DesktopTest, AHiddenStartStaysInTheTrayUntilAskedFor) {
    ::setenv("TAVRIX_TRAY", "on", 1);
    for (const bool byTray : {true, false}) {
        SCOPED_TRACE(byTray ? "tray click" : "second start");
        emu::DemoDesk desk({}, "");
        desk.PlugAll();
        CMainWnd main(desk.Bus());
        main.UseDeviceWorkers();
        main.StartHidden(true);
        ASSERT_TRUE(main.Create());
        main.Window()->Show();
        ASSERT_TRUE(WaitFor(
            [&] {
                return main.Channel(DeviceKind::Mouse).IsConnected() &&
                       main.Channel(DeviceKind::Keyboard).IsConnected() &&
                       main.Channel(DeviceKind::Mousepad).IsConnected();
            },
            8000));
        ASSERT_TRUE(LetQueuedWorkRun());
        EXPECT_FALSE(main.Window()->IsVisible());
        if (byTray)
            main.OnTray(1);
        else
            main.OnMessage(kMsgInstance, 0, 0);
        EXPECT_TRUE(main.Window()->IsVisible());
        EXPECT_FALSE(main.Window()->IsMinimized());
        main.Shutdown();
    }
}

// Guards the option the entry passes: the program takes --hidden and still ends through its
// tray menu with status 0.
TEST_F(DesktopTest, TheProgramTakesTheHiddenOption) {
    ::setenv("TAVRIX_TRAY", "on", 1);
    const pid_t pid = Start(std::string("wait 2000\ntray exit\nwait 15000\n") + kFailIfStillRunning, {"--hidden"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(tavrix::testing::WaitExit(pid, 60000), 0) << Log();
}

// Sway refuses to run as root; a test run by root starts the compositor and the program as
// nobody, in folders it hands over to that user.
constexpr uid_t kOrdinaryUser = 65534;
constexpr const char* kSway = "/usr/bin/sway";
constexpr const char* kSwaymsg = "/usr/bin/swaymsg";
constexpr const char* kSetpriv = "/usr/bin/setpriv";

std::vector<std::string> AsOrdinaryUser(std::vector<std::string> args) {
    if (::geteuid() != 0) return args;
    args.insert(args.begin(), {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    return args;
}

void HandOver(const std::string& folder) {
    if (::geteuid() != 0) return;
    namespace fs = std::filesystem;
    [[maybe_unused]] const int top = ::chown(folder.c_str(), kOrdinaryUser, kOrdinaryUser);
    for (const auto& e : fs::recursive_directory_iterator(folder))
        [[maybe_unused]] const int rc = ::chown(e.path().c_str(), kOrdinaryUser, kOrdinaryUser);
}

// The first file of a folder whose name starts with prefix and does not end with ".lock".
std::string FindEntry(const std::string& folder, const std::string& prefix) {
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename();
        if (name.rfind(prefix, 0) == 0 && !name.ends_with(".lock")) return name;
    }
    return {};
}

// The node of the compositor's tree that shows process pid's window, searched depth first
// through tiled and floating nodes.
std::optional<QJsonObject> WindowOf(const QJsonObject& node, qint64 pid) {
    if (node.value("pid").toInteger(-1) == pid) return node;
    for (const char* kind : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(kind).toArray())
            if (auto found = WindowOf(child.toObject(), pid)) return found;
    return std::nullopt;
}

// Guards the program under a tiling Wayland compositor (sway, headless): the window's app id
// is the desktop entry's id (shells match it to the entry and its icon; it was "tavrix"),
// and the window keeps 800 x 572, floated because it asks for one size only (it was
// stretched over the output, 1280 x 693, and the layout broke).
TEST_F(DesktopTest, UnderATilingWaylandCompositorTheWindowKeepsItsIdAndSize) {
    if (::access(kSway, X_OK) != 0 || ::access(kSwaymsg, X_OK) != 0)
        GTEST_SKIP() << "needs sway (scripts/setup installs it)";
    if (::access("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so", R_OK) != 0)
        GTEST_SKIP() << "needs Qt's Wayland platform, qt6-wayland (scripts/setup installs it)";
    if (::geteuid() == 0 && ::access(kSetpriv, X_OK) != 0)
        GTEST_SKIP() << "run as root, and no setpriv to start the compositor as an ordinary user";
    testing::TempFolder wayland{"tavrix-wayland"};
    ASSERT_TRUE(wayland.Valid());
    ASSERT_EQ(::chmod(wayland.Path().c_str(), 0700), 0);
    std::ofstream(wayland.File("sway.conf")) << "xwayland disable\noutput HEADLESS-1 resolution 1280x720\n";
    std::ofstream(wayland.File("script.txt")) << "wait 60000\n" << kFailIfStillRunning;
    for (const std::string& folder : {wayland.Path(), data.Path(), config.Path()}) HandOver(folder);

    ::setenv("XDG_RUNTIME_DIR", wayland.Path().c_str(), 1);
    ::setenv("HOME", data.Path().c_str(), 1);
    ::setenv("WLR_BACKENDS", "headless", 1);
    ::setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
    ::setenv("WLR_RENDERER", "pixman", 1);
    struct Ended {
        std::vector<pid_t> pids;
        ~Ended() {
            for (auto it = pids.rbegin(); it != pids.rend(); ++it)
                if (*it > 0) {
                    ::kill(*it, SIGTERM);
                    tavrix::testing::WaitExit(*it, 5000);
                }
            for (const char* name : {"WLR_BACKENDS", "WLR_LIBINPUT_NO_DEVICES", "WLR_RENDERER", "WAYLAND_DISPLAY"})
                ::unsetenv(name);
        }
    } ended;
    const pid_t sway = tavrix::testing::Spawn(AsOrdinaryUser({kSway, "-c", wayland.File("sway.conf")}),
                                              wayland.File("sway.log"));
    ASSERT_GT(sway, 0);
    ended.pids.push_back(sway);
    std::string display, ipc;
    ASSERT_TRUE(WaitFor(
        [&] {
            display = FindEntry(wayland.Path(), "wayland-");
            ipc = FindEntry(wayland.Path(), "sway-ipc.");
            return !display.empty() && !ipc.empty();
        },
        20000))
        << "sway did not start";

    ::setenv("WAYLAND_DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    ::setenv("TAVRIX_TRAY", "off", 1);
    const pid_t program = tavrix::testing::Spawn(AsOrdinaryUser({TAVRIX_BINARY, "--demo", "--demo-state",
                                                                 data.File("state.ini"), "--script",
                                                                 wayland.File("script.txt")}),
                                                 wayland.File("tavrix.log"));
    ASSERT_GT(program, 0);
    ended.pids.push_back(program);

    std::optional<QJsonObject> window;
    const bool shown = WaitFor(
        [&] {
            const pid_t ask = tavrix::testing::Spawn({kSwaymsg, "-s", wayland.File(ipc), "-t", "get_tree"}, {},
                                                     wayland.File("tree.json"));
            if (ask <= 0 || tavrix::testing::WaitExit(ask, 5000) != 0) return false;
            std::ifstream in(wayland.File("tree.json"));
            std::stringstream text;
            text << in.rdbuf();
            window = WindowOf(QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object(), program);
            // Mapped at its size: the first commit may come before the window's size does.
            return window && window->value("geometry").toObject().value("width").toInt() > 0;
        },
        30000);
    std::ifstream log(wayland.File("tavrix.log"));
    std::stringstream logText;
    logText << log.rdbuf();
    ASSERT_TRUE(shown) << logText.str();
    EXPECT_EQ(window->value("app_id").toString().toStdString(), kDesktopId);
    EXPECT_EQ(window->value("type").toString().toStdString(), "floating_con");
    for (const char* box : {"geometry", "window_rect"}) {
        SCOPED_TRACE(box);
        EXPECT_EQ(window->value(box).toObject().value("width").toInt(), 800);
        EXPECT_EQ(window->value(box).toObject().value("height").toInt(), 572);
    }
}

}  // namespace
}  // namespace tavrix::app
