// Backgrounds of the main window, their thumbnails and the about banner.
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "tools/skingen/paint.h"
#include "tools/skingen/painters.h"

namespace skingen {

// ---------------------------------------------------------------------------------------------
// Backgrounds (800 x 572)

QImage BackgroundDefault() {
    const int W = 800;
    const int H = 572;
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined memory, so it gets an opaque colour before anything is painted.
    img.fill(kBackground);
    QPainter p(&img);
    Prepare(p);
    QLinearGradient base(QPointF(0, 0), QPointF(W, H));
    base.setColorAt(0.0, QColor(0x1C, 0x1F, 0x26));
    base.setColorAt(0.5, kBackground);
    base.setColorAt(1.0, QColor(0x11, 0x13, 0x17));
    p.fillRect(img.rect(), base);

    // Faint diagonal hatching.
    p.setPen(QPen(QColor(255, 255, 255, 5), 1));
    // Each line climbs at 45 degrees from (k, H) to (k + H, 0). With k starting at -H the first
    // line ends in the corner (0, 0); starting at 0 would leave the upper left triangle bare.
    for (int k = -H; k < W; k += 6) p.drawLine(QPointF(k, H), QPointF(k + H, 0));

    // A cool glow in the upper left and a hint of accent at the lower right.
    FillGlow(p, img.rect(), QPointF(150, -40), 480, WithAlpha(kAccent, 34));
    FillGlow(p, img.rect(), QPointF(W + 60, H + 80), 420, QColor(0x3A, 0x4C, 0x8C, 26));

    // Vignette.
    QRadialGradient vig(QPointF(W / 2.0, H / 2.0), 560);
    // Clear up to 0.6 * 560 = 336 px from the centre. The corners are about 492 px away, 0.88 of
    // the radius, so they get an alpha near 49 and not the full 70; the middle of the top edge, at
    // 286 px, stays untouched.
    vig.setColorAt(0.6, QColor(0, 0, 0, 0));
    vig.setColorAt(1.0, QColor(0, 0, 0, 70));
    p.fillRect(img.rect(), vig);
    p.end();
    // Grain is laid over the finished picture, after the painter has released it, so that no later
    // fill covers it.
    AddGrain(img, 1.6, 0x5EED0010u);
    return img;
}

QImage BackgroundCarbon() {
    const int W = 800;
    const int H = 572;
    // One 2 x 2 twill tile, drawn once and repeated.
    const int cell = 8;
    QImage tile(cell * 2, cell * 2, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(0x10, 0x12, 0x15));
    {
        QPainter tp(&tile);
        Prepare(tp);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                // Half a pixel of inset on each side leaves a 1 px dark seam between neighbouring
                // cells, also where two tiles meet.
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
    Prepare(p);
    // The tile is opaque and covers every pixel, so the image needs no fill beforehand. The height
    // is no multiple of 16, so the bottom row of tiles is cut off after 12 px.
    p.fillRect(img.rect(), QBrush(tile));

    // Light falling from the top, and a deep shade towards the bottom.
    QLinearGradient light(QPointF(0, 0), QPointF(0, H));
    light.setColorAt(0.0, QColor(255, 255, 255, 10));
    light.setColorAt(0.4, QColor(0, 0, 0, 40));
    light.setColorAt(1.0, QColor(0, 0, 0, 130));
    p.fillRect(img.rect(), light);
    FillGlow(p, img.rect(), QPointF(W * 0.7, -80), 520, QColor(255, 255, 255, 22));
    FillGlow(p, img.rect(), QPointF(-40, H + 40), 400, WithAlpha(kAccent, 30));
    p.end();
    AddGrain(img, 1.2, 0x5EED0011u);
    return img;
}

QImage BackgroundAurora() {
    const int W = 800;
    const int H = 572;
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    Prepare(p);
    QLinearGradient sky(QPointF(0, 0), QPointF(0, H));
    sky.setColorAt(0.0, QColor(0x12, 0x16, 0x1E));
    sky.setColorAt(1.0, QColor(0x0E, 0x10, 0x14));
    p.fillRect(img.rect(), sky);

    // Curtains: each column is a ray that is brightest at the curtain's lower edge and fades
    // upwards; the edge wanders in slow waves and the ray strength in finer ones.
    struct Band {
        QColor color;
        // base is the mean y of the lower edge and amp its slow swing in pixels: the first band
        // wanders between 171 and 239, plus a ripple of 10 px. phase, in radians, is multiplied
        // differently for each wave to keep the bands out of step. height is the ray length at a
        // middling ray, and strength scales the alpha.
        double base, amp, phase, height, strength;
    };
    const Band bands[] = {
        {QColor(0x2A, 0xD1, 0xB0), 205, 34, 0.4, 150, 0.50},
        {QColor(0x01, 0x99, 0xCB), 170, 42, 2.1, 130, 0.55},
        {QColor(0x78, 0x5A, 0xE0), 120, 30, 3.6, 110, 0.35},
    };
    QImage curtains = Canvas(W, H);
    {
        QPainter cp(&curtains);
        cp.setRenderHint(QPainter::Antialiasing, false);
        Rng rng(0xA0A0u);
        double ray = 0.5;
        for (int x = 0; x < W; ++x) {
            // One value per column serves all three bands, so their folds line up. With 82 percent
            // of the previous value kept, an old one still counts for about 14 percent ten columns
            // later.
            ray = 0.82 * ray + 0.18 * rng.uniform();  // smoothed noise: curtain folds
            const double t = x / double(W);
            for (const Band& band : bands) {
                const double edge = band.base + band.amp * std::sin(t * 2.2 * kPi + band.phase) +
                                    10 * std::sin(t * 9.0 * kPi + band.phase * 3);
                const double fade = 0.55 + 0.45 * std::sin(t * 3.1 * kPi + band.phase * 1.7);
                const double strength = band.strength * fade * (0.45 + 1.1 * ray);
                const double top = edge - band.height * (0.7 + 0.6 * ray);
                // The gradient runs upwards from 6 px below the edge. At a length of 156 px the
                // peak at 0.06 sits about 9 px up, so the light swells over a few pixels instead
                // of starting with a hard line.
                QLinearGradient g(QPointF(0, edge + 6), QPointF(0, top));
                g.setColorAt(0.0, WithAlpha(band.color, 0));
                g.setColorAt(0.06, WithAlpha(band.color, static_cast<int>(std::min(255.0, 255 * strength))));
                g.setColorAt(0.35, WithAlpha(band.color, static_cast<int>(std::min(255.0, 120 * strength))));
                g.setColorAt(1.0, WithAlpha(band.color, 0));
                cp.setPen(Qt::NoPen);
                cp.setBrush(g);
                cp.drawRect(QRectF(x, top, 1, edge + 6 - top));
            }
        }
    }
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setOpacity(0.5);
    p.drawImage(0, 0, Blurred(curtains, 12));
    p.setOpacity(0.4);
    p.drawImage(0, 0, Blurred(curtains, 2));
    // Both settings must go back before the stars and the shade, since a dark colour added with
    // Plus would brighten the picture instead of darkening it.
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
    AddGrain(img, 1.6, 0x5EED0012u);
    return img;
}

QImage Thumbnail(const QImage& full, const QRect& source) {
    const int W = 96;
    const int H = 68;
    // A null rectangle selects the whole picture. The scaling ignores the aspect ratio: 800 x 572
    // is distorted by only about one percent, but a source of other proportions is visibly
    // squeezed.
    const QImage region = source.isNull() ? full : full.copy(source);
    QImage scaled = region.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage img = Canvas(W, H);
    QPainter p(&img);
    Prepare(p);
    const QPainterPath shape = RoundedRect(QRectF(0, 0, W, H), 6);
    p.setClipPath(shape);
    p.drawImage(0, 0, scaled);
    // Without the clip the border keeps its full width; inset by 0.5, its 1 px stroke falls on the
    // outermost pixels.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 36), 1));
    p.drawPath(RoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), 5.5));
    return img;
}

