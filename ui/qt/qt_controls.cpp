// Qt implementations of the toolkit's controls.
#include "ui/qt/qt_controls.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QStandardPaths>
#include <QPainterPath>
#include <QStyleOption>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace tavrix::ui::qt {
namespace {

// Turns the text attributes of a skin into working Qt widgets: each control is a Qt widget and a
// ControlBase in one object. An attribute goes to the control's own SetAttribute first and falls
// back to the shared one; it is mostly just stored, and ApplyStyle or a paint later brings it to
// the screen. What the user does comes back through Qt signals, which Emit turns into
// notifications for the owner window. A container set as a light surface paints its self-painting
// children itself, from pictures kept between paints and checked by version counters. Counters,
// batches and caches have no locks, so this code belongs on the user-interface thread.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

bool IsTrue(const QString& value) { return value.compare("true", Qt::CaseInsensitive) == 0 || value == "1"; }

// Alpha goes out on the same 0 to 255 scale as the colours: 0xFF0199CB becomes
// rgba(1,153,203,255).
QString CssColour(Argb argb) {
    const QColor c = ToQColor(argb);
    return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Text that is no colour gives an empty string, which ButtonUI::ExtraStyle takes as "write no rule
// for this state".
QString CssColourAttr(const QString& text) {
    Argb argb;
    return ParseColour(text, argb) ? CssColour(argb) : QString();
}

// "l,t,r,b" into margins; missing parts are 0.
QMargins ParseMargins(const QString& text) {
    // The order is left, top, right, bottom: "10,5" gives left 10, top 5, right 0, bottom 0. A
    // part that is not a number counts as 0, and parts after the fourth are ignored.
    const auto parts = text.split(',');
    auto at = [&](int i) { return i < parts.size() ? parts[i].trimmed().toInt() : 0; };
    return QMargins(at(0), at(1), at(2), at(3));
}

}  // namespace

// An Argb holds alpha in its top byte, then red, green and blue: 0x80FF0000 is red at alpha 128.
// Overlay colours are packed differently, see PaintOverlay.
QColor ToQColor(Argb argb) { return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF); }

// The inverse of ToQColor. Each part is cast before its shift because QColor returns int, and 255
// << 24 does not fit a signed 32-bit one.
Argb ToArgb(const QColor& c) {
    return static_cast<Argb>(c.alpha()) << 24 | static_cast<Argb>(c.red()) << 16 | static_cast<Argb>(c.green()) << 8 |
           static_cast<Argb>(c.blue());
}

// Reads hexadecimal colours with "#", "0x" or no prefix. `out` is written only on success, so a
// caller that passes a fresh variable must test the result before using it.
bool ParseColour(const QString& text, Argb& out) {
    QString t = text.trimmed();
    if (t.startsWith('#'))
        t = t.mid(1);
    else if (t.startsWith("0x", Qt::CaseInsensitive))
        t = t.mid(2);
    // Counted after the prefix is gone, so short forms such as "#FFF" and colour names are
    // refused.
    if (t.size() != 6 && t.size() != 8) return false;
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok) return false;
    // Six digits carry no alpha and become opaque: "#0199CB" gives 0xFF0199CB. Eight digits are
    // taken as they stand, alpha first: "#800199CB" is half transparent.
    out = t.size() == 6 ? (0xFF000000u | v) : v;
    return true;
}

// The names serve as "#name" selectors in style sheets, so two controls must not get the same one.
// The first is tavrix_control_1.
QString UniqueObjectName() {
    static int counter = 0;  // user-interface thread only
    return QString("tavrix_control_%1").arg(++counter);
}

// Null for a null pointer and for a plain Qt widget. Callers rely on the second case:
// TabLayoutUI::SelectTab takes such a page as one that is not built yet.
ControlBase* ControlOf(QObject* widget) {
    if (!widget) return nullptr;
    // Every control is its own widget (the widget classes derive from ControlBase); a cast is
    // far cheaper than looking a property up by name, and asked for at every event.
    return dynamic_cast<ControlBase*>(widget);
}

// `widget` is the Qt half of the same object and is used at once, so a control class must have its
// Qt base constructed before ControlBase.
ControlBase::ControlBase(QWidget* widget, ControlKind kind) : m_widget(widget), m_kind(kind) {
    // Style rules select by object name; unnamed controls get one of their own, so that
    // their rules never reach their children.
    widget->setObjectName(UniqueObjectName());
    // Without this attribute a plain QWidget subclass does not draw the background its style sheet
    // gives it. Controls that paint themselves switch it off again in ApplyStyle.
    widget->setAttribute(Qt::WA_StyledBackground, true);
}

QtWindow* ControlBase::OwnerWindow() const { return m_window; }

std::string ControlBase::Text() const { return S(WidgetText()); }

// A literal text drops the language key; otherwise the next ReloadTexts would overwrite it with
// the language's text.
void ControlBase::SetText(std::string_view text) {
    m_textKey.clear();
    SetWidgetText(Q(text));
}

// The key is kept beside the text so that ReloadTexts can look it up again in another language.
void ControlBase::SetTextKey(std::string_view key) {
    m_textKey = key;
    SetWidgetText(Q(QtToolkit::Instance().LanguageText(key)));
}

void ControlBase::SetToolTip(std::string_view text) {
    m_toolTipKey.clear();
    m_widget->setToolTip(Q(text));
}

void ControlBase::SetToolTipKey(std::string_view key) {
    m_toolTipKey = key;
    m_widget->setToolTip(Q(QtToolkit::Instance().LanguageText(key)));
}

// To be called after the language changed. Texts and tool tips set as literals have an empty key
// and stay as they are.
void ControlBase::ReloadTexts() {
    if (!m_textKey.empty()) SetWidgetText(Q(QtToolkit::Instance().LanguageText(m_textKey)));
    if (!m_toolTipKey.empty()) m_widget->setToolTip(Q(QtToolkit::Instance().LanguageText(m_toolTipKey)));
}

// Labels and buttons hold the text themselves; for other widgets it is kept in a property and
// nothing is drawn from it here. Controls with their own idea of a text override this, as EditUI
// and ComboUI do. WidgetText must look in the same places in the same order.
void ControlBase::SetWidgetText(const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(m_widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(m_widget))
        button->setText(text);
    else
        m_widget->setProperty("tavrixText", text);
}

QString ControlBase::WidgetText() const {
    if (auto* label = qobject_cast<QLabel*>(m_widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) return button->text();
    return m_widget->property("tavrixText").toString();
}

// Asks about the control's own hidden state: inside a hidden parent it can still be true.
// ShownOnScreen answers whether the control is really on view.
bool ControlBase::Visible() const { return !m_widget->isHidden(); }
void ControlBase::SetVisible(bool visible) {
    // A page of a tab layout is shown by selecting it; showing it otherwise would lay it
    // over the selected page.
    if (auto* stack = qobject_cast<QStackedWidget*>(m_widget->parentWidget());
        stack && visible && stack->currentWidget() != m_widget)
        return;
    m_widget->setVisible(visible);
}
// isVisible already takes the parents into account, but it stays true in a minimized window, hence
// the extra test.
bool ControlBase::ShownOnScreen() const {
    const QWidget* top = m_widget->window();
    return m_widget->isVisible() && top && !top->isMinimized();
}
bool ControlBase::Enabled() const { return m_widget->isEnabled(); }
void ControlBase::SetEnabled(bool enabled) { m_widget->setEnabled(enabled); }
void ControlBase::SetFocus() { m_widget->setFocus(Qt::OtherFocusReason); }

// The place is given in window coordinates, not in those of the parent; SetPosition takes them the
// same way.
Rect ControlBase::Position() const {
    const QWidget* top = m_widget->window();
    const QPoint p = m_widget->mapTo(top, QPoint(0, 0));
    return Rect{p.x(), p.y(), m_widget->width(), m_widget->height()};
}

// Converts from window to parent coordinates: with a parent at 100,50 in the window, a rect at
// 120,60 puts the control at 20,10 in that parent. A control held by a layout is placed anew when
// the layout next runs.
void ControlBase::SetPosition(const Rect& rect) {
    QWidget* parent = m_widget->parentWidget();
    QPoint p(rect.x, rect.y);
    if (parent && parent != m_widget->window()) p = parent->mapFrom(m_widget->window(), p);
    m_widget->setGeometry(p.x(), p.y(), rect.width, rect.height);
}

// Takes effect at once, unlike the "bkcolor" attribute, which only stores the colour until
// ApplyStyle runs. Colour 0 stands for no background colour.
void ControlBase::SetBkColor(Argb colour) {
    m_bkColor = colour;
    ApplyStyle();
}

void ControlBase::SetBkImage(std::string_view image) {
    m_bkImage = Q(image);
    ApplyStyle();
}

// The overlay setters return early when nothing changes, since a light preview calls for repaints
// at a high rate. Colour and alpha may be set while the overlay is off: they are kept without a
// repaint and show once it is turned on.
void ControlBase::SetOverlayOn(bool on) {
    if (on == m_overlayOn) return;
    m_overlayOn = on;
    RequestLightRepaint();
}

void ControlBase::SetOverlayColor(Argb colour) {
    if (colour == m_overlayColor) return;
    m_overlayColor = colour;
    if (m_overlayOn) RequestLightRepaint();
}

void ControlBase::SetOverlayAlpha(int alpha) {
    // Clamped before the comparison, so 300 after 255 counts as no change and asks for no repaint.
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == m_overlayAlpha) return;
    m_overlayAlpha = alpha;
    if (m_overlayOn) RequestLightRepaint();
}

