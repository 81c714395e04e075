// The Qt toolkit: resources, factory, language texts, cross-thread calls.
#include "ui/qt/qt_toolkit.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QIconEngine>
#include <QPainter>
#include <QProcess>
#include <QUrl>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QScreen>
#include <cstdlib>
#include <cstring>

#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_key_capture.h"
#include "ui/qt/qt_window.h"
#include "ui/qt/skin_files.h"

namespace tavrix::ui::qt {
namespace {
// The language key a menu item's text comes from.
constexpr const char* kTextKeyProperty = "tavrix_textid";
}  // namespace

QtToolkit& QtToolkit::Instance() {
    static QtToolkit toolkit;
    return toolkit;
}

bool QtToolkit::SetSkinFolder(const std::string& folder) {
    m_skinFolder = folder;
    m_resources.clear();
    const QString dir = QString::fromStdString(folder);
    if (!QDir(dir).exists()) return false;
    // Without the table only file names can be asked for; a damaged one keeps what came first.
    const QString table = dir + "/res.xml";
    QByteArray text;
    SkinProblem problem;
    if (!ReadSkinFile(table, text, problem) || !ParseResourceTable(text, table, m_resources, problem))
        ReportSkinProblem(problem);
    return true;
}

std::string QtToolkit::SkinFolder() const { return m_skinFolder; }

KeyCapture& QtToolkit::Capture() {
    // Made with the application object and freed with it, as no UI object lives in a static.
    if (!m_capture) m_capture = new QtKeyCapture(qApp);
    return *static_cast<QtKeyCapture*>(m_capture.data());
}

QString QtToolkit::ImagePath(const QString& description) const {
    // An image description may name its file as "file='velka/btn_1.png'" among other fields.
    QString name = description;
    if (const qsizetype at = description.indexOf("file='"); at >= 0) {
        const qsizetype end = description.indexOf('\'', at + 6);
        name = description.mid(at + 6, end < 0 ? -1 : end - (at + 6));
    }
    if (name.isEmpty() || name.contains("..")) return {};
    if (QDir::isAbsolutePath(name)) return name;
    const QString skin = QString::fromStdString(m_skinFolder);
    const QString direct = skin + "/" + name;
    if (QFileInfo::exists(direct)) return direct;
    const QString drawn = skin + "/images/" + name;
    return QFileInfo::exists(drawn) ? drawn : direct;
}

QImage QtToolkit::OverlayMask(const QString& image, const QSize& size, qreal ratio) {
    const auto key = std::make_pair(image, std::make_pair(size.width(), size.height()));
    if (auto it = m_overlayMasks.find(key); it != m_overlayMasks.end() && it->second.devicePixelRatio() == ratio)
        return it->second;
    QImage loaded(ImagePath(image));
    if (!loaded.isNull()) {
        loaded = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                     .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        loaded.setDevicePixelRatio(ratio);
    }
    m_overlayMasks[key] = loaded;
    return loaded;
}

QImage QtToolkit::TintedOverlay(const QImage& mask, const QColor& tint) {
    // Kept for the frames to come; a preview cycling through every colour starts over when
    // the store has grown large.
    constexpr size_t kMaxTinted = 4096;
    const auto key = std::make_pair(mask.cacheKey(), qPremultiply(tint.rgba()));
    if (auto it = m_tintedOverlays.find(key); it != m_tintedOverlays.end()) return it->second;
    if (m_tintedOverlays.empty() || m_tintedOverlays.size() >= kMaxTinted) {
        m_tintedOverlays.clear();
        m_tintedOverlays.reserve(kMaxTinted);
    }
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(mask.devicePixelRatio());
    // The mask's coverage times the tint, premultiplied: x * y / 255 for 8-bit x and y,
    // exactly, without a division.
    auto scale = [](uint32_t x, uint32_t y) { return (x * y * 257 + 32896) >> 16; };
    const uint32_t a = static_cast<uint32_t>(tint.alpha());
    const uint32_t r = scale(static_cast<uint32_t>(tint.red()), a);
    const uint32_t g = scale(static_cast<uint32_t>(tint.green()), a);
    const uint32_t b = scale(static_cast<uint32_t>(tint.blue()), a);
    for (int y = 0; y < mask.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        auto* out = reinterpret_cast<uint32_t*>(tinted.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const uint32_t coverage = in[x] >> 24;
            out[x] = scale(a, coverage) << 24 | scale(r, coverage) << 16 | scale(g, coverage) << 8 | scale(b, coverage);
        }
    }
    m_tintedOverlays.emplace(key, tinted);
    return tinted;
}

QString QtToolkit::FindLayout(std::string_view layout) const {
    QString path = LayoutPath(layout);
    if (!path.isEmpty()) return path;
    const QString skin = QString::fromStdString(m_skinFolder);
    const QString name = QString::fromUtf8(layout.data(), static_cast<int>(layout.size()));
    if (auto it = m_resources.find(name.toLower()); it != m_resources.end())
        ReportSkinProblem({skin + "/" + it->second, 0, 0,
                           "cannot be read: no such layout file (resource " + name + ")"});
    else if (name.contains('.'))
        ReportSkinProblem({skin + "/" + name, 0, 0, QStringLiteral("cannot be read: no such layout file")});
    else
        ReportSkinProblem({skin + "/res.xml", 0, 0, "no resource " + name});
    return {};
}

QString QtToolkit::LayoutPath(std::string_view layout) const {
    QString name = QString::fromUtf8(layout.data(), static_cast<int>(layout.size()));
    if (auto it = m_resources.find(name.toLower()); it != m_resources.end()) name = it->second;
    // Layout names are resource names or plain file names inside the skin, never paths.
    if (name.isEmpty() || name.contains("..") || QDir::isAbsolutePath(name)) return {};
    const QString path = QString::fromStdString(m_skinFolder) + "/" + name;
    return QFileInfo::exists(path) ? path : QString();
}

void QtToolkit::RegisterControl(const QString& name, ControlFactory factory) {
    m_factories[name.toLower()] = std::move(factory);
}

ControlBase* QtToolkit::CreateRegistered(const QString& name, QWidget* parent) const {
    auto it = m_factories.find(name.toLower());
    return it == m_factories.end() ? nullptr : it->second(parent);
}

std::unique_ptr<Window> QtToolkit::CreateWindow(std::string_view layout, Window* owner, BuilderCallback builder,
                                                WindowStyle style) {
    auto window = std::make_unique<QtWindow>(dynamic_cast<QtWindow*>(owner), style);
    if (!window->Build(layout, std::move(builder))) return nullptr;
    return window;
}

QMenu* QtToolkit::BuildMenu(std::string_view layout, const std::vector<MenuItem>& extra, const MenuHandler& handler) {
    const QString path = FindLayout(layout);
    LayoutNode root;
    if (path.isEmpty() || !ReadLayoutFile(path, root)) return nullptr;
    std::vector<MenuItem> items;
    std::vector<std::string> textKeys;  // of the layout's items, empty for a fixed text
    // The menu's elements in document order, at any depth.
    std::vector<const LayoutNode*> pending{&root};
    while (!pending.empty()) {
        const LayoutNode* node = pending.back();
        pending.pop_back();
        if (node->tag == QLatin1String("MenuElement")) {
            MenuItem item{node->Attribute("name").toStdString(), node->Attribute("userdata").toStdString(),
                          node->Attribute("text").toStdString()};
            const std::string key = node->Attribute("textid").toStdString();
            if (!key.empty()) item.text = LanguageText(key);
            items.push_back(std::move(item));
            textKeys.push_back(key);
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(&*it);
    }
    items.insert(items.end(), extra.begin(), extra.end());
    auto* menu = new QMenu;
    menu->setStyleSheet(
        "QMenu{background:#1F232B;color:#E6E8EB;border:1px solid #2F3642;border-radius:6px;padding:4px;}"
        "QMenu::item{padding:6px 24px 6px 16px;border-radius:4px;}"
        "QMenu::item:selected{background:#0199CB;color:white;}");
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        action->setObjectName(QString::fromStdString(item.name));
        if (i < textKeys.size() && !textKeys[i].empty())
            action->setProperty(kTextKeyProperty, QString::fromStdString(textKeys[i]));
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        // Queued: the menu is still inside its own mouse handling when the action fires, and
        // a handler that closes windows or ends the program must not run under it.
        QObject::connect(
            action, &QAction::triggered, qApp,
            [item, handler] {
                if (handler) handler(item);
            },
            Qt::QueuedConnection);
    }
    return menu;
}

bool QtToolkit::ShowMenu(std::string_view layout, int x, int y, const std::vector<MenuItem>& extra,
                         MenuHandler handler) {
    CloseMenu();
    QMenu* menu = BuildMenu(layout, extra, handler);
    if (!menu) return false;
    m_menu = menu;
    ReleaseWithApplication();
    menu->popup(QPoint(x, y));
    return true;
}

void QtToolkit::CloseMenu() {
    // Never called from the menu's own event handling (its actions are queued), so the menu
    // can go at once.
    delete m_menu.data();
}

bool QtToolkit::MenuOpen() const { return m_menu && m_menu->isVisible(); }

namespace {

// The skin's pictures under the icon theme's name: hosts that look the name up in the theme
// find the installed icon, the others draw the pictures the item carries.
class NamedIconEngine : public QIconEngine {
public:
    NamedIconEngine(const QIcon& pictures, const QString& name) : m_pictures(pictures), m_name(name) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        m_pictures.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_pictures.pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_pictures.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return m_pictures.availableSizes(mode, state);
    }
    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("tavrix-named"); }
    QIconEngine* clone() const override { return new NamedIconEngine(m_pictures, m_name); }

private:
    QIcon m_pictures;
    QString m_name;
};

}  // namespace

