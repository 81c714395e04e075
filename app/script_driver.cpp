// The script driver.
#include "app/script_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "app/app_context.h"
#include "app/main_wnd.h"
#include "emulator/demo_desk.h"
#include "keys/catalogue.h"
#include "platform/ascii.h"
#include "platform/key_capture.h"
#include "settings/device_data.h"
#include "ui/qt/layout_check.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace tavrix::app {
namespace {

using ui::qt::ControlBase;
using ui::qt::QtWindow;

// How long "wait-until" waits for its control; only a hang reaches it.
constexpr std::chrono::seconds kWaitUntilLimit{30};

// The window a command acts in: a modal dialog when one is open, else any visible window
// that has the control, the main window last.
ControlBase* FindInOpenWindows(CMainWnd& main, const std::string& name, QtWindow** where) {
    std::vector<QtWindow*> order;
    if (auto* modal = dynamic_cast<QtWindow*>(QApplication::activeModalWidget())) order.push_back(modal);
    for (QtWindow* w : ui::qt::QtToolkit::Instance().Windows())
        if (w->isVisible() && w != main.Window()) order.push_back(w);
    order.push_back(static_cast<QtWindow*>(main.Window()));
    for (QtWindow* w : order) {
        if (!w) continue;
        if (auto* c = dynamic_cast<ControlBase*>(w->FindControl(name))) {
            if (where) *where = w;
            return c;
        }
    }
    return nullptr;
}

// Key names as the language keys spell them after "keyboard_key_".
int QtKeyFor(const std::string& name) {
    // clang-format off
    static const std::map<std::string, int> keys = {
        {"LShift", Qt::Key_Shift}, {"RShift", Qt::Key_Shift}, {"LCtrl", Qt::Key_Control}, {"RCtrl", Qt::Key_Control},
        {"LAlt", Qt::Key_Alt}, {"RAlt", Qt::Key_AltGr}, {"LWin", Qt::Key_Meta}, {"RWin", Qt::Key_Meta},
        {"Enter", Qt::Key_Return}, {"Num Enter", Qt::Key_Enter}, {"Esc", Qt::Key_Escape}, {"Space", Qt::Key_Space},
        {"Tab", Qt::Key_Tab}, {"Backspace", Qt::Key_Backspace}, {"Caps Lock", Qt::Key_CapsLock},
        {"Insert", Qt::Key_Insert}, {"Delete", Qt::Key_Delete}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End},
        {"Page Up", Qt::Key_PageUp}, {"Page Down", Qt::Key_PageDown}, {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down},
        {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right},
    };
    // clang-format on
    if (auto it = keys.find(name); it != keys.end()) return it->second;
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return std::toupper(static_cast<unsigned char>(name[0]));
    if (name.size() >= 2 && name[0] == 'F') {
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 24) return Qt::Key_F1 + n - 1;
    }
    return 0;
}

struct ScriptKey {
    int qtKey = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    quint32 nativeCode = 0;
};

// A script's key name: a short key label of the virtual-key map ("A", "LShift", "Num Enter",
// "Volume Up", any case) or one of the older names ("Backspace", "Caps Lock", "Shift" …).
bool FindScriptKey(const std::string& name, ScriptKey& key) {
    static const std::map<std::string, std::string> kAliases = {
        {"caps lock", "Caplk"}, {"shift", "LShift"}, {"ctrl", "LCtrl"},   {"alt", "LAlt"},       {"win", "LWin"},
        {"escape", "Esc"},      {"return", "Enter"}, {"pgup", "Page Up"}, {"pgdn", "Page Down"},
    };
    const std::string lower = ascii::Lowered(name);
    std::string label = name;
    if (auto it = kAliases.find(lower); it != kAliases.end()) label = it->second;
    std::optional<VirtualKeyRow> row;
    for (const auto& r : kVirtualKeyMap)
        if (ui::SameName(std::string_view(r.name).substr(kKeyNamePrefix.size()), label)) {
            row = r;
            break;
        }
    if (!row) return false;
    const bool keypadEnter = row->virtualKey == kVirtualKeyKeypadEnter;
    const auto native = NativeKeyFor(keypadEnter ? kVirtualKeyEnter : row->virtualKey, keypadEnter);
    key.nativeCode = native ? native->linuxCode + kNativeKeyCodeOffset : 0;
    key.qtKey = QtKeyFor(name);
    if (!key.qtKey) key.qtKey = QtKeyFor(std::string(std::string_view(row->name).substr(kKeyNamePrefix.size())));
    if (!key.qtKey) key.qtKey = Qt::Key_unknown;
    if (keypadEnter || (row->virtualKey >= 0x60 && row->virtualKey <= 0x6F)) key.modifiers = Qt::KeypadModifier;
    return true;
}