void ControlBase::Invalidate() { RequestRepaint(); }

// With updates disabled, update() on the widget does nothing, so repaints must go through
// RequestRepaint or RequestLightRepaint, which pass them to the surface. A null surface gives the
// widget its own painting back.
void ControlBase::SetSurface(ContainerUI* surface) {
    m_surface = surface;
    // Its surface paints it: the toolkit sends it no paint events of its own.
    m_widget->setUpdatesEnabled(surface == nullptr);
}

// The geometry is in the coordinates of the parent, and these are the surface's own, because
// FinishLayout takes its lights from its direct children.
void ControlBase::RequestRepaint() {
    if (m_surface)
        m_surface->Dirty(m_widget->geometry());
    else
        m_widget->update();
}

// For a change of the light alone. The flag tells the surface that the still parts are as before,
// so it does not read its slots again. A change of a cap, text or size needs RequestRepaint.
void ControlBase::RequestLightRepaint() {
    if (m_surface)
        m_surface->Dirty(m_widget->geometry(), true);
    else
        m_widget->update();
}

// A control without an owner window raises nothing; the notification is dropped.
void ControlBase::Emit(const char* type, int64_t wParam, int64_t lParam) {
    if (QtWindow* w = OwnerWindow()) w->Raise(Notification{type, this, m_name, wParam, lParam});
}

// The path is put in quotes so that spaces or brackets in it do not break the style sheet. An
// image without a path gives an empty string.
QString ControlBase::ImageUrl(const QString& image) const {
    const QString path = QtToolkit::Instance().ImagePath(image);
    if (path.isEmpty()) return {};
    return "url(\"" + path + "\")";
}

// Tells containers whether it pays to keep a picture of the background. Colour, image and border
// count; a text colour or font does not.
bool ControlBase::HasOwnBackground() const {
    return m_bkColor != 0 || !m_bkImage.isEmpty() || m_style.count("bordercolor") != 0;
}

// Draws the light over what is already painted in `rect`. SetPaintRatio must have been called for
// the present screen before. The overlay colour is not an Argb, so ToQColor would be wrong for it:
// 0x00FF0000 is green here and red there.
void ControlBase::PaintOverlay(QPainter& painter, const QRect& rect) const {
    if (!m_overlayOn || m_overlayAlpha <= 0) return;
    // The overlay colour comes as the light engines write it: R + (B << 8) + (G << 16).
    const QColor tint(m_overlayColor & 0xFF, (m_overlayColor >> 16) & 0xFF, (m_overlayColor >> 8) & 0xFF,
                      m_overlayAlpha);
    // Without a light image the light is a rounded patch in the tint, one pixel inside the
    // control.
    if (m_overlayImage.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 4, 4);
        return;
    }
    // The light image is white; tinting keeps its shape (alpha) and takes the colour. A
    // preview repaints its lights many times a second: the pictures come from the toolkit's
    // store, made once for each size and tint.
    // At the pixel ratio of the screen.
    auto& toolkit = QtToolkit::Instance();
    const qreal ratio = m_paintRatio;
    // The mask is sized in device pixels: a 40 x 40 control at ratio 1.5 takes one of 60 x 60.
    const QSize pixels = (QSizeF(rect.size()) * ratio).toSize();
    if (m_overlayMask.size() != pixels || m_overlayMask.devicePixelRatio() != ratio)
        m_overlayMask = toolkit.OverlayMask(m_overlayImage, pixels, ratio);
    if (m_overlayMask.isNull()) return;
    if (m_overlayTint != tint || m_overlayTinted.isNull()) {
        m_overlayTinted = toolkit.TintedOverlay(m_overlayMask, tint);
        m_overlayTint = tint;
    }
    painter.drawImage(rect.topLeft(), m_overlayTinted);
}

// The fallback for the names a control class does not handle itself. Names are compared in lower
// case. False means that no one knew the name. Style values are only stored here, so ApplyStyle
// has to run afterwards for them to show.
bool ControlBase::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    if (n == "name") {
        m_name = S(value);
        // The skin's name replaces the generated one in the selectors of StyleRules. An empty name
        // leaves the generated one, because the selector needs something after the "#".
        if (!value.isEmpty()) m_widget->setObjectName(value);
    } else if (n == "text") {
        SetText(S(value));
    } else if (n == "textid") {
        SetTextKey(S(value));
    } else if (n == "tooltip") {
        SetToolTip(S(value));
    } else if (n == "tooltipid") {
        SetToolTipKey(S(value));
    } else if (n == "visible") {
        // A control is shown with its parent unless it was hidden: showing it before that
        // would only work out its style early, before its window's sheet is there.
        if (!IsTrue(value) || m_widget->isHidden()) m_widget->setVisible(IsTrue(value));
        m_widget->setProperty("tavrixHidden", !IsTrue(value));
    } else if (n == "enabled") {
        m_widget->setEnabled(IsTrue(value));
    } else if (n == "transient") {
        // A floating panel that a click beside it or Escape hides, as a menu would close.
        m_widget->setProperty(kTransientProperty, IsTrue(value));
    } else if (n == "overlay") {
        m_widget->setProperty(kOverlayProperty, IsTrue(value));
    } else if (n == "focusable") {
        // Labels take no focus by default; a focusable one gets it from a click and raises
        // "setfocus", which is how the skin turns plain areas into commands.
        m_widget->setFocusPolicy(IsTrue(value) ? Qt::StrongFocus : Qt::NoFocus);
    } else if (n == "width") {
        m_widget->setFixedWidth(value.toInt());
    } else if (n == "height") {
        m_widget->setFixedHeight(value.toInt());
    } else if (n == "pos") {
        const auto parts = value.split(',');
        // The parts are left, top, width and height, not right and bottom: "10,20,100,30" is 100
        // wide. Any other number of parts changes nothing.
        if (parts.size() == 4)
            m_widget->setGeometry(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
        // The fixed size also makes minimum and maximum equal, which is how FinishLayout
        // recognises a child that cannot grow.
        if (parts.size() == 4) m_widget->setFixedSize(parts[2].toInt(), parts[3].toInt());
    } else if (n == "bkcolor") {
        Argb c;
        // A value that does not parse leaves the earlier colour in place.
        if (ParseColour(value, c)) m_bkColor = c;
    } else if (n == "bkimage") {
        m_bkImage = value;
    } else if (n == "userdata") {
        m_userData = S(value);
    } else if (n == "lightimage" || n == "overlayimage") {
        m_overlayImage = value;
        // Both pictures belong to the former image. The tinted one has to go too, since
        // PaintOverlay keeps it as long as the tint stays the same.
        m_overlayMask = QImage();
        m_overlayTinted = QImage();
    } else if (n == "textcolor" || n == "font-size" || n == "fontsize" || n == "borderround" || n == "bordercolor" ||
               n == "bordersize" || n == "padding" || n == "align" || n == "bold" || n == "hotbkcolor") {
        // Kept as text under the lower-case name, so the order of the attributes in the skin does
        // not matter; StyleRules reads them together.
        m_style[n] = value;
    } else if (n == "float" || n == "inset" || n == "childpadding" || n == "class") {
        // Layout attributes, read by the builder and containers.
    } else {
        return false;
    }
    return true;
}

// Brings the stored style to the widget in one of three ways: a control that paints itself only
// repaints, a window that gathers styles gets it later, and otherwise the widget receives a sheet
// of its own. It can be called again after each change.
void ControlBase::ApplyStyle() {
    if (PaintsItself()) {
        // Drawn from its own pictures: no style sheet background to work out at each of the
        // many repaints of a light preview.
        m_widget->setAttribute(Qt::WA_StyledBackground, false);
        RequestRepaint();
        return;
    }
    auto it = m_style.find("align");
    if (auto* label = qobject_cast<QLabel*>(m_widget); label && it != m_style.end()) {
        // Vertical centring is the default and "top" replaces it: "center top" becomes
        // AlignHCenter with AlignTop. Only labels take the alignment.
        Qt::Alignment a = Qt::AlignVCenter;
        if (it->second.contains("center"))
            a |= Qt::AlignHCenter;
        else if (it->second.contains("right"))
            a |= Qt::AlignRight;
        else
            a |= Qt::AlignLeft;
        if (it->second.contains("top")) a = (a & ~Qt::AlignVCenter) | Qt::AlignTop;
        label->setAlignment(a);
    }
    // One sheet for the whole window is parsed once and works out each control's rules once;
    // a sheet for each control is parsed for each, and polishes its part again each time.
    if (m_window && m_window->GathersStyles()) {
        // Nothing is set on the widget yet; the flag marks that its rules are still due.
        m_stylePending = true;
        return;
    }
    if (m_styledByWindow) {
        // Its rules in the window's sheet would go on reaching it: under a name of its own only
        // its own sheet does.
        m_widget->setObjectName(UniqueObjectName());
        m_styledByWindow = false;
    }
    QString base, own;
    StyleRules(QString(), base, own);
    // The order counts: between rules of equal weight the later one wins, so the control's own
    // rules come last and override the held and base ones.
    m_widget->setStyleSheet(m_heldSheet + base + own);
}