bool QtToolkit::CreateTrayIcon(std::string_view image, std::string_view themeName, std::string_view tooltip,
                               std::function<void(int button)> onClick) {
    RemoveTrayIcon();
    const QIcon pictures(QString::fromStdString(m_skinFolder) + "/" +
                         QString::fromUtf8(image.data(), static_cast<int>(image.size())));
    const QString name = QString::fromUtf8(themeName.data(), static_cast<int>(themeName.size()));
    auto* tray = new QSystemTrayIcon(name.isEmpty() ? pictures : QIcon(new NamedIconEngine(pictures, name)));
    tray->setToolTip(QString::fromUtf8(tooltip.data(), static_cast<int>(tooltip.size())));
    QObject::connect(tray, &QSystemTrayIcon::activated, tray,
                     [onClick, tray](QSystemTrayIcon::ActivationReason reason) {
                         if (!onClick) return;
                         if (reason == QSystemTrayIcon::Trigger)
                             onClick(1);
                         else if (reason == QSystemTrayIcon::Context && !tray->contextMenu())
                             onClick(2);  // with a menu of its own the icon has opened it already
                     });
    m_tray = tray;
    ReleaseWithApplication();
    tray->show();
    return true;
}

bool QtToolkit::SetTrayMenu(std::string_view layout, std::function<std::vector<MenuItem>()> extra,
                            MenuHandler handler) {
    if (!m_tray) return false;
    QMenu* menu = BuildMenu(layout, extra ? extra() : std::vector<MenuItem>{}, handler);
    if (!menu) return false;
    // Texts and check marks as they are now, each time the desktop opens the menu: a file
    // behind a check mark may have changed since it was built.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { RefreshTrayMenu(); });
    m_tray->setContextMenu(menu);
    delete m_trayMenu.data();
    m_trayMenu = menu;
    m_trayExtra = std::move(extra);
    return true;
}

