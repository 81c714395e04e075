// A skinned window on Qt: built from a layout file, controls found by name, notifications,
// timers, messages and modal runs.
#pragma once

#include <QButtonGroup>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/qt/skin_files.h"
#include "ui/ui.h"

namespace tavrix::ui::qt {

class ControlBase;

class QtWindow : public QWidget, public Window {
public:
    QtWindow(QtWindow* owner, WindowStyle style = WindowStyle::Dialog);
    ~QtWindow() override;

    // Builds the layout; false when it cannot be read.
    bool Build(std::string_view layout, BuilderCallback builder);

    Control* FindControl(std::string_view name) override;
    void Show() override;
    void Hide() override;
    bool IsVisible() const override { return isVisible(); }
    void Minimize() override;
    bool IsMinimized() const override { return isMinimized(); }
    void Maximize() override;
    bool IsMaximized() const override { return isMaximized(); }
    void Restore() override;
    void BringToFront() override;
    void CenterOn(Window* owner) override;
    Rect Geometry() const override;
    void Move(int x, int y) override { move(x, y); }
    void SetTitle(std::string_view title) override;
    int ShowModal() override;
    void Close(int code) override;
    bool InModalRun() const { return m_modalLoop != nullptr; }
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    bool TimerActive(int id) const;
    // How many times the timer has gone off (tests wait for ticks, not for time).
    int TimerTicks(int id) const;
    void SetTimerHandler(std::function<void(Window&, int)> handler) override { m_timerHandler = std::move(handler); }
    void SetNotifyHandler(NotifyHandler handler) override { m_notify = std::move(handler); }
    void SetMessageHandler(MessageHandler handler) override { m_message = std::move(handler); }
    void PostMessage(int message, int64_t wParam, int64_t lParam) override;
    void SendMessage(int message, int64_t wParam, int64_t lParam) override;
    void RefuseSends() override;
    void Raise(const Notification& n) override;
    void Invalidate() override { update(); }

    void ReloadTexts();
    // Every control of the window, in layout order.
    std::vector<ControlBase*> Controls() const;
    QButtonGroup* Group(const QString& name);
    QRect CaptionRect() const { return m_caption; }
    // The size the layout gives the window ("size" of its Window element; empty when it
    // names none) and the layout it was built from.
    QSize LayoutSize() const { return m_layoutSize; }
    void SetLayoutSize(const QSize& size) { m_layoutSize = size; }
    const QString& LayoutFile() const { return m_layoutFile; }
    // While the layout is built its controls leave their style rules to the window, which sets
    // them all as its own style sheet at the end: one sheet to parse, each control polished once.
    bool GathersStyles() const { return m_gatherStyles; }
    // The rules of the controls on pages of tab layouts that were not shown yet (they wait for
    // the page's first showing), for what needs every page as it looks (the layout check).
    void StyleAllPages();
    // The main window builds the pages of its tab layouts that are not shown at first after
    // its first showing (on the next turn, before "windowinit"), or at once when a control of
    // theirs is asked for.
    bool DefersPages() const { return m_defersPages; }
    void DeferPage(QWidget* placeholder, std::function<QWidget*(QWidget* parent)> build);
    void BuildDeferredPages();
    // Layout files read ahead for a page put off (nullopt: damaged, already told).
    void KeepReadLayout(const QString& path, std::optional<LayoutNode> root);
    bool TakeReadLayout(const QString& path, std::optional<LayoutNode>& root);
    // Floating panels marked transient="true" in the layout: they hide on a click outside
    // them, on Escape and when the window hides.
    bool HideTransientPanels();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What senders from other threads wait on; shared with the work they posted.
    struct SendGate {
        std::mutex lock;
        std::condition_variable changed;
        bool refused = false;
    };
    class TransientWatcher;

    // Lists the controls under root in layout order; registers and returns those new to it.
    std::vector<ControlBase*> Index(QWidget* root);
    void Register(ControlBase* c, QWidget* w);
    void ComposeStyleSheet();
    // Sets the rules of the controls waiting for `page` as its style sheet.
    void StylePage(QObject* page);
    // The page of a tab layout, not shown now, that holds `widget` most closely; null if none.
    QObject* UnshownPage(QWidget* widget) const;
    void DeliverMessage(int message, int64_t wParam, int64_t lParam);
    // Runs fn on the UI thread and waits for it, unless sends are refused.
    void SendToUiThread(std::function<void()> fn);

    std::multimap<std::string, ControlBase*> m_byName;  // lower-case names
    std::vector<ControlBase*> m_controls;
    std::map<QString, QButtonGroup*> m_groups;
    std::map<int, QTimer*> m_timers;
    std::map<int, int> m_timerTicks;
    std::function<void(Window&, int)> m_timerHandler;
    NotifyHandler m_notify;
    MessageHandler m_message;
    QEventLoop* m_modalLoop = nullptr;
    int m_closeCode = 0;
    bool m_initNotified = false;
    bool m_gatherStyles = false;
    bool m_defersPages = false;
    bool m_buildingDeferred = false;
    struct DeferredPage {
        QPointer<QWidget> placeholder;
        std::function<QWidget*(QWidget* parent)> build;
    };
    std::vector<DeferredPage> m_deferredPages;
    std::multimap<QString, std::optional<LayoutNode>> m_readLayouts;
    QWidget* m_content = nullptr;
    std::set<QString> m_styleKinds;                                 // the rules of a kind already in the window's sheet
    std::map<QObject*, std::vector<ControlBase*>> m_unstyledPages;  // a page: the controls it styles
    WindowStyle m_style;
    QRect m_caption;
    QSize m_layoutSize;
    QString m_layoutFile;
    int m_roundCorner = 0;
    QColor m_background{0x16, 0x18, 0x1D};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<SendGate> m_gate = std::make_shared<SendGate>();
    std::vector<QPointer<QWidget>> m_transients;
    TransientWatcher* m_transientWatcher = nullptr;  // a child object, only with transients
};

}  // namespace tavrix::ui::qt
