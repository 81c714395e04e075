// The toolkit on Qt: skin folder and resource table, control factory, language texts and the
// bridge from worker threads to the UI thread.
#pragma once

#include <QMenu>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "ui/ui.h"

namespace tavrix::ui::qt {

class ControlBase;
class QtWindow;

using ControlFactory = std::function<ControlBase*(QWidget* parent)>;

class QtToolkit : public Toolkit {
public:
    // The process's toolkit; needs a QApplication for windows and the UI-thread bridge.
    static QtToolkit& Instance();

    // Points the toolkit at a skin folder and reads its resource table "res.xml" (a missing
    // table leaves only file names usable). False when the folder does not exist.
    bool SetSkinFolder(const std::string& folder);
    std::string SkinFolder() const override;
    KeyCapture& Capture() override;
    // The file of a skin image: "<skin>/<name>", else "<skin>/images/<name>", where the
    // build draws them. Empty for a name that leaves the skin.
    QString ImagePath(const QString& name) const;
    // The light overlays of previews: every light drawn from the same image at the same size
    // shares the scaled picture (null when the image is missing), and lights of the same tint
    // share the tinted one; a frame of a preview has few distinct colours among many lights.
    // `size` is in device pixels; the picture carries `ratio`, so that it is drawn at the
    // light's size in the widget's coordinates without scaling.
    QImage OverlayMask(const QString& image, const QSize& size, qreal ratio = 1.0);
    QImage TintedOverlay(const QImage& mask, const QColor& tint);
    // The layout file a resource name or file name stands for, as a full path; empty when
    // there is no such file.
    QString LayoutPath(std::string_view layout) const;
    // LayoutPath, reporting on standard error what is missing when it is empty: the file, or
    // the resource in res.xml.
    QString FindLayout(std::string_view layout) const;

    // Class or tag name → creator of a control the builder does not know by itself.
    void RegisterControl(const QString& name, ControlFactory factory);
    ControlBase* CreateRegistered(const QString& name, QWidget* parent) const;

    std::unique_ptr<Window> CreateWindow(std::string_view layout, Window* owner, BuilderCallback builder = {},
                                         WindowStyle style = WindowStyle::Dialog) override;
    bool ShowMenu(std::string_view layout, int x, int y, const std::vector<MenuItem>& extra,
                  MenuHandler handler) override;
    void CloseMenu() override;
    bool MenuOpen() const override;
    bool CreateTrayIcon(std::string_view image, std::string_view themeName, std::string_view tooltip,
                        std::function<void(int button)> onClick) override;
    bool SetTrayMenu(std::string_view layout, std::function<std::vector<MenuItem>()> extra,
                     MenuHandler handler) override;
    void RefreshTrayMenu() override;
    // The tray icon's menu while it has one (tests choose from it).
    QMenu* TrayMenu() const { return m_trayMenu.data(); }
    void RemoveTrayIcon() override;
    bool TrayIconShown() const override;
    bool TrayAvailable() const override;
    bool OpenUrl(std::string_view url) override;
    // What OpenUrl hands a web address to: the desktop's URL opener, unless a test records them.
    void SetUrlOpener(std::function<bool(std::string_view url)> opener) { m_urlOpener = std::move(opener); }
    bool StartProgram(std::string_view program, const std::vector<std::string>& arguments,
                      std::string_view folder) override;
    std::string ChooseFile(Window* owner, std::string_view title, std::string_view folder) override;
    std::string ChooseSaveFile(Window* owner, std::string_view title, std::string_view suggested) override;
    void CursorPosition(int& x, int& y) const override;
    Rect AvailableArea(int x, int y) const override;
    // The menu last opened while it exists (tests and scripts choose from it).
    QMenu* CurrentMenu() const { return m_menu.data(); }

    void SetLanguageCode(std::string_view code) override;
    std::string LanguageCode() const override;
    bool LoadLanguageFile(std::string_view fileName) override;
    void ReloadTexts() override;
    void SetTextQuery(TextQuery query) override;
    std::string LanguageText(std::string_view key) const override;

    void Post(std::function<void()> fn) override;
    void Send(std::function<void()> fn) override;
    bool OnUiThread() const override;
    void ProcessEvents(int ms) override;

    void RegisterWindow(QtWindow* window);
    void UnregisterWindow(QtWindow* window);
    std::set<QtWindow*> Windows() const { return m_windows; }

private:
    QtToolkit() = default;
    // The menu and the tray icon go with the application object, not with this static.
    void ReleaseWithApplication();
    // A menu of the layout's items and `extra`, each item's choice queued to the handler; null
    // when the layout is missing.
    QMenu* BuildMenu(std::string_view layout, const std::vector<MenuItem>& extra, const MenuHandler& handler);

    std::string m_skinFolder;
    std::map<QString, QString> m_resources;         // lower-case resource name → file
    std::map<QString, ControlFactory> m_factories;  // lower-case name
    std::string m_languageCode = "en";
    std::function<bool(std::string_view url)> m_urlOpener;
    std::map<std::string, std::string> m_texts;
    TextQuery m_textQuery;
    std::set<QtWindow*> m_windows;
    std::map<std::pair<QString, std::pair<int, int>>, QImage> m_overlayMasks;  // by image and pixel size
    // By mask and premultiplied tint; looked up for every light of a preview at every frame.
    struct TintKeyHash {
        size_t operator()(const std::pair<qint64, QRgb>& k) const noexcept {
            return std::hash<quint64>{}(static_cast<quint64>(k.first) * 0x9E3779B97F4A7C15ull ^ k.second);
        }
    };
    std::unordered_map<std::pair<qint64, QRgb>, QImage, TintKeyHash> m_tintedOverlays;
    QPointer<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_tray;
    QPointer<QMenu> m_trayMenu;
    std::function<std::vector<MenuItem>()> m_trayExtra;
    QPointer<QObject> m_capture;  // a QtKeyCapture, owned by the application object
    bool m_releaseRegistered = false;
};

}  // namespace tavrix::ui::qt
