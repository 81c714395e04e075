// Skinned windows and the layout builder.
#include "ui/qt/qt_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <set>

#include "platform/ascii.h"
#include "platform/log.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/skin_files.h"

namespace tavrix::ui::qt {
namespace {

constexpr int kMaxIncludeDepth = 8;

// The pages of a tab layout draw the texts that give no size of their own in the
// application's font, not the window's: the skin's pages are drawn at that size.
void GivePageFont(QWidget* page) {
    QFont font = QApplication::font();
    font.setResolveMask(QFont::AllPropertiesResolved);
    page->setFont(font);
}

class Builder {
public:
    Builder(QtWindow* window, BuilderCallback callback) : m_window(window), m_callback(std::move(callback)) {}

    QWidget* BuildFile(const QString& path, QWidget* parent, int depth) {
        LayoutNode root;
        if (std::optional<LayoutNode> read; m_window->TakeReadLayout(path, read)) {
            if (!read) return nullptr;  // damaged: told when it was read
            root = std::move(*read);
        } else if (!ReadLayoutFile(path, root)) {
            return nullptr;
        }
        if (root.tag.compare("Window", Qt::CaseInsensitive) == 0) {
            ApplyWindow(root);
            // A window holds one root control.
            for (const LayoutNode& child : root.children)
                if (!IsWindowSetting(child.tag)) return Create(child, path, parent, depth);
            ReportSkinProblem({path, root.line, 0, QStringLiteral("the window holds no control")});
            return nullptr;
        }
        return Create(root, path, parent, depth);
    }

    // The layout files a page put off builds from, read now: a damaged skin is told at once,
    // and the page is built from what was read.
    void ReadParts(const LayoutNode& node, const QString& file, int depth) {
        if (depth >= kMaxIncludeDepth) return;
        std::string layout;
        if (node.tag.compare("Include", Qt::CaseInsensitive) == 0)
            layout = node.Attribute("source").toStdString();
        else if (m_callback)
            layout = m_callback(node.tag.toStdString());
        if (!layout.empty()) {
            const QString path = QtToolkit::Instance().LayoutPath(layout);
            if (path.isEmpty()) {
                ReportMissing(layout, node, file);
                m_window->KeepReadLayout(MissingKey(layout), std::nullopt);
            } else {
                LayoutNode root;
                const bool ok = ReadLayoutFile(path, root);
                if (ok) ReadParts(root, path, depth + 1);
                m_window->KeepReadLayout(path, ok ? std::optional<LayoutNode>(std::move(root)) : std::nullopt);
            }
        }
        for (const LayoutNode& child : node.children) ReadParts(child, file, depth);
    }

    // A page whose build was put off (see QtWindow::BuildDeferredPages).
    QWidget* BuildPage(const LayoutNode& node, const QString& file, QWidget* parent, int depth) {
        return Create(node, file, parent, depth);
    }

private:
    static bool IsWindowSetting(const QString& tag) {
        return tag.compare("Font", Qt::CaseInsensitive) == 0 || tag.compare("Default", Qt::CaseInsensitive) == 0;
    }

    void ApplyWindow(const LayoutNode& node) {
        const auto size = node.Attribute("size").split(',');
        if (size.size() == 2) {
            m_window->SetLayoutSize(QSize(size[0].toInt(), size[1].toInt()));
            m_window->resize(m_window->LayoutSize());
        }
        const QString title = node.Attribute("title");
        if (!title.isEmpty()) m_window->setWindowTitle(title);
        for (const LayoutNode& child : node.children) {
            if (child.tag.compare("Font", Qt::CaseInsensitive) == 0 && child.Attribute("default") == "true") {
                QFont font = m_window->font();
                if (!child.Attribute("name").isEmpty()) font.setFamily(child.Attribute("name"));
                if (child.Attribute("size").toInt() > 0) font.setPixelSize(child.Attribute("size").toInt());
                m_window->setFont(font);
            }
        }
    }

