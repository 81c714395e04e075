// The skin generator's palette and painting helpers.
#include "tools/skingen/paint.h"

#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace skingen {

// Supplies the drawing primitives the painters build on: blank canvases, colour mixing, blur,
// grain, glows and path geometry. A glow is made by drawing a shape on a canvas of its own,
// running it through Blurred and laying the result on the caller's painter, so it belongs before
// the sharp shape it surrounds. Blurred and AddGrain work on raw bytes, four to a pixel with alpha
// last. Blurred converts its input to premultiplied form first, while AddGrain changes the
// caller's image in place and relies on it being in that form already.
QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// Blends all four channels, alpha included, with `t` 0 giving `a` and 1 giving `b`; from 22 to 31
// at 0.5 is 26.5, rounded to 27. `t` is not clamped, so callers keep it within 0 to 1.
QColor Mix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

QImage Canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill must come before any drawing.
    img.fill(Qt::transparent);
    return img;
}

void Prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

std::uint8_t ClampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Each pass averages along rows, then along columns, with a running sum, so the cost per pixel
// does not grow with the radius. A radius below 1 returns just the converted copy.
QImage Blurred(const QImage& src, int radius) {
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 1) return img;
    const int w = img.width();
    const int h = img.height();
    std::vector<int> line(static_cast<size_t>(std::max(w, h)) * 4);
    const int window = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            const int outer = dir == 0 ? h : w;
            const int inner = dir == 0 ? w : h;
            for (int o = 0; o < outer; ++o) {
                auto px = [&](int i) -> std::uint8_t* {
                    const int x = dir == 0 ? i : o;
                    const int y = dir == 0 ? o : i;
                    return img.scanLine(y) + x * 4;
                };
                // The line is copied out first because results overwrite it in place, while the
                // sum still needs the original values behind the current pixel.
                for (int i = 0; i < inner; ++i)
                    for (int c = 0; c < 4; ++c) line[static_cast<size_t>(i * 4 + c)] = px(i)[c];
                int sum[4] = {0, 0, 0, 0};
                // The first window is centred on pixel 0. Samples beyond either end count as zero
                // but the divisor stays the same, so shapes touching the border fade there.
                for (int k = -radius; k <= radius; ++k) {
                    const int idx = std::clamp(k, 0, inner - 1);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += k < 0 || k >= inner ? 0 : line[static_cast<size_t>(idx * 4 + c)];
                }
                for (int i = 0; i < inner; ++i) {
                    std::uint8_t* d = px(i);
                    for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(sum[c] / window);
                    const int add = i + radius + 1;
                    const int sub = i - radius;
                    for (int c = 0; c < 4; ++c) {
                        // Slides the window on by one pixel: with radius 3 at i = 5, pixel 9
                        // enters and pixel 2 leaves, which gives 3 to 9, the window of pixel 6.
                        if (add < inner) sum[c] += line[static_cast<size_t>(add * 4 + c)];
                        if (sub >= 0) sum[c] -= line[static_cast<size_t>(sub * 4 + c)];
                    }
                }
            }
        }
    }
    return img;
}

void AddGrain(QImage& img, double amount, std::uint32_t seed, const QRectF& area) {
    Rng rng(seed);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<std::uint8_t*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Drawn before the pixel is tested, so skipped pixels use up a number too and the
            // pattern elsewhere does not depend on `area` or on transparency.
            const double n = (rng.uniform() - 0.5) * 2.0 * amount;
            if (!area.isNull() && !area.contains(QPointF(x + 0.5, y + 0.5))) continue;
            std::uint8_t* d = row + x * 4;
            const int a = d[3];
            if (a == 0) continue;
            // Premultiplied colour is already scaled by alpha, so the noise is too. The clamp
            // below stops at alpha because no premultiplied channel may exceed it.
            const double scaled = n * a / 255.0;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>(std::clamp(std::lround(d[c] + scaled), 0L, static_cast<long>(a)));
        }
    }
}