// The rules are remembered as well as set, because ApplyStyle replaces the whole sheet and has to
// put them in front again.
void ControlBase::HoldSheet(const QString& rules) {
    m_heldSheet = rules;
    m_widget->setStyleSheet(m_heldSheet);
}

// Builds the rules without touching the widget: `base` holds the look of the control's type,
// limited by `scope`, and `own` what the skin set on this one control. Keeping them apart lets a
// caller place them in a sheet separately.
void ControlBase::StyleRules(const QString& scope, QString& base, QString& own) const {
    QString css;
    if (m_bkColor) css += "background-color:" + CssColour(m_bkColor) + ";";
    if (!m_bkImage.isEmpty()) css += "border-image:" + ImageUrl(m_bkImage) + " 0 0 0 0 stretch stretch;";
    auto it = m_style.find("textcolor");
    if (it != m_style.end()) css += "color:" + CssColourAttr(it->second) + ";";
    it = m_style.find("fontsize");
    // If the skin sets both spellings, "fontsize" wins.
    if (it == m_style.end()) it = m_style.find("font-size");
    if (it != m_style.end()) css += "font-size:" + it->second + "px;";
    it = m_style.find("bold");
    if (it != m_style.end() && IsTrue(it->second)) css += "font-weight:600;";
    it = m_style.find("borderround");
    if (it != m_style.end()) css += "border-radius:" + it->second + "px;";
    it = m_style.find("bordercolor");
    // The colour is what makes a border: "bordersize" alone draws none, and a colour without a
    // size gives one pixel.
    if (it != m_style.end()) {
        const auto size = m_style.find("bordersize");
        css += "border:" + (size != m_style.end() ? size->second : QString("1")) + "px solid " +
               CssColourAttr(it->second) + ";";
    }
    it = m_style.find("padding");
    if (it != m_style.end()) {
        const QMargins m = ParseMargins(it->second);
        // The skin's order is left, top, right, bottom, the style sheet's is top, right, bottom,
        // left: "1,2,3,4" becomes padding:2px 3px 4px 1px.
        css += QString("padding:%1px %2px %3px %4px;").arg(m.top()).arg(m.right()).arg(m.bottom()).arg(m.left());
    }
    base = BaseStyle(scope);
    own.clear();
    // The object name ties the rules to this control, so a rename has to come before this is
    // built, as it does in ApplyStyle.
    const QString selector = QString(m_widget->metaObject()->className()) + "#" + m_widget->objectName();
    if (!css.isEmpty()) own += selector + "{" + css + "}";
    // A disabled control shows its text dimmed (an option group a light mode does not use).
    it = m_style.find("textcolor");
    if (Argb c; it != m_style.end() && ParseColour(it->second, c)) {
        // Alpha is replaced by 0x66, 102 of 255 or 40 percent, whatever it was: 0xFFE6E8EB is
        // shown disabled as 0x66E6E8EB.
        const Argb dimmed = (c & 0x00FFFFFFu) | 0x66000000u;
        own += selector + ":disabled{color:" + CssColour(dimmed) + ";}";
    }
    own += ExtraStyle();
}

QString ControlBase::StyleSheet() const {
    // Its own sheet once a change gave it one; else its rules in the window's sheet (or its
    // page's, or those it gets when its page is first shown).
    if (!m_styledByWindow && !m_widget->styleSheet().isEmpty()) return m_widget->styleSheet();
    QString base, own;
    StyleRules(QString(), base, own);
    return base + own;
}

// ---------------------------------------------------------------------------------------------