    ControlBase* MakeControl(const QString& tag, QWidget* parent) {
        const QString t = tag.toLower();
        if (t == "verticallayout") return new ContainerUI(ControlKind::VerticalLayout, parent);
        if (t == "horizontallayout") return new ContainerUI(ControlKind::HorizontalLayout, parent);
        if (t == "container") return new ContainerUI(ControlKind::Container, parent);
        if (t == "tablayout") return new TabLayoutUI(parent);
        if (t == "label") return new LabelUI(ControlKind::Label, parent);
        if (t == "text") return new LabelUI(ControlKind::Text, parent);
        if (t == "button") return new ButtonUI(ControlKind::Button, parent);
        if (t == "option") return new ButtonUI(ControlKind::Option, parent);
        if (t == "checkbox") return new ButtonUI(ControlKind::CheckBox, parent);
        if (t == "edit") return new EditUI(parent);
        if (t == "list") return new ListUI(parent);
        if (t == "combo") return new ComboUI(parent);
        if (t == "slider") return new SliderUI(parent);
        if (t == "progress") return new ProgressUI(ControlKind::Progress, parent);
        if (t == "colorpalette") return new ColorPaletteUI(parent);
        return QtToolkit::Instance().CreateRegistered(tag, parent);
    }

    // The layout file named by an Include or a tag of the program's own, built in place; a
    // problem is reported against the element that asked for it, and the part is left out.
    QWidget* BuildPart(const std::string& layout, const LayoutNode& node, const QString& file, QWidget* parent,
                       int depth) {
        if (depth >= kMaxIncludeDepth) {
            ReportSkinProblem({file, node.line, 0,
                               QStringLiteral("layouts included deeper than %1; left out").arg(kMaxIncludeDepth)});
            return nullptr;
        }
        const QString path = QtToolkit::Instance().LayoutPath(layout);
        if (path.isEmpty()) {
            if (std::optional<LayoutNode> told; !m_window->TakeReadLayout(MissingKey(layout), told))
                ReportMissing(layout, node, file);
            return nullptr;
        }
        QWidget* built = BuildFile(path, parent, depth + 1);
        if (!built) ReportSkinProblem({file, node.line, 0, "<" + node.tag + "> left out"});
        return built;
    }

    static void ReportMissing(const std::string& layout, const LayoutNode& node, const QString& file) {
        ReportSkinProblem({file, node.line, 0,
                           "no layout file \"" + QString::fromStdString(layout) + "\" for <" + node.tag +
                               ">; left out"});
    }
    // What a layout missing from the skin is kept under among the files read ahead.
    static QString MissingKey(const std::string& layout) { return "\n" + QString::fromStdString(layout); }

    QWidget* Create(const LayoutNode& node, const QString& file, QWidget* parent, int depth) {
        if (node.tag.compare("Include", Qt::CaseInsensitive) == 0)
            return BuildPart(node.Attribute("source").toStdString(), node, file, parent, depth);
        ControlBase* control = MakeControl(node.tag, parent);
        if (!control) {
            // A tag of the program's own: the callback names the layout that stands for it,
            // and the tag's attributes apply to what that layout builds.
            const std::string layout = m_callback ? m_callback(node.tag.toStdString()) : std::string();
            if (layout.empty()) {
                ReportSkinProblem({file, node.line, 0, "unknown element <" + node.tag + ">; left out"});
                return nullptr;
            }
            QWidget* built = BuildPart(layout, node, file, parent, depth);
            if (!built) return nullptr;
            if (ControlBase* c = ControlOf(built)) {
                for (const auto& [n, v] : node.attributes) c->SetAttribute(n, v);
                c->ApplyStyle();
            }
            return built;
        }
        control->SetWindow(m_window);
        for (const auto& [n, v] : node.attributes)
            if (!control->SetAttribute(n, v))
                LogDebug("layout: <%s> ignores %s", node.tag.toUtf8().constData(), n.toUtf8().constData());
        control->ApplyStyle();
        QWidget* widget = control->Widget();

        if (auto* button = dynamic_cast<ButtonUI*>(control); button && !button->Group().isEmpty())
            m_window->Group(button->Group())->addButton(button);

        for (const LayoutNode& child : node.children) {
            const QString ct = child.tag.toLower();
            if (ct == "listelement" || ct == "item" || ct == "listlabelelement") {
                const std::string key = child.Attribute("textid").toStdString();
                if (auto* combo = dynamic_cast<ComboUI*>(control); combo && !key.empty())
                    combo->AddItemKey(key, child.Attribute("userdata").toStdString());
                else
                    control->AddItem(child.Attribute("text").toStdString(), child.Attribute("userdata").toStdString(),
                                     child.Attribute("icon").toStdString());
                continue;
            }
            auto* tabs = dynamic_cast<TabLayoutUI*>(control);
            if (tabs && m_window->DefersPages() && tabs->count() != tabs->property("tavrixSelected").toInt()) {
                // A page not shown at first: built on the turn after the window's first showing,
                // or at once when something asks for one of its controls.
                ReadParts(child, file, depth);
                auto* placeholder = new QWidget(tabs);
                tabs->addWidget(placeholder);
                m_window->DeferPage(placeholder,
                                    [window = m_window, callback = m_callback, child, file, depth](QWidget* stack) {
                                        Builder b(window, callback);
                                        return b.BuildPage(child, file, stack, depth);
                                    });
                continue;
            }
            QWidget* built = Create(child, file, widget, depth);
            if (!built) continue;
            const bool floating = child.Attribute("float") == "true";
            if (auto* container = dynamic_cast<ContainerUI*>(control))
                container->AddChild(built, floating);
            else if (tabs)
                AddPage(tabs, built);
            else
                built->setParent(widget);
        }
        if (auto* tabs = dynamic_cast<TabLayoutUI*>(control)) tabs->SelectTab(tabs->property("tavrixSelected").toInt());
        if (auto* container = dynamic_cast<ContainerUI*>(control)) container->FinishLayout();
        return widget;
    }

