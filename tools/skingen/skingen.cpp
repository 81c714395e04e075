// Skin image generator: paints every PNG of the Tavrix skin (icons, glyphs, devices, backgrounds) into a folder.
//
// Usage: tavrix_skingen <output folder>
// Everything is drawn here with QPainter on QImage; nothing is loaded from disk and no text is
// rendered, so no display, font or platform plugin is needed. Output is deterministic.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRadialGradient>
#include <QConicalGradient>
#include <QRectF>
#include <QString>
#include <QTextStream>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

// The light pages' images: light_pages.cpp.
void PaintLightPageImages(void (*save)(const QImage&, const QString&));

namespace {

// ---------------------------------------------------------------------------------------------
// Theme

const QColor kBackground(0x16, 0x18, 0x1D);
const QColor kPanel(0x1F, 0x23, 0x2B);
const QColor kAccent(0x01, 0x99, 0xCB);
const QColor kAccentLight(0x3C, 0xC8, 0xF2);
const QColor kAccentDeep(0x00, 0x5E, 0x80);
const QColor kText(0xE6, 0xE8, 0xEB);
const QColor kMuted(0x8B, 0x93, 0x9F);
const QColor kLine(0x3A, 0x40, 0x4B);

constexpr double kPi = 3.14159265358979323846;

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    auto lerp = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

// ---------------------------------------------------------------------------------------------
// Output

QString g_outDir;
int g_failures = 0;
int g_written = 0;

void save(const QImage& img, const QString& rel)
{
    const QString path = g_outDir + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
        std::fprintf(stderr, "tavrix_skingen: cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    ++g_written;
}

void savePoints(const std::vector<QPointF>& pts, const QString& rel)
{
    const QString path = g_outDir + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "tavrix_skingen: cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    QTextStream out(&f);
    for (const QPointF& p : pts)
        out << qRound(p.x()) << ',' << qRound(p.y()) << '\n';
    ++g_written;
}

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// ---------------------------------------------------------------------------------------------
// Pixel helpers

// Small deterministic generator so that every run writes the same bytes.
struct Rng {
    std::uint32_t state;
    explicit Rng(std::uint32_t seed) : state(seed ? seed : 1u) {}
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double uniform() { return (next() & 0xFFFFFFu) / double(0x1000000); }
};

std::uint8_t clampByte(double v)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Three passes of a box blur, close to a Gaussian of the same radius. Works on premultiplied data.
QImage blurred(const QImage& src, int radius)
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 1)
        return img;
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
                for (int i = 0; i < inner; ++i)
                    for (int c = 0; c < 4; ++c)
                        line[static_cast<size_t>(i * 4 + c)] = px(i)[c];
                int sum[4] = {0, 0, 0, 0};
                for (int k = -radius; k <= radius; ++k) {
                    const int idx = std::clamp(k, 0, inner - 1);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += k < 0 || k >= inner ? 0 : line[static_cast<size_t>(idx * 4 + c)];
                }
                for (int i = 0; i < inner; ++i) {
                    std::uint8_t* d = px(i);
                    for (int c = 0; c < 4; ++c)
                        d[c] = static_cast<std::uint8_t>(sum[c] / window);
                    const int add = i + radius + 1;
                    const int sub = i - radius;
                    for (int c = 0; c < 4; ++c) {
                        if (add < inner)
                            sum[c] += line[static_cast<size_t>(add * 4 + c)];
                        if (sub >= 0)
                            sum[c] -= line[static_cast<size_t>(sub * 4 + c)];
                    }
                }
            }
        }
    }
    return img;
}

// Adds a little grain to opaque pixels: hides gradient banding and gives surfaces some texture.
void addGrain(QImage& img, double amount, std::uint32_t seed, const QRectF& area = QRectF())
{
    Rng rng(seed);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<std::uint8_t*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const double n = (rng.uniform() - 0.5) * 2.0 * amount;
            if (!area.isNull() && !area.contains(QPointF(x + 0.5, y + 0.5)))
                continue;
            std::uint8_t* d = row + x * 4;
            const int a = d[3];
            if (a == 0)
                continue;
            const double scaled = n * a / 255.0;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>(std::clamp(std::lround(d[c] + scaled), 0L, static_cast<long>(a)));
        }
    }
}

// Draws a blurred copy of a filled path: shadows and glows.
void drawGlow(QPainter& p, const QSize& size, const QPainterPath& path, const QColor& color, int radius,
              const QPointF& offset = QPointF())
{
    QImage layer = canvas(size.width(), size.height());
    {
        QPainter lp(&layer);
        prepare(lp);
        lp.setPen(Qt::NoPen);
        lp.setBrush(color);
        lp.translate(offset);
        lp.drawPath(path);
    }
    p.drawImage(0, 0, blurred(layer, radius));
}

void drawStrokeGlow(QPainter& p, const QSize& size, const QPainterPath& path, const QPen& pen, int radius)
{
    QImage layer = canvas(size.width(), size.height());
    {
        QPainter lp(&layer);
        prepare(lp);
        lp.setPen(pen);
        lp.setBrush(Qt::NoBrush);
        lp.drawPath(path);
    }
    p.drawImage(0, 0, blurred(layer, radius));
}

