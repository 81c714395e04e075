// Painting and behaviour of the program's own controls.
#include "ui/qt/custom_controls.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocumentFragment>
#include <algorithm>
#include <map>
#include <tuple>

#include "ui/qt/qt_toolkit.h"

namespace tavrix::ui::qt {

// Draws a keyboard key, a circular progress ring, a pie or bar chart and a frame that hosts
// another widget, and registers factories for them with the toolkit. A key is painted in two
// layers: the still cap, and over it the light, legend and marker, so that a caller can keep the
// first and redraw the second alone. Key pictures come from one shared store of scaled images,
// with small caches in each key in front of it. Those caches follow the paint ratio, which has to
// be set before anything is drawn.
const QColor kPieColours[18] = {
    {63, 150, 245},  {255, 90, 1},    {106, 244, 192}, {245, 234, 106}, {252, 123, 151}, {162, 245, 63},
    {157, 144, 252}, {210, 144, 252}, {127, 176, 203}, {244, 196, 113}, {162, 194, 133}, {189, 23, 23},
    {189, 23, 179},  {97, 23, 189},   {23, 43, 189},   {18, 136, 76},   {136, 121, 18},  {136, 38, 18},
};

namespace {

// Reads the file anew on every call and keeps nothing; an unknown name gives a null image.
QImage LoadSkinImage(const QString& name) {
    const QString path = QtToolkit::Instance().ImagePath(name);
    return path.isEmpty() ? QImage() : QImage(path);
}

// A skin image scaled to `size` (in the widget's coordinates) at `ratio` device pixels a
// point, premultiplied; null when the image is missing. The keys of a keyboard share a few
// caps at a few sizes: each file is read and scaled once, and the keys share the pictures.
QImage ScaledSkinImage(const QString& name, const QSize& size, qreal ratio) {
    const QString path = name.isEmpty() ? QString() : QtToolkit::Instance().ImagePath(name);
    if (path.isEmpty() || size.isEmpty()) return {};
    // Rounded to whole pixels: 40 by 30 at a ratio of 1.5 is 60 by 45, and a side of 33 at 1.25
    // becomes 41.
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    using Key = std::tuple<QString, int, int, qreal>;
    static std::map<Key, QImage> scaledImages;  // user-interface thread only
    // The ratio belongs in the key although the pixel size is there: 80 pixels may be 40 points at
    // ratio 2 or 80 points at ratio 1, and the stored picture carries its ratio with it.
    const Key key{path, pixels.width(), pixels.height(), ratio};
    if (const auto it = scaledImages.find(key); it != scaledImages.end()) return it->second;
    const QImage loaded(path);
    QImage scaled;
    if (!loaded.isNull()) {
        scaled = loaded.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, drawing the picture at (0, 0) covers the widget's own size and not
        // its size in pixels.
        scaled.setDevicePixelRatio(ratio);
    }
    // A skin change or a new screen brings other names and sizes; the store stays small.
    if (scaledImages.size() >= 256) scaledImages.clear();
    // A file that fails to load is stored as a null image, so it is not read again at each paint.
    // Clearing the store does not harm pictures already handed out, because QImage shares its
    // pixels by reference count.
    scaledImages.emplace(key, scaled);
    return scaled;
}

}  // namespace

CDeviceKeyButtonUI::CDeviceKeyButtonUI(QWidget* parent) : ButtonUI(ControlKind::DeviceKeyButton, parent) {
    SetOverlayOn(false);
    SetOverlayColor(255);
    SetOverlayAlpha(200);
}

void CDeviceKeyButtonUI::SetWidgetText(const QString& text) {
    ButtonUI::SetWidgetText(text);
    // Legend() compares size, ratio and enabled state but not the text, so a new text has to be
    // flagged here.
    m_legendStale = true;
    RequestRepaint();
}

void CDeviceKeyButtonUI::SetKeySetImageHidden(bool hidden) {
    if (hidden == m_keySetHidden) return;  // repaint only on a change
    m_keySetHidden = hidden;
    RequestRepaint();
}

bool CDeviceKeyButtonUI::SetAttribute(const QString& name, const QString& value) {
    if (name.compare("keysetimage", Qt::CaseInsensitive) == 0) {
        m_keySetImage = value;
        // Lets go of the old marker at once; the new one is fetched when KeySetMarker() is next
        // called.
        m_keySetMarker = CapCache();
        RequestRepaint();
        return true;
    }
    const bool known = ButtonUI::SetAttribute(name, value);
    // A new light or cap image: the surface draws the key's still part again.
    if (known &&
        (name.compare("lightimage", Qt::CaseInsensitive) == 0 || name.compare("normalimage", Qt::CaseInsensitive) == 0))
        RequestRepaint();
    return known;
}

// Fetches the picture again only when the key's size, the ratio or the image name differs from the
// cached one; a null result is cached too. The reference points into `cache` and changes with its
// next refill, which is why each state of the cap has a cache of its own.
const QImage& CDeviceKeyButtonUI::Cap(const QString& image, CapCache& cache) {
    const qreal ratio = PaintRatio();
    if (cache.size != size() || cache.ratio != ratio || cache.name != image) {
        cache.image = ScaledSkinImage(image, size(), ratio);
        cache.size = size();
        cache.ratio = ratio;
        cache.name = image;
    }
    return cache.image;
}

const QImage& CDeviceKeyButtonUI::KeySetMarker() { return Cap(m_keySetImage, m_keySetMarker); }

namespace {

// The smallest rectangle holding every pixel of `image` that is not fully transparent; empty
// when there is none.
QRect CoveredRect(const QImage& image) {
    // The bounds start inside out, so the first covered pixel sets all four, and `right` stays -1
    // when there is none.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Each pixel is read as a 32-bit QRgb, so the caller must pass an image in a 32-bit format
        // with alpha.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // A QRect built from two corners includes both: a single pixel at (5, 3) gives a rectangle of
    // 1 by 1.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

// Returns the legend cropped to its visible pixels and sets m_legendAt, the point where it has to
// be drawn.
const QImage& CDeviceKeyButtonUI::Legend() {
    const qreal ratio = PaintRatio();
    if (m_legendKeySize == size() && m_legendRatio == ratio && m_legendEnabled == isEnabled() && !m_legendStale)
        return m_legend;
    // The state is recorded before the early return below, so an empty text is remembered as a
    // null legend and not tried again at each paint.
    m_legendStale = false;
    m_legendEnabled = isEnabled();
    m_legendKeySize = size();
    m_legendRatio = ratio;
    m_legend = QImage();
    m_legendAt = QPointF();
    if (text().isEmpty() || size().isEmpty()) return m_legend;
    // Drawn at the screen's pixel ratio: the text's own outlines, not a small picture enlarged.
    QImage full((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    full.setDevicePixelRatio(ratio);
    full.fill(Qt::transparent);
    {
        // The block ends the painter before the image is measured and copied.
        QPainter p(&full);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont f = font();
        const auto sizeIt = m_style.find("fontsize");
        // The size is in the widget's coordinates: 9 at a ratio of 2 is drawn 18 pixels high.
        f.setPixelSize(sizeIt != m_style.end() ? sizeIt->second.toInt() : 9);
        p.setFont(f);
        Argb colour = 0xFFC9CED6;
        if (const auto it = m_style.find("textcolor"); it != m_style.end()) ParseColour(it->second, colour);
        QColor pen = ToQColor(colour);
        // Replaces the colour's own alpha, leaving a disabled key's legend at about 43 percent.
        if (!isEnabled()) pen.setAlpha(110);
        // A faint shadow keeps the legend readable over a bright light.
        p.setPen(QColor(0, 0, 0, 150));
        p.drawText(rect().translated(0, 1), Qt::AlignCenter, text());
        p.setPen(pen);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    // A preview draws every key's legend twenty times a second: only what it covers.
    if (const QRect covered = CoveredRect(full); !covered.isEmpty()) {
        m_legend = full.copy(covered);
        m_legend.setDevicePixelRatio(ratio);
        // The crop is measured in pixels, the position in the widget's coordinates: a left edge at
        // pixel 31 with ratio 2 becomes 15.5, and QPointF keeps the half.
        m_legendAt = QPointF(covered.topLeft()) / ratio;
    }
    return m_legend;
}

// False only when a pressed or hovered key has a picture for that state; a pressed key without a
// pushed image can still show its hot image.
bool CDeviceKeyButtonUI::ShowsBase() const {
    return !(isDown() && !PushedImage().isEmpty()) && !(underMouse() && !HotImage().isEmpty());
}

// Describes what PaintBase() draws, so it ignores press and hover too. Keys that share one stored
// picture get the same cacheKey, and their looks then differ only by background colour.
ControlBase::Look CDeviceKeyButtonUI::BaseLook() { return {Cap(NormalImage(), m_capNormal).cacheKey(), BkColor()}; }

void CDeviceKeyButtonUI::PaintCap(QPainter& painter, bool normal) {
    // A press wins over hovering, and `normal` overrides both.
    const QImage& cap = normal || ShowsBase()                  ? Cap(NormalImage(), m_capNormal)
                        : isDown() && !PushedImage().isEmpty() ? Cap(PushedImage(), m_capPushed)
                                                               : Cap(HotImage(), m_capHot);
    if (!cap.isNull()) painter.drawImage(0, 0, cap);
    // A background colour tints the cap's face: the key page marks the key it edits so.
    if (const Argb bk = BkColor(); bk >> 24) {
        QColor face = ToQColor(bk);
        // Multiplied before the integer division, which would otherwise give 0: an alpha of 255
        // becomes 110, and 128 becomes 55.
        face.setAlpha(face.alpha() * 110 / 255);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(face);
        // The margin is larger below than above: on a key of 40 by 40 the tint covers 35 by 35,
        // starting at (2.5, 1.5).
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 1.5, -2.5, -3.5), 3, 3);
    }
}

void CDeviceKeyButtonUI::PaintBase(QPainter& painter) { PaintCap(painter, true); }

// The order sets what lies on top: light, then legend, then marker.
void CDeviceKeyButtonUI::PaintLight(QPainter& painter) {
    PaintOverlay(painter, rect());
    // Legend() has to run before m_legendAt is read, since it may move that point.
    if (const QImage& legend = Legend(); !legend.isNull()) painter.drawImage(m_legendAt, legend);
    if (!m_keySetHidden) {
        if (const QImage& marker = KeySetMarker(); !marker.isNull()) painter.drawImage(0, 0, marker);
    }
}

void CDeviceKeyButtonUI::PaintSelf(QPainter& painter) {
    PaintCap(painter, false);
    PaintLight(painter);
}

bool CDeviceKeyButtonUI::event(QEvent* event) {
    // The base class goes first, so that the pressed state is already up to date when the repaint
    // is asked for.
    const bool handled = ButtonUI::event(event);
    // The cap's state shows the pointer over it and the press (the surface paints it).
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::EnabledChange: RequestRepaint(); break;
    default: break;
    }
    return handled;
}

void CDeviceKeyButtonUI::paintEvent(QPaintEvent* event) {
    // Cap() and Legend() pick their pictures by this ratio, so it is set before either is used.
    SetPaintRatio(devicePixelRatioF());
    if (NormalImage().isEmpty()) {
        // Without a cap image the stock button draws face and text, so the legend is left out
        // here. It also uses a painter of its own, so ours is opened only afterwards: a widget
        // takes one active painter at a time.
        QPushButton::paintEvent(event);
        QPainter painter(this);
        PaintOverlay(painter, rect());
        if (!m_keySetHidden) {
            if (const QImage& marker = KeySetMarker(); !marker.isNull()) painter.drawImage(0, 0, marker);
        }
        return;
    }
    QPainter painter(this);
    PaintSelf(painter);
}

CCircleProgressUI::CCircleProgressUI(QWidget* parent) : ProgressUI(ControlKind::CircleProgress, parent) {}

void CCircleProgressUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF r = rect();
    painter.setBrush(ToQColor(BkColor()));
    painter.drawEllipse(r);
    const double range = static_cast<double>(maximum()) - minimum();
    // From 0 to 100, a value of 25 sweeps 90 degrees. Equal limits give no sweep instead of a
    // division by zero.
    const double sweep = range != 0 ? value() / range * 360.0 : 0.0;
    // Clockwise from the bottom, as the control always drew.
    painter.setBrush(ToQColor(ForeColor()));
    // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock: -90 * 16 is
    // the bottom, and a negative span runs clockwise.
    if (sweep != 0) painter.drawPie(r, -90 * 16, -static_cast<int>(sweep * 16));
    painter.setBrush(Qt::white);
    // The white disc covers the middle and leaves a ring 10 wide.
    painter.drawEllipse(r.adjusted(10, 10, -10, -10));
}

CChartViewUI::CChartViewUI(QWidget* parent) : QWidget(parent), ControlBase(this, ControlKind::ChartView) {}

// Position -1 appends and other negative positions are refused. With three items, 0 to 3 are
// accepted, 3 meaning the end, and 4 is refused.
bool CChartViewUI::AddChartItem(std::string_view name, double value, int position) {
    const QString text = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    if (position < 0) {
        if (position != -1) return false;
        m_items.emplace_back(text, value);
    } else {
        if (static_cast<size_t>(position) > m_items.size()) return false;
        m_items.insert(m_items.begin() + position, {text, value});
    }
    update();
    return true;
}

bool CChartViewUI::SetAttribute(const QString& name, const QString& value) {
    // Attribute names match in any case, but values are compared exactly: "true" turns an option
    // on, "True" does not.
    const QString n = name.toLower();
    if (n == "view")
        m_view = value == "histpgram" ? 1 : 0;
    else if (n == "shadowimage")
        m_shadowImage = value;
    else if (n == "shadowimageheight")
        m_shadowHeight = value.toInt();
    else if (n == "pillarimage")
        m_pillarImage = value;
    else if (n == "pillarimagewidth")
        m_pillarWidth = value.toInt();
    else if (n == "showhtml")
        m_showHtml = value == "true";
    else if (n == "showtext")
        m_showText = value == "true";
    else if (n == "font")
        m_font = value.toInt();
    else
        return ControlBase::SetAttribute(name, value);
    return true;
}

void CChartViewUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (BkColor()) painter.fillRect(rect(), ToQColor(BkColor()));
    if (m_view == 1)
        PaintBars(painter);
    else
        PaintPie(painter);
}

void CChartViewUI::PaintPie(QPainter& painter) {
    const int n = static_cast<int>(m_items.size());
    double total = 0;
    for (const auto& item : m_items) total += item.second;
    const int legend = m_showText ? 100 : 0;
    const int w = width() - (legend + 10);
    const int h = height() - 10;
    // The pie takes the shorter side: a widget of 300 by 200 with text leaves 190 by 190, so d is
    // 190 and the pie starts at (5, 5).
    const int d = std::min(w, h);
    if (d <= 0) return;
    const int x0 = (w - d) / 2 + 5;
    const int y0 = (h - d) / 2 + 5;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 30, 30));
    painter.drawEllipse(QRectF(x0 - 4, y0 - 4, d + 8, d + 8));
    painter.setBrush(QColor(100, 100, 100, 100));
    painter.drawEllipse(QRectF(x0 - 1, y0 - 1, d + 2, d + 2));
    double start = 0;
    // With a total of zero no slice is drawn, which also avoids the division, but the legend is
    // still listed.
    for (int i = 0; i < n && total > 0; ++i) {
        // Values 1 and 3 give 90 and 270 degrees. Below, the start is cut to a sixteenth of a
        // degree and the span rounded up, so neighbouring slices leave no gap.
        const double sweep = m_items[i].second / total * 360.0;
        painter.setBrush(kPieColours[i % 18]);
        // Clockwise from three o'clock.
        painter.drawPie(QRectF(x0, y0, d, d), -static_cast<int>(start * 16), -static_cast<int>(std::ceil(sweep * 16)));
        // Adds the unrounded sweep, so rounding errors do not build up around the circle.
        start += sweep;
    }
    if (!m_showText) return;
    // Rows are 22 high and centred as a block: three rows in a height of 190 start at 62. A list
    // too long for the height starts at 5 and runs off the bottom.
    int y = std::max((h - 22 * n) / 2, 5);
    const QColor text = isEnabled() ? palette().color(QPalette::WindowText)
                                    : palette().color(QPalette::Disabled, QPalette::WindowText);
    for (int i = 0; i < n; ++i, y += 22) {
        // The same index modulo 18 as for the slices keeps swatch and slice in one colour; the
        // nineteenth item repeats the first colour.
        painter.fillRect(QRect(x0 + d + 10, y, 18, 18), kPieColours[i % 18]);
        painter.setPen(text);
        painter.drawText(QRect(x0 + d + 33, y, legend, 18), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_showHtml ? QTextDocumentFragment::fromHtml(m_items[i].first).toPlainText()
                                    : m_items[i].first);
        painter.setPen(Qt::NoPen);
    }
}