// Where a line's comment starts: at a '#', unless it begins a colour "#RRGGBB" or
// "#AARRGGBB" (as `color NAME #RRGGBB` writes it); the line's end when there is none.
size_t CommentStart(const std::string& line) {
    for (size_t at = line.find('#'); at != std::string::npos; at = line.find('#', at + 1)) {
        size_t digits = 0;
        while (at + 1 + digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[at + 1 + digits])))
            ++digits;
        const bool ends = at + 1 + digits == line.size() ||
                          std::isspace(static_cast<unsigned char>(line[at + 1 + digits]));
        const bool colour = at > 0 && std::isspace(static_cast<unsigned char>(line[at - 1])) &&
                            (digits == 6 || digits == 8) && ends;
        if (!colour) return at;
    }
    return line.size();
}

// A script line without its comment and the blanks around it.
std::string CommandText(std::string line) {
    line.resize(CommentStart(line));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    size_t start = 0;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
    return line.substr(start);
}

bool ParseKind(const std::string& tag, DeviceKind& kind) { return emu::ParseDeviceTag(tag, kind); }

// One line for `print`: the name, then tab-separated text=, value=, visible= and enabled=.
// value is a slider's or progress bar's value, a list's or combo's selected index (-1 none),
// an option's or check box's 1/0, else 0. Tabs and line breaks in the text are shown as spaces.
// A control with a light overlay (the preview's keys and light points) adds overlay=rrggbbaa:
// the colour it shows and the overlay's alpha, 00 while the overlay is off.
std::string DescribeControl(const ui::Control& c) {
    int value = 0;
    switch (c.Kind()) {
    case ui::ControlKind::Slider:
    case ui::ControlKind::Progress:
    case ui::ControlKind::CircleProgress: value = c.Value(); break;
    case ui::ControlKind::List:
    case ui::ControlKind::Combo: value = c.SelectedIndex(); break;
    case ui::ControlKind::Option:
    case ui::ControlKind::CheckBox: value = c.Checked() ? 1 : 0; break;
    default: break;
    }
    std::string text = c.Text();
    std::replace_if(
        text.begin(), text.end(), [](char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }, ' ');
    std::string line = c.Name() + "\ttext=" + text + "\tvalue=" + std::to_string(value) +
                       "\tvisible=" + (c.Visible() ? "1" : "0") + "\tenabled=" + (c.Enabled() ? "1" : "0");
    if (c.OverlayOn() || c.Kind() == ui::ControlKind::DeviceKeyButton) {
        // The overlay colour is R + (B << 8) + (G << 16), as the light engines write it.
        const ui::Argb v = c.OverlayColor();
        char overlay[16];
        std::snprintf(overlay, sizeof overlay, "%02x%02x%02x%02x", v & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF,
                      c.OverlayOn() ? c.OverlayAlpha() : 0);
        line += "\toverlay=";
        line += overlay;
    }
    return line;
}

}  // namespace

ScriptDriver::ScriptDriver(CMainWnd& mainWnd, emu::DemoDesk* desk) : m_main(mainWnd), m_desk(desk) {}

bool ScriptDriver::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "tavrix: cannot read the script %s\n", path.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    LoadText(text.str());
    return true;
}

void ScriptDriver::LoadText(const std::string& text) {
    m_lines.clear();
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) m_lines.push_back(line);
    m_next = 0;
}

bool ScriptDriver::NamesForeground() const {
    return std::any_of(m_lines.begin(), m_lines.end(), [](const std::string& line) {
        std::istringstream in(CommandText(line));
        std::string command;
        in >> command;
        return command == "foreground";
    });
}

void ScriptDriver::Start(std::function<void(int status)> done) {
    m_done = std::move(done);
    m_started = std::chrono::steady_clock::now();
    QTimer::singleShot(0, [this] { Next(); });
}