ContainerUI::ContainerUI(ControlKind kind, QWidget* parent) : QWidget(parent), ControlBase(this, kind) {
    // Only these two kinds get a layout. In the others layout() stays null, their children keep
    // the geometry they set, and "inset", "childpadding" and "childalign" are not applied.
    if (kind == ControlKind::VerticalLayout || kind == ControlKind::HorizontalLayout) {
        auto* layout = new QBoxLayout(
            kind == ControlKind::VerticalLayout ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
}

// A floating child, or one in a container without a layout, is only given its parent and keeps its
// own place; the layout neither moves it nor leaves room for it. The others are placed in the
// order in which they are added.
void ContainerUI::AddChild(QWidget* child, bool floating) {
    if (floating || !layout()) {
        child->setParent(this);
        return;
    }
    auto* box = static_cast<QBoxLayout*>(layout());
    box->addWidget(child);
}

// To be called once, when the children are in and their attributes set: a child counts as a light
// by what PaintsItself says now. A second call would enter the lights again and add another
// stretch.
void ContainerUI::FinishLayout() {
    if (m_lightSurface)
        for (QObject* child : children())
            if (ControlBase* c = ControlOf(child); c && c->PaintsItself()) {
                c->SetSurface(this);
                // The surface has to see the events of its lights to know when their still parts
                // may have changed, see eventFilter.
                c->Widget()->installEventFilter(this);
                m_lights.push_back(c);
            }
    m_slotsStale = true;
    auto* box = qobject_cast<QBoxLayout*>(layout());
    if (!box) return;
    const bool horizontal = Kind() == ControlKind::HorizontalLayout;
    for (int i = 0; i < box->count(); ++i) {
        // Null for spacers and nested layouts, which have no part in the decision.
        QWidget* w = box->itemAt(i)->widget();
        if (!w) continue;
        // Only the layout's own direction matters: in a row a child of fixed width counts as
        // fixed, whatever its height does.
        const bool fixed = horizontal ? w->minimumWidth() == w->maximumWidth()
                                      : w->minimumHeight() == w->maximumHeight();
        // One child that can grow takes the spare room itself, so no stretch is needed.
        if (!fixed) return;
    }
    // With nothing but fixed children the layout would spread them over its length. The stretch
    // keeps them at the start: three of 30 in a column 200 high leave it 110.
    box->addStretch(1);
}

bool ContainerUI::event(QEvent* event) {
    // The base class goes first, because the polish that switches the attributes happens inside it
    // and the lines below set them back.
    const bool handled = QWidget::event(event);
    // The style sheet's polish clears the attribute; an opaque container takes it back, and so
    // does a light surface, which paints what lies beneath it itself (Backdrop).
    if ((m_opaque || m_lightSurface) && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange))
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    if (m_lightSurface || HasOwnBackground()) m_background.Track(this, event);
    if (event->type() == QEvent::LayoutRequest && m_anchorRight) FitToRightEdge();
    return handled;
}

bool ContainerUI::eventFilter(QObject* watched, QEvent* event) {
    // Events after which a light's place, visibility or still part may differ: the next
    // paint reads them again (the key's own handler, after this, asks for the repaint).
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
    case QEvent::Polish:
    case QEvent::StyleChange:
    // Only marks the slots; it neither repaints nor swallows the event. Marking too often is
    // cheap, since Slots compares the values before it raises its version.
    case QEvent::ParentChange: m_slotsStale = true; break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// Keeps the right edge in place while the content changes its width. Runs on each layout request
// of a container with anchor="right".
void ContainerUI::FitToRightEdge() {
    if (!layout()) return;
    const int width = layout()->sizeHint().width();
    // In a row, the row places it (after a filler, at the row's right end); floating, it
    // keeps its right edge itself.
    const QLayout* row = parentWidget() ? parentWidget()->layout() : nullptr;
    if (row && row->indexOf(this) >= 0) {
        // Under a fixed policy the row gives the container exactly the width of its size hint.
        if (sizePolicy().horizontalPolicy() != QSizePolicy::Fixed)
            setSizePolicy(QSizePolicy::Fixed, sizePolicy().verticalPolicy());
        return;
    }
    // Setting the width brings on a further layout request; this test ends the chain.
    if (width == this->width()) return;
    const int right = x() + this->width();
    setFixedWidth(width);
    // A container 120 wide at x 300 has its right edge at 420; if its content now asks for 150, it
    // moves to x 270.
    move(right - width, y());
}

bool ContainerUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    if (n == "anchor") {
        m_anchorRight = value.compare("right", Qt::CaseInsensitive) == 0;
        return true;
    }
    if (n == "lightsurface") {
        m_lightSurface = IsTrue(value);
        // Both flags set the same widget attribute, so each branch takes the other into account;
        // otherwise switching one off would undo the other.
        setAttribute(Qt::WA_OpaquePaintEvent, m_lightSurface || m_opaque);
        return true;
    }
    if (n == "opaque") {
        // A container whose background covers it whole: what lies beneath is not painted
        // again when something inside it changes (a light preview repaints often).
        m_opaque = IsTrue(value);
        setAttribute(Qt::WA_OpaquePaintEvent, m_opaque || m_lightSurface);
        return true;
    }
    if (n == "inset" && layout()) {
        layout()->setContentsMargins(ParseMargins(value));
        return true;
    }
    if (n == "childpadding" && layout()) {
        layout()->setSpacing(value.toInt());
        return true;
    }
    if (n == "childalign" && layout()) {
        layout()->setAlignment(value == "center" ? Qt::AlignCenter : value == "right" ? Qt::AlignRight : Qt::AlignLeft);
        return true;
    }
    return ControlBase::SetAttribute(name, value);
}

// A background or a single stored style value makes the container an ordinary one that is drawn
// through its style sheet.
bool ContainerUI::PaintsItself() const {
    // A light point: nothing but its light.
    return !m_overlayImage.isEmpty() && m_bkImage.isEmpty() && BkColor() == 0 && m_style.empty();
}

void ContainerUI::PaintSelf(QPainter& painter) { PaintOverlay(painter, rect()); }

namespace {

// The innermost paint batch of the user-interface thread.
ContainerUI::PaintBatch* g_batch = nullptr;

}  // namespace

// Gathers the requests of the lights into one repaint. The rectangles are joined into their
// bounding one, so two lights in opposite corners repaint what lies between them too.
void ContainerUI::Dirty(const QRect& rect, bool lightOnly) {
    if (!lightOnly) m_slotsStale = true;
    m_dirty |= rect;
    // A repaint is already on its way; it reads m_dirty when it runs and so covers this request as
    // well.
    if (m_dirtyPosted) return;
    // A batch collects only what is asked for at its own event loop level. In a nested loop, such
    // as that of a dialog opened inside the batch, its end may be far off, so those requests are
    // posted as usual.
    if (g_batch && g_batch->m_loopLevel == QThread::currentThread()->loopLevel()) {
        // The flag keeps a surface in one batch's list once. With nested batches it stays with the
        // batch that took it first.
        if (!m_dirtyBatched) g_batch->m_surfaces.emplace_back(this);
        m_dirtyBatched = true;
        return;
    }
    m_dirtyPosted = true;
    // Posted, so that the other changes of this turn join in. Qt drops the call if the surface is
    // destroyed before it runs.
    QMetaObject::invokeMethod(
        this, [this] { PaintDirty(false); }, Qt::QueuedConnection);
}

void ContainerUI::PaintDirty(bool now) {
    m_dirtyPosted = false;
    m_dirtyBatched = false;
    // The area is taken out before painting, so a request made during the paint starts a new one
    // and is not lost.
    const QRect dirty = std::exchange(m_dirty, QRect());
    if (dirty.isEmpty()) return;
    // repaint() paints before it returns, which a batch wants at its end; update() leaves the time
    // to the toolkit.
    if (now)
        repaint(dirty);
    else
        update(dirty);
}

// Batches form a stack through m_outer, so they must end in the reverse order of their start, as
// local objects do. The loop level is noted here and compared in Dirty.
ContainerUI::PaintBatch::PaintBatch() : m_outer(g_batch), m_loopLevel(QThread::currentThread()->loopLevel()) {
    g_batch = this;
}

ContainerUI::PaintBatch::~PaintBatch() {
    g_batch = m_outer;
    // A surface that asks again while it paints is painted in the next turn, as usual.
    for (const QPointer<ContainerUI>& surface : m_surfaces)
        if (surface && surface->m_dirtyBatched) surface->PaintDirty(true);
}

namespace {

// Draws the part `rect` (in widget coordinates) of a picture made at the widget's size. It
// goes in bands: the toolkit hands a blend of more rows than a band to its thread pool, and
// waking those threads twenty times a second costs more than the blend itself.
void DrawPart(QPainter& painter, const QImage& image, const QRect& rect, QPoint at) {
    // A part 150 rows high is drawn as bands of 64, 64 and 22.
    constexpr int kBand = 64;
    const qreal ratio = image.devicePixelRatio();
    for (int y = 0; y < rect.height(); y += kBand) {
        const QRect band(rect.x(), rect.y() + y, rect.width(), std::min(kBand, rect.height() - y));
        // The target is in widget coordinates, the source in the picture's own pixels: at ratio
        // 1.5 the band from row 64 is read from pixel row 96.
        painter.drawImage(QRectF(at + QPoint(0, y), band.size()), image,
                          QRectF(QPointF(band.topLeft()) * ratio, QSizeF(band.size()) * ratio));
    }
}

}  // namespace

namespace {

int g_backgroundChanges = 0;  // user-interface thread only

}  // namespace

// One number for the backgrounds of all tracked widgets. A surface gets no event when something
// beneath it changes, so it compares this number with the one it saw last. A change elsewhere
// costs it a needless remake, never an outdated picture of a tracked background.
int BackgroundPicture::Changes() { return g_backgroundChanges; }

// To be called after the widget has handled the event, as both callers do: the polish inside that
// handling would otherwise set the attribute again.
void BackgroundPicture::Track(QWidget* widget, const QEvent* event) {
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
        // The style sheet's polish turns the toolkit's own background pass on again.
        widget->setAttribute(Qt::WA_StyledBackground, false);
        m_stale = true;
        ++g_backgroundChanges;
        break;
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::Resize:
        m_stale = true;
        ++g_backgroundChanges;
        break;
    case QEvent::Hide:
        // A page not shown keeps no picture; it is made again when the page is shown.
        m_picture = QImage();
        m_stale = true;
        ++g_backgroundChanges;
        break;
    default: break;
    }
}

// Returns the kept picture while nothing marked it stale and size and ratio still fit. The
// reference is to the member, so its content changes with the next remake.
const QImage& BackgroundPicture::Picture(QWidget* widget) {
    const qreal ratio = widget->devicePixelRatioF();
    // The size is in device pixels, rounded: 101 x 50 at ratio 1.5 gives 152 x 75.
    const QSize size = (QSizeF(widget->size()) * ratio).toSize();
    if (!m_stale && !m_picture.isNull() && m_picture.devicePixelRatio() == ratio && m_picture.size() == size)
        return m_picture;
    m_picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(ratio);
    m_picture.fill(Qt::transparent);
    {
        // The block ends the painter before the picture is handed out; an image should not be
        // shared while it is painted on.
        QPainter painter(&m_picture);
        QStyleOption option;
        option.initFrom(widget);
        widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
    }
    m_stale = false;
    // Backdrop has the version in its key and so notices a new picture even when its size is the
    // same.
    ++m_version;
    return m_picture;
}

void BackgroundPicture::Paint(QPainter& painter, QWidget* widget, const QRect& area) {
    const QImage& picture = Picture(widget);
    if (picture.isNull()) return;
    // The area is cut to the widget first, because the picture has no pixels beyond it.
    DrawPart(painter, picture, area & widget->rect(), (area & widget->rect()).topLeft());
}

// What lies beneath the lights: the container's own background, over that of its ancestors unless
// it is opaque. The window's background goes in first and this container's last.
const QImage& ContainerUI::Backdrop() {
    // Has to come before the key is built, as it may remake the picture and raise the version the
    // key holds.
    const QImage& own = m_background.Picture(this);
    QWidget* top = window();
    // An opaque surface depends on nothing beneath it, so the global count and its place in the
    // window are left out of its key; a change elsewhere then does not remake its backdrop.
    const BackdropKey key{m_background.Version(), m_opaque ? 0 : BackgroundPicture::Changes(),
                          m_opaque ? QPoint() : mapTo(top, QPoint())};
    if (key == m_backdropKey && !m_backdrop.isNull()) return m_backdrop;
    m_backdropKey = key;
    ++m_backdropVersion;
    if (m_opaque || top == this) {
        m_backdrop = own;
        return m_backdrop;
    }
    m_backdrop = QImage(own.size(), QImage::Format_ARGB32_Premultiplied);
    m_backdrop.setDevicePixelRatio(own.devicePixelRatio());
    m_backdrop.fill(Qt::transparent);
    {
        // Each ancestor's own drawing under this rectangle, from the window down, without
        // their other children (no skin lays anything else beneath a light surface).
        QPainter painter(&m_backdrop);
        std::vector<QWidget*> ancestors;
        // The window itself is still included, and the walk stops there even if the window has a
        // parent.
        for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) ancestors.push_back(w);
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
            QWidget* ancestor = *it;
            const QRect under(mapTo(ancestor, QPoint()), size());
            // `under` is this container's rectangle in the ancestor's coordinates, so only that
            // piece is drawn, at the backdrop's origin. The flags leave out DrawChildren, which
            // keeps this container from rendering itself.
            ancestor->render(&painter, QPoint(), QRegion(under),
                             ancestor->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        }
        painter.drawImage(0, 0, own);
    }
    return m_backdrop;
}

