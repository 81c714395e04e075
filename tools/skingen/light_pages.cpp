// Painters of the light pages' images: key caps and their light masks in every key shape,
// the keyboard deck the keys sit on, and the rainbow swatch.
#include <QColor>
#include <QConicalGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace skingen {

void PaintLightPageImages(const std::function<void(const QImage&, const QString&)>& save);

namespace {

// The keyboard page's grid: keys sit in cells of this size, with this gap between caps.
constexpr int kCell = 30;
constexpr int kCapGap = 3;
constexpr int kDeckWidth = 728;
constexpr int kDeckHeight = 200;
constexpr int kDeckLeft = 19;  // the first column's left edge inside the deck
constexpr int kDeckTop = 10;

// The shapes the page uses (columns x rows of the grid).
struct KeyShape {
    int columns, rows;
};
constexpr KeyShape kShapes[] = {{1, 1}, {2, 1}, {3, 1}, {6, 1}, {1, 2}};

enum class CapState { Normal, Hot, Pushed };

QImage Canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void Prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QSize CapSize(const KeyShape& s) { return QSize(s.columns * kCell - kCapGap, s.rows * kCell - kCapGap); }

QString ShapeName(const KeyShape& s) { return QString("%1x%2").arg(s.columns).arg(s.rows); }

// A dark key cap seen from above: a dished top face inside a bevelled skirt.
QImage KeyCap(const KeyShape& shape, CapState state) {
    const QSize size = CapSize(shape);
    QImage img = Canvas(size.width(), size.height());
    QPainter p(&img);
    Prepare(p);
    const QRectF outer(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const int lift = state == CapState::Pushed ? 0 : 1;
    // Skirt.
    QLinearGradient skirt(outer.topLeft(), outer.bottomLeft());
    skirt.setColorAt(0.0, QColor(0x2B, 0x30, 0x39));
    skirt.setColorAt(1.0, QColor(0x15, 0x18, 0x1D));
    p.setPen(QPen(state == CapState::Hot ? QColor(0x0199CB).lighter(110) : QColor(0x0C, 0x0E, 0x11), 1));
    p.setBrush(skirt);
    p.drawRoundedRect(outer, 4, 4);
    // Top face, a little smaller and offset up (less so when pressed).
    const QRectF face = outer.adjusted(2.5, 1.5 + (1 - lift), -2.5, -3.5 + (1 - lift));
    QLinearGradient top(face.topLeft(), face.bottomLeft());
    const int shade = state == CapState::Hot ? 10 : state == CapState::Pushed ? -6 : 0;
    top.setColorAt(0.0, QColor(0x36 + shade, 0x3C + shade, 0x47 + shade));
    top.setColorAt(1.0, QColor(0x28 + shade, 0x2D + shade, 0x35 + shade));
    p.setPen(Qt::NoPen);
    p.setBrush(top);
    p.drawRoundedRect(face, 3, 3);
    // Highlight along the top edge of the face.
    p.setPen(QPen(QColor(255, 255, 255, state == CapState::Pushed ? 14 : 30), 1));
    p.drawLine(QPointF(face.left() + 3, face.top() + 0.5), QPointF(face.right() - 3, face.top() + 0.5));
    return img;
}

// The light of a key, in white for the program to tint: the backlight shining through the
// gap around the cap and faintly through its face.
QImage KeyGlow(const KeyShape& shape) {
    const QSize size = CapSize(shape);
    QImage img = Canvas(size.width(), size.height());
    QPainter p(&img);
    Prepare(p);
    const QRectF outer(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const QRectF face = outer.adjusted(2.5, 1.5, -2.5, -3.5);
    QPainterPath rim;
    rim.addRoundedRect(outer, 4, 4);
    QPainterPath inner;
    inner.addRoundedRect(face, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 245));
    p.drawPath(rim.subtracted(inner));
    QRadialGradient shine(face.center(), std::max(face.width(), face.height()) * 0.75);
    shine.setColorAt(0.0, QColor(255, 255, 255, 150));
    shine.setColorAt(1.0, QColor(255, 255, 255, 95));
    p.setBrush(shine);
    p.drawPath(inner);
    return img;
}

// The deck the keys sit on, opaque from corner to corner so that repainting a key never
// repaints what lies beneath the keyboard.
QImage KeyboardDeck() {
    QImage img(kDeckWidth, kDeckHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x1F, 0x23, 0x2B));
    QPainter p(&img);
    Prepare(p);
    const QRectF body(3, 1, kDeckWidth - 6.0, kDeckHeight - 3.0);
    QLinearGradient metal(body.topLeft(), body.bottomLeft());
    metal.setColorAt(0.0, QColor(0x31, 0x36, 0x40));
    metal.setColorAt(0.1, QColor(0x27, 0x2C, 0x34));
    metal.setColorAt(1.0, QColor(0x1A, 0x1D, 0x23));
    p.setPen(QPen(QColor(0x0B, 0x0C, 0x0F), 1));
    p.setBrush(metal);
    p.drawRoundedRect(body, 12, 12);
    // Brushed lines.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(body, 12, 12);
    p.setClipPath(clip);
    uint32_t seed = 0x9E3779B9u;
    for (int y = 2; y < kDeckHeight - 2; ++y) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        p.setPen(QPen(QColor(255, 255, 255, static_cast<int>(seed % 8)), 1));
        p.drawLine(QPointF(3, y + 0.5), QPointF(kDeckWidth - 3.0, y + 0.5));
    }
    p.restore();
    // The recess the keys stand in: darker, with a shadow under its top edge.
    const QRectF well(kDeckLeft - 6.0, kDeckTop - 5.0, 23 * kCell + 9.0, 6 * kCell + 7.0);
    QLinearGradient wg(well.topLeft(), well.bottomLeft());
    wg.setColorAt(0.0, QColor(0x0C, 0x0E, 0x11));
    wg.setColorAt(1.0, QColor(0x14, 0x16, 0x1B));
    p.setPen(Qt::NoPen);
    p.setBrush(wg);
    p.drawRoundedRect(well, 7, 7);
    QLinearGradient shadow(well.topLeft(), well.topLeft() + QPointF(0, 8));
    shadow.setColorAt(0.0, QColor(0, 0, 0, 150));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawRoundedRect(well, 7, 7);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    p.drawRoundedRect(well.adjusted(-0.5, 0.3, 0.5, 1.0), 7.5, 7.5);
    // Bevel of the case.
    QLinearGradient rim(body.topLeft(), body.bottomLeft());
    rim.setColorAt(0.0, QColor(255, 255, 255, 70));
    rim.setColorAt(0.15, QColor(255, 255, 255, 16));
    rim.setColorAt(1.0, QColor(255, 255, 255, 8));
    p.setPen(QPen(QBrush(rim), 1));
    p.drawRoundedRect(body.adjusted(1, 1, -1, -1), 11, 11);
    return img;
}