int ScriptDriver::Fail(int lineNumber, const std::string& why) {
    std::fprintf(stderr, "tavrix: script line %d: %s\n", lineNumber, why.c_str());
    if (m_done) m_done(2);
    return -1;
}

void ScriptDriver::Next() {
    while (m_next < m_lines.size()) {
        const size_t index = m_next++;
        const std::string line = CommandText(m_lines[index]);
        if (line.empty()) continue;
        const int wait = Run(line, static_cast<int>(index + 1));
        if (wait < 0) return;
        QTimer::singleShot(wait, [this] { Next(); });
        return;
    }
    if (m_done) m_done(EndStatus());
}

int ScriptDriver::EndStatus() const { return m_layoutFaults > 0 ? 1 : 0; }

int ScriptDriver::CheckLayouts(const std::string& where) {
    // The main window and every window shown over it; each fault on a line of its own.
    std::vector<QtWindow*> windows{static_cast<QtWindow*>(m_main.Window())};
    for (QtWindow* w : ui::qt::QtToolkit::Instance().Windows())
        if (w->isVisible() && w != m_main.Window()) windows.push_back(w);
    // The layouts a click or a text change asked for are done before they are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const std::string language = ui::qt::QtToolkit::Instance().LanguageCode();
    for (QtWindow* w : windows) {
        if (!w) continue;
        for (const ui::qt::LayoutFault& fault : ui::qt::CheckLayout(*w)) {
            std::printf("layout\t%s\t%s\t%s\t%s\t%s\n", where.c_str(), language.c_str(),
                        w->LayoutFile().toUtf8().constData(), fault.control.toUtf8().constData(),
                        fault.problem.toUtf8().constData());
            ++m_layoutFaults;
        }
    }
    std::fflush(stdout);
    return 0;
}

bool ScriptDriver::Settled() const {
    auto* window = dynamic_cast<QtWindow*>(m_main.Window());
    if (!window || !window->IsVisible()) return false;
    // Every device on the emulated desk has arrived and its record is known.
    if (m_desk)
        for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) {
            const emu::EmulatedDevice* device = m_desk->Find(kind);
            if (!device || !device->Plugged()) continue;
            const bool known = kind == DeviceKind::Keyboard ? Keyboard().recordKnown.load()
                               : kind == DeviceKind::Mouse  ? Devar().recordKnown.load()
                                                            : Mousepad().recordKnown.load();
            if (!m_main.Channel(kind).IsConnected() || !known) return false;
        }
    // No full read waits for its turn, no device work or record send is on its way.
    for (int timer : {CMainWnd::kTimerMouseRead, CMainWnd::kTimerKeyboardRead, CMainWnd::kTimerMousepadRead})
        if (window->TimerActive(timer)) return false;
    return !m_main.DeviceWorkPending() && !m_main.SendPending();
}

