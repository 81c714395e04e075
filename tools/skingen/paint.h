// The skin generator's palette and painting helpers: blur, grain, glows, paths and the mark.
#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <vector>

namespace skingen {

// Theme
inline const QColor kBackground(0x16, 0x18, 0x1D);
inline const QColor kPanel(0x1F, 0x23, 0x2B);
inline const QColor kAccent(0x01, 0x99, 0xCB);
inline const QColor kAccentLight(0x3C, 0xC8, 0xF2);
inline const QColor kAccentDeep(0x00, 0x5E, 0x80);
inline const QColor kText(0xE6, 0xE8, 0xEB);
inline const QColor kMuted(0x8B, 0x93, 0x9F);
inline const QColor kLine(0x3A, 0x40, 0x4B);

constexpr double kPi = 3.14159265358979323846;

QColor WithAlpha(QColor c, int alpha);
QColor Mix(const QColor& a, const QColor& b, double t);

// A transparent premultiplied image, and a painter set up for smooth drawing.
QImage Canvas(int w, int h);
void Prepare(QPainter& p);

// Small deterministic generator so that every run writes the same bytes.
struct Rng {
    std::uint32_t state;
    explicit Rng(std::uint32_t seed) : state(seed ? seed : 1u) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double uniform() { return (next() & 0xFFFFFFu) / double(0x1000000); }
};

std::uint8_t ClampByte(double v);
// Three passes of a box blur, close to a Gaussian of the same radius. Works on premultiplied data.
QImage Blurred(const QImage& src, int radius);
// Adds a little grain to opaque pixels: hides gradient banding and gives surfaces some texture.
void AddGrain(QImage& img, double amount, std::uint32_t seed, const QRectF& area = QRectF());
// Draws a blurred copy of a filled path: shadows and glows.
void DrawGlow(QPainter& p, const QSize& size, const QPainterPath& path, const QColor& color, int radius,
              const QPointF& offset = QPointF());
void DrawStrokeGlow(QPainter& p, const QSize& size, const QPainterPath& path, const QPen& pen, int radius);
// Lays a radial glow over `area`: `colour` at the centre, fading to nothing at `radius`.
void FillGlow(QPainter& p, const QRect& area, const QPointF& centre, double radius, const QColor& colour);

QPainterPath RoundedRect(const QRectF& r, double radius);
QPen RoundPen(const QColor& c, double width);
// Points spaced evenly by arc length along a path, between two fractions of its length.
std::vector<QPointF> EvenPoints(const QPainterPath& path, int count, double from, double to, bool centred);
// A curve moved sideways by `distance` (positive = to the left of the direction of travel).
QPainterPath OffsetCurve(const QPainterPath& path, double distance, int samples);

// The Tavrix mark: two swept wings over a blade, in a 100 x 100 box.
QPainterPath MarkPath();
QLinearGradient AccentGradient(const QPointF& a, const QPointF& b);

}  // namespace skingen
