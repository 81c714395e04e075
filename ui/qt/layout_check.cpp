// The layout check of the shown windows.
#include "ui/qt/layout_check.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <optional>

#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_window.h"

namespace tavrix::ui::qt {
namespace {

QString Size(const QSize& s) { return QString("%1 x %2").arg(s.width()).arg(s.height()); }

QRect InWindow(const QWidget* w, const QWidget* top) {
    return w == top ? w->rect() : QRect(w->mapTo(top, QPoint(0, 0)), w->size());
}

QString NameOf(const QWidget* w, const QWidget* top) {
    const ControlBase* c = ControlOf(const_cast<QWidget*>(w));
    if (c && !c->Name().empty()) return QString::fromStdString(c->Name());
    QString text = c ? QString::fromStdString(c->Text()) : QString();
    QString where;
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (const ControlBase* pc = ControlOf(const_cast<QWidget*>(p)); pc && !pc->Name().empty()) {
            where = QString::fromStdString(pc->Name());
            break;
        }
    return QString("(unnamed%1 in %2)")
        .arg(text.isEmpty() ? QString() : " \"" + text + "\"", where.isEmpty() ? "the window" : where);
}

// What the user sees of a control: it shows a text, or it takes input.
bool ShowsSomething(const ControlBase& c) {
    switch (c.Kind()) {
    case ControlKind::Label:
    case ControlKind::Text: return !c.Text().empty();
    case ControlKind::Button:
    case ControlKind::Option:
    case ControlKind::CheckBox:
    case ControlKind::DeviceKeyButton:
    case ControlKind::Edit:
    case ControlKind::Combo:
    case ControlKind::Slider:
    case ControlKind::List:
    case ControlKind::ColorPalette: return true;
    default: return false;
    }
}

// The outermost panel shown over the page on demand that holds the widget, if any.
const QWidget* OverlayOf(const QWidget* w, const QWidget* top) {
    const QWidget* found = nullptr;
    for (const QWidget* p = w; p && p != top; p = p->parentWidget())
        if (p->property(kTransientProperty).toBool() || p->property(kOverlayProperty).toBool()) found = p;
    return found;
}

bool InScrollArea(const QWidget* w, const QWidget* top) {
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// Widest line of a text and the height of its lines.
QSize TextSize(const QFontMetrics& fm, const QString& text) {
    int width = 0, lines = 0;
    for (const QString& line : text.split('\n')) {
        width = std::max(width, fm.horizontalAdvance(line));
        ++lines;
    }
    return QSize(width, lines * fm.height());
}

QString Needs(const QString& what, const QSize& need, const QSize& room) {
    return QString("%1 needs %2, the control gives it %3").arg(what, Size(need), Size(room));
}

std::optional<QString> TextProblem(ControlBase& c) {
    QWidget* w = c.Widget();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QString text = label->text();
        if (text.isEmpty() || label->textFormat() == Qt::RichText) return std::nullopt;
        const int m = label->margin();
        const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
        const QFontMetrics fm(label->font());
        QSize need = TextSize(fm, text);
        if (label->wordWrap())
            need = fm.boundingRect(QRect(0, 0, std::max(1, room.width()), 1 << 20),
                                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text)
                       .size();
        if (need.width() > room.width() || need.height() > room.height())
            return Needs("\"" + text + "\"", need, room.size());
        return std::nullopt;
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        const QString text = button->text();
        if (text.isEmpty()) return std::nullopt;
        QRect room;
        QFont font = button->font();
        if (c.Kind() == ControlKind::DeviceKeyButton) {
            // A key draws its legend itself, over the whole cap, at its own size.
            const int size = c.StyleValue("fontsize").toInt();
            font.setPixelSize(size > 0 ? size : 9);
            room = button->rect().adjusted(1, 0, -1, 0);
        } else {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text;
            room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        }
        const QSize need = TextSize(QFontMetrics(font), text);
        if (need.width() > room.width() || need.height() > room.height())
            return Needs("\"" + text + "\"", need, room.size());
        return std::nullopt;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                                          combo);
        const QFontMetrics fm(combo->font());
        // Any item is shown in the box once it is chosen.
        for (int i = 0; i < combo->count(); ++i) {
            const QSize need = TextSize(fm, combo->itemText(i));
            if (need.width() > room.width() || need.height() > room.height())
                return Needs(QString("item %1 \"%2\"").arg(i).arg(combo->itemText(i)), need, room.size());
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The least size a layout gives the widget: its own minimum where it has one, else its
// minimum hint, or its size hint where it may not shrink below it.
QSize LeastSize(const QWidget* w) {
    const QSizePolicy policy = w->sizePolicy();
    auto least = [](int own, int minimumHint, int hint, QSizePolicy::Policy p) {
        if (own > 0) return own;
        return (p & QSizePolicy::ShrinkFlag) ? minimumHint : std::max(minimumHint, hint);
    };
    // In a layout, what the layout itself takes as its least size.
    if (const QLayout* layout = w->parentWidget() ? w->parentWidget()->layout() : nullptr)
        if (const int at = layout->indexOf(w); at >= 0) return layout->itemAt(at)->minimumSize();
    const QSize minimumHint = w->minimumSizeHint(), hint = w->sizeHint();
    return QSize(least(w->minimumWidth(), minimumHint.width(), hint.width(), policy.horizontalPolicy()),
                 least(w->minimumHeight(), minimumHint.height(), hint.height(), policy.verticalPolicy()));
}

// Why the window is taller or wider than its layout: the widgets whose minimum size asks
// for the most, from the window down, in the direction that does not fit.
QString LargestMinimum(QWidget* top, bool wide) {
    auto extent = [wide](const QWidget* w) { return wide ? LeastSize(w).width() : LeastSize(w).height(); };
    QString chain;
    QWidget* w = top;
    for (int depth = 0; w && depth < 12; ++depth) {
        QWidget* largest = nullptr;
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() || (child->isHidden() && !qobject_cast<QStackedWidget*>(w))) continue;
            if (!largest || extent(child) > extent(largest)) largest = child;
        }
        if (!largest) break;
        chain += QString("%1%2 (%3)").arg(chain.isEmpty() ? "" : " > ", NameOf(largest, top), Size(LeastSize(largest)));
        w = largest;
    }
    return chain;
}

}  // namespace

std::vector<LayoutFault> CheckLayout(QtWindow& window) {
    std::vector<LayoutFault> faults;
    if (!window.isVisible()) return faults;
    // Every page as it looks when shown: the least sizes of a tab layout come from all of them.
    window.StyleAllPages();
    // The window keeps its layout's size, and what it holds needs no more.
    const QSize least = window.layout() ? window.layout()->minimumSize() : LeastSize(&window);
    if (window.LayoutSize().isValid() &&
        (window.size() != window.LayoutSize() || least.width() > window.LayoutSize().width() ||
         least.height() > window.LayoutSize().height()))
        faults.push_back({window.LayoutFile(),
                          QString("the window is %1 and needs %2, its layout gives %3; the largest minimums: %4")
                              .arg(Size(window.size()), Size(least), Size(window.LayoutSize()),
                                   LargestMinimum(&window, least.width() > window.LayoutSize().width()))});

    struct Shown {
        ControlBase* control;
        QRect rect;  // the part of it inside everything that holds it, in the window
        const QWidget* overlay;
    };
    std::vector<Shown> shown;
    for (ControlBase* c : window.Controls()) {
        QWidget* w = c->Widget();
        if (!w->isVisible() || w->size().isEmpty() || !ShowsSomething(*c)) continue;
        const QString name = NameOf(w, &window);
        if (std::optional<QString> problem = TextProblem(*c)) faults.push_back({name, *problem});
        const QRect rect = InWindow(w, &window);
        QRect visible = rect;
        const QWidget* cutBy = nullptr;
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            const QRect inside = visible & InWindow(p, &window);
            if (inside != visible && !cutBy) cutBy = p;
            visible = inside;
            if (p == &window) break;
        }
        if (cutBy && !InScrollArea(w, &window))
            faults.push_back({name, QString("cut off by the edge of %1: shows %2 of %3")
                                        .arg(NameOf(cutBy, &window), Size(visible.size()), Size(rect.size()))});
        if (!visible.isEmpty()) shown.push_back({c, visible, OverlayOf(w, &window)});
    }
    // A panel shown on demand covers the page by design; within the page, and within one
    // panel, nothing lies over anything else.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Shown& a = shown[i];
            const Shown& b = shown[j];
            if (a.overlay != b.overlay || !a.rect.intersects(b.rect)) continue;
            QWidget* wa = a.control->Widget();
            QWidget* wb = b.control->Widget();
            if (wa->isAncestorOf(wb) || wb->isAncestorOf(wa)) continue;
            const QRect common = a.rect & b.rect;
            faults.push_back({NameOf(wa, &window), QString("lies over %1 (%2 at %3,%4)")
                                                       .arg(NameOf(wb, &window), Size(common.size()))
                                                       .arg(common.x())
                                                       .arg(common.y())});
        }
    return faults;
}

}  // namespace tavrix::ui::qt