int ScriptDriver::Run(const std::string& line, int n) {
    std::istringstream in(line);
    std::string command, name;
    in >> command >> name;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);

    if (command == "quit") {
        if (m_done) m_done(EndStatus());
        return -1;
    }
    if (command == "check-layout") return CheckLayouts(rest.empty() ? name : name + " " + rest);
    if (command == "wait-until") {
        // The line runs again every 10 ms until the control is shown (in any open window).
        ControlBase* control = FindInOpenWindows(m_main, name, nullptr);
        const auto now = std::chrono::steady_clock::now();
        if (control && control->ShownOnScreen()) {
            m_waitingSince.reset();
            return 0;
        }
        if (!m_waitingSince) m_waitingSince = now;
        if (now - *m_waitingSince > kWaitUntilLimit) {
            m_waitingSince.reset();
            return Fail(n, "'" + name + "' was not shown in time");
        }
        --m_next;
        return 10;
    }
    if (command == "wait") return std::max(0, std::atoi(name.c_str()));
    if (command == "settle") {
        // The line runs again every few milliseconds until the program has settled, for a
        // bound that only catches a program that never does.
        if (Settled()) {
            m_settleSince.reset();
            return 0;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!m_settleSince) m_settleSince = now;
        if (now - *m_settleSince > std::chrono::milliseconds(kSettleLimitMs)) {
            m_settleSince.reset();
            return Fail(n, "the program did not settle within " + std::to_string(kSettleLimitMs) + " ms");
        }
        --m_next;
        return kSettlePollMs;
    }
    if (command == "screenshot") {
        if (name.empty()) return Fail(n, "screenshot needs a file name");
        // The dialog open over the window, else the window itself.
        QWidget* w = QApplication::activeModalWidget();
        if (!w) w = static_cast<QtWindow*>(m_main.Window());
        if (!w->grab().save(QString::fromStdString(name), "PNG")) return Fail(n, "cannot write " + name);
        return 0;
    }
    if (command == "plug" || command == "unplug" || command == "press") {
        DeviceKind kind;
        if (!m_desk) return Fail(n, command + " needs --demo");
        if (!ParseKind(name, kind)) return Fail(n, "unknown device '" + name + "'");
        emu::EmulatedDevice* device = m_desk->Find(kind);
        if (command == "plug")
            device->Plug();
        else if (command == "unplug")
            device->Unplug();
        else if (!device->Action(rest))
            return Fail(n, "the device cannot do '" + rest + "'");
        return 0;
    }
    if (command == "fault") {
        // A fault of the emulator's grammar added now, or every fault taken away ("fault clear").
        if (!m_desk) return Fail(n, "fault needs --demo");
        if (name == "clear") {
            for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad})
                if (emu::EmulatedDevice* device = m_desk->Find(kind)) device->ClearFaults();
            return 0;
        }
        emu::FaultSpec fault;
        std::string why;
        if (!emu::ParseFault(name, fault, &why)) return Fail(n, "bad fault '" + name + "': " + why);
        emu::EmulatedDevice* device = m_desk->Find(fault.device);
        if (!device) return Fail(n, "no emulated device for '" + name + "'");
        device->AddFault(fault);
        return 0;
    }
    if (command == "time") {
        // When this line ran, in milliseconds since the script started: lines that ran late
        // show how long the window was kept from its work.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              m_started);
        std::printf("time\tms=%lld\n", static_cast<long long>(ms.count()));
        std::fflush(stdout);
        return 0;
    }
    if (command == "tray") return ChooseTrayItem(name, n);
    if (command == "foreground") {
        // The program whose window is taken to be in the foreground (scripted runs answer
        // with a fixed program); no path: none.
        auto* fixed = dynamic_cast<FixedForegroundProcess*>(&m_main.Foreground());
        if (!fixed) return Fail(n, "foreground needs a scripted run");
        fixed->SetProgramPath(rest.empty() ? name : name + " " + rest);
        return 0;
    }
    if (command == "keydown" || command == "keyup" || command == "tap") {
        const std::string key = rest.empty() ? name : name + " " + rest;
        ScriptKey scriptKey;
        if (!FindScriptKey(key, scriptKey)) return Fail(n, "unknown key '" + key + "'");
        // Keys go where a real key press goes: to an open popup (the skin chooser), else to
        // the window holding the keyboard grab, else to the focused widget; they carry the
        // native key code a real keyboard gives, so that a key capture sees them exactly as
        // physical keys.
        QWidget* target = QApplication::activePopupWidget();
        if (target && target->focusWidget()) target = target->focusWidget();
        if (!target) target = QWidget::keyboardGrabber();
        if (!target) target = QApplication::focusWidget();
        if (!target) target = static_cast<QtWindow*>(m_main.Window());
        auto send = [&](QEvent::Type type) {
            QKeyEvent event(type, scriptKey.qtKey, scriptKey.modifiers, scriptKey.nativeCode, 0, 0);
            QApplication::sendEvent(target, &event);
        };
        if (command != "keyup") send(QEvent::KeyPress);
        if (command != "keydown") send(QEvent::KeyRelease);
        return 0;
    }

    static const std::vector<std::string> controlCommands = {"click", "dblclick", "menu", "hover", "leave",
                                                             "set",   "select",   "type", "check", "color",
                                                             "focus", "blur",     "print"};
    if (std::find(controlCommands.begin(), controlCommands.end(), command) == controlCommands.end())
        return Fail(n, "unknown command '" + command + "'");
    QtWindow* window = nullptr;
    ControlBase* control = FindInOpenWindows(m_main, name, &window);
    if (!control) return Fail(n, "no control named '" + name + "'");
    QWidget* widget = control->Widget();
    auto raise = [&](const char* type, int64_t w = 0, int64_t l = 0) {
        window->Raise(ui::Notification{type, control, control->Name(), w, l});
    };

    if (command == "click") {
        // Posted, so that a click opening a modal dialog lets the next lines act inside it.
        QPointer<QWidget> target(widget);
        QTimer::singleShot(0, [target] {
            if (auto* button = qobject_cast<QAbstractButton*>(target.data())) button->click();
        });
        if (!qobject_cast<QAbstractButton*>(widget)) return Fail(n, "'" + name + "' cannot be clicked");
        return 1;
    }
    if (command == "dblclick") {
        auto* list = qobject_cast<QListWidget*>(widget);
        const int row = std::atoi(rest.c_str());
        if (!list || !list->item(row)) return Fail(n, "'" + name + "' has no row " + rest);
        QPointer<QListWidget> target(list);
        QTimer::singleShot(0, [target, row] {
            if (target && target->item(row)) Q_EMIT target->itemDoubleClicked(target->item(row));
        });
        return 1;
    }
    if (command == "menu")
        raise(ui::kEventMenu);
    else if (command == "hover")
        raise(ui::kEventMouseEnter);
    else if (command == "leave")
        raise(ui::kEventMouseLeave);
    else if (command == "focus")
        raise(ui::kEventSetFocus);
    else if (command == "blur")
        raise(ui::kEventKillFocus);
    else if (command == "set") {
        auto* slider = qobject_cast<QSlider*>(widget);
        if (!slider) return Fail(n, "'" + name + "' is not a slider");
        const int value = std::atoi(rest.c_str());
        slider->setSliderDown(true);
        if (slider->sliderPosition() == value)
            raise(ui::kEventMoveValueChanged, value);
        else
            slider->setSliderPosition(value);
        slider->setSliderDown(false);  // the release reports the value
    } else if (command == "select") {
        // A user's pick: the selection (when it changes), then the pick itself.
        const int index = std::atoi(rest.c_str());
        if (index < 0 || index >= control->ItemCount() || !control->SelectItem(index))
            return Fail(n, "'" + name + "' has no item " + rest);
        raise(ui::kEventItemClick, index);
    } else if (command == "print") {
        std::printf("%s\n", DescribeControl(*control).c_str());
        std::fflush(stdout);
    } else if (command == "type") {
        control->SetText(rest);
        raise(ui::kEventTextChanged);
    } else if (command == "check") {
        control->SetChecked(rest == "on");
    } else if (command == "color") {
        ui::Argb colour = 0;
        if (!ui::qt::ParseColour(QString::fromStdString(rest), colour)) return Fail(n, "bad colour '" + rest + "'");
        control->SelectColor(colour);
        raise(ui::kEventColorChanged, colour);
    }
    return 0;
}