QPainterPath roundedRect(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPen roundPen(const QColor& c, double width)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Points spaced evenly by arc length along a path, between two fractions of its length.
std::vector<QPointF> evenPoints(const QPainterPath& path, int count, double from, double to, bool centred)
{
    std::vector<QPointF> pts;
    const double len = path.length();
    for (int i = 0; i < count; ++i) {
        const double f = centred ? (i + 0.5) / count : (count == 1 ? 0.5 : double(i) / (count - 1));
        const double at = len * (from + (to - from) * f);
        pts.push_back(path.pointAtPercent(path.percentAtLength(at)));
    }
    return pts;
}

// A curve moved sideways by `distance` (positive = to the left of the direction of travel).
QPainterPath offsetCurve(const QPainterPath& path, double distance, int samples)
{
    QPainterPath out;
    const double len = path.length();
    for (int i = 0; i <= samples; ++i) {
        const double at = len * i / samples;
        const double t = path.percentAtLength(at);
        const double t0 = path.percentAtLength(std::max(0.0, at - 0.5));
        const double t1 = path.percentAtLength(std::min(len, at + 0.5));
        const QPointF a = path.pointAtPercent(t0);
        const QPointF b = path.pointAtPercent(t1);
        QPointF tangent = b - a;
        const double tl = std::hypot(tangent.x(), tangent.y());
        if (tl > 0)
            tangent /= tl;
        const QPointF normal(tangent.y(), -tangent.x());
        const QPointF q = path.pointAtPercent(t) + normal * distance;
        if (i == 0)
            out.moveTo(q);
        else
            out.lineTo(q);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The Tavrix mark: two swept wings over a blade, in a 100 x 100 box.

QPainterPath markPath()
{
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

QLinearGradient accentGradient(const QPointF& a, const QPointF& b)
{
    QLinearGradient g(a, b);
    g.setColorAt(0.0, kAccentLight);
    g.setColorAt(0.55, kAccent);
    g.setColorAt(1.0, QColor(0x00, 0x7A, 0xA6));
    return g;
}

// ---------------------------------------------------------------------------------------------
// Application icon

QImage appIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    prepare(p);
    const double s = size;
    const bool tiny = size <= 16;
    const double inset = tiny ? 0.0 : s * 0.04;
    const QRectF tile(inset, inset, s - 2 * inset, s - 2 * inset);
    const double radius = tile.width() * 0.22;

    if (size >= 64)
        drawGlow(p, img.size(), roundedRect(tile.adjusted(0, s * 0.015, 0, s * 0.015), radius),
                 QColor(0, 0, 0, 120), std::max(1, size / 48));

    QLinearGradient bg(tile.topLeft(), tile.bottomRight());
    bg.setColorAt(0.0, QColor(0x2A, 0x30, 0x3B));
    bg.setColorAt(1.0, QColor(0x12, 0x14, 0x18));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawPath(roundedRect(tile, radius));

    // A soft accent halo behind the mark.
    QRadialGradient halo(tile.center() + QPointF(0, -s * 0.04), s * 0.48);
    halo.setColorAt(0.0, withAlpha(kAccent, tiny ? 40 : 70));
    halo.setColorAt(1.0, withAlpha(kAccent, 0));
    p.setBrush(halo);
    p.drawPath(roundedRect(tile, radius));

    if (!tiny) {
        // Hairline rim, lit from above.
        QLinearGradient rim(tile.topLeft(), tile.bottomLeft());
        rim.setColorAt(0.0, QColor(255, 255, 255, 60));
        rim.setColorAt(0.5, QColor(255, 255, 255, 12));
        rim.setColorAt(1.0, QColor(255, 255, 255, 24));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(rim), std::max(1.0, s / 128.0)));
        const double h = std::max(1.0, s / 128.0) / 2;
        p.drawPath(roundedRect(tile.adjusted(h, h, -h, -h), radius - h));
    }

    // The mark, scaled into the tile; small sizes use a larger share of the tile.
    const double markSize = tile.width() * (tiny ? 1.02 : size <= 32 ? 0.9 : 0.78);
    QTransform t;
    t.translate(tile.center().x() - markSize / 2, tile.center().y() - markSize / 2 + markSize * 0.02);
    t.scale(markSize / 100.0, markSize / 100.0);
    const QPainterPath mark = t.map(markPath());

    if (size >= 32)
        drawGlow(p, img.size(), mark, withAlpha(kAccent, 190), std::max(1, size / 20));
    p.setPen(Qt::NoPen);
    p.setBrush(accentGradient(mark.boundingRect().topLeft(), mark.boundingRect().bottomRight()));
    p.drawPath(mark);
    if (size >= 64) {
        // A thin glossy edge along the top of the wings.
        p.save();
        p.setClipPath(mark);
        QLinearGradient gloss(mark.boundingRect().topLeft(), mark.boundingRect().bottomLeft());
        gloss.setColorAt(0.0, QColor(255, 255, 255, 110));
        gloss.setColorAt(0.12, QColor(255, 255, 255, 0));
        p.setBrush(gloss);
        p.drawRect(mark.boundingRect());
        p.restore();
    }
    return img;
}

// ---------------------------------------------------------------------------------------------
// Title-bar glyphs (24 x 24)

enum class State { Normal, Hot, Pushed };

void titleButtonBase(QPainter& p, State st, bool danger)
{
    const QRectF r(1, 1, 22, 22);
    if (st == State::Normal)
        return;
    QColor fill;
    if (danger)
        fill = st == State::Hot ? QColor(0xE0, 0x3E, 0x4E) : QColor(0xB0, 0x2A, 0x38);
    else
        fill = st == State::Hot ? QColor(255, 255, 255, 26) : QColor(255, 255, 255, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 5, 5);
}

QColor glyphColor(State st, bool danger)
{
    if (danger && st != State::Normal)
        return QColor(255, 255, 255, st == State::Pushed ? 220 : 255);
    switch (st) {
    case State::Normal:
        return QColor(0xA4, 0xAC, 0xB7);
    case State::Hot:
        return kText;
    case State::Pushed:
        return QColor(0xC4, 0xC9, 0xD0);
    }
    return kText;
}

QImage titleClose(State st)
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    prepare(p);
    titleButtonBase(p, st, true);
    p.setPen(roundPen(glyphColor(st, true), 1.6));
    p.drawLine(QPointF(8, 8), QPointF(16, 16));
    p.drawLine(QPointF(16, 8), QPointF(8, 16));
    return img;
}

QImage titleMin(State st)
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    prepare(p);
    titleButtonBase(p, st, false);
    p.setPen(roundPen(glyphColor(st, false), 1.6));
    p.drawLine(QPointF(7.5, 12.5), QPointF(16.5, 12.5));
    return img;
}

QImage titleSkin(State st)
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    prepare(p);
    titleButtonBase(p, st, false);
    // A shirt outline: the customary "change the look" symbol.
    QPainterPath shirt;
    shirt.moveTo(9.6, 6.2);
    shirt.quadTo(12.0, 8.4, 14.4, 6.2);
    shirt.lineTo(18.6, 8.4);
    shirt.lineTo(17.0, 11.6);
    shirt.lineTo(15.4, 10.9);
    shirt.lineTo(15.4, 17.8);
    shirt.lineTo(8.6, 17.8);
    shirt.lineTo(8.6, 10.9);
    shirt.lineTo(7.0, 11.6);
    shirt.lineTo(5.4, 8.4);
    shirt.closeSubpath();
    QPen pen = roundPen(glyphColor(st, false), 1.3);
    p.setPen(pen);
    p.setBrush(st == State::Normal ? Qt::NoBrush : QBrush(withAlpha(kAccent, st == State::Hot ? 70 : 50)));
    p.drawPath(shirt);
    return img;
}

QImage titleMenu(State st)
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    prepare(p);
    titleButtonBase(p, st, false);
    // Three bars: the menu of the program's commands.
    p.setPen(roundPen(glyphColor(st, false), 1.6));
    for (double y : {8.0, 12.0, 16.0}) p.drawLine(QPointF(7.5, y), QPointF(16.5, y));
    return img;
}

// ---------------------------------------------------------------------------------------------
// Device tab glyphs (48 x 48 line art)

void strokeGlyph(QImage& img, const QPainterPath& path, bool selected, const QPainterPath& accentPath = {})
{
    QPainter p(&img);
    prepare(p);
    const QColor ink = selected ? kAccentLight : kMuted;
    if (selected) {
        drawStrokeGlow(p, img.size(), path, roundPen(withAlpha(kAccent, 200), 3.2), 3);
        if (!accentPath.isEmpty())
            drawStrokeGlow(p, img.size(), accentPath, roundPen(withAlpha(kAccentLight, 255), 3.0), 2);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(ink, 2.0));
    p.drawPath(path);
    if (!accentPath.isEmpty()) {
        p.setPen(roundPen(selected ? QColor(0xB8, 0xEC, 0xFF) : QColor(0x6F, 0x78, 0x84), 2.2));
        p.drawPath(accentPath);
    }
}

QImage tabMouse(bool selected)
{
    QImage img = canvas(48, 48);
    QPainterPath body;
    body.moveTo(24, 7);
    body.cubicTo(31.5, 7, 35, 12.5, 35, 20);
    body.lineTo(35, 29);
    body.cubicTo(35, 36.5, 30.5, 41.5, 24, 41.5);
    body.cubicTo(17.5, 41.5, 13, 36.5, 13, 29);
    body.lineTo(13, 20);
    body.cubicTo(13, 12.5, 16.5, 7, 24, 7);
    body.moveTo(13.4, 21.5);
    body.lineTo(34.6, 21.5);
    body.moveTo(24, 7.5);
    body.lineTo(24, 12.2);
    QPainterPath wheel;
    wheel.moveTo(24, 14.2);
    wheel.lineTo(24, 18);
    strokeGlyph(img, body, selected, wheel);
    return img;
}

QImage tabKeyboard(bool selected)
{
    QImage img = canvas(48, 48);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(5, 13, 38, 23), 4, 4);
    QPainterPath keys;
    // Three rows of key dots and a space bar.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 6; ++col) {
            const double x = 11.0 + col * 5.2;
            const double y = 19.5 + row * 5.0;
            keys.moveTo(x, y);
            keys.lineTo(x + 0.01, y);
        }
    keys.moveTo(16, 30);
    keys.lineTo(32, 30);
    QPainterPath all = frame;
    all.addPath(keys);
    strokeGlyph(img, frame, selected, keys);
    return img;
}