    static void AddPage(TabLayoutUI* tabs, QWidget* page) {
        tabs->addWidget(page);
        GivePageFont(page);
    }

    QtWindow* m_window;
    BuilderCallback m_callback;
};

}  // namespace

namespace {

Qt::WindowFlags FlagsFor(WindowStyle style, bool owned) {
    switch (style) {
    case WindowStyle::Popup: return Qt::Popup | Qt::FramelessWindowHint;
    case WindowStyle::Dialog: return (owned ? Qt::Dialog : Qt::Window) | Qt::FramelessWindowHint;
    case WindowStyle::Main: break;
    }
    return Qt::Window | Qt::FramelessWindowHint;
}

}  // namespace

// Watches every mouse press of the application while the window has transient panels: a
// press outside a shown panel hides it, as a click beside an open menu closes the menu.
class QtWindow::TransientWatcher : public QObject {
public:
    explicit TransientWatcher(QtWindow* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
        auto* target = static_cast<QWidget*>(watched);
        for (const QPointer<QWidget>& panel : m_window->m_transients)
            if (panel && !panel->isHidden() && panel != target && !panel->isAncestorOf(target)) panel->hide();
        return false;
    }

private:
    QtWindow* m_window;
};

QtWindow::QtWindow(QtWindow* owner, WindowStyle style)
    : QWidget(owner, FlagsFor(style, owner != nullptr)), m_style(style) {
    setAttribute(Qt::WA_TranslucentBackground, false);
    QtToolkit::Instance().RegisterWindow(this);
}

QtWindow::~QtWindow() {
    *m_alive = false;
    RefuseSends();
    if (m_modalLoop) m_modalLoop->exit(0);
    QtToolkit::Instance().UnregisterWindow(this);
}

bool QtWindow::Build(std::string_view layout, BuilderCallback builder) {
    const QString path = QtToolkit::Instance().FindLayout(layout);
    if (path.isEmpty()) return false;
    LayoutNode root;
    if (!ReadLayoutFile(path, root)) return false;
    m_layoutFile = QFileInfo(path).fileName();
    const auto caption = root.Attribute("caption").split(',');
    if (caption.size() == 4)
        m_caption = QRect(caption[0].toInt(), caption[1].toInt(), 0, caption[3].toInt());  // full width
    m_roundCorner = root.Attribute("roundcorner").split(',').value(0).toInt();
    Argb bk;
    if (ParseColour(root.Attribute("bkcolor"), bk)) m_background = ToQColor(bk);

    Builder b(this, std::move(builder));
    m_gatherStyles = true;
    m_defersPages = m_style == WindowStyle::Main;
    QWidget* content = b.BuildFile(path, this, 0);
    if (!content) {
        m_gatherStyles = false;
        return false;
    }
    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(0, 0, 0, 0);
    // The window keeps the size its layout gives it: what the pages show never widens or
    // lengthens it (a page that asks for more is a fault of the page, and stays one).
    if (m_layoutSize.isValid()) layoutBox->setSizeConstraint(QLayout::SetNoConstraint);
    layoutBox->addWidget(content);
    // The main window keeps its layout's size: a tiling compositor that is told the minimum
    // equals the maximum floats it instead of stretching it over the layout's design.
    if (m_style == WindowStyle::Main) setFixedSize(size());
    m_content = content;
    Index(content);
    ComposeStyleSheet();
    if (!m_transients.empty() && !m_transientWatcher) {
        m_transientWatcher = new TransientWatcher(this);
        qApp->installEventFilter(m_transientWatcher);
    }
    return true;
}

std::vector<ControlBase*> QtWindow::Index(QWidget* root) {
    // The controls in layout order; those not known to the window yet are registered.
    const std::set<ControlBase*> known(m_controls.begin(), m_controls.end());
    m_controls.clear();
    m_byName.clear();
    std::vector<ControlBase*> added;
    std::vector<QWidget*> pending{root};
    while (!pending.empty()) {
        QWidget* w = pending.back();
        pending.pop_back();
        if (ControlBase* c = ControlOf(w)) {
            if (!known.count(c)) {
                Register(c, w);
                added.push_back(c);
            }
            m_controls.push_back(c);
            if (!c->Name().empty()) m_byName.emplace(ascii::Lowered(c->Name()), c);
        }
        const auto children = w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    return added;
}

void QtWindow::Register(ControlBase* c, QWidget* w) {
    c->SetWindow(this);
    w->installEventFilter(this);
    if (w->property(kTransientProperty).toBool()) m_transients.emplace_back(w);
}

void QtWindow::DeferPage(QWidget* placeholder, std::function<QWidget*(QWidget* parent)> build) {
    m_deferredPages.push_back(DeferredPage{placeholder, std::move(build)});
}

void QtWindow::KeepReadLayout(const QString& path, std::optional<LayoutNode> root) {
    m_readLayouts.emplace(path, std::move(root));
}

bool QtWindow::TakeReadLayout(const QString& path, std::optional<LayoutNode>& root) {
    const auto it = m_readLayouts.find(path);
    if (it == m_readLayouts.end()) return false;
    root = std::move(it->second);
    m_readLayouts.erase(it);
    return true;
}

void QtWindow::BuildDeferredPages() {
    if (m_deferredPages.empty() || m_buildingDeferred || !m_content) return;
    m_buildingDeferred = true;
    m_gatherStyles = true;
    std::vector<QWidget*> pages;
    // A page built may hold tab layouts with pages put off in turn: all are built here.
    while (!m_deferredPages.empty()) {
        DeferredPage d = std::move(m_deferredPages.front());
        m_deferredPages.erase(m_deferredPages.begin());
        auto* stack = d.placeholder ? qobject_cast<QStackedWidget*>(d.placeholder->parentWidget()) : nullptr;
        if (!stack) continue;
        const int index = stack->indexOf(d.placeholder);
        if (QWidget* page = d.build(stack)) {
            stack->insertWidget(index, page);
            GivePageFont(page);
            pages.push_back(page);
        }
        stack->removeWidget(d.placeholder);
        delete d.placeholder;
    }
    m_gatherStyles = false;
    // The controls in layout order again, the new ones known to the window.
    std::set<QString> names;
    for (ControlBase* c : m_controls) names.insert(c->Widget()->objectName());
    const std::vector<ControlBase*> added = Index(m_content);
    // Their rules as the window's sheet would have given them, set on the page each is on.
    const QString scope = QStringLiteral("[%1=\"true\"]").arg(kBaseStyleProperty);
    std::map<QWidget*, QString> sheets;
    QString newKinds;
    for (ControlBase* c : added) {
        if (!names.insert(c->Widget()->objectName()).second) c->Widget()->setObjectName(UniqueObjectName());
        if (!c->TakeStylePending()) continue;
        QWidget* page = nullptr;
        for (QWidget* w = c->Widget(); w; w = w->parentWidget())
            if (std::find(pages.begin(), pages.end(), w) != pages.end()) page = w;  // the outermost
        QString base, rules;
        c->StyleRules(scope, base, rules);
        if (!base.isEmpty()) {
            c->Widget()->setProperty(kBaseStyleProperty, true);
            if (m_styleKinds.insert(base).second) newKinds += base;
        }
        if (QObject* unshown = UnshownPage(c->Widget())) {
            m_unstyledPages[unshown].push_back(c);
            continue;
        }
        sheets[page] += rules;
        c->SetStyledByWindow(true);
    }
    // The rules of a kind no control shown at first had join the window's sheet (the skin's
    // first pages show every kind, so this is rare).
    if (!newKinds.isEmpty()) {
        setStyleSheet(styleSheet() + newKinds);
    }
    for (const auto& [page, sheet] : sheets)
        if (ControlBase* holder = page ? ControlOf(page) : nullptr; holder && !sheet.isEmpty())
            holder->HoldSheet(sheet);
    m_buildingDeferred = false;
}

void QtWindow::ComposeStyleSheet() {
    m_gatherStyles = false;
    // The rules select by object name: a name given twice would take each control's rules to
    // the other too.
    std::set<QString> names;
    for (ControlBase* c : m_controls)
        if (!names.insert(c->Widget()->objectName()).second) c->Widget()->setObjectName(UniqueObjectName());
    // The rules of a kind (the same for every control of it) once, first, for the controls that
    // have them; then each control's own.
    const QString scope = QStringLiteral("[%1=\"true\"]").arg(kBaseStyleProperty);
    QString sheet, own;
    for (ControlBase* c : m_controls) {
        if (!c->TakeStylePending()) continue;
        QString base, rules;
        c->StyleRules(scope, base, rules);
        if (!base.isEmpty()) {
            c->Widget()->setProperty(kBaseStyleProperty, true);
            if (m_styleKinds.insert(base).second) sheet += base;
        }
        // On a page of a tab layout that is not shown, the rules wait for the page to be shown:
        // the pictures they name are read then, and the page is worked out once with them.
        if (QObject* page = UnshownPage(c->Widget())) {
            m_unstyledPages[page].push_back(c);
            continue;
        }
        own += rules;
        c->SetStyledByWindow(true);
    }
    sheet += own;
    if (!sheet.isEmpty()) setStyleSheet(sheet);
}

QObject* QtWindow::UnshownPage(QWidget* widget) const {
    // Only the pages of a tab layout inside another's page: the outer one's pages are the
    // devices', which the arrivals at start show in turn; the inner ones wait for the user.
    auto inPage = [this](const QWidget* w) {
        for (; w && w != this; w = w->parentWidget())
            if (dynamic_cast<TabLayoutUI*>(ControlOf(w->parentWidget()))) return true;
        return false;
    };
    for (QWidget* w = widget; w && w != this; w = w->parentWidget())
        if (auto* tabs = dynamic_cast<TabLayoutUI*>(ControlOf(w->parentWidget()));
            tabs && tabs->currentWidget() != w && inPage(tabs))
            return w;
    return nullptr;
}

void QtWindow::StylePage(QObject* page) {
    const auto it = m_unstyledPages.find(page);
    if (it == m_unstyledPages.end()) return;
    const std::vector<ControlBase*> controls = std::move(it->second);
    m_unstyledPages.erase(it);
    QString sheet;
    for (ControlBase* c : controls) {
        QString base, rules;
        c->StyleRules(QString(), base, rules);
        sheet += rules;
        c->SetStyledByWindow(true);
    }
    if (ControlBase* holder = ControlOf(page)) holder->HoldSheet(sheet);
}

void QtWindow::StyleAllPages() {
    BuildDeferredPages();
    while (!m_unstyledPages.empty()) StylePage(m_unstyledPages.begin()->first);
}

Control* QtWindow::FindControl(std::string_view name) {
    const std::string key = ascii::Lowered(name);
    auto it = m_byName.find(key);
    if (it == m_byName.end() && !m_deferredPages.empty()) {
        BuildDeferredPages();
        it = m_byName.find(key);
    }
    return it == m_byName.end() ? nullptr : it->second;
}

std::vector<ControlBase*> QtWindow::Controls() const {
    const_cast<QtWindow*>(this)->BuildDeferredPages();
    return m_controls;
}

QButtonGroup* QtWindow::Group(const QString& name) {
    auto& group = m_groups[name];
    if (!group) {
        group = new QButtonGroup(this);
        group->setExclusive(true);
    }
    return group;
}

void QtWindow::Show() {
    show();
    raise();
    // A dialog takes the keyboard when it comes up, so that Escape reaches it at once even
    // where no window manager hands the focus to new windows.
    if (m_style == WindowStyle::Dialog) activateWindow();
}

void QtWindow::Hide() { hide(); }
void QtWindow::Minimize() { showMinimized(); }
void QtWindow::Maximize() { showMaximized(); }
void QtWindow::Restore() {
    showNormal();
    raise();
    activateWindow();
}

void QtWindow::BringToFront() {
    // Restore, then on top for a moment so the window manager lets it come forward.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void QtWindow::CenterOn(Window* owner) {
    QRect area;
    if (auto* o = dynamic_cast<QtWindow*>(owner); o && o->isVisible())
        area = o->frameGeometry();
    else if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

Rect QtWindow::Geometry() const {
    const QRect g = frameGeometry();
    return Rect{g.x(), g.y(), g.width(), g.height()};
}

void QtWindow::SetTitle(std::string_view title) {
    setWindowTitle(QString::fromUtf8(title.data(), static_cast<int>(title.size())));
}

int QtWindow::ShowModal() {
    if (m_modalLoop) return -1;
    setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    m_modalLoop = &loop;
    auto alive = m_alive;
    const int code = loop.exec();
    if (!*alive) return code;
    m_modalLoop = nullptr;
    hide();
    return code;
}

void QtWindow::Close(int code) {
    m_closeCode = code;
    if (m_modalLoop)
        m_modalLoop->exit(code);
    else
        hide();
}

void QtWindow::SetTimer(int id, int periodMs) {
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] {
            ++m_timerTicks[id];
            // What the handler changes on the light surfaces is painted before the timer
            // returns (a preview's frame), not in another turn of the event loop.
            ContainerUI::PaintBatch batch;
            if (m_timerHandler) m_timerHandler(*this, id);
        });
    }
    timer->start(std::max(0, periodMs));
}