int ScriptDriver::ChooseTrayItem(const std::string& item, int n) {
    // Without an item: a left click on the tray icon, which hides or shows the window.
    if (item.empty()) {
        m_main.OnTray(1);
        return 0;
    }
    // The menu a right click on the tray icon opens (also where no icon is shown), and a
    // left click on the item in that real menu widget.
    m_main.OnTray(2);
    QMenu* menu = ui::qt::QtToolkit::Instance().CurrentMenu();
    QAction* chosen = nullptr;
    if (menu)
        for (QAction* action : menu->actions())
            if (action->objectName().toStdString() == item) chosen = action;
    if (!chosen) {
        ui::qt::QtToolkit::Instance().CloseMenu();
        return Fail(n, "the tray menu has no item '" + item + "'");
    }
    const QPointF at = menu->actionGeometry(chosen).center();
    const QPointF global = menu->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &event);
    }
    return 1;  // the item's action runs from the event loop, before the next line
}

void ScreenshotWhenShown(CMainWnd& mainWnd, const std::string& file) {
    auto* timer = new QTimer(qApp);
    auto shownFor = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [&mainWnd, file, timer, shownFor] {
        auto* w = static_cast<QtWindow*>(mainWnd.Window());
        if (!w || !w->isVisible() || w->isMinimized()) return;
        if ((*shownFor += 50) < 400) return;  // let the first frames settle
        if (!w->grab().save(QString::fromStdString(file), "PNG"))
            std::fprintf(stderr, "tavrix: cannot write the screenshot %s\n", file.c_str());
        timer->stop();
        timer->deleteLater();
    });
    timer->start(50);
}

}  // namespace tavrix::app