QImage tabMousepad(bool selected)
{
    QImage img = canvas(48, 48);
    QPainterPath pad;
    pad.addRoundedRect(QRectF(5, 12, 38, 25), 4.5, 4.5);
    QPainterPath strip;
    strip.moveTo(10, 32);
    strip.lineTo(38, 32);
    // A small hub on the top edge.
    QPainterPath hub;
    hub.moveTo(19, 12);
    hub.lineTo(19, 15.5);
    hub.lineTo(29, 15.5);
    hub.lineTo(29, 12);
    pad.addPath(hub);
    strokeGlyph(img, pad, selected, strip);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Mouse (top view, 220 x 300) with 20 light points: 8 down each side, 4 around the logo.

struct MouseShape {
    QPainterPath body;
    QPainterPath rightEdge;  // top centre to rear centre, right half
    QPainterPath leftEdge;   // mirror
};

MouseShape mouseShape()
{
    MouseShape m;
    QPainterPath right;
    right.moveTo(110, 8);
    right.cubicTo(146, 8, 166, 24, 168, 64);
    right.cubicTo(170, 104, 160, 136, 161, 168);
    right.cubicTo(162, 204, 177, 230, 173, 256);
    right.cubicTo(167, 286, 138, 292, 110, 292);
    m.rightEdge = right;
    QTransform mirror(-1, 0, 0, 1, 220, 0);
    m.leftEdge = mirror.map(right);

    QPainterPath body = right;
    body.connectPath(m.leftEdge.toReversed());
    body.closeSubpath();
    m.body = body;
    return m;
}

struct MouseLights {
    QPainterPath rightChannel;
    QPainterPath leftChannel;
    QPointF logoCentre;
    double logoRadius;
    std::vector<QPointF> points;
};

MouseLights mouseLights(const MouseShape& m)
{
    MouseLights L;
    // The channel runs 9 px inside the edge, from the front of the flank to the rear.
    const QPainterPath inner = offsetCurve(m.rightEdge, -9.0, 400);
    QPainterPath rc;
    bool started = false;
    for (int i = 0; i <= 400; ++i) {
        const QPointF q = inner.pointAtPercent(inner.percentAtLength(inner.length() * i / 400));
        if (q.y() < 74 || q.y() > 262)
            continue;
        if (!started)
            rc.moveTo(q);
        else
            rc.lineTo(q);
        started = true;
    }
    L.rightChannel = rc;
    QTransform mirror(-1, 0, 0, 1, 220, 0);
    L.leftChannel = mirror.map(rc);
    L.logoCentre = QPointF(110, 222);
    L.logoRadius = 19;

    const std::vector<QPointF> leftPts = evenPoints(L.leftChannel, 8, 0.0, 1.0, false);
    const std::vector<QPointF> rightPts = evenPoints(L.rightChannel, 8, 0.0, 1.0, false);
    L.points.insert(L.points.end(), leftPts.begin(), leftPts.end());
    L.points.insert(L.points.end(), rightPts.begin(), rightPts.end());
    for (int i = 0; i < 4; ++i) {
        const double ang = (-90.0 + 90.0 * i) * kPi / 180.0;
        L.points.push_back(L.logoCentre + QPointF(std::cos(ang), std::sin(ang)) * L.logoRadius);
    }
    return L;
}

QImage deviceMouse(std::vector<QPointF>& pointsOut)
{
    const int W = 220;
    const int H = 300;
    QImage img = canvas(W, H);
    QPainter p(&img);
    prepare(p);
    const MouseShape m = mouseShape();
    const MouseLights L = mouseLights(m);
    pointsOut = L.points;

    // Contact shadow.
    drawGlow(p, img.size(), m.body, QColor(0, 0, 0, 150), 6, QPointF(0, 4));

    // Body: matte shell lit from the upper left.
    QRadialGradient shell(QPointF(96, 150), 170, QPointF(92, 120));
    shell.setColorAt(0.0, QColor(0x3A, 0x40, 0x4B));
    shell.setColorAt(0.55, QColor(0x2A, 0x2F, 0x38));
    shell.setColorAt(1.0, QColor(0x17, 0x1A, 0x1F));
    p.setPen(Qt::NoPen);
    p.setBrush(shell);
    p.drawPath(m.body);

    p.save();
    p.setClipPath(m.body);
    // Side grips: darker panels along the waist.
    for (int side = 0; side < 2; ++side) {
        QPainterPath grip;
        if (side == 0) {
            grip.moveTo(30, 118);
            grip.cubicTo(52, 140, 52, 190, 34, 232);
            grip.lineTo(0, 240);
            grip.lineTo(0, 110);
        } else {
            grip.moveTo(190, 118);
            grip.cubicTo(168, 140, 168, 190, 186, 232);
            grip.lineTo(220, 240);
            grip.lineTo(220, 110);
        }
        grip.closeSubpath();
        QLinearGradient gg(side == 0 ? QPointF(20, 0) : QPointF(200, 0), side == 0 ? QPointF(50, 0) : QPointF(170, 0));
        gg.setColorAt(0.0, QColor(0x12, 0x14, 0x18, 230));
        gg.setColorAt(1.0, QColor(0x12, 0x14, 0x18, 0));
        p.setBrush(gg);
        p.drawPath(grip);
        // Fine grip texture: short diagonal ridges.
        p.setPen(QPen(QColor(255, 255, 255, 10), 1));
        for (int k = 0; k < 14; ++k) {
            const double y = 132 + k * 7.0;
            if (side == 0)
                p.drawLine(QPointF(26, y), QPointF(36, y - 5));
            else
                p.drawLine(QPointF(194, y), QPointF(184, y - 5));
        }
        p.setPen(Qt::NoPen);
    }

    // Buttons: the front third is a separate, slightly glossier plate.
    QPainterPath buttons;
    buttons.moveTo(0, 0);
    buttons.lineTo(220, 0);
    buttons.lineTo(220, 110);
    buttons.cubicTo(170, 122, 50, 122, 0, 110);
    buttons.closeSubpath();
    QLinearGradient bg(QPointF(0, 10), QPointF(0, 120));
    bg.setColorAt(0.0, QColor(255, 255, 255, 16));
    bg.setColorAt(1.0, QColor(255, 255, 255, 4));
    p.setBrush(bg);
    p.drawPath(buttons);

    // Grooves: button seam, centre split.
    QPainterPath seam;
    seam.moveTo(38, 109);
    seam.cubicTo(80, 120, 140, 120, 182, 109);
    QPainterPath split;
    split.moveTo(110, 10);
    split.lineTo(110, 36);
    split.moveTo(110, 86);
    split.lineTo(110, 116);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1.2));
    p.drawPath(seam.translated(0, 1.2));
    p.drawPath(split.translated(1.2, 0));
    p.setPen(QPen(QColor(0x0B, 0x0C, 0x0F), 1.6));
    p.drawPath(seam);
    p.drawPath(split);

    // Glossy streak down the spine: an elliptical sheen, narrow across and long along.
    QRadialGradient streak(QPointF(0, 0), 1.0);
    streak.setColorAt(0.0, QColor(255, 255, 255, 20));
    streak.setColorAt(1.0, QColor(255, 255, 255, 0));
    QBrush sheen(streak);
    sheen.setTransform(QTransform::fromScale(34, 110) * QTransform::fromTranslate(104, 185));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRect(QRectF(0, 0, 220, 300));
    p.restore();

    // Wheel well and wheel.
    const QRectF well(100, 36, 20, 50);
    p.setBrush(QColor(0x0C, 0x0D, 0x10));
    p.drawRoundedRect(well, 9, 9);
    const QRectF wheel(103.5, 40, 13, 42);
    QLinearGradient wg(wheel.topLeft(), wheel.topRight());
    wg.setColorAt(0.0, QColor(0x20, 0x24, 0x2B));
    wg.setColorAt(0.5, QColor(0x4A, 0x51, 0x5C));
    wg.setColorAt(1.0, QColor(0x20, 0x24, 0x2B));
    p.setBrush(wg);
    p.drawRoundedRect(wheel, 6, 6);
    p.setPen(QPen(QColor(0x12, 0x14, 0x18, 200), 1.0));
    for (int k = 0; k < 11; ++k) {
        const double y = 43.5 + k * 3.5;
        p.drawLine(QPointF(105, y), QPointF(115, y));
    }
    p.setPen(Qt::NoPen);

    // Sensitivity button behind the wheel.
    const QRectF dpi(104, 93, 12, 18);
    p.setBrush(QColor(0x0E, 0x10, 0x13));
    p.drawRoundedRect(dpi.adjusted(-1.5, -1.5, 1.5, 1.5), 6, 6);
    QLinearGradient dg(dpi.topLeft(), dpi.bottomLeft());
    dg.setColorAt(0.0, QColor(0x3B, 0x41, 0x4C));
    dg.setColorAt(1.0, QColor(0x24, 0x28, 0x30));
    p.setBrush(dg);
    p.drawRoundedRect(dpi, 5, 5);

    // Side light channels (unlit diffusers); the program paints the lights on top.
    for (const QPainterPath* ch : {&L.leftChannel, &L.rightChannel}) {
        p.setBrush(Qt::NoBrush);
        p.setPen(roundPen(QColor(0x0B, 0x0C, 0x0F), 8));
        p.drawPath(*ch);
        p.setPen(roundPen(QColor(0x22, 0x27, 0x2F), 5));
        p.drawPath(*ch);
        p.setPen(roundPen(QColor(255, 255, 255, 18), 1.2));
        p.drawPath(ch->translated(-0.5, -1.2));
    }

    // Logo ring and mark at the palm.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x0B, 0x0C, 0x0F), 7));
    p.drawEllipse(L.logoCentre, L.logoRadius, L.logoRadius);
    p.setPen(QPen(QColor(0x22, 0x27, 0x2F), 4));
    p.drawEllipse(L.logoCentre, L.logoRadius, L.logoRadius);
    QTransform t;
    t.translate(L.logoCentre.x() - 12, L.logoCentre.y() - 12);
    t.scale(0.24, 0.24);
    const QPainterPath logo = t.map(markPath());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 20));
    p.drawPath(logo.translated(0, 0.8));
    p.setBrush(QColor(0x0F, 0x11, 0x14));
    p.drawPath(logo);

    // Rim light along the upper edge of the shell.
    QLinearGradient rim(QPointF(0, 10), QPointF(0, 292));
    rim.setColorAt(0.0, QColor(255, 255, 255, 70));
    rim.setColorAt(0.35, QColor(255, 255, 255, 22));
    rim.setColorAt(1.0, QColor(255, 255, 255, 8));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), 1.2));
    p.drawPath(m.body);
    p.end();

    addGrain(img, 2.0, 0x5EED0001u);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Mousepad (560 x 180) with 15 light points around its rim.