void CChartViewUI::PaintBars(QPainter& painter) {
    const int band = m_showText ? 25 : 0;
    if (!m_shadowImage.isEmpty()) {
        // Loaded at each paint; a name that fails is cleared, so it is not tried again until the
        // attribute is set anew.
        const QImage shadow = LoadSkinImage(m_shadowImage);
        if (shadow.isNull())
            m_shadowImage.clear();
        else
            painter.drawImage(QRect(0, height() - m_shadowHeight - band, width(), m_shadowHeight), shadow);
    }
    double max = 0;
    for (const auto& item : m_items) max = std::max(max, item.second);
    // Guards the division below; without a pillar width neither bars nor names are drawn.
    if (m_pillarWidth <= 0) return;
    // A width of 400 with pillars of 20 gives a gap of 40, so columns start 60 apart.
    const int gap = (width() / m_pillarWidth) * 2;
    int x = gap;
    const QImage pillar = LoadSkinImage(m_pillarImage);
    if (!m_pillarImage.isEmpty() && pillar.isNull()) m_pillarImage.clear();
    for (const auto& [name, value] : m_items) {
        if (!pillar.isNull() && max > 0) {
            // The tallest bar reaches the top edge. With a height of 225, a band of 25 and a
            // maximum of 100, a value of 50 starts at 100 and ends at 200, where the band begins.
            const int top = height() - band - static_cast<int>((height() - band) * value / max);
            painter.drawImage(QRect(x, top, m_pillarWidth, height() - band - top), pillar);
        }
        if (m_showText)
            painter.drawText(QRect(x - gap, height() - band, m_pillarWidth + 2 * gap, band), Qt::AlignCenter, name);
        x += gap + m_pillarWidth;
    }
}