void QtWindow::KillTimer(int id) {
    if (auto it = m_timers.find(id); it != m_timers.end() && it->second) it->second->stop();
}

bool QtWindow::TimerActive(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second && it->second->isActive();
}

int QtWindow::TimerTicks(int id) const {
    auto it = m_timerTicks.find(id);
    return it != m_timerTicks.end() ? it->second : 0;
}

void QtWindow::DeliverMessage(int message, int64_t wParam, int64_t lParam) {
    if (m_message) m_message(*this, message, wParam, lParam);
}

void QtWindow::PostMessage(int message, int64_t wParam, int64_t lParam) {
    QPointer<QtWindow> self(this);
    QtToolkit::Instance().Post([self, message, wParam, lParam] {
        if (self) self->DeliverMessage(message, wParam, lParam);
    });
}

void QtWindow::SendMessage(int message, int64_t wParam, int64_t lParam) {
    QPointer<QtWindow> self(this);
    SendToUiThread([self, message, wParam, lParam] {
        if (self) self->DeliverMessage(message, wParam, lParam);
    });
}

void QtWindow::SendToUiThread(std::function<void()> fn) {
    if (QtToolkit::Instance().OnUiThread()) {
        fn();
        return;
    }
    std::shared_ptr<SendGate> gate = m_gate;
    auto done = std::make_shared<bool>(false);  // guarded by the gate's lock
    {
        std::lock_guard lock(gate->lock);
        if (gate->refused) return;
    }
    QtToolkit::Instance().Post([gate, done, fn = std::move(fn)] {
        // RefuseSends runs on this thread too, so the answer cannot change under the call.
        bool refused;
        {
            std::lock_guard lock(gate->lock);
            refused = gate->refused;
        }
        if (!refused) fn();
        {
            std::lock_guard lock(gate->lock);
            *done = true;
        }
        gate->changed.notify_all();
    });
    std::unique_lock lock(gate->lock);
    gate->changed.wait(lock, [&] { return *done || gate->refused; });
}