// ---------------------------------------------------------------------------------------------
// About banner (760 x 160)

QImage AboutBanner() {
    const int W = 760;
    const int H = 160;
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    Prepare(p);
    QLinearGradient base(QPointF(0, 0), QPointF(W, H));
    base.setColorAt(0.0, QColor(0x14, 0x17, 0x1C));
    base.setColorAt(1.0, QColor(0x1C, 0x21, 0x2A));
    p.fillRect(img.rect(), base);

    // Flowing lines: a fan of thin curves that brighten towards the right.
    QImage lines = Canvas(W, H);
    {
        QPainter lp(&lines);
        Prepare(lp);
        for (int i = 0; i < 28; ++i) {
            const double f = i / 27.0;
            QPainterPath path;
            // Start and end lie 10 px outside the picture so that no line tip shows. As f goes
            // from 0 to 1 the start rises from y = 150 to 110 while the end sinks from 40 to 110,
            // so the curves cross.
            path.moveTo(-10, 150 - f * 40);
            path.cubicTo(220, 160 - f * 120, 420, 20 + f * 80, W + 10, 40 + f * 70);
            QLinearGradient g(QPointF(0, 0), QPointF(W, 0));
            g.setColorAt(0.0, WithAlpha(kAccent, 0));
            g.setColorAt(0.55, WithAlpha(Mix(kAccent, kAccentLight, f), static_cast<int>(40 + 60 * (1 - f))));
            g.setColorAt(1.0, WithAlpha(kAccentLight, 20));
            lp.setPen(QPen(QBrush(g), 1.0));
            lp.drawPath(path);
        }
    }
    p.drawImage(0, 0, Blurred(lines, 4));
    p.drawImage(0, 0, lines);

    // Glow behind the mark on the right.
    FillGlow(p, img.rect(), QPointF(W - 130, H / 2.0), 150, WithAlpha(kAccent, 70));

    QTransform t;
    // Points are scaled first and then moved. As 48 is 0.96 * 50, the point (50, 50) of the mark
    // lands on the glow's centre (630, 80).
    t.translate(W - 130 - 48, H / 2.0 - 48);
    t.scale(0.96, 0.96);
    const QPainterPath mark = t.map(MarkPath());
    DrawGlow(p, img.size(), mark, WithAlpha(kAccent, 200), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(AccentGradient(mark.boundingRect().topLeft(), mark.boundingRect().bottomRight()));
    p.drawPath(mark);

    // Left side kept calm for the title the window puts there.
    QLinearGradient calm(QPointF(0, 0), QPointF(W * 0.6, 0));
    calm.setColorAt(0.0, QColor(0x14, 0x17, 0x1C, 170));
    // Past x = 456 the gradient holds alpha 0, so the mark centred at 630 keeps its colours.
    calm.setColorAt(1.0, QColor(0x14, 0x17, 0x1C, 0));
    p.fillRect(img.rect(), calm);
    // Hairline along the bottom.
    QLinearGradient hair(QPointF(0, 0), QPointF(W, 0));
    hair.setColorAt(0.0, WithAlpha(kAccent, 0));
    hair.setColorAt(0.7, WithAlpha(kAccent, 160));
    hair.setColorAt(1.0, WithAlpha(kAccent, 0));
    p.fillRect(QRectF(0, H - 1.5, W, 1.5), hair);
    p.end();
    AddGrain(img, 1.4, 0x5EED0020u);
    return img;
}

}  // namespace skingen
