// The toolkit contract: windows built from skin layouts, controls found by name, notifications
// by event type, language texts and the bridge between worker threads and the UI thread.
// Domain code speaks only to these interfaces; ui/qt/ implements them on Qt Widgets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"

namespace tavrix::ui {

using Argb = uint32_t;  // 0xAARRGGBB

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// Event types of notifications.
inline constexpr const char* kEventWindowInit = "windowinit";
inline constexpr const char* kEventClick = "click";
inline constexpr const char* kEventSelectChanged = "selectchanged";
inline constexpr const char* kEventItemSelect = "itemselect";
inline constexpr const char* kEventItemClick = "itemclick";
inline constexpr const char* kEventItemActivate = "itemactivate";
inline constexpr const char* kEventValueChanged = "valuechanged";
inline constexpr const char* kEventMoveValueChanged = "movevaluechanged";
inline constexpr const char* kEventTextChanged = "textchanged";
inline constexpr const char* kEventKillFocus = "killfocus";
inline constexpr const char* kEventSetFocus = "setfocus";
inline constexpr const char* kEventMenu = "menu";
inline constexpr const char* kEventMouseEnter = "msenter";
inline constexpr const char* kEventMouseLeave = "msleave";
inline constexpr const char* kEventColorChanged = "colorchanged";
inline constexpr const char* kEventWindowSize = "windowsize";
// Enter in an edit.
inline constexpr const char* kEventReturn = "return";
// Window events (no sender): the window manager's close (and Alt+F4), and Escape.
inline constexpr const char* kEventWindowClose = "windowclose";
inline constexpr const char* kEventEscape = "escape";

enum class ControlKind : uint8_t {
    Container,
    VerticalLayout,
    HorizontalLayout,
    TabLayout,
    Label,
    Text,
    Button,
    Option,
    CheckBox,
    Edit,
    List,
    Combo,
    Slider,
    Progress,
    ColorPalette,
    DeviceKeyButton,
    CircleProgress,
    ChartView,
    Wnd,
};

// One control of a window. Operations that do not apply to a control's kind do nothing and
// queries return their neutral value, so page code never has to test kinds.
class Control {
public:
    virtual ~Control() = default;

    virtual const std::string& Name() const = 0;
    virtual ControlKind Kind() const = 0;

    virtual std::string Text() const = 0;
    virtual void SetText(std::string_view text) = 0;
    // Shows the language text of `key`; the text follows later language changes.
    virtual void SetTextKey(std::string_view key) = 0;
    virtual void SetToolTip(std::string_view text) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    // On the screen: visible with every control it lies in, in a window that is shown and
    // not minimised (a page of a tab layout only while it is the selected one).
    virtual bool ShownOnScreen() const = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetFocus() = 0;
    virtual Rect Position() const = 0;  // relative to the window
    virtual void SetPosition(const Rect& rect) = 0;
    virtual Argb BkColor() const = 0;
    virtual void SetBkColor(Argb colour) = 0;
    virtual void SetBkImage(std::string_view image) = 0;
    virtual void SetUserData(std::string_view data) = 0;
    virtual std::string UserData() const = 0;

    // The light overlay of preview controls: a tinted image drawn over the control. The
    // overlay colour is written as the light engines write it, R + (B << 8) + (G << 16).
    virtual void SetOverlayOn(bool on) = 0;
    virtual void SetOverlayColor(Argb colour) = 0;
    virtual void SetOverlayAlpha(int alpha) = 0;
    virtual bool OverlayOn() const = 0;
    virtual Argb OverlayColor() const = 0;
    virtual int OverlayAlpha() const = 0;

    // Options and check boxes.
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool checked) = 0;

    // Lists and combos. Selecting the item already selected raises no "itemselect".
    virtual int ItemCount() const = 0;
    // The index of the new item. `icon`, where a toolkit shows one, names a theme icon or is
    // an image file's full path; one that is not found leaves the item without an icon.
    virtual int AddItem(std::string_view text, std::string_view userData = {}, std::string_view icon = {}) = 0;
    virtual bool InsertItem(int index, std::string_view text, std::string_view userData = {}) = 0;
    virtual bool RemoveItem(int index) = 0;
    virtual void RemoveAllItems() = 0;
    virtual std::string ItemText(int index) const = 0;
    virtual void SetItemText(int index, std::string_view text) = 0;
    virtual std::string ItemUserData(int index) const = 0;
    virtual int SelectedIndex() const = 0;  // -1 when none
    virtual bool SelectItem(int index) = 0;

    // Sliders and progress bars.
    virtual int Minimum() const = 0;
    virtual int Maximum() const = 0;
    virtual int Value() const = 0;
    virtual void SetRange(int minimum, int maximum) = 0;
    virtual void SetValue(int value) = 0;