QImage deviceMousepad(std::vector<QPointF>& pointsOut)
{
    const int W = 560;
    const int H = 180;
    QImage img = canvas(W, H);
    QPainter p(&img);
    prepare(p);
    const QRectF pad(8, 18, 544, 152);
    const double radius = 16;
    const QPainterPath padPath = roundedRect(pad, radius);

    drawGlow(p, img.size(), padPath, QColor(0, 0, 0, 160), 6, QPointF(0, 4));

    // Rim: a narrow diffuser band around the cloth.
    QLinearGradient rimFill(pad.topLeft(), pad.bottomLeft());
    rimFill.setColorAt(0.0, QColor(0x2C, 0x31, 0x3A));
    rimFill.setColorAt(1.0, QColor(0x1B, 0x1E, 0x24));
    p.setPen(Qt::NoPen);
    p.setBrush(rimFill);
    p.drawPath(padPath);

    const double rimWidth = 9;
    const QRectF cloth = pad.adjusted(rimWidth, rimWidth, -rimWidth, -rimWidth);
    const QPainterPath clothPath = roundedRect(cloth, radius - rimWidth + 2);
    // Light channel in the middle of the rim (unlit).
    const QRectF channelRect = pad.adjusted(rimWidth / 2, rimWidth / 2, -rimWidth / 2, -rimWidth / 2);
    const double channelRadius = radius - rimWidth / 2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x0D, 0x0F, 0x12), 5));
    p.drawPath(roundedRect(channelRect, channelRadius));
    p.setPen(QPen(QColor(0x24, 0x29, 0x31), 2.6));
    p.drawPath(roundedRect(channelRect, channelRadius));

    // Cloth surface: near-black with a fine woven texture.
    p.setPen(Qt::NoPen);
    QLinearGradient cg(cloth.topLeft(), cloth.bottomRight());
    cg.setColorAt(0.0, QColor(0x1D, 0x20, 0x26));
    cg.setColorAt(1.0, QColor(0x13, 0x15, 0x19));
    p.setBrush(cg);
    p.drawPath(clothPath);
    p.save();
    p.setClipPath(clothPath);
    p.setPen(QPen(QColor(255, 255, 255, 6), 1));
    for (double x = cloth.left(); x < cloth.right(); x += 3)
        p.drawLine(QPointF(x, cloth.top()), QPointF(x, cloth.bottom()));
    p.setPen(QPen(QColor(0, 0, 0, 30), 1));
    for (double y = cloth.top(); y < cloth.bottom(); y += 3)
        p.drawLine(QPointF(cloth.left(), y), QPointF(cloth.right(), y));
    // Soft sheen across the cloth.
    QRadialGradient sheen(QPointF(cloth.center().x() - 120, cloth.top() + 10), 320);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 16));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRect(cloth);
    // Inner shadow under the rim.
    QPainterPath ring = roundedRect(cloth.adjusted(-20, -20, 20, 20), radius + 10);
    ring = ring.subtracted(clothPath);
    QImage shade = canvas(W, H);
    {
        QPainter sp(&shade);
        prepare(sp);
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor(0, 0, 0, 170));
        sp.drawPath(ring);
    }
    p.drawImage(0, 0, blurred(shade, 3));
    p.restore();

    // Hub at the top centre: the cable block of the pad.
    const QRectF hub(W / 2.0 - 46, 6, 92, 24);
    drawGlow(p, img.size(), roundedRect(hub, 8), QColor(0, 0, 0, 150), 3, QPointF(0, 2));
    QLinearGradient hg(hub.topLeft(), hub.bottomLeft());
    hg.setColorAt(0.0, QColor(0x3A, 0x40, 0x4B));
    hg.setColorAt(1.0, QColor(0x20, 0x24, 0x2B));
    p.setBrush(hg);
    p.drawRoundedRect(hub, 8, 8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawRoundedRect(hub.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    QTransform t;
    t.translate(hub.center().x() - 9, hub.center().y() - 9);
    t.scale(0.18, 0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x12, 0x14, 0x18));
    p.drawPath(t.map(markPath()));

    // Rim highlight.
    p.setBrush(Qt::NoBrush);
    QLinearGradient rl(pad.topLeft(), pad.bottomLeft());
    rl.setColorAt(0.0, QColor(255, 255, 255, 55));
    rl.setColorAt(1.0, QColor(255, 255, 255, 10));
    p.setPen(QPen(QBrush(rl), 1));
    p.drawPath(roundedRect(pad.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    p.end();

    // Points: evenly along the channel, clockwise from the right of the hub to its left.
    QPainterPath channel;
    const QRectF c = channelRect;
    const double r = channelRadius;
    const double hubGap = hub.width() / 2 + 12;
    channel.moveTo(W / 2.0 + hubGap, c.top());
    channel.lineTo(c.right() - r, c.top());
    channel.arcTo(QRectF(c.right() - 2 * r, c.top(), 2 * r, 2 * r), 90, -90);
    channel.lineTo(c.right(), c.bottom() - r);
    channel.arcTo(QRectF(c.right() - 2 * r, c.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    channel.lineTo(c.left() + r, c.bottom());
    channel.arcTo(QRectF(c.left(), c.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    channel.lineTo(c.left(), c.top() + r);
    channel.arcTo(QRectF(c.left(), c.top(), 2 * r, 2 * r), 180, -90);
    channel.lineTo(W / 2.0 - hubGap, c.top());
    pointsOut = evenPoints(channel, 15, 0.0, 1.0, true);

    addGrain(img, 2.0, 0x5EED0002u);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Keyboard base plate (740 x 250): the case and the recessed deck the keys sit in.

QImage deviceKeyboard()
{
    const int W = 740;
    const int H = 250;
    QImage img = canvas(W, H);
    QPainter p(&img);
    prepare(p);
    const QRectF body(6, 6, 728, 236);
    const QPainterPath bodyPath = roundedRect(body, 14);
    drawGlow(p, img.size(), bodyPath, QColor(0, 0, 0, 170), 5, QPointF(0, 4));

    // Brushed dark aluminium.
    QLinearGradient metal(body.topLeft(), body.bottomLeft());
    metal.setColorAt(0.0, QColor(0x33, 0x38, 0x42));
    metal.setColorAt(0.08, QColor(0x2A, 0x2F, 0x38));
    metal.setColorAt(1.0, QColor(0x1A, 0x1D, 0x23));
    p.setPen(Qt::NoPen);
    p.setBrush(metal);
    p.drawPath(bodyPath);
    p.save();
    p.setClipPath(bodyPath);
    Rng rng(0xB0A5Du);
    for (int y = 6; y < 242; ++y) {
        const int a = static_cast<int>(rng.uniform() * 9);
        p.setPen(QPen(QColor(255, 255, 255, a), 1));
        p.drawLine(QPointF(6, y + 0.5), QPointF(734, y + 0.5));
    }
    // Light bar along the front edge (unlit diffuser).
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x12, 0x16));
    p.drawRoundedRect(QRectF(40, 236.5, 660, 3.5), 1.75, 1.75);
    p.restore();

    // Deck: the keys are placed by the program inside this rectangle.
    const QRectF deck(16, 16, 708, 216);
    const QPainterPath deckPath = roundedRect(deck, 8);
    QLinearGradient dg(deck.topLeft(), deck.bottomLeft());
    dg.setColorAt(0.0, QColor(0x0F, 0x11, 0x14));
    dg.setColorAt(1.0, QColor(0x15, 0x17, 0x1C));
    p.setBrush(dg);
    p.drawPath(deckPath);
    // Inner shadow from the top edge and a bright lip below.
    QImage shade = canvas(W, H);
    {
        QPainter sp(&shade);
        prepare(sp);
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor(0, 0, 0, 200));
        QPainterPath ring = roundedRect(deck.adjusted(-30, -30, 30, 30), 20).subtracted(deckPath.translated(0, 3));
        sp.drawPath(ring);
    }
    p.save();
    p.setClipPath(deckPath);
    p.drawImage(0, 0, blurred(shade, 3));
    // A faint grid of mounting dimples gives the bare plate some life.
    p.setPen(Qt::NoPen);
    for (double y = deck.top() + 14; y < deck.bottom() - 6; y += 16)
        for (double x = deck.left() + 14; x < deck.right() - 6; x += 16) {
            p.setBrush(QColor(255, 255, 255, 14));
            p.drawEllipse(QPointF(x, y + 0.7), 1.3, 1.3);
            p.setBrush(QColor(0, 0, 0, 110));
            p.drawEllipse(QPointF(x, y), 1.3, 1.3);
        }
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    p.drawPath(roundedRect(deck.adjusted(-0.5, -0.5, 0.5, 0.5), 8.5).translated(0, 0.8));
    p.setPen(QPen(QColor(0x08, 0x09, 0x0B), 1));
    p.drawPath(roundedRect(deck.adjusted(-0.5, -0.5, 0.5, 0.5), 8.5));

    // Case bevel.
    QLinearGradient rim(body.topLeft(), body.bottomLeft());
    rim.setColorAt(0.0, QColor(255, 255, 255, 80));
    rim.setColorAt(0.1, QColor(255, 255, 255, 20));
    rim.setColorAt(1.0, QColor(255, 255, 255, 10));
    p.setPen(QPen(QBrush(rim), 1));
    p.drawPath(roundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 13.5));
    p.end();
    addGrain(img, 1.5, 0x5EED0003u);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Report-rate track (300 x 24), stop `selected` of 4 highlighted.

QImage rateTrack(int selected)
{
    const int W = 300;
    const int H = 24;
    QImage img = canvas(W, H);
    QPainter p(&img);
    prepare(p);
    const double y = H / 2.0;
    const double x0 = 12;
    const double x1 = W - 12;
    auto stopX = [&](int i) { return x0 + (x1 - x0) * i / 3.0; };

    // Track: recessed groove, filled with accent up to the selection.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0E, 0x10, 0x13));
    p.drawRoundedRect(QRectF(x0 - 2, y - 3, x1 - x0 + 4, 6), 3, 3);
    p.setBrush(QColor(0x2E, 0x33, 0x3D));
    p.drawRoundedRect(QRectF(x0, y - 2, x1 - x0, 4), 2, 2);
    const double sx = stopX(selected - 1);
    if (selected > 1) {
        const QRectF fill(x0, y - 2, sx - x0, 4);
        drawGlow(p, img.size(), roundedRect(fill, 2), withAlpha(kAccent, 150), 3);
        QLinearGradient g(QPointF(x0, 0), QPointF(sx, 0));
        g.setColorAt(0.0, kAccentDeep);
        g.setColorAt(1.0, kAccent);
        p.setBrush(g);
        p.drawRoundedRect(fill, 2, 2);
    }

    for (int i = 0; i < 4; ++i) {
        const QPointF c(stopX(i), y);
        const bool passed = i < selected - 1;
        const bool current = i == selected - 1;
        if (current)
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0E, 0x10, 0x13));
        p.drawEllipse(c, 5.5, 5.5);
        p.setBrush(passed ? kAccent : kLine);
        p.drawEllipse(c, 4, 4);
        p.setBrush(passed ? kAccentLight : QColor(0x55, 0x5C, 0x68));
        p.drawEllipse(c, 1.6, 1.6);
    }

    // Selected stop: a glowing ring knob.
    const QPointF c(sx, y);
    QPainterPath knob;
    knob.addEllipse(c, 8, 8);
    drawGlow(p, img.size(), knob, withAlpha(kAccent, 210), 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0E, 0x10, 0x13));
    p.drawEllipse(c, 8.5, 8.5);
    QLinearGradient kg(c + QPointF(0, -8), c + QPointF(0, 8));
    kg.setColorAt(0.0, kAccentLight);
    kg.setColorAt(1.0, kAccent);
    p.setBrush(kg);
    p.drawEllipse(c, 7.5, 7.5);
    p.setBrush(kText);
    p.drawEllipse(c, 3, 3);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Pointer-speed and double-click track (300 x 24), stop `selected` of 11 (0..10) highlighted.

QImage pointerTrack(int selected)
{
    const int W = 300;
    const int H = 24;
    QImage img = canvas(W, H);
    QPainter p(&img);
    prepare(p);
    const double y = H / 2.0;
    const double x0 = 12;
    const double x1 = W - 12;
    auto stopX = [&](int i) { return x0 + (x1 - x0) * i / 10.0; };

    // Track: recessed groove, filled with accent up to the selection.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0E, 0x10, 0x13));
    p.drawRoundedRect(QRectF(x0 - 2, y - 3, x1 - x0 + 4, 6), 3, 3);
    p.setBrush(QColor(0x2E, 0x33, 0x3D));
    p.drawRoundedRect(QRectF(x0, y - 2, x1 - x0, 4), 2, 2);
    const double sx = stopX(selected);
    if (selected > 0) {
        const QRectF fill(x0, y - 2, sx - x0, 4);
        drawGlow(p, img.size(), roundedRect(fill, 2), withAlpha(kAccent, 150), 3);
        QLinearGradient g(QPointF(x0, 0), QPointF(sx, 0));
        g.setColorAt(0.0, kAccentDeep);
        g.setColorAt(1.0, kAccent);
        p.setBrush(g);
        p.drawRoundedRect(fill, 2, 2);
    }

    // Eleven stops sit closer than the rate track's four, so their dots are smaller.
    for (int i = 0; i <= 10; ++i) {
        if (i == selected)
            continue;
        const QPointF c(stopX(i), y);
        const bool passed = i < selected;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0E, 0x10, 0x13));
        p.drawEllipse(c, 4.5, 4.5);
        p.setBrush(passed ? kAccent : kLine);
        p.drawEllipse(c, 3.2, 3.2);
        p.setBrush(passed ? kAccentLight : QColor(0x55, 0x5C, 0x68));
        p.drawEllipse(c, 1.2, 1.2);
    }

    // Selected stop: a glowing ring knob.
    const QPointF c(sx, y);
    QPainterPath knob;
    knob.addEllipse(c, 7, 7);
    drawGlow(p, img.size(), knob, withAlpha(kAccent, 210), 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0E, 0x10, 0x13));
    p.drawEllipse(c, 7.5, 7.5);
    QLinearGradient kg(c + QPointF(0, -7), c + QPointF(0, 7));
    kg.setColorAt(0.0, kAccentLight);
    kg.setColorAt(1.0, kAccent);
    p.setBrush(kg);
    p.drawEllipse(c, 6.5, 6.5);
    p.setBrush(kText);
    p.drawEllipse(c, 2.5, 2.5);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Light masks (white, to be tinted by the program)