// The place, visibility and still look of each light, as last read. The version rises only when a
// value really differs, so a mere mouse move over a key costs a comparison and not a new base
// picture.
const std::vector<ContainerUI::LightSlot>& ContainerUI::Slots() {
    if (!m_slotsStale && m_slotsChanges == BackgroundPicture::Changes() && m_slots.size() == m_lights.size())
        return m_slots;
    m_slotsStale = false;
    m_slotsChanges = BackgroundPicture::Changes();
    bool changed = m_slots.size() != m_lights.size();
    m_slots.resize(m_lights.size());
    for (size_t i = 0; i < m_lights.size(); ++i) {
        ControlBase* c = m_lights[i];
        const QWidget* widget = c->Widget();
        LightSlot slot{c, widget->geometry(), widget->isHidden(), {}};
        // A hidden light keeps an empty look, so changes to it while hidden do not count.
        if (!slot.hidden) slot.look = c->BaseLook();
        LightSlot& kept = m_slots[i];
        changed = changed || kept.control != c || kept.geometry != slot.geometry || kept.hidden != slot.hidden ||
                  !(kept.look == slot.look);
        kept = slot;
    }
    if (changed) ++m_slotsVersion;
    return m_slots;
}

bool ContainerUI::BaseCurrent() {
    const qreal ratio = devicePixelRatioF();
    const QImage& background = Backdrop();
    // Called for its effect: it brings m_slots up to date, and paintEvent reads them straight
    // after.
    Slots();
    return m_baseBackground == m_backdropVersion && !m_base.isNull() && m_base.devicePixelRatio() == ratio &&
           m_base.size() == background.size() && m_baseSlots == m_slotsVersion;
}

// Draws the still parts of the visible lights over the backdrop into one picture. The versions it
// was made from are noted, so BaseCurrent can tell when it no longer fits.
void ContainerUI::ComposeBase() {
    const QImage& background = Backdrop();
    m_baseBackground = m_backdropVersion;
    // A deep copy, so that painting the still parts leaves the kept backdrop as it is.
    m_base = background.copy();
    m_base.setDevicePixelRatio(background.devicePixelRatio());
    m_baseSlots = m_slotsVersion;
    {
        QPainter painter(&m_base);
        for (const LightSlot& slot : Slots()) {
            if (slot.hidden) continue;
            // Each light paints in its own coordinates from 0,0, and saving the painter keeps what
            // it sets from reaching the next one.
            painter.save();
            painter.translate(slot.geometry.topLeft());
            slot.control->PaintBase(painter);
            painter.restore();
        }
    }
    // The backdrop covers the surface whole: a picture without alpha is copied, not blended.
    m_base = m_base.convertToFormat(QImage::Format_RGB32);
}

// Draws in one of three ways: a light point draws only its light; a container without lights, or
// with its own overlay on, draws its background, its overlay and each light whole; a light surface
// draws the kept base picture and then just the lights.
void ContainerUI::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    SetPaintRatio(ratio);
    // Has to happen before the slots are read or anything is drawn, since masks and caps are made
    // for this ratio.
    for (ControlBase* c : m_lights) c->SetPaintRatio(ratio);
    if (ratio != m_lightsRatio) {
        // The lights' caps, and with them their still parts, follow the ratio.
        m_lightsRatio = ratio;
        m_slotsStale = true;
    }
    if (PaintsItself()) {
        PaintSelf(painter);
        return;
    }
    const QRect area = event->rect();
    if (m_lights.empty() || OverlayOn()) {
        if (m_lightSurface) {
            DrawPart(painter, Backdrop(), area, area.topLeft());
        } else if (HasOwnBackground()) {
            m_background.Paint(painter, this, area);
        } else {
            QStyleOption option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        }
        PaintOverlay(painter, rect());
        for (ControlBase* c : m_lights) {
            const QWidget* widget = c->Widget();
            if (widget->isHidden() || !widget->geometry().intersects(area)) continue;
            const QPoint at = widget->pos();
            painter.translate(at);
            c->PaintSelf(painter);
            // Moved back by the same amount, so the next light starts from the container's origin
            // again.
            painter.translate(-at);
        }
        return;
    }
    // A light surface: its still picture, then what the preview changes. A light that does
    // not show its still part now is drawn whole over the background.
    if (!BaseCurrent()) ComposeBase();
    const std::vector<LightSlot>& slots = m_slots;  // read by BaseCurrent
    // Whether each light shows its still part is asked at each frame: the pointer over a key
    // and its press are states of the widget, not all of which come with an event.
    m_still.resize(slots.size());
    QRegion apart;
    for (size_t i = 0; i < slots.size(); ++i) {
        const LightSlot& slot = slots[i];
        // A hidden light counts as still: the base picture holds plain background in its place,
        // and that is what should be seen.
        m_still[i] = slot.hidden || slot.control->ShowsBase();
        if (!m_still[i] && slot.geometry.intersects(area)) apart += slot.geometry;
    }
    // The base picture holds the still look of those lights. Left out here, it cannot show through
    // under a light that is drawn in another state.
    if (!apart.isEmpty()) painter.setClipRegion(QRegion(area) - apart);
    DrawPart(painter, m_base, area, area.topLeft());
    if (!apart.isEmpty()) painter.setClipping(false);
    for (size_t i = 0; i < slots.size(); ++i) {
        const LightSlot& slot = slots[i];
        if (slot.hidden || !slot.geometry.intersects(area)) continue;
        const QPoint at = slot.geometry.topLeft();
        const bool still = m_still[i];
        // The base was clipped away here, so the bare background goes in before the whole light is
        // drawn on it.
        if (!still) DrawPart(painter, Backdrop(), slot.geometry, at);
        painter.translate(at);
        if (still)
            slot.control->PaintLight(painter);
        else
            slot.control->PaintSelf(painter);
        painter.translate(-at);
    }
}

void ContainerUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Carries the new width and height in the two parameters, after the base class has handled the
    // resize.
    Emit(kEventWindowSize, width(), height());
}

// ---------------------------------------------------------------------------------------------

TabLayoutUI::TabLayoutUI(QWidget* parent) : QStackedWidget(parent), ControlBase(this, ControlKind::TabLayout) {}

// Refuses an index out of range, -1 included, and reports whether the page is now the current one.
// The index is tested again after building, because that can change the pages.
bool TabLayoutUI::SelectTab(int index) {
    if (index < 0 || index >= count()) return false;
    // A page not built yet is built first (with every other such page of the window).
    if (QtWindow* window = OwnerWindow(); window && !ControlOf(widget(index))) window->BuildDeferredPages();
    if (index >= count()) return false;
    setCurrentIndex(index);
    return true;
}

bool TabLayoutUI::event(QEvent* event) {
    const bool handled = QStackedWidget::event(event);
    if (HasOwnBackground()) m_background.Track(this, event);
    return handled;
}

void TabLayoutUI::paintEvent(QPaintEvent* event) {
    if (HasOwnBackground()) {
        QPainter painter(this);
        // The kept background is drawn before the base class paints, so that it lies beneath what
        // that draws.
        m_background.Paint(painter, this, event->rect());
    }
    QStackedWidget::paintEvent(event);
}

bool TabLayoutUI::SetAttribute(const QString& name, const QString& value) {
    if (name.compare("selectedid", Qt::CaseInsensitive) == 0) {
        // The number is only noted in a property; no page is selected here.
        setProperty("tavrixSelected", value.toInt());
        return true;
    }
    return ControlBase::SetAttribute(name, value);
}

// ---------------------------------------------------------------------------------------------

LabelUI::LabelUI(ControlKind kind, QWidget* parent) : QLabel(parent), ControlBase(this, kind) {
    // Text controls wrap by default and labels do not; "multiline" can change either.
    setWordWrap(kind == ControlKind::Text);
    // Plain by default, so that a text with "<" in it is shown as written. "showhtml" has to ask
    // for markup.
    setTextFormat(Qt::PlainText);
}

// An empty label may shrink to nothing; otherwise it would hold a line's height in its layout.
QSize LabelUI::minimumSizeHint() const { return text().isEmpty() ? QSize(0, 0) : QLabel::minimumSizeHint(); }