    // Tab layouts: which child is shown.
    virtual int SelectedTab() const = 0;
    virtual bool SelectTab(int index) = 0;

    // Colour palettes.
    virtual Argb SelectedColor() const = 0;
    virtual void SelectColor(Argb colour) = 0;

    // Key buttons: the marker of keys that carry an assignment.
    virtual void SetKeySetImageHidden(bool hidden) = 0;

    // Charts.
    virtual bool AddChartItem(std::string_view name, double value, int position = -1) = 0;

    // Repaint soon.
    virtual void Invalidate() = 0;
};

struct Notification {
    std::string type;
    Control* sender = nullptr;  // never null for control events; null for window events
    std::string senderName;
    int64_t wParam = 0;  // item index, value, colour … as the event defines
    int64_t lParam = 0;
};

class Window;

// Receives every notification of a window, on the UI thread.
using NotifyHandler = std::function<void(Window& window, const Notification& n)>;
// Receives messages posted or sent to a window (ids as the program defines them).
using MessageHandler = std::function<void(Window& window, int message, int64_t wParam, int64_t lParam)>;

class Window {
public:
    virtual ~Window() = default;

    // Case-insensitive lookup; null when no control has that name.
    virtual Control* FindControl(std::string_view name) = 0;

    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    virtual void Minimize() = 0;
    virtual bool IsMinimized() const = 0;
    virtual void Maximize() = 0;
    virtual bool IsMaximized() const = 0;
    virtual void Restore() = 0;  // neither minimised nor maximised
    virtual void BringToFront() = 0;
    virtual void CenterOn(Window* owner) = 0;  // the screen when owner is null
    virtual Rect Geometry() const = 0;         // on the screen
    virtual void Move(int x, int y) = 0;
    virtual void SetTitle(std::string_view title) = 0;

    // Runs the window modally; returns the code given to Close.
    virtual int ShowModal() = 0;
    virtual void Close(int code = 0) = 0;

    // Timers by id: one running timer per id; setting it again restarts it.
    virtual void SetTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    virtual void SetTimerHandler(std::function<void(Window&, int id)> handler) = 0;

    virtual void SetNotifyHandler(NotifyHandler handler) = 0;
    virtual void SetMessageHandler(MessageHandler handler) = 0;
    // Messages from any thread: Post returns at once, Send waits until the handler ran on the
    // UI thread (it runs directly when called on the UI thread).
    virtual void PostMessage(int message, int64_t wParam = 0, int64_t lParam = 0) = 0;
    virtual void SendMessage(int message, int64_t wParam = 0, int64_t lParam = 0) = 0;
    // For shutting down (UI thread): from now on SendMessage and Raise from other threads
    // return at once without running, and senders already waiting return too, so that a
    // thread being stopped never waits for a UI thread that no longer serves it.
    virtual void RefuseSends() = 0;

    // Raises a notification as if the control had (used by scripts and by page code).
    virtual void Raise(const Notification& n) = 0;
    virtual void Invalidate() = 0;
};

// How a window sits on the desktop: the main window, a dialog owned by another window, or a
// popup that closes as soon as it loses the focus.
enum class WindowStyle : uint8_t { Main, Dialog, Popup };

// One entry of a menu window.
struct MenuItem {
    std::string name;
    std::string userData;
    std::string text;
    bool checkable = false;  // shown with a check mark that `checked` sets
    bool checked = false;
};
using MenuHandler = std::function<void(const MenuItem& chosen)>;

// Creates controls for tags the toolkit does not know (the program's page tags): returns
// the name of a layout file to build in the tag's place, or empty to leave the tag out.
using BuilderCallback = std::function<std::string(std::string_view tag)>;

// Answers a text for a language key before the language file is asked; empty = no answer.
using TextQuery = std::function<std::string(std::string_view key)>;