QImage lightPoint()
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    prepare(p);
    QRadialGradient g(QPointF(12, 12), 12);
    g.setColorAt(0.0, QColor(255, 255, 255, 255));
    g.setColorAt(0.22, QColor(255, 255, 255, 235));
    g.setColorAt(0.45, QColor(255, 255, 255, 120));
    g.setColorAt(0.75, QColor(255, 255, 255, 32));
    g.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(0, 0, 24, 24));
    return img;
}

QImage lightKey()
{
    const int S = 40;
    QImage glow = canvas(S, S);
    {
        QPainter p(&glow);
        prepare(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRoundedRect(QRectF(7, 7, 26, 26), 6, 6);
    }
    QImage img = blurred(glow, 3);
    QPainter p(&img);
    prepare(p);
    // The key cap: a brighter rounded face with a soft top highlight.
    QLinearGradient face(QPointF(0, 8), QPointF(0, 32));
    face.setColorAt(0.0, QColor(255, 255, 255, 235));
    face.setColorAt(1.0, QColor(255, 255, 255, 160));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(8, 8, 24, 24), 5, 5);
    p.setBrush(QColor(255, 255, 255, 255));
    p.drawRoundedRect(QRectF(11, 10, 18, 17), 4, 4);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Small controls

QImage checkBox(bool on)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    prepare(p);
    const QRectF r(1.5, 1.5, 13, 13);
    if (on) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0.0, kAccentLight);
        g.setColorAt(1.0, kAccent);
        p.setPen(QPen(QColor(0x00, 0x6E, 0x94), 1));
        p.setBrush(g);
        p.drawRoundedRect(r, 3.5, 3.5);
        QPainterPath tick;
        tick.moveTo(4.6, 8.3);
        tick.lineTo(7.0, 10.7);
        tick.lineTo(11.6, 5.6);
        p.setBrush(Qt::NoBrush);
        p.setPen(roundPen(QColor(255, 255, 255), 1.9));
        p.drawPath(tick);
    } else {
        p.setPen(QPen(QColor(0x4F, 0x57, 0x64), 1));
        p.setBrush(kPanel);
        p.drawRoundedRect(r, 3.5, 3.5);
        p.setPen(QPen(QColor(255, 255, 255, 14), 1));
        p.drawLine(QPointF(4, 3), QPointF(12, 3));
    }
    return img;
}