bool LabelUI::SetAttribute(const QString& name, const QString& value) {
    if (name.compare("multiline", Qt::CaseInsensitive) == 0) {
        setWordWrap(IsTrue(value));
        return true;
    }
    if (name.compare("showhtml", Qt::CaseInsensitive) == 0) {
        setTextFormat(IsTrue(value) ? Qt::RichText : Qt::PlainText);
        return true;
    }
    return ControlBase::SetAttribute(name, value);
}

// ---------------------------------------------------------------------------------------------

ButtonUI::ButtonUI(ControlKind kind, QWidget* parent) : QPushButton(parent), ControlBase(this, kind) {
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key but not by a click, so pressing a button does not take the focus
    // from an edit field.
    setFocusPolicy(Qt::TabFocus);
    // A button without a height of its own takes its row's height, as the layout draws it.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // The other kinds are not checkable, and SetChecked has no effect on them.
    if (kind == ControlKind::Option || kind == ControlKind::CheckBox) setCheckable(true);
    connect(this, &QPushButton::clicked, this, [this] {
        // Options and check boxes are left out because they announce themselves through toggled; a
        // click on them would otherwise raise two notifications.
        if (Kind() == ControlKind::Button || Kind() == ControlKind::DeviceKeyButton) Emit(kEventClick);
    });
    connect(this, &QPushButton::toggled, this, [this](bool on) {
        // Options announce becoming selected; check boxes every change.
        if (on && !m_bindTabLayout.isEmpty() && OwnerWindow()) {
            if (Control* tabs = OwnerWindow()->FindControl(m_bindTabLayout.toStdString()))
                tabs->SelectTab(m_bindTabIndex);
        }
        if (Kind() == ControlKind::CheckBox || on) Emit(kEventSelectChanged, on ? 1 : 0);
    });
}

// Not silent: a real change raises "toggled" and with it the same notification as a click, and
// also switches a bound tab page. Setting the present state does nothing.
void ButtonUI::SetChecked(bool checked) {
    if (!isCheckable() || isChecked() == checked) return;
    setChecked(checked);
}

// Colours are turned into style sheet form here, images are kept as names until the rules are
// built. "selectedimage" and "foreimage" share one field, so the later one wins. "selected" acts
// at once and switches a tab page only if the binding was read before it.
bool ButtonUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    if (n == "normalimage")
        m_normalImage = value;
    else if (n == "hotimage")
        m_hotImage = value;
    else if (n == "pushedimage")
        m_pushedImage = value;
    else if (n == "disabledimage")
        m_disabledImage = value;
    else if (n == "selectedimage" || n == "foreimage")
        m_selectedImage = value;
    else if (n == "hotbkcolor")
        m_hotColor = CssColourAttr(value);
    else if (n == "pushedbkcolor")
        m_pushedColor = CssColourAttr(value);
    else if (n == "selectedbkcolor")
        m_selectedColor = CssColourAttr(value);
    else if (n == "selectedtextcolor")
        m_selectedTextColor = CssColourAttr(value);
    else if (n == "group")
        m_group = value;
    else if (n == "bindtablayout")
        m_bindTabLayout = value;
    else if (n == "bindtabindex")
        m_bindTabIndex = value.toInt();
    else if (n == "selected")
        SetChecked(IsTrue(value));
    else if (n == "keysetimage")
        setProperty("tavrixKeySetImage", value);
    else if (n == "gmnametextcolor") {
    }  // accepted, not used
    else
        return ControlBase::SetAttribute(name, value);
    return true;
}

QString ButtonUI::BaseStyle(const QString& scope) const {
    // Skin buttons are flat: what they look like comes from their colours and images.
    return "QPushButton" + scope + "{border:none;background:transparent;outline:none;}";
}

QString ButtonUI::ExtraStyle() const {
    const QString self = QString(metaObject()->className()) + "#" + objectName();
    QString css;
    auto image = [&](const QString& state, const QString& img) {
        if (!img.isEmpty()) css += self + state + "{border-image:" + ImageUrl(img) + " 0 0 0 0 stretch stretch;}";
    };
    auto colour = [&](const QString& state, const QString& c, const QString& property) {
        if (!c.isEmpty()) css += self + state + "{" + property + ":" + c + ";}";
    };
    // A background image from the skin takes the place of the normal image; both would be the same
    // border-image property.
    if (!m_normalImage.isEmpty() && m_bkImage.isEmpty()) image("", m_normalImage);
    // The order of the states matters: between rules of equal weight the later wins. A pressed
    // button is also under the pointer, and ":pressed" after ":hover" gives it its pushed image;
    // ":checked" comes last and overrides the others.
    image(":hover", m_hotImage);
    image(":pressed", m_pushedImage);
    image(":disabled", m_disabledImage);
    image(":checked", m_selectedImage);
    colour(":hover", m_hotColor, "background-color");
    colour(":pressed", m_pushedColor, "background-color");
    colour(":checked", m_selectedColor, "background-color");
    colour(":checked", m_selectedTextColor, "color");
    return css;
}

void ButtonUI::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    // Drawn after the button itself, so the light lies over its face and text.
    if (OverlayOn()) {
        SetPaintRatio(devicePixelRatioF());
        QPainter painter(this);
        PaintOverlay(painter, rect());
    }
    // Check boxes are drawn from images: a disabled one is veiled.
    if (!isEnabled() && (Kind() == ControlKind::CheckBox || Kind() == ControlKind::Option) &&
        m_disabledImage.isEmpty()) {
        QPainter painter(this);
        // A half-transparent dark veil over the finished picture. With a disabled image of its own
        // the control shows that instead.
        painter.fillRect(rect(), QColor(0x1A, 0x1E, 0x25, 150));
    }
}

// ---------------------------------------------------------------------------------------------

EditUI::EditUI(QWidget* parent) : QLineEdit(parent), ControlBase(this, ControlKind::Edit) {
    // textEdited is sent for the user's typing only, so a text set by the program raises no
    // notification.
    connect(this, &QLineEdit::textEdited, this, [this] { Emit(kEventTextChanged); });
    connect(this, &QLineEdit::returnPressed, this, [this] { Emit(kEventReturn); });
}

bool EditUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    if (n == "maxchar")
        setMaxLength(value.toInt());
    else if (n == "readonly")
        setReadOnly(IsTrue(value));
    else if (n == "password")
        setEchoMode(IsTrue(value) ? QLineEdit::Password : QLineEdit::Normal);
    else if (n == "placeholder")
        setPlaceholderText(value);
    else
        return ControlBase::SetAttribute(name, value);
    return true;
}

void EditUI::SetWidgetText(const QString& text) { setText(text); }

// The scope is put on both selectors; missing on one, that rule would reach edits outside it.
QString EditUI::BaseStyle(const QString& scope) const {
    return "QLineEdit" + scope +
           "{background:#2A2F38;color:#E6E8EB;border:1px solid #2F3642;border-radius:6px;padding:3px 8px;}"
           "QLineEdit" +
           scope + ":focus{border-color:#0199CB;}";
}

QString ListUI::BaseStyle(const QString& scope) const {
    const QString self = "QListWidget" + scope;
    return self + "{background:transparent;color:#C9CED6;border:none;outline:none;}" + self +
           "::item{padding:0 10px;border-radius:6px;}" + self + "::item:hover{background:#232831;}" + self +
           "::item:selected{background:#2A3140;color:#4CC3EE;}";
}

// The last rule goes through a descendant selector, because the opened list is a view of its own
// inside the combo box.
QString ComboUI::BaseStyle(const QString& scope) const {
    const QString self = "QComboBox" + scope;
    return self + "{background:#2A2F38;color:#E6E8EB;border:1px solid #2F3642;border-radius:6px;padding:3px 10px;}" +
           self + ":hover{border-color:#3A4250;}" + self + "::drop-down{border:none;width:26px;}" + self +
           "::down-arrow{image:" + ImageUrl("ui/combo_arrow.png") + ";width:10px;height:6px;}" + self +
           " QAbstractItemView{background:#1F232B;color:#E6E8EB;border:1px solid #2F3642;"
           "selection-background-color:#0199CB;selection-color:white;outline:none;}";
}

// ---------------------------------------------------------------------------------------------

ListUI::ListUI(QWidget* parent) : QListWidget(parent), ControlBase(this, ControlKind::List) {
    // Qt sends customContextMenuRequested only under this policy.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets Qt measure one item and take its height for the rest, which holds because items get the
    // same height in AddItem and InsertItem.
    setUniformItemSizes(true);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means that nothing is current any more, and that is not announced as a selection.
        if (row >= 0) Emit(kEventItemSelect, row);
    });
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Emit(kEventItemClick, row(item)); });
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Emit(kEventItemActivate, row(item)); });
    connect(this, &QListWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // Qt gives the point relative to the viewport; the notification carries screen
        // coordinates.
        const QPoint global = viewport()->mapToGlobal(p);
        Emit(kEventMenu, global.x(), global.y());
    });
}