// Key capture, the stand-in for a low-level keyboard hook: while installed, the keyboard's
// keys go to the target window as messages of the capture mode (platform/key_capture.h holds
// the modes, message numbers and the record a message carries) and reach no other program,
// except Caps Lock, Num Lock and Scroll Lock. One capture exists for the whole program:
// installing replaces the one before. It ends with Remove, when its window closes or is
// destroyed, and when a main window that holds it is deactivated.
class KeyCapture {
public:
    virtual ~KeyCapture() = default;
    // False (and nothing captured) when the target cannot take the keyboard. The mouse flag
    // is kept but no screen asks for mouse events.
    virtual bool Install(int mode, Window& target, bool keyboard, bool mouse) = 0;
    virtual void Remove() = 0;
    virtual bool Active() const = 0;
    virtual int Mode() const = 0;
    virtual Window* Target() const = 0;
    // True when the grab holds the whole desktop's keyboard (X11); false where the display
    // server lets a program capture keys only inside its own windows (Wayland, offscreen).
    virtual bool Global() const = 0;
};

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // Builds a window from a layout (a resource name of res.xml such as "XML_MAIN", or a
    // layout file name) owned by `owner` (may be null). Null when the layout cannot be built.
    virtual std::unique_ptr<Window> CreateWindow(std::string_view layout, Window* owner, BuilderCallback builder = {},
                                                 WindowStyle style = WindowStyle::Dialog) = 0;

    // Opens a menu layout at a screen point with `extra` items appended. The chosen item
    // reaches the handler from the event loop once the menu has finished with the click, so
    // the handler may do anything (even end the program). Returns at once; false when the
    // layout is missing. The toolkit owns the menu until the next ShowMenu or CloseMenu.
    virtual bool ShowMenu(std::string_view layout, int x, int y, const std::vector<MenuItem>& extra,
                          MenuHandler handler) = 0;
    virtual void CloseMenu() = 0;
    virtual bool MenuOpen() const = 0;

    // The tray icon: an image file of the skin, and the icon's name in the desktop's icon
    // theme for hosts that look it up. `onClick` gets 1 for a left click, 2 for a right click
    // while the icon has no menu of its own.
    virtual bool CreateTrayIcon(std::string_view image, std::string_view themeName, std::string_view tooltip,
                                std::function<void(int button)> onClick) = 0;
    // The tray icon's own menu, which the desktop opens itself (StatusNotifier hosts show it
    // without asking the program): a menu layout with the items `extra` gives appended. `extra`
    // is asked again each time the menu is about to show, for the texts and check marks of
    // its items. Chosen items reach the handler as with ShowMenu. False without a tray icon
    // or when the layout is missing.
    virtual bool SetTrayMenu(std::string_view layout, std::function<std::vector<MenuItem>()> extra,
                             MenuHandler handler) = 0;
    // Gives the tray menu's items the texts of the language now loaded and the check marks
    // `extra` tells, as before each showing (after a language switch, say).
    virtual void RefreshTrayMenu() = 0;
    virtual void RemoveTrayIcon() = 0;
    virtual bool TrayIconShown() const = 0;
    // Whether the desktop shows tray icons at all (TAVRIX_TRAY=on|off overrides the answer).
    virtual bool TrayAvailable() const = 0;

    // Opens a web address in the desktop's browser.
    virtual bool OpenUrl(std::string_view url) = 0;
    // Starts a program with its arguments in a working folder, directly (no shell reads them),
    // and does not wait for it; false when it could not be started.
    virtual bool StartProgram(std::string_view program, const std::vector<std::string>& arguments,
                              std::string_view folder) = 0;
    // The desktop's file chooser for one existing file, from `folder`; empty when cancelled.
    virtual std::string ChooseFile(Window* owner, std::string_view title, std::string_view folder) = 0;
    // The desktop's file chooser for a file to write, starting at `suggested` (a folder and a
    // file name); it asks before replacing an existing file. Empty when cancelled.
    virtual std::string ChooseSaveFile(Window* owner, std::string_view title, std::string_view suggested) = 0;
    virtual void CursorPosition(int& x, int& y) const = 0;
    // The available area (without panels and docks) of the screen holding a point, or of the
    // primary screen when no screen holds it.
    virtual Rect AvailableArea(int x, int y) const = 0;

    // Language: the code ("en", "cn_zh", "cn_tw"), the file of texts, reloading every
    // control text that came from a key, and the text of one key (the key itself when the
    // file has none).
    virtual void SetLanguageCode(std::string_view code) = 0;
    virtual std::string LanguageCode() const = 0;
    virtual bool LoadLanguageFile(std::string_view fileName) = 0;
    virtual void ReloadTexts() = 0;
    virtual void SetTextQuery(TextQuery query) = 0;
    virtual std::string LanguageText(std::string_view key) const = 0;

    // Runs fn on the UI thread: Post returns at once, Send waits until it ran.
    virtual void Post(std::function<void()> fn) = 0;
    virtual void Send(std::function<void()> fn) = 0;
    virtual bool OnUiThread() const = 0;
    // Runs pending UI work for up to ms milliseconds (UI thread only).
    virtual void ProcessEvents(int ms) = 0;

    virtual std::string SkinFolder() const = 0;

    // The program's one key capture.
    virtual KeyCapture& Capture() = 0;
};

// Runs fn on the named control when it exists; an unknown name does nothing.
template <class Fn>
void WithControl(Window& window, std::string_view name, Fn&& fn) {
    if (Control* c = window.FindControl(name)) fn(*c);
}

// Control names compare as every name of the program does: without regard to ASCII case.
using ascii::SameName;

}  // namespace tavrix::ui