QImage radioButton(bool on)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    prepare(p);
    const QPointF c(8, 8);
    if (on) {
        p.setPen(QPen(kAccent, 1.6));
        p.setBrush(kPanel);
        p.drawEllipse(c, 6.4, 6.4);
        QRadialGradient g(c + QPointF(-1, -1), 4);
        g.setColorAt(0.0, kAccentLight);
        g.setColorAt(1.0, kAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, 3.4, 3.4);
    } else {
        p.setPen(QPen(QColor(0x4F, 0x57, 0x64), 1.2));
        p.setBrush(kPanel);
        p.drawEllipse(c, 6.4, 6.4);
    }
    return img;
}

QImage sliderThumb()
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    prepare(p);
    QPainterPath disc;
    disc.addEllipse(QPointF(8, 8.5), 6.5, 6.5);
    drawGlow(p, img.size(), disc, QColor(0, 0, 0, 150), 1, QPointF(0, 0.5));
    QLinearGradient g(QPointF(0, 2), QPointF(0, 14));
    g.setColorAt(0.0, QColor(0xF4, 0xF6, 0xF8));
    g.setColorAt(1.0, QColor(0xC9, 0xCE, 0xD5));
    p.setPen(QPen(kAccent, 2));
    p.setBrush(g);
    p.drawEllipse(QPointF(8, 8), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(8, 8), 2, 2);
    return img;
}

QImage comboArrow()
{
    QImage img = canvas(10, 6);
    QPainter p(&img);
    prepare(p);
    QPainterPath chevron;
    chevron.moveTo(1.2, 1.2);
    chevron.lineTo(5.0, 4.8);
    chevron.lineTo(8.8, 1.2);
    p.setPen(roundPen(QColor(0xB4, 0xBB, 0xC4), 1.6));
    p.drawPath(chevron);
    return img;
}