namespace {

// Where the platform names no icon theme (Qt's offscreen platform, a bare window manager),
// icons are looked up in hicolor, the theme every desktop installs, and then in the pixmaps
// folders, in the data folders of the environment as it is now.
void UseDataFoldersForIcons() {
    static bool ours = false;
    static QByteArray environment;
    // A theme named by the platform is left alone. After the first pass the name is the one set
    // below, so `ours` must be asked first.
    if (!ours && !QIcon::themeName().isEmpty()) return;
    // The line break keeps the two values apart, so that moving a part from one to the other still
    // shows as a change.
    const QByteArray now = qgetenv("XDG_DATA_HOME") + '\n' + qgetenv("XDG_DATA_DIRS");
    if (ours && now == environment) return;
    ours = true;
    environment = now;
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setThemeSearchPaths(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons",
                                                         QStandardPaths::LocateDirectory));
    QIcon::setFallbackSearchPaths(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "pixmaps",
                                                            QStandardPaths::LocateDirectory));
}

// An absolute path must be an existing file; any other text is looked up as a theme icon's name.
// Where nothing is found the icon is null, and PlaceIcon treats the item as one without an icon.
QIcon ItemIcon(std::string_view icon) {
    if (icon.empty()) return {};
    const QString name = Q(icon);
    if (name.startsWith('/')) return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
    UseDataFoldersForIcons();
    return QIcon::fromTheme(name);
}

}  // namespace

// Once a list has an icon, the items without one keep its place empty (a transparent
// decoration, not an icon), so that every text starts in the same column.
void ListUI::PlaceIcon(QListWidgetItem* item, const QIcon& icon) {
    const QVariant empty = QColor(Qt::transparent);
    if (!icon.isNull()) {
        item->setIcon(icon);
        // The items already there are gone through once, when the first icon arrives; after that
        // each new item is handled on its own.
        if (m_icons) return;
        m_icons = true;
        for (int i = 0; i < count(); ++i)
            if (this->item(i)->icon().isNull()) this->item(i)->setData(Qt::DecorationRole, empty);
    } else if (m_icons) {
        item->setData(Qt::DecorationRole, empty);
    }
}

// The item's icon is set before the item joins the list, so the pass in PlaceIcon covers just the
// older items. Returns the index of the new item.
int ListUI::AddItem(std::string_view text, std::string_view userData, std::string_view icon) {
    auto* item = new QListWidgetItem(Q(text));
    item->setData(Qt::UserRole, Q(userData));
    // Only the height is asked for. A later "itemheight" does not reach items that are already in
    // the list.
    item->setSizeHint(QSize(0, m_itemHeight));
    PlaceIcon(item, ItemIcon(icon));
    addItem(item);
    return count() - 1;
}

bool ListUI::InsertItem(int index, std::string_view text, std::string_view userData) {
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > count()) return false;
    auto* item = new QListWidgetItem(Q(text));
    item->setData(Qt::UserRole, Q(userData));
    item->setSizeHint(QSize(0, m_itemHeight));
    PlaceIcon(item, {});
    insertItem(index, item);
    return true;
}

bool ListUI::RemoveItem(int index) {
    if (index < 0 || index >= count()) return false;
    // Removing the current item makes Qt pick another one; blocked, this does not look like a
    // choice of the user.
    const QSignalBlocker block(this);
    // takeItem hands over the ownership, so the item has to be deleted here.
    delete takeItem(index);
    return true;
}

void ListUI::RemoveAllItems() {
    const QSignalBlocker block(this);
    clear();
    // With the icons gone, new items start at the left edge again until one has an icon.
    m_icons = false;
}

std::string ListUI::ItemText(int index) const {
    const auto* it = item(index);
    return it ? S(it->text()) : std::string();
}

void ListUI::SetItemText(int index, std::string_view text) {
    if (auto* it = item(index)) it->setText(Q(text));
}

std::string ListUI::ItemUserData(int index) const {
    const auto* it = item(index);
    return it ? S(it->data(Qt::UserRole).toString()) : std::string();
}

// -1 clears the selection without a notification. A new row raises "itemselect" just as a click
// would, so a caller reacting to that event must expect it here.
bool ListUI::SelectItem(int index) {
    if (index < -1 || index >= count()) return false;
    if (index == currentRow()) return true;  // no "itemselect" for the selection it has
    setCurrentRow(index);
    return true;
}

bool ListUI::SetAttribute(const QString& name, const QString& value) {
    if (name.compare("itemheight", Qt::CaseInsensitive) == 0) {
        // Also catches text that is not a number, which reads as 0 and becomes 8.
        m_itemHeight = std::max(8, value.toInt());
        return true;
    }
    return ControlBase::SetAttribute(name, value);
}

// ---------------------------------------------------------------------------------------------

ComboUI::ComboUI(QWidget* parent) : QComboBox(parent), ControlBase(this, ControlKind::Combo) {
    // The layout gives a list its width; its entries do not widen the page.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // -1 stands for no selection and is not announced.
        if (index >= 0) Emit(kEventItemSelect, index);
    });
    // Every pick of the user, also of the entry already selected (after its "itemselect").
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) Emit(kEventItemClick, index);
    });
}

int ComboUI::AddItem(std::string_view text, std::string_view userData, std::string_view icon) {
    const QSignalBlocker block(this);
    const bool first = count() == 0;
    addItem(ItemIcon(icon), Q(text), Q(userData));
    // Qt selects the first entry put into an empty box; this takes it back, and the blocked
    // signals keep both steps quiet.
    if (first) setCurrentIndex(-1);  // adding never selects; the program selects explicitly
    return count() - 1;
}

bool ComboUI::InsertItem(int index, std::string_view text, std::string_view userData) {
    if (index < 0 || index > count()) return false;
    const QSignalBlocker block(this);
    const int current = currentIndex();
    insertItem(index, Q(text), Q(userData));
    // The same entry stays selected: with entry 2 current, an insertion at 1 makes it 3. With
    // nothing selected the index stays -1, even if Qt chose the new entry in an empty box.
    setCurrentIndex(current >= index && current >= 0 ? current + 1 : current);
    // Keys are matched to entries by index, so they have to move along. Past the end of the keys
    // there is nothing to move.
    if (static_cast<size_t>(index) < m_itemKeys.size()) m_itemKeys.insert(m_itemKeys.begin() + index, std::string());
    return true;
}

bool ComboUI::RemoveItem(int index) {
    if (index < 0 || index >= count()) return false;
    const QSignalBlocker block(this);
    removeItem(index);
    if (static_cast<size_t>(index) < m_itemKeys.size()) m_itemKeys.erase(m_itemKeys.begin() + index);
    return true;
}

void ComboUI::RemoveAllItems() {
    const QSignalBlocker block(this);
    clear();
    m_itemKeys.clear();
}

std::string ComboUI::ItemText(int index) const {
    return index >= 0 && index < count() ? S(itemText(index)) : std::string();
}

void ComboUI::SetItemText(int index, std::string_view text) {
    if (index >= 0 && index < count()) setItemText(index, Q(text));
}

std::string ComboUI::ItemUserData(int index) const {
    return index >= 0 && index < count() ? S(itemData(index).toString()) : std::string();
}

bool ComboUI::SelectItem(int index) {
    if (index < -1 || index >= count()) return false;
    if (index == currentIndex()) return true;  // no "itemselect" for the selection it has
    setCurrentIndex(index);
    return true;
}

// The text of a combo box is its placeholder, seen while no entry is selected; the entries have
// their own texts.
void ComboUI::SetWidgetText(const QString& text) { setPlaceholderText(text); }

void ComboUI::AddItemKey(const std::string& key, const std::string& userData) {
    const int index = AddItem(QtToolkit::Instance().LanguageText(key), userData);
    // The keys may be shorter than the entries: those added without a key leave gaps, filled here
    // with empty strings so that the new key gets its entry's index.
    if (m_itemKeys.size() <= static_cast<size_t>(index)) m_itemKeys.resize(static_cast<size_t>(index) + 1);
    m_itemKeys[static_cast<size_t>(index)] = key;
}

void ComboUI::ReloadTexts() {
    ControlBase::ReloadTexts();
    const QSignalBlocker block(this);
    // Only the texts of entries with a key are replaced; the selection and the user data stay as
    // they are.
    for (int i = 0; i < count() && static_cast<size_t>(i) < m_itemKeys.size(); ++i)
        if (!m_itemKeys[static_cast<size_t>(i)].empty())
            setItemText(i, Q(QtToolkit::Instance().LanguageText(m_itemKeys[static_cast<size_t>(i)])));
}

// ---------------------------------------------------------------------------------------------