CWndUI::CWndUI(QWidget* parent) : QWidget(parent), ControlBase(this, ControlKind::Wnd) {}

void CWndUI::Attach(QWidget* native) {
    m_native = native;
    // Qt hides a widget when it gets a new parent, so Follow() has to come after this to show it
    // again. As a child it is deleted along with this control.
    if (m_native) m_native->setParent(this);
    Follow();
}

// Fits the hosted widget to this control's whole area and copies its visibility; does nothing
// while none is attached.
void CWndUI::Follow() {
    if (!m_native) return;
    m_native->setGeometry(rect());
    m_native->setVisible(isVisible());
}

void CWndUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Follow();
}
void CWndUI::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    Follow();
}
void CWndUI::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Follow();
}
void CWndUI::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden directly and not through Follow(): when a window is minimised, Qt sends a hide event
    // while isVisible() still answers true.
    if (m_native) m_native->hide();
}

// Each control is registered under its class name and a short name, both with the same factory.
// The factories pass the parent on, and Qt then deletes the control together with that parent.
void RegisterCustomControls() {
    auto& toolkit = QtToolkit::Instance();
    auto key = [](QWidget* parent) -> ControlBase* { return new CDeviceKeyButtonUI(parent); };
    auto circle = [](QWidget* parent) -> ControlBase* { return new CCircleProgressUI(parent); };
    auto chart = [](QWidget* parent) -> ControlBase* { return new CChartViewUI(parent); };
    auto wnd = [](QWidget* parent) -> ControlBase* { return new CWndUI(parent); };
    toolkit.RegisterControl("CDeviceKeyButtonUI", key);
    toolkit.RegisterControl("DeviceKeyButton", key);
    toolkit.RegisterControl("CCircleProgressUI", circle);
    toolkit.RegisterControl("CircleProgress", circle);
    toolkit.RegisterControl("CChartViewUI", chart);
    toolkit.RegisterControl("ChartView", chart);
    toolkit.RegisterControl("CWndUI", wnd);
    toolkit.RegisterControl("Wnd", wnd);
}

}  // namespace tavrix::ui::qt