// Colour wheel: hue around, saturation growing outwards, a dark hub in the middle.
QImage paletteRing()
{
    const int S = 200;
    const double cx = S / 2.0;
    const double cy = S / 2.0;
    const double outer = 98.0;
    const double inner = 34.0;
    QImage img(S, S, QImage::Format_ARGB32);
    const int sub = 4;  // supersampling per axis, for clean edges
    for (int y = 0; y < S; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < S; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < sub; ++sy)
                for (int sx = 0; sx < sub; ++sx) {
                    const double px = x + (sx + 0.5) / sub - cx;
                    const double py = y + (sy + 0.5) / sub - cy;
                    const double d = std::hypot(px, py);
                    if (d > outer)
                        continue;
                    QColor c;
                    if (d < inner) {
                        c = kBackground;
                    } else if (d < inner + 2.5) {
                        c = QColor(0x0B, 0x0C, 0x0F);  // dark rim around the hub
                    } else {
                        double hue = std::atan2(-py, px) / (2 * kPi);
                        if (hue < 0)
                            hue += 1.0;
                        const double sat = std::clamp((d - inner - 2.5) / (outer - inner - 2.5), 0.0, 1.0);
                        c = QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(0.06 + 0.94 * sat), 1.0f);
                    }
                    r += c.redF();
                    g += c.greenF();
                    b += c.blueF();
                    a += 1.0;
                }
            const double n = sub * sub;
            if (a == 0) {
                row[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            row[x] = qRgba(clampByte(r / a * 255), clampByte(g / a * 255), clampByte(b / a * 255), clampByte(a / n * 255));
        }
    }
    QImage out = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    prepare(p);
    // A subtle inner bevel on the hub.
    QRadialGradient hub(QPointF(cx, cy - 6), inner);
    hub.setColorAt(0.0, QColor(0x26, 0x2B, 0x33));
    hub.setColorAt(1.0, kBackground);
    p.setPen(Qt::NoPen);
    p.setBrush(hub);
    p.drawEllipse(QPointF(cx, cy), inner - 0.5, inner - 0.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.drawEllipse(QPointF(cx, cy), outer - 0.5, outer - 0.5);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Backgrounds (800 x 572)

QImage backgroundDefault()
{
    const int W = 800;
    const int H = 572;
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    img.fill(kBackground);
    QPainter p(&img);
    prepare(p);
    QLinearGradient base(QPointF(0, 0), QPointF(W, H));
    base.setColorAt(0.0, QColor(0x1C, 0x1F, 0x26));
    base.setColorAt(0.5, kBackground);
    base.setColorAt(1.0, QColor(0x11, 0x13, 0x17));
    p.fillRect(img.rect(), base);

    // Faint diagonal hatching.
    p.setPen(QPen(QColor(255, 255, 255, 5), 1));
    for (int k = -H; k < W; k += 6)
        p.drawLine(QPointF(k, H), QPointF(k + H, 0));

    // A cool glow in the upper left and a hint of accent at the lower right.
    QRadialGradient glow(QPointF(150, -40), 480);
    glow.setColorAt(0.0, withAlpha(kAccent, 34));
    glow.setColorAt(1.0, withAlpha(kAccent, 0));
    p.fillRect(img.rect(), glow);
    QRadialGradient glow2(QPointF(W + 60, H + 80), 420);
    glow2.setColorAt(0.0, QColor(0x3A, 0x4C, 0x8C, 26));
    glow2.setColorAt(1.0, QColor(0x3A, 0x4C, 0x8C, 0));
    p.fillRect(img.rect(), glow2);

    // Vignette.
    QRadialGradient vig(QPointF(W / 2.0, H / 2.0), 560);
    vig.setColorAt(0.6, QColor(0, 0, 0, 0));
    vig.setColorAt(1.0, QColor(0, 0, 0, 70));
    p.fillRect(img.rect(), vig);
    p.end();
    addGrain(img, 1.6, 0x5EED0010u);
    return img;
}

QImage backgroundCarbon()
{
    const int W = 800;
    const int H = 572;
    // One 2 x 2 twill tile, drawn once and repeated.
    const int cell = 8;
    QImage tile(cell * 2, cell * 2, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(0x10, 0x12, 0x15));
    {
        QPainter tp(&tile);
        prepare(tp);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const QRectF r(i * cell + 0.5, j * cell + 0.5, cell - 1, cell - 1);
                const bool horizontal = (i + j) % 2 == 0;
                QLinearGradient g(horizontal ? r.topLeft() : r.topLeft(), horizontal ? r.bottomLeft() : r.topRight());
                g.setColorAt(0.0, QColor(0x23, 0x27, 0x2E));
                g.setColorAt(0.5, QColor(0x1A, 0x1D, 0x22));
                g.setColorAt(1.0, QColor(0x13, 0x15, 0x19));
                tp.setPen(Qt::NoPen);
                tp.setBrush(g);
                tp.drawRoundedRect(r, 1.5, 1.5);
            }
    }
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    prepare(p);
    p.fillRect(img.rect(), QBrush(tile));

    // Light falling from the top, and a deep shade towards the bottom.
    QLinearGradient light(QPointF(0, 0), QPointF(0, H));
    light.setColorAt(0.0, QColor(255, 255, 255, 10));
    light.setColorAt(0.4, QColor(0, 0, 0, 40));
    light.setColorAt(1.0, QColor(0, 0, 0, 130));
    p.fillRect(img.rect(), light);
    QRadialGradient sheen(QPointF(W * 0.7, -80), 520);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 22));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(img.rect(), sheen);
    QRadialGradient accent(QPointF(-40, H + 40), 400);
    accent.setColorAt(0.0, withAlpha(kAccent, 30));
    accent.setColorAt(1.0, withAlpha(kAccent, 0));
    p.fillRect(img.rect(), accent);
    p.end();
    addGrain(img, 1.2, 0x5EED0011u);
    return img;
}

QImage backgroundAurora()
{
    const int W = 800;
    const int H = 572;
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    prepare(p);
    QLinearGradient sky(QPointF(0, 0), QPointF(0, H));
    sky.setColorAt(0.0, QColor(0x12, 0x16, 0x1E));
    sky.setColorAt(1.0, QColor(0x0E, 0x10, 0x14));
    p.fillRect(img.rect(), sky);

    // Curtains: each column is a ray that is brightest at the curtain's lower edge and fades
    // upwards; the edge wanders in slow waves and the ray strength in finer ones.
    struct Band {
        QColor color;
        double base, amp, phase, height, strength;
    };
    const Band bands[] = {
        {QColor(0x2A, 0xD1, 0xB0), 205, 34, 0.4, 150, 0.50},
        {QColor(0x01, 0x99, 0xCB), 170, 42, 2.1, 130, 0.55},
        {QColor(0x78, 0x5A, 0xE0), 120, 30, 3.6, 110, 0.35},
    };
    QImage curtains = canvas(W, H);
    {
        QPainter cp(&curtains);
        cp.setRenderHint(QPainter::Antialiasing, false);
        Rng rng(0xA0A0u);
        double ray = 0.5;
        for (int x = 0; x < W; ++x) {
            ray = 0.82 * ray + 0.18 * rng.uniform();  // smoothed noise: curtain folds
            const double t = x / double(W);
            for (const Band& band : bands) {
                const double edge = band.base + band.amp * std::sin(t * 2.2 * kPi + band.phase)
                                    + 10 * std::sin(t * 9.0 * kPi + band.phase * 3);
                const double fade = 0.55 + 0.45 * std::sin(t * 3.1 * kPi + band.phase * 1.7);
                const double strength = band.strength * fade * (0.45 + 1.1 * ray);
                const double top = edge - band.height * (0.7 + 0.6 * ray);
                QLinearGradient g(QPointF(0, edge + 6), QPointF(0, top));
                g.setColorAt(0.0, withAlpha(band.color, 0));
                g.setColorAt(0.06, withAlpha(band.color, static_cast<int>(std::min(255.0, 255 * strength))));
                g.setColorAt(0.35, withAlpha(band.color, static_cast<int>(std::min(255.0, 120 * strength))));
                g.setColorAt(1.0, withAlpha(band.color, 0));
                cp.setPen(Qt::NoPen);
                cp.setBrush(g);
                cp.drawRect(QRectF(x, top, 1, edge + 6 - top));
            }
        }
    }
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setOpacity(0.5);
    p.drawImage(0, 0, blurred(curtains, 12));
    p.setOpacity(0.4);
    p.drawImage(0, 0, blurred(curtains, 2));
    p.setOpacity(1.0);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // A few stars in the dark upper band.
    Rng stars(0x57A125u);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 70; ++i) {
        const double x = stars.uniform() * W;
        const double y = stars.uniform() * H * 0.9;
        const double r = 0.4 + stars.uniform() * 0.7;
        p.setBrush(QColor(255, 255, 255, static_cast<int>(30 + stars.uniform() * 70)));
        p.drawEllipse(QPointF(x, y), r, r);
    }

    // Darken the lower part, where most controls are.
    QLinearGradient shade(QPointF(0, H * 0.35), QPointF(0, H));
    shade.setColorAt(0.0, QColor(0x0E, 0x10, 0x14, 0));
    shade.setColorAt(1.0, QColor(0x0E, 0x10, 0x14, 235));
    p.fillRect(img.rect(), shade);
    p.end();
    addGrain(img, 1.6, 0x5EED0012u);
    return img;
}