// The swatch of the colourful variant: every hue round a rounded square.
QImage RainbowSwatch() {
    QImage img = Canvas(36, 36);
    QPainter p(&img);
    Prepare(p);
    QConicalGradient hue(QPointF(18, 18), 90);
    for (int i = 0; i <= 6; ++i)
        hue.setColorAt(i / 6.0, QColor::fromHsvF(static_cast<float>(i % 6) / 6.0f, 0.85f, 1.0f));
    p.setPen(Qt::NoPen);
    p.setBrush(hue);
    p.drawRoundedRect(QRectF(0, 0, 36, 36), 7, 7);
    QRadialGradient white(QPointF(18, 18), 18);
    white.setColorAt(0.0, QColor(255, 255, 255, 200));
    white.setColorAt(0.6, QColor(255, 255, 255, 0));
    p.setBrush(white);
    p.drawRoundedRect(QRectF(0, 0, 36, 36), 7, 7);
    return img;
}

}  // namespace

void PaintLightPageImages(const std::function<void(const QImage&, const QString&)>& save) {
    for (const KeyShape& shape : kShapes) {
        const QString name = ShapeName(shape);
        save(KeyCap(shape, CapState::Normal), QString("light/keycap_%1.png").arg(name));
        save(KeyCap(shape, CapState::Hot), QString("light/keycap_%1_hot.png").arg(name));
        save(KeyCap(shape, CapState::Pushed), QString("light/keycap_%1_pushed.png").arg(name));
        save(KeyGlow(shape), QString("light/keyglow_%1.png").arg(name));
    }
    save(KeyboardDeck(), QStringLiteral("devices/keyboard_deck.png"));
    save(RainbowSwatch(), QStringLiteral("common/base.png"));
}

}  // namespace skingen