void QtToolkit::RefreshTrayMenu() {
    if (!m_trayMenu) return;
    // The same menu object throughout: a StatusNotifier host keeps the one it was given and
    // learns of changed items from it.
    for (QAction* action : m_trayMenu->actions()) {
        const QString key = action->property(kTextKeyProperty).toString();
        if (!key.isEmpty()) action->setText(QString::fromStdString(LanguageText(key.toStdString())));
    }
    if (!m_trayExtra) return;
    for (const MenuItem& item : m_trayExtra())
        if (auto* action = m_trayMenu->findChild<QAction*>(QString::fromStdString(item.name),
                                                           Qt::FindDirectChildrenOnly)) {
            action->setText(QString::fromStdString(item.text));
            action->setChecked(item.checked);
        }
}

void QtToolkit::RemoveTrayIcon() {
    delete m_tray.data();
    delete m_trayMenu.data();
    m_trayExtra = {};  // it may hold on to what the program gave
}

bool QtToolkit::TrayIconShown() const { return !m_tray.isNull(); }

bool QtToolkit::TrayAvailable() const {
    const char* forced = std::getenv("TAVRIX_TRAY");
    if (forced && std::strcmp(forced, "on") == 0) return true;
    if (forced && std::strcmp(forced, "off") == 0) return false;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtToolkit::ReleaseWithApplication() {
    if (m_releaseRegistered) return;
    m_releaseRegistered = true;
    qAddPostRoutine([] {
        QtToolkit& toolkit = Instance();
        delete toolkit.m_menu.data();
        delete toolkit.m_tray.data();
        delete toolkit.m_trayMenu.data();
        toolkit.m_trayExtra = {};
        toolkit.m_releaseRegistered = false;
    });
}

bool QtToolkit::OpenUrl(std::string_view url) {
    const QUrl address(QString::fromUtf8(url.data(), static_cast<int>(url.size())));
    // Only web addresses: a setting must not be able to open arbitrary files or programs.
    if (address.scheme() != "https" && address.scheme() != "http") return false;
    if (m_urlOpener) return m_urlOpener(url);
    return QDesktopServices::openUrl(address);
}

bool QtToolkit::StartProgram(std::string_view program, const std::vector<std::string>& arguments,
                             std::string_view folder) {
    auto text = [](std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); };
    QStringList args;
    for (const std::string& a : arguments) args << text(a);
    // The program itself, never a shell: no argument is read as a command.
    return QProcess::startDetached(text(program), args, text(folder));
}