// A thumbnail of `source` (all of the image by default); a fine texture needs a closer crop to show.
QImage thumbnail(const QImage& full, const QRect& source = QRect())
{
    const int W = 96;
    const int H = 68;
    const QImage region = source.isNull() ? full : full.copy(source);
    QImage scaled = region.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage img = canvas(W, H);
    QPainter p(&img);
    prepare(p);
    const QPainterPath shape = roundedRect(QRectF(0, 0, W, H), 6);
    p.setClipPath(shape);
    p.drawImage(0, 0, scaled);
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 36), 1));
    p.drawPath(roundedRect(QRectF(0.5, 0.5, W - 1, H - 1), 5.5));
    return img;
}

// ---------------------------------------------------------------------------------------------
// About banner (760 x 160)

QImage aboutBanner()
{
    const int W = 760;
    const int H = 160;
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    prepare(p);
    QLinearGradient base(QPointF(0, 0), QPointF(W, H));
    base.setColorAt(0.0, QColor(0x14, 0x17, 0x1C));
    base.setColorAt(1.0, QColor(0x1C, 0x21, 0x2A));
    p.fillRect(img.rect(), base);

    // Flowing lines: a fan of thin curves that brighten towards the right.
    QImage lines = canvas(W, H);
    {
        QPainter lp(&lines);
        prepare(lp);
        for (int i = 0; i < 28; ++i) {
            const double f = i / 27.0;
            QPainterPath path;
            path.moveTo(-10, 150 - f * 40);
            path.cubicTo(220, 160 - f * 120, 420, 20 + f * 80, W + 10, 40 + f * 70);
            QLinearGradient g(QPointF(0, 0), QPointF(W, 0));
            g.setColorAt(0.0, withAlpha(kAccent, 0));
            g.setColorAt(0.55, withAlpha(mix(kAccent, kAccentLight, f), static_cast<int>(40 + 60 * (1 - f))));
            g.setColorAt(1.0, withAlpha(kAccentLight, 20));
            lp.setPen(QPen(QBrush(g), 1.0));
            lp.drawPath(path);
        }
    }
    p.drawImage(0, 0, blurred(lines, 4));
    p.drawImage(0, 0, lines);

    // Glow behind the mark on the right.
    QRadialGradient glow(QPointF(W - 130, H / 2.0), 150);
    glow.setColorAt(0.0, withAlpha(kAccent, 70));
    glow.setColorAt(1.0, withAlpha(kAccent, 0));
    p.fillRect(img.rect(), glow);

    QTransform t;
    t.translate(W - 130 - 48, H / 2.0 - 48);
    t.scale(0.96, 0.96);
    const QPainterPath mark = t.map(markPath());
    drawGlow(p, img.size(), mark, withAlpha(kAccent, 200), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(accentGradient(mark.boundingRect().topLeft(), mark.boundingRect().bottomRight()));
    p.drawPath(mark);

    // Left side kept calm for the title the window puts there.
    QLinearGradient calm(QPointF(0, 0), QPointF(W * 0.6, 0));
    calm.setColorAt(0.0, QColor(0x14, 0x17, 0x1C, 170));
    calm.setColorAt(1.0, QColor(0x14, 0x17, 0x1C, 0));
    p.fillRect(img.rect(), calm);
    // Hairline along the bottom.
    QLinearGradient hair(QPointF(0, 0), QPointF(W, 0));
    hair.setColorAt(0.0, withAlpha(kAccent, 0));
    hair.setColorAt(0.7, withAlpha(kAccent, 160));
    hair.setColorAt(1.0, withAlpha(kAccent, 0));
    p.fillRect(QRectF(0, H - 1.5, W, 1.5), hair);
    p.end();
    addGrain(img, 1.4, 0x5EED0020u);
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "tavrix_skingen");
        return 2;
    }
    g_outDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(g_outDir)) {
        std::fprintf(stderr, "tavrix_skingen: cannot create %s\n", argv[1]);
        return 1;
    }

    for (int size : {16, 32, 64, 256})
        save(appIcon(size), QStringLiteral("icon/tavrix_%1.png").arg(size));

    const struct {
        State state;
        const char* name;
    } states[] = {{State::Normal, "normal"}, {State::Hot, "hot"}, {State::Pushed, "pushed"}};
    for (const auto& s : states) {
        save(titleClose(s.state), QStringLiteral("title/close_%1.png").arg(QLatin1String(s.name)));
        save(titleMin(s.state), QStringLiteral("title/min_%1.png").arg(QLatin1String(s.name)));
        save(titleSkin(s.state), QStringLiteral("title/skin_%1.png").arg(QLatin1String(s.name)));
        save(titleMenu(s.state), QStringLiteral("title/menu_%1.png").arg(QLatin1String(s.name)));
    }

    for (bool selected : {false, true}) {
        const QString suffix = selected ? QStringLiteral("selected") : QStringLiteral("normal");
        save(tabMouse(selected), QStringLiteral("tabs/mouse_%1.png").arg(suffix));
        save(tabKeyboard(selected), QStringLiteral("tabs/keyboard_%1.png").arg(suffix));
        save(tabMousepad(selected), QStringLiteral("tabs/mousepad_%1.png").arg(suffix));
    }

    std::vector<QPointF> mousePoints;
    save(deviceMouse(mousePoints), QStringLiteral("devices/mouse.png"));
    savePoints(mousePoints, QStringLiteral("devices/mouse_points.txt"));
    std::vector<QPointF> padPoints;
    save(deviceMousepad(padPoints), QStringLiteral("devices/mousepad.png"));
    savePoints(padPoints, QStringLiteral("devices/mousepad_points.txt"));
    save(deviceKeyboard(), QStringLiteral("devices/keyboard.png"));

    const int rates[] = {125, 250, 500, 1000};
    for (int i = 0; i < 4; ++i)
        save(rateTrack(i + 1), QStringLiteral("velka/%1.png").arg(rates[i]));
    // Pointer-speed and double-click sliders: "velka/1.png" for position 0 … "velka/11.png" for 10.
    for (int i = 0; i <= 10; ++i)
        save(pointerTrack(i), QStringLiteral("velka/%1.png").arg(i + 1));

    save(lightPoint(), QStringLiteral("light/point.png"));
    save(lightKey(), QStringLiteral("light/key.png"));

    save(checkBox(false), QStringLiteral("ui/check_off.png"));
    save(checkBox(true), QStringLiteral("ui/check_on.png"));
    save(radioButton(false), QStringLiteral("ui/radio_off.png"));
    save(radioButton(true), QStringLiteral("ui/radio_on.png"));
    save(sliderThumb(), QStringLiteral("ui/slider_thumb.png"));
    save(comboArrow(), QStringLiteral("ui/combo_arrow.png"));
    save(paletteRing(), QStringLiteral("ui/palette_ring.png"));

    const QImage bgDefault = backgroundDefault();
    const QImage bgCarbon = backgroundCarbon();
    const QImage bgAurora = backgroundAurora();
    save(bgDefault, QStringLiteral("bg/default.png"));
    save(bgCarbon, QStringLiteral("bg/carbon.png"));
    save(bgAurora, QStringLiteral("bg/aurora.png"));
    save(thumbnail(bgDefault), QStringLiteral("bg/thumb_default.png"));
    save(thumbnail(bgCarbon, QRect(200, 0, 288, 204)), QStringLiteral("bg/thumb_carbon.png"));
    save(thumbnail(bgAurora), QStringLiteral("bg/thumb_aurora.png"));

    save(aboutBanner(), QStringLiteral("about/banner.png"));
    PaintLightPageImages(save);

    if (g_failures) {
        std::fprintf(stderr, "tavrix_skingen: %d file(s) could not be written\n", g_failures);
        return 1;
    }
    std::printf("tavrix_skingen: %d files written to %s\n", g_written, qPrintable(g_outDir));
    return 0;
}