void QtWindow::RefuseSends() {
    {
        std::lock_guard lock(m_gate->lock);
        m_gate->refused = true;
    }
    m_gate->changed.notify_all();
}

void QtWindow::Raise(const Notification& n) {
    if (!QtToolkit::Instance().OnUiThread()) {
        // Notifications always run on the UI thread; the raiser waits for them.
        QPointer<QtWindow> self(this);
        SendToUiThread([self, n] {
            if (self) self->Raise(n);
        });
        return;
    }
    if (m_notify) m_notify(*this, n);
}

void QtWindow::ReloadTexts() {
    for (ControlBase* c : m_controls) c->ReloadTexts();
}

void QtWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_initNotified) return;
    m_initNotified = true;
    // The first notification comes once the window is up, after the event that showed it.
    QPointer<QtWindow> self(this);
    QtToolkit::Instance().Post([self] {
        if (!self) return;
        self->BuildDeferredPages();
        self->Raise(Notification{kEventWindowInit, nullptr, {}, 0, 0});
    });
}

void QtWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    HideTransientPanels();
}

void QtWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close button is routed like the skin's own: the handler decides.
    if (m_notify) {
        event->ignore();
        Raise(Notification{kEventWindowClose, nullptr, {}, 0, 0});
        return;
    }
    // Without a handler a modal run ends as cancelled rather than going on hidden.
    if (m_modalLoop) {
        event->ignore();
        Close(0);
        return;
    }
    QWidget::closeEvent(event);
}