std::string QtToolkit::ChooseFile(Window* owner, std::string_view title, std::string_view folder) {
    QWidget* parent = owner ? static_cast<QtWindow*>(owner) : nullptr;
    const QString chosen = QFileDialog::getOpenFileName(
        parent, QString::fromUtf8(title.data(), static_cast<int>(title.size())),
        QString::fromUtf8(folder.data(), static_cast<int>(folder.size())));
    return chosen.toStdString();
}

std::string QtToolkit::ChooseSaveFile(Window* owner, std::string_view title, std::string_view suggested) {
    QWidget* parent = owner ? static_cast<QtWindow*>(owner) : nullptr;
    const QString chosen = QFileDialog::getSaveFileName(
        parent, QString::fromUtf8(title.data(), static_cast<int>(title.size())),
        QString::fromUtf8(suggested.data(), static_cast<int>(suggested.size())));
    return chosen.toStdString();
}

void QtToolkit::CursorPosition(int& x, int& y) const {
    const QPoint p = QCursor::pos();
    x = p.x();
    y = p.y();
}

Rect QtToolkit::AvailableArea(int x, int y) const {
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return Rect{};
    const QRect a = screen->availableGeometry();
    return Rect{a.x(), a.y(), a.width(), a.height()};
}

void QtToolkit::SetLanguageCode(std::string_view code) { m_languageCode = code; }
std::string QtToolkit::LanguageCode() const { return m_languageCode; }

bool QtToolkit::LoadLanguageFile(std::string_view fileName) {
    const QString name = QString::fromUtf8(fileName.data(), static_cast<int>(fileName.size()));
    if (name.contains('/') || name.contains("..")) return false;
    const QString path = QString::fromStdString(m_skinFolder) + "/" + name;
    QByteArray text;
    SkinProblem problem;
    if (!ReadSkinFile(path, text, problem)) {
        // The texts of the language before stay; missing ones show their keys.
        ReportSkinProblem(problem);
        return false;
    }
    std::map<std::string, std::string> texts;
    // A damaged file keeps the texts read before the damage rather than none at all.
    const bool whole = ParseLanguageTexts(text, path, texts, problem);
    if (!whole) ReportSkinProblem(problem);
    m_texts.swap(texts);
    return whole;
}

void QtToolkit::ReloadTexts() {
    for (QtWindow* w : m_windows) w->ReloadTexts();
}

void QtToolkit::SetTextQuery(TextQuery query) { m_textQuery = std::move(query); }

std::string QtToolkit::LanguageText(std::string_view key) const {
    if (m_textQuery) {
        std::string answer = m_textQuery(key);
        if (!answer.empty()) return answer;
    }
    auto it = m_texts.find(std::string(key));
    return it == m_texts.end() ? std::string(key) : it->second;
}

void QtToolkit::Post(std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); }

void QtToolkit::Send(std::function<void()> fn) {
    if (OnUiThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::BlockingQueuedConnection);
}

void QtToolkit::ProcessEvents(int ms) { QCoreApplication::processEvents(QEventLoop::AllEvents, ms); }

bool QtToolkit::OnUiThread() const { return qApp && QThread::currentThread() == qApp->thread(); }

void QtToolkit::RegisterWindow(QtWindow* window) { m_windows.insert(window); }
void QtToolkit::UnregisterWindow(QtWindow* window) { m_windows.erase(window); }

}  // namespace tavrix::ui::qt
