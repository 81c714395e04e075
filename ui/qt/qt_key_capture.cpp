// Key capture on Qt: keyboard grab, event filter and the key record of each event.
#include "ui/qt/qt_key_capture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <chrono>

#include "platform/log.h"
#include "ui/qt/qt_window.h"

namespace tavrix::ui::qt {
namespace {

// Where the platform reports no native key code: the virtual key of the Qt key (left-hand
// modifiers, the main block's Enter; keypad keys by the keypad modifier).
uint16_t VirtualKeyOfQtKey(const QKeyEvent& e, bool& extended) {
    const int k = e.key();
    const bool keypad = e.modifiers() & Qt::KeypadModifier;
    extended = false;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<uint16_t>(k);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<uint16_t>(keypad ? 0x60 + (k - Qt::Key_0) : k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return static_cast<uint16_t>(0x70 + (k - Qt::Key_F1));
    struct Pair {
        int qt;
        uint16_t vk;
        bool ext;
    };
    static constexpr Pair kKeys[] = {
        {Qt::Key_Shift, 0xA0, false},        {Qt::Key_Control, 0xA2, false},    {Qt::Key_Alt, 0xA4, false},
        {Qt::Key_AltGr, 0xA5, true},         {Qt::Key_Meta, 0x5B, true},        {Qt::Key_Return, 0x0D, false},
        {Qt::Key_Enter, 0x0D, true},         {Qt::Key_Escape, 0x1B, false},     {Qt::Key_Space, 0x20, false},
        {Qt::Key_Tab, 0x09, false},          {Qt::Key_Backspace, 0x08, false},  {Qt::Key_CapsLock, 0x14, false},
        {Qt::Key_NumLock, 0x90, true},       {Qt::Key_ScrollLock, 0x91, false}, {Qt::Key_Insert, 0x2D, true},
        {Qt::Key_Delete, 0x2E, true},        {Qt::Key_Home, 0x24, true},        {Qt::Key_End, 0x23, true},
        {Qt::Key_PageUp, 0x21, true},        {Qt::Key_PageDown, 0x22, true},    {Qt::Key_Up, 0x26, true},
        {Qt::Key_Down, 0x28, true},          {Qt::Key_Left, 0x25, true},        {Qt::Key_Right, 0x27, true},
        {Qt::Key_Print, 0x2C, true},         {Qt::Key_Pause, 0x13, false},      {Qt::Key_Menu, 0x5D, true},
        {Qt::Key_Minus, 0xBD, false},        {Qt::Key_Equal, 0xBB, false},      {Qt::Key_BracketLeft, 0xDB, false},
        {Qt::Key_BracketRight, 0xDD, false}, {Qt::Key_Backslash, 0xDC, false},  {Qt::Key_Semicolon, 0xBA, false},
        {Qt::Key_Apostrophe, 0xDE, false},   {Qt::Key_QuoteLeft, 0xC0, false},  {Qt::Key_Comma, 0xBC, false},
        {Qt::Key_Period, 0xBE, false},       {Qt::Key_Slash, 0xBF, false},      {Qt::Key_VolumeUp, 0xAF, true},
        {Qt::Key_VolumeDown, 0xAE, true},    {Qt::Key_VolumeMute, 0xAD, true},
    };
    for (const auto& p : kKeys)
        if (p.qt == k) {
            extended = p.ext;
            return p.vk;
        }
    return 0;
}

uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

QtKeyCapture::QtKeyCapture(QObject* parent) : QObject(parent) {}

QtKeyCapture::~QtKeyCapture() { Remove(); }

Window* QtKeyCapture::Target() const { return m_target.data(); }

bool QtKeyCapture::Global() const { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool QtKeyCapture::Install(int mode, Window& target, bool keyboard, bool mouse) {
    Remove();
    auto* window = dynamic_cast<QtWindow*>(&target);
    if (!window || !keyboard) return false;
    m_target = window;
    m_mode = mode;
    m_mouse = mouse;
    qApp->installEventFilter(this);
    window->grabKeyboard();
    LogDebug("key capture: mode %d on a %s grab", mode, Global() ? "global" : "window");
    return true;
}

void QtKeyCapture::Remove() {
    if (!m_target && m_mode == 0) return;
    if (qApp) qApp->removeEventFilter(this);
    if (m_target) m_target->releaseKeyboard();
    m_target = nullptr;
    m_mode = 0;
    m_mouse = false;
}

bool QtKeyCapture::RecordFor(const QKeyEvent& event, KeyEventRecord& record, int& keyboardMessage) {
    const bool press = event.type() == QEvent::KeyPress;
    bool extended = false;
    uint16_t vk = 0;
    uint16_t scan = 0;
    const quint32 native = event.nativeScanCode();
    if (native > kNativeKeyCodeOffset) {
        if (const auto key = TranslateLinuxKey(native - kNativeKeyCodeOffset)) {
            vk = key->virtualKey;
            scan = key->scanCode;
            extended = key->extended;
        }
    }
    if (vk == 0) {
        vk = VirtualKeyOfQtKey(event, extended);
        if (const auto key = NativeKeyFor(vk, extended)) scan = key->scanCode;
    }
    if (vk == 0) return false;
    record.virtualKey = vk;
    record.scanCode = scan;
    record.flags = (extended ? kKeyFlagExtended : 0) | (press ? 0 : kKeyFlagUp);
    record.time = NowMs();
    // Alt and keys held with Alt (without Ctrl) are system keys.
    const bool alt = vk == 0xA4 || vk == 0xA5 ||
                     ((event.modifiers() & Qt::AltModifier) && !(event.modifiers() & Qt::ControlModifier));
    keyboardMessage = press ? (alt ? kKeyMessageSysDown : kKeyMessageDown) : (alt ? kKeyMessageSysUp : kKeyMessageUp);
    return true;
}

bool QtKeyCapture::eventFilter(QObject* watched, QEvent* event) {
    if (!m_target) return false;
    const QEvent::Type type = event->type();
    if (watched == m_target.data()) {
        // A capture never outlives its window: closed, hidden, or a main window deactivated.
        const bool mainWindow = m_target->parentWidget() == nullptr && !m_target->isModal();
        if (type == QEvent::Close || type == QEvent::Hide || (type == QEvent::WindowDeactivate && mainWindow)) {
            Remove();
            return false;
        }
    }
    if (type == QEvent::ShortcutOverride && watched->isWidgetType()) {
        // No shortcut of the program fires while keys are captured.
        event->accept();
        return true;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The grab sends every key to the capturing window, a top-level widget, so each event is
    // seen once there. A key on its way to another widget (sent there directly) is kept from it.
    if (watched != m_target.data()) {
        bool extended = false;
        return !KeyPassesThrough(VirtualKeyOfQtKey(*key, extended));
    }
    // Auto-repeat arrives as release and press; the hook it stands for sees repeated presses.
    if (key->isAutoRepeat() && type == QEvent::KeyRelease) return true;
    KeyEventRecord record;
    int keyboardMessage = 0;
    if (!RecordFor(*key, record, keyboardMessage)) return true;
    const int message = CaptureKeyboardMessage(m_mode);
    QPointer<QtWindow> target = m_target;
    if (message != 0) target->SendMessage(message, keyboardMessage, PackKeyEvent(record));
    return !KeyPassesThrough(record.virtualKey);
}

}  // namespace tavrix::ui::qt