void QtWindow::keyPressEvent(QKeyEvent* event) {
    // Alt+F4 asks to close as the window manager's close does; where a window manager takes
    // the keys itself this is never reached and its close arrives instead.
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        close();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (HideTransientPanels()) return;
        // A popup closes on Escape, as a menu does; its handler hears it as a close.
        if (windowType() == Qt::Popup)
            close();
        else
            Raise(Notification{kEventEscape, nullptr, {}, 0, 0});
        return;
    }
    QWidget::keyPressEvent(event);
}

bool QtWindow::HideTransientPanels() {
    bool hidden = false;
    for (const QPointer<QWidget>& panel : m_transients) {
        if (!panel || panel->isHidden()) continue;
        panel->hide();
        hidden = true;
    }
    return hidden;
}

bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && !m_unstyledPages.empty()) StylePage(watched);
    ControlBase* control = ControlOf(watched);
    auto raise = [&](const char* type) {
        if (control && !control->Name().empty()) Raise(Notification{type, control, control->Name(), 0, 0});
    };
    switch (event->type()) {
    case QEvent::Enter: raise(kEventMouseEnter); break;
    case QEvent::Leave: raise(kEventMouseLeave); break;
    case QEvent::FocusIn:
        // The focus a window gives back when it is active again (a message box or a menu
        // closed, another program left) is not the user turning to the control.
        if (const auto reason = static_cast<QFocusEvent*>(event)->reason();
            reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            raise(kEventSetFocus);
        break;
    case QEvent::FocusOut: raise(kEventKillFocus); break;
    default: break;
    }
    // Drags start on plain areas of the caption band, not on its buttons.
    const bool plain = control &&
                       (control->Kind() == ControlKind::Label || control->Kind() == ControlKind::Text ||
                        control->Kind() == ControlKind::Container || control->Kind() == ControlKind::VerticalLayout ||
                        control->Kind() == ControlKind::HorizontalLayout);
    if (plain && event->type() == QEvent::MouseButtonPress && m_caption.height() > 0) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint p = mapFromGlobal(me->globalPosition().toPoint());
        if (me->button() == Qt::LeftButton && p.y() >= m_caption.top() &&
            p.y() < m_caption.top() + m_caption.height()) {
            if (QWindow* handle = windowHandle()) handle->startSystemMove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QtWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Round corners as the layout asks, rebuilt on every size change.
    if (m_roundCorner > 0 && !isMinimized()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_roundCorner, m_roundCorner);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}

void QtWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

}  // namespace tavrix::ui::qt