SliderUI::SliderUI(QWidget* parent) : QSlider(Qt::Horizontal, parent), ControlBase(this, ControlKind::Slider) {
    setFocusPolicy(Qt::StrongFocus);
    // While the thumb is dragged only this event is raised; "valuechanged" waits for the release,
    // so costly work can hang on that one.
    connect(this, &QSlider::sliderMoved, this, [this](int v) { Emit(kEventMoveValueChanged, v); });
    // A release raises "valuechanged" even when the value did not change.
    connect(this, &QSlider::sliderReleased, this, [this] { Emit(kEventValueChanged, value()); });
    connect(this, &QSlider::valueChanged, this, [this](int v) {
        if (!isSliderDown()) Emit(kEventValueChanged, v);  // keyboard and page steps
    });
}

// A narrower range can push the value to its edge; blocked, that raises no notification.
void SliderUI::SetRange(int minimum, int maximum) {
    const QSignalBlocker block(this);
    setRange(minimum, maximum);
}

// Silent, so that showing a value from the program does not come back as a change by the user.
void SliderUI::SetValue(int v) {
    const QSignalBlocker block(this);
    setValue(v);
}

bool SliderUI::SetAttribute(const QString& name, const QString& value) {
    // These act in the order of the skin, and a value is held inside the range of that moment.
    // "value" belongs after "max": 150 set while the range still ends at Qt's default of 99 stays
    // at 99.
    const QString n = name.toLower();
    if (n == "min")
        SetRange(value.toInt(), maximum());
    else if (n == "max")
        SetRange(minimum(), value.toInt());
    else if (n == "value")
        SetValue(value.toInt());
    else if (n == "thumbimage")
        m_thumbImage = value;
    else if (n == "vertical")
        setOrientation(IsTrue(value) ? Qt::Vertical : Qt::Horizontal);
    else
        return ControlBase::SetAttribute(name, value);
    return true;
}

QString SliderUI::ExtraStyle() const {
    const QString self = "QSlider#" + objectName();
    // The negative margin lets the round thumb stand out of the thin groove: (14 - 4) / 2 = 5
    // pixels above and below. The rules are for the horizontal slider.
    QString css = self + "::groove:horizontal{height:4px;background:#2A2F38;border-radius:2px;}" + self +
                  "::sub-page:horizontal{background:#0199CB;border-radius:2px;}" + self +
                  "::handle:horizontal{width:14px;height:14px;margin:-5px 0;border-radius:7px;background:#E6E8EB;}" +
                  self + "::sub-page:horizontal:disabled{background:#3A404B;}" + self +
                  "::handle:horizontal:disabled{background:#5A616C;}";
    // Added after the default thumb's rule; it sets the picture, and the size of 14 x 14 remains.
    if (!m_thumbImage.isEmpty()) css += self + "::handle:horizontal{image:" + ImageUrl(m_thumbImage) + ";}";
    return css;
}

// ---------------------------------------------------------------------------------------------

ProgressUI::ProgressUI(ControlKind kind, QWidget* parent) : QProgressBar(parent), ControlBase(this, kind) {
    setTextVisible(false);
    setRange(0, 100);
    setValue(0);
}

bool ProgressUI::SetAttribute(const QString& name, const QString& value) {
    // QProgressBar ignores a value outside its present range, so "value" has to come after "min"
    // and "max" in the skin where it exceeds 0 to 100.
    const QString n = name.toLower();
    if (n == "min")
        setRange(value.toInt(), maximum());
    else if (n == "max")
        setRange(minimum(), value.toInt());
    else if (n == "value")
        setValue(value.toInt());
    else if (n == "fgcolor" || n == "forecolor") {
        Argb c;
        if (ParseColour(value, c)) m_foreColor = c;
    } else
        return ControlBase::SetAttribute(name, value);
    return true;
}

void ProgressUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double range = static_cast<double>(maximum()) - minimum();
    // An empty range gives an empty bar instead of a division by zero. Minimum 0, maximum 200 and
    // value 50 give 0.25, which fills 75 pixels of a bar 300 wide.
    const double part = range > 0 ? std::clamp((value() - minimum()) / range, 0.0, 1.0) : 0.0;
    painter.setPen(Qt::NoPen);
    // Background colour 0 means that none was set, and the default track colour is used.
    painter.setBrush(ToQColor(BkColor() ? BkColor() : 0xFF2A2F38));
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.setBrush(ToQColor(m_foreColor));
    painter.drawRoundedRect(QRectF(r.x(), r.y(), r.width() * part, r.height()), r.height() / 2, r.height() / 2);
}

// ---------------------------------------------------------------------------------------------

ColorPaletteUI::ColorPaletteUI(QWidget* parent) : QWidget(parent), ControlBase(this, ControlKind::ColorPalette) {
    setCursor(Qt::CrossCursor);
    setMinimumSize(120, 80);
    SelectColor(m_colour);
}

// The field ends 22 pixels above the bottom and the strip takes the last 14, which leaves a gap of
// 8. At height 100 the field covers rows 0 to 77 and the strip 86 to 99.
QRect ColorPaletteUI::FieldRect() const { return QRect(0, 0, width(), std::max(1, height() - 22)); }
QRect ColorPaletteUI::StripRect() const { return QRect(0, height() - 14, width(), 14); }

// Sets the colour from the program and raises no notification, unlike PickAt. The alpha given is
// dropped: the palette deals in opaque colours.
void ColorPaletteUI::SelectColor(Argb colour) {
    m_colour = colour | 0xFF000000u;
    const QColor c = ToQColor(m_colour).toHsv();
    // Qt reports hue -1 for greys, which have none; 0 puts the marker at the left edge.
    m_hue = c.hsvHueF() < 0 ? 0.0 : c.hsvHueF();
    m_saturation = c.hsvSaturationF();
    m_brightness = c.valueF();
    update();
}

void ColorPaletteUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect field = FieldRect();
    QLinearGradient hue(field.topLeft(), field.topRight());
    // Seven stops a sixth of the circle apart; the last is red again, so the field closes where it
    // began.
    for (int i = 0; i <= 6; ++i)
        hue.setColorAt(i / 6.0, QColor::fromHsvF(static_cast<float>(i == 6 ? 0.0 : i / 6.0), 1.0f, 1.0f));
    painter.fillRect(field, hue);
    // White grows from clear at the top to full at the bottom, so height in the field reads as
    // saturation: 1 at the top edge, 0 at the bottom.
    QLinearGradient white(field.topLeft(), field.bottomLeft());
    white.setColorAt(0, QColor(255, 255, 255, 0));
    white.setColorAt(1, QColor(255, 255, 255, 255));
    painter.fillRect(field, white);
    const QRect strip = StripRect();
    QLinearGradient value(strip.topLeft(), strip.topRight());
    value.setColorAt(0, Qt::black);
    value.setColorAt(1, QColor::fromHsvF(static_cast<float>(m_hue), static_cast<float>(m_saturation), 1.0f));
    painter.fillRect(strip, value);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    // The inverse of the reading in PickAt: hue 0.5 and saturation 0.25 in a field of 200 x 100
    // put the marker at 100,75.
    const QPointF marker(field.left() + m_hue * field.width(), field.top() + (1 - m_saturation) * field.height());
    painter.drawEllipse(marker, 5, 5);
    const double vx = strip.left() + m_brightness * strip.width();
    painter.drawLine(QPointF(vx, strip.top()), QPointF(vx, strip.bottom()));
    if (!isEnabled()) painter.fillRect(rect(), QColor(0x1A, 0x1E, 0x25, 170));  // nothing to pick here now
}

void ColorPaletteUI::PickAt(const QPoint& p) {
    const QRect field = FieldRect();
    const QRect strip = StripRect();
    // The gap is split in the middle. At height 100, a press from row 82 on belongs to the strip,
    // and one in rows 78 to 81 to the field with saturation 0.
    if (p.y() >= strip.top() - 4) {
        m_brightness = std::clamp(static_cast<double>(p.x() - strip.left()) / std::max(1, strip.width()), 0.0, 1.0);
    } else {
        // Held just below 1, where the hue circle closes: 1 would be the same red as the left
        // edge. The clamps also take care of a drag that leaves the widget.
        m_hue = std::clamp(static_cast<double>(p.x() - field.left()) / std::max(1, field.width()), 0.0, 0.999);
        m_saturation = std::clamp(1.0 - static_cast<double>(p.y() - field.top()) / std::max(1, field.height()), 0.0,
                                  1.0);
    }
    // Made from the three kept values and not passed through SelectColor, which would work the hue
    // out of the colour again. So the hue survives while the brightness is drawn down to black.
    m_colour = ToArgb(QColor::fromHsvF(static_cast<float>(m_hue), static_cast<float>(m_saturation),
                                       static_cast<float>(m_brightness)));
    update();
    // Raised at the press and at each step of a drag, so receivers have to cope with many in a
    // row.
    Emit(kEventColorChanged, m_colour);
}

// A press of any button picks a colour; following the pointer needs the left one held.
void ColorPaletteUI::mousePressEvent(QMouseEvent* event) { PickAt(event->position().toPoint()); }
void ColorPaletteUI::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) PickAt(event->position().toPoint());
}

}  // namespace tavrix::ui::qt