void DrawGlow(QPainter& p, const QSize& size, const QPainterPath& path, const QColor& color, int radius,
              const QPointF& offset) {
    QImage layer = Canvas(size.width(), size.height());
    {
        // The inner scope ends this painter before the layer is read for blurring.
        QPainter lp(&layer);
        Prepare(lp);
        lp.setPen(Qt::NoPen);
        lp.setBrush(color);
        lp.translate(offset);
        lp.drawPath(path);
    }
    p.drawImage(0, 0, Blurred(layer, radius));
}

void DrawStrokeGlow(QPainter& p, const QSize& size, const QPainterPath& path, const QPen& pen, int radius) {
    QImage layer = Canvas(size.width(), size.height());
    {
        QPainter lp(&layer);
        Prepare(lp);
        lp.setPen(pen);
        lp.setBrush(Qt::NoBrush);
        lp.drawPath(path);
    }
    p.drawImage(0, 0, Blurred(layer, radius));
}

void FillGlow(QPainter& p, const QRect& area, const QPointF& centre, double radius, const QColor& colour) {
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0.0, colour);
    glow.setColorAt(1.0, WithAlpha(colour, 0));
    p.fillRect(area, glow);
}

QPainterPath RoundedRect(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPen RoundPen(const QColor& c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// For four points over the whole path, `centred` gives fractions 0.125, 0.375, 0.625 and 0.875;
// otherwise they are 0, 1/3, 2/3 and 1, ends included. A single point goes in the middle, which
// also avoids dividing by zero.
std::vector<QPointF> EvenPoints(const QPainterPath& path, int count, double from, double to, bool centred) {
    std::vector<QPointF> pts;
    const double len = path.length();
    for (int i = 0; i < count; ++i) {
        const double f = centred ? (i + 0.5) / count : (count == 1 ? 0.5 : double(i) / (count - 1));
        const double at = len * (from + (to - from) * f);
        pts.push_back(path.pointAtPercent(path.percentAtLength(at)));
    }
    return pts;
}

// Returns a polyline of `samples` + 1 points, so `samples` must be at least 1.
QPainterPath OffsetCurve(const QPainterPath& path, double distance, int samples) {
    QPainterPath out;
    const double len = path.length();
    for (int i = 0; i <= samples; ++i) {
        const double at = len * i / samples;
        const double t = path.percentAtLength(at);
        // The tangent is taken from points half a unit either side, cut to one side at the ends of
        // the path.
        const double t0 = path.percentAtLength(std::max(0.0, at - 0.5));
        const double t1 = path.percentAtLength(std::min(len, at + 0.5));
        const QPointF a = path.pointAtPercent(t0);
        const QPointF b = path.pointAtPercent(t1);
        QPointF tangent = b - a;
        const double tl = std::hypot(tangent.x(), tangent.y());
        if (tl > 0) tangent /= tl;
        // With y pointing down, travel to the right (1, 0) gives (0, -1), which is up and so to
        // the left.
        const QPointF normal(tangent.y(), -tangent.x());
        const QPointF q = path.pointAtPercent(t) + normal * distance;
        if (i == 0)
            out.moveTo(q);
        else
            out.lineTo(q);
    }
    return out;
}

QPainterPath MarkPath() {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Wings swept up towards their tips, over a blade that ends in a point.
    QPolygonF left;
    left << QPointF(6, 17) << QPointF(45, 27) << QPointF(45, 40) << QPointF(21, 34);
    QPolygonF right;
    right << QPointF(55, 27) << QPointF(94, 17) << QPointF(79, 34) << QPointF(55, 40);
    QPolygonF blade;
    blade << QPointF(43, 46) << QPointF(57, 46) << QPointF(57, 72) << QPointF(50, 86) << QPointF(43, 72);
    path.addPolygon(left);
    path.closeSubpath();
    path.addPolygon(right);
    path.closeSubpath();
    path.addPolygon(blade);
    path.closeSubpath();
    return path;
}

QLinearGradient AccentGradient(const QPointF& a, const QPointF& b) {
    QLinearGradient g(a, b);
    g.setColorAt(0.0, kAccentLight);
    g.setColorAt(0.55, kAccent);
    g.setColorAt(1.0, QColor(0x00, 0x7A, 0xA6));
    return g;
}

}  // namespace skingen
