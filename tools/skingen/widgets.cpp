// Widget images: the application icon, the title-bar buttons, the device tabs, the tracks of
// the stepped sliders, the light masks and the small controls.
#include <QBuffer>
#include <QConicalGradient>
#include <QPolygonF>
#include <QRadialGradient>
#include <QSvgGenerator>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "tools/skingen/paint.h"
#include "tools/skingen/painters.h"

namespace skingen {
namespace {

// Paints the small images of the interface, in most cases on a fresh transparent canvas with
// coordinates fixed for that image's size; the application icon instead derives its measures from
// the size asked for. Drawing order is the layering: glows and shadows first, then bodies, then
// highlights and glyphs. Title buttons put a glyph over a state-dependent base, tabs build their
// paths before stroking them, and one routine paints the icon for both bitmap and SVG. The colour
// wheel is computed pixel by pixel before a painter finishes it. Nothing is kept between calls.
void TitleButtonBase(QPainter& p, State st, bool danger) {
    const QRectF r(1, 1, 22, 22);
    // A normal button has no base, so its image stays transparent around the glyph.
    if (st == State::Normal) return;
    QColor fill;
    if (danger)
        fill = st == State::Hot ? QColor(0xE0, 0x3E, 0x4E) : QColor(0xB0, 0x2A, 0x38);
    else
        fill = st == State::Hot ? QColor(255, 255, 255, 26) : QColor(255, 255, 255, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 5, 5);
}

// A danger glyph turns white only in the states where TitleButtonBase puts red under it; at rest
// it shares the grey of the others.
QColor GlyphColor(State st, bool danger) {
    if (danger && st != State::Normal) return QColor(255, 255, 255, st == State::Pushed ? 220 : 255);
    switch (st) {
    case State::Normal: return QColor(0xA4, 0xAC, 0xB7);
    case State::Hot: return kText;
    case State::Pushed: return QColor(0xC4, 0xC9, 0xD0);
    }
    // The switch covers each enumerator; this return serves a value outside them.
    return kText;
}

// The glyph of each title-bar button, drawn on its base.
void DrawTitleGlyph(QPainter& p, TitleGlyph glyph, State st) {
    switch (glyph) {
    case TitleGlyph::Close:
        // The `true` has to agree with TitleButton, which passes danger to the base for Close
        // alone; otherwise the cross would not turn white on the red plate.
        p.setPen(RoundPen(GlyphColor(st, true), 1.6));
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
        return;
    case TitleGlyph::Minimise:
        p.setPen(RoundPen(GlyphColor(st, false), 1.6));
        p.drawLine(QPointF(7.5, 12.5), QPointF(16.5, 12.5));
        return;
    case TitleGlyph::Maximise:
        p.setPen(RoundPen(GlyphColor(st, false), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(7.5, 7.5, 9, 9), 1.5, 1.5);
        return;
    case TitleGlyph::Restore:
        // Two windows, the one behind showing at the top right.
        p.setPen(RoundPen(GlyphColor(st, false), 1.4));
        p.setBrush(Qt::NoBrush);
        // Only the top and right edges of the rear window are drawn, as an open line, because the
        // front window stands where the others would be.
        p.drawPolyline(QPolygonF({QPointF(9.5, 7.0), QPointF(17.0, 7.0), QPointF(17.0, 14.5)}));
        p.drawRoundedRect(QRectF(7.0, 9.5, 7.5, 7.5), 1.2, 1.2);
        return;
    case TitleGlyph::Help: {
        // A question mark.
        QPainterPath hook;
        hook.moveTo(9.4, 9.6);
        hook.cubicTo(9.4, 6.2, 15.0, 6.0, 15.0, 9.4);
        hook.cubicTo(15.0, 11.6, 12.2, 11.8, 12.2, 14.4);
        p.setPen(RoundPen(GlyphColor(st, false), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(GlyphColor(st, false));
        // The dot is filled rather than stroked, and shares x = 12.2 with the end of the hook so
        // that it sits straight below it.
        p.drawEllipse(QPointF(12.2, 17.4), 1.1, 1.1);
        return;
    }
    case TitleGlyph::Skin: {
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
        p.setPen(RoundPen(GlyphColor(st, false), 1.3));
        // The shirt is the one closed glyph here that takes a tint: none at rest, alpha 70 when
        // hot and a weaker 50 when pushed.
        p.setBrush(st == State::Normal ? Qt::NoBrush : QBrush(WithAlpha(kAccent, st == State::Hot ? 70 : 50)));
        p.drawPath(shirt);
        return;
    }
    case TitleGlyph::Menu:
        // Three bars: the menu of the program's commands.
        p.setPen(RoundPen(GlyphColor(st, false), 1.6));
        for (double y : {8.0, 12.0, 16.0}) p.drawLine(QPointF(7.5, y), QPointF(16.5, y));
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Device tab glyphs (48 x 48 line art)

void StrokeGlyph(QImage& img, const QPainterPath& path, bool selected, const QPainterPath& accentPath = {}) {
    QPainter p(&img);
    Prepare(p);
    const QColor ink = selected ? kAccentLight : kMuted;
    // The halos go down first so that the sharp lines lie on top. Their pens are wider than the
    // lines, 3.2 against 2.0 for the outline, which leaves colour showing at the sides after the
    // blur.
    if (selected) {
        DrawStrokeGlow(p, img.size(), path, RoundPen(WithAlpha(kAccent, 200), 3.2), 3);
        if (!accentPath.isEmpty())
            DrawStrokeGlow(p, img.size(), accentPath, RoundPen(WithAlpha(kAccentLight, 255), 3.0), 2);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(RoundPen(ink, 2.0));
    p.drawPath(path);
    if (!accentPath.isEmpty()) {
        // The accent is paler than the outline when selected and darker than it when not. Its pen
        // is slightly wider, so it covers the outline where they meet.
        p.setPen(RoundPen(selected ? QColor(0xB8, 0xEC, 0xFF) : QColor(0x6F, 0x78, 0x84), 2.2));
        p.drawPath(accentPath);
    }
}

// A tab glyph: its outline, and the detail drawn brighter on top of it.
struct GlyphPaths {
    QPainterPath outline;
    // May be left empty; StrokeGlyph then draws the outline alone.
    QPainterPath accent;
};

// Returns geometry only, without colours, so the same paths serve the selected and the normal tab.
GlyphPaths TabGlyphPaths(TabGlyph glyph) {
    GlyphPaths g;
    switch (glyph) {
    case TabGlyph::Mouse:
        g.outline.moveTo(24, 7);
        g.outline.cubicTo(31.5, 7, 35, 12.5, 35, 20);
        g.outline.lineTo(35, 29);
        g.outline.cubicTo(35, 36.5, 30.5, 41.5, 24, 41.5);
        g.outline.cubicTo(17.5, 41.5, 13, 36.5, 13, 29);
        g.outline.lineTo(13, 20);
        g.outline.cubicTo(13, 12.5, 16.5, 7, 24, 7);
        // The dividing line stops 0.4 short of the body's sides, so the round caps of the 2-wide
        // pen end at 12.4 and 35.6, within the outline's outer edges at 12 and 36.
        g.outline.moveTo(13.4, 21.5);
        g.outline.lineTo(34.6, 21.5);
        g.outline.moveTo(24, 7.5);
        g.outline.lineTo(24, 12.2);
        // The wheel.
        g.accent.moveTo(24, 14.2);
        g.accent.lineTo(24, 18);
        break;
    case TabGlyph::Keyboard:
        g.outline.addRoundedRect(QRectF(5, 13, 38, 23), 4, 4);
        // Two rows of key dots and a space bar.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 6; ++col) {
                // Six columns run from x = 11 to 37, centred on 24 like the frame, and the two
                // rows lie at y = 19.5 and 24.5.
                const double x = 11.0 + col * 5.2;
                const double y = 19.5 + row * 5.0;
                g.accent.moveTo(x, y);
                // The segment is almost without length; the round caps of StrokeGlyph's pen turn
                // it into a dot as wide as the pen. With flat caps it would all but vanish.
                g.accent.lineTo(x + 0.01, y);
            }
        g.accent.moveTo(16, 30);
        g.accent.lineTo(32, 30);
        break;
    case TabGlyph::Mousepad: {
        g.outline.addRoundedRect(QRectF(5, 12, 38, 25), 4.5, 4.5);
        // A small hub on the top edge.
        QPainterPath hub;
        // The hub is left open at the top, where the pad's own edge at y = 12 closes it.
        hub.moveTo(19, 12);
        hub.lineTo(19, 15.5);
        hub.lineTo(29, 15.5);
        hub.lineTo(29, 12);
        g.outline.addPath(hub);
        // The light strip.
        g.accent.moveTo(10, 32);
        g.accent.lineTo(38, 32);
        break;
    }
    }
    return g;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Application icon

namespace {

// Paints the icon at `size` pixels on any painter. The soft shadows are blurred pictures, so
// only a raster target (`raster`) gets them; the scalable icon is paths and gradients alone.
void PaintAppIcon(QPainter& p, int size, bool raster) {
    // Measures are fractions of the size, so one set of proportions serves every icon. At 256 the
    // inset is 10.24, the tile 235.52 wide and its corner radius about 51.8.
    const double s = size;
    // At 16 pixels and below the tile fills the whole image, the rim is dropped, the halo is
    // fainter and the mark larger, since fine detail has no room there.
    const bool tiny = size <= 16;
    const double inset = tiny ? 0.0 : s * 0.04;
    const QRectF tile(inset, inset, s - 2 * inset, s - 2 * inset);
    const double radius = tile.width() * 0.22;
    const QSize canvas(size, size);

    // The shadow is the tile moved down by 1.5% of the size, drawn before the tile so that only
    // its edge shows. At 256 that is 3.84 pixels down with a blur radius of 5; at 64 the radius is
    // 1.
    if (raster && size >= 64)
        DrawGlow(p, canvas, RoundedRect(tile.adjusted(0, s * 0.015, 0, s * 0.015), radius), QColor(0, 0, 0, 120),
                 std::max(1, size / 48));

    QLinearGradient bg(tile.topLeft(), tile.bottomRight());
    bg.setColorAt(0.0, QColor(0x2A, 0x30, 0x3B));
    bg.setColorAt(1.0, QColor(0x12, 0x14, 0x18));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawPath(RoundedRect(tile, radius));

    // A soft accent halo behind the mark.
    QRadialGradient halo(tile.center() + QPointF(0, -s * 0.04), s * 0.48);
    halo.setColorAt(0.0, WithAlpha(kAccent, tiny ? 40 : 70));
    halo.setColorAt(1.0, WithAlpha(kAccent, 0));
    // The halo fills the tile's own rounded shape, not a circle, so it cannot spill past the
    // corners.
    p.setBrush(halo);
    p.drawPath(RoundedRect(tile, radius));

    if (!tiny) {
        // Hairline rim, lit from above.
        QLinearGradient rim(tile.topLeft(), tile.bottomLeft());
        rim.setColorAt(0.0, QColor(255, 255, 255, 60));
        rim.setColorAt(0.5, QColor(255, 255, 255, 12));
        rim.setColorAt(1.0, QColor(255, 255, 255, 24));
        p.setBrush(Qt::NoBrush);
        // A scalable picture's strokes take plain colours only (Qt writes a gradient pen as
        // black), so there the rim is one faint white.
        const QBrush rimBrush = raster ? QBrush(rim) : QBrush(QColor(255, 255, 255, 36));
        p.setPen(QPen(rimBrush, std::max(1.0, s / 128.0)));
        // Half the stroke's width. Moving the path in by it puts the stroke's outer edge on the
        // tile's edge, and taking it off the radius keeps the corners concentric. The stroke is 2
        // wide at 256 and 1 at 128 or less.
        const double h = std::max(1.0, s / 128.0) / 2;
        p.drawPath(RoundedRect(tile.adjusted(h, h, -h, -h), radius - h));
    }

    // The mark, scaled into the tile; small sizes use a larger share of the tile.
    const double markSize = tile.width() * (tiny ? 1.02 : size <= 32 ? 0.9 : 0.78);
    QTransform t;
    // Qt applies the later call to the points first, so the mark is scaled from its 100-unit box
    // and then moved. In the other order the offset would be scaled as well. The last term lowers
    // the mark by 2% of its size.
    t.translate(tile.center().x() - markSize / 2, tile.center().y() - markSize / 2 + markSize * 0.02);
    t.scale(markSize / 100.0, markSize / 100.0);
    const QPainterPath mark = t.map(MarkPath());

    // The glow uses the mapped path, so it lines up with the mark filled below. Its radius grows
    // with the icon: 1 at 32, 3 at 64 and 12 at 256.
    if (raster && size >= 32) DrawGlow(p, canvas, mark, WithAlpha(kAccent, 190), std::max(1, size / 20));
    p.setPen(Qt::NoPen);
    // The gradient spans the mark's real bounds rather than its 100-unit box, so the lightest stop
    // falls on the mark's own top left corner.
    p.setBrush(AccentGradient(mark.boundingRect().topLeft(), mark.boundingRect().bottomRight()));
    p.drawPath(mark);
    if (size >= 64) {
        // A thin glossy edge along the top of the wings: the mark filled once more with a
        // gradient that fades out a few pixels down.
        QLinearGradient gloss(mark.boundingRect().topLeft(), mark.boundingRect().bottomLeft());
        gloss.setColorAt(0.0, QColor(255, 255, 255, 110));
        // At 256 the mark is about 127 high, so the gloss is gone after some 15 units. Below that
        // the gradient stays at its last stop, fully transparent.
        gloss.setColorAt(0.12, QColor(255, 255, 255, 0));
        p.setBrush(gloss);
        p.drawPath(mark);
    }
}

}  // namespace

QImage AppIcon(int size) {
    QImage img = Canvas(size, size);
    QPainter p(&img);
    Prepare(p);
    PaintAppIcon(p, size, true);
    return img;
}

QByteArray AppIconSvg() {
    constexpr int kSize = 256;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(QSize(kSize, kSize));
    // The view box equals the size, so the coordinates used by PaintAppIcon carry over one to one.
    svg.setViewBox(QRect(0, 0, kSize, kSize));
    svg.setTitle(QStringLiteral("Tavrix"));
    {
        // The generator completes the document when its painter ends, so this scope must close
        // before the buffer is read.
        QPainter p(&svg);
        Prepare(p);
        PaintAppIcon(p, kSize, false);
    }
    return out.data();
}

// ---------------------------------------------------------------------------------------------
// Title-bar buttons (24 x 24)

QImage TitleButton(TitleGlyph glyph, State state) {
    QImage img = Canvas(24, 24);
    QPainter p(&img);
    Prepare(p);
    // The base goes first, as the hot and pushed fills would otherwise cover the glyph.
    TitleButtonBase(p, state, glyph == TitleGlyph::Close);
    DrawTitleGlyph(p, glyph, state);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Device tabs (48 x 48 line art)

QImage Tab(TabGlyph glyph, bool selected) {
    QImage img = Canvas(48, 48);
    const GlyphPaths g = TabGlyphPaths(glyph);
    // StrokeGlyph opens its own painter on the image, so none may be active here: Qt allows one
    // painter at a time on an image.
    StrokeGlyph(img, g.outline, selected, g.accent);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Tracks of the stepped sliders (300 x 24)

QImage Track(const TrackStyle& style, int selected) {
    // Needs at least two stops, since the spacing divides by `stops` - 1, and `selected` within 0
    // to `stops` - 1. The layers go down as groove, fill, plain stops and knob, so the knob covers
    // the end of the fill.
    const int W = 300;
    const int H = 24;
    QImage img = Canvas(W, H);
    QPainter p(&img);
    Prepare(p);
    const double y = H / 2.0;
    // The margin keeps the knob whole at the end stops: kRateTrack's knob reaches 8.5 from its
    // centre, dark edge included.
    const double x0 = 12;
    const double x1 = W - 12;
    // Four stops fall at x = 12, 104, 196 and 288; eleven stops stand 27.6 apart.
    auto stopX = [&](int i) { return x0 + (x1 - x0) * i / double(style.stops - 1); };

    // Track: recessed groove, filled with accent up to the selection.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0E, 0x10, 0x13));
    p.drawRoundedRect(QRectF(x0 - 2, y - 3, x1 - x0 + 4, 6), 3, 3);
    p.setBrush(QColor(0x2E, 0x33, 0x3D));
    p.drawRoundedRect(QRectF(x0, y - 2, x1 - x0, 4), 2, 2);
    const double sx = stopX(selected);
    // At the first stop the fill would have no width, so both it and its glow are left out.
    if (selected > 0) {
        const QRectF fill(x0, y - 2, sx - x0, 4);
        DrawGlow(p, img.size(), RoundedRect(fill, 2), WithAlpha(kAccent, 150), 3);
        // The gradient ends at the knob rather than at the track's end, so the full accent colour
        // is reached at the selection wherever it stands.
        QLinearGradient g(QPointF(x0, 0), QPointF(sx, 0));
        g.setColorAt(0.0, kAccentDeep);
        g.setColorAt(1.0, kAccent);
        p.setBrush(g);
        p.drawRoundedRect(fill, 2, 2);
    }

    for (int i = 0; i < style.stops; ++i) {
        if (i == selected) continue;
        const QPointF c(stopX(i), y);
        const bool passed = i < selected;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0E, 0x10, 0x13));
        // The dark disc is wider than the stop, which leaves a ring between stop and groove, 1.5
        // pixels for kRateTrack.
        p.drawEllipse(c, style.dotShadow, style.dotShadow);
        p.setBrush(passed ? kAccent : kLine);
        p.drawEllipse(c, style.dot, style.dot);
        p.setBrush(passed ? kAccentLight : QColor(0x55, 0x5C, 0x68));
        p.drawEllipse(c, style.dotCore, style.dotCore);
    }

    // Selected stop: a glowing ring knob.
    const double k = style.knob;
    const QPointF c(sx, y);
    QPainterPath knob;
    knob.addEllipse(c, k, k);
    DrawGlow(p, img.size(), knob, WithAlpha(kAccent, 210), 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0E, 0x10, 0x13));
    // The dark disc reaches half a pixel beyond the knob's nominal radius and the coloured one
    // stops half a pixel short, so a one-pixel dark edge separates the knob from its glow.
    p.drawEllipse(c, k + 0.5, k + 0.5);
    QLinearGradient kg(c + QPointF(0, -k), c + QPointF(0, k));
    kg.setColorAt(0.0, kAccentLight);
    kg.setColorAt(1.0, kAccent);
    p.setBrush(kg);
    p.drawEllipse(c, k - 0.5, k - 0.5);
    p.setBrush(kText);
    p.drawEllipse(c, style.knobCore, style.knobCore);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Light masks (white, to be tinted by the program)

QImage LightPoint() {
    QImage img = Canvas(24, 24);
    QPainter p(&img);
    Prepare(p);
    // Only alpha varies and the colour stays white, so a tint keeps the same falloff. Alpha has
    // dropped to 120 at 5.4 pixels from the centre and reaches zero at the image's edge, leaving
    // no visible border.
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

QImage LightKey() {
    const int S = 40;
    // The glow has a layer of its own because Blurred softens a whole image; the cap is painted on
    // the result afterwards and stays sharp.
    QImage glow = Canvas(S, S);
    {
        QPainter p(&glow);
        Prepare(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRoundedRect(QRectF(7, 7, 26, 26), 6, 6);
    }
    QImage img = Blurred(glow, 3);
    QPainter p(&img);
    Prepare(p);
    // The key cap: a brighter rounded face with a soft top highlight.
    QLinearGradient face(QPointF(0, 8), QPointF(0, 32));
    face.setColorAt(0.0, QColor(255, 255, 255, 235));
    face.setColorAt(1.0, QColor(255, 255, 255, 160));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(8, 8, 24, 24), 5, 5);
    p.setBrush(QColor(255, 255, 255, 255));
    // The solid area lies 2 below the face's top but 5 above its bottom, so the dimmer end of the
    // face shows as a shaded lower edge.
    p.drawRoundedRect(QRectF(11, 10, 18, 17), 4, 4);
    return img;
}

// ---------------------------------------------------------------------------------------------
// The report-rate buttons of the reduced variant (69 x 28): a rounded plate, lit when hot and
// sunk with an accent rim when pushed.

QImage RateButton(State state) {
    QImage img = Canvas(69, 28);
    QPainter p(&img);
    Prepare(p);
    // The half-pixel offset lets the one-pixel pen cover whole pixels, 0 to 69 across and 0 to 28
    // down, instead of smearing over two.
    const QRectF r(0.5, 0.5, 68, 27);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    const QColor top = state == State::Hot ? QColor(0x3A, 0x41, 0x4E) : QColor(0x2E, 0x34, 0x3F);
    const QColor bottom = state == State::Pushed ? QColor(0x1A, 0x1E, 0x25) : QColor(0x25, 0x2A, 0x33);
    // Pushing swaps the gradient's ends: the dark shade moves to the top and the light one to the
    // bottom, which makes the plate look sunk.
    g.setColorAt(0.0, state == State::Pushed ? bottom : top);
    g.setColorAt(1.0, state == State::Pushed ? top : bottom);
    p.setPen(QPen(state == State::Normal ? kLine : kAccent, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 6, 6);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Small controls

QImage CheckBox(bool on) {
    QImage img = Canvas(16, 16);
    QPainter p(&img);
    Prepare(p);
    // Both states use this rectangle, so the box does not shift when it is toggled.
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
        // The brush still holds the box's gradient, and filling an open path closes it implicitly,
        // so without this the tick would get a filled triangle.
        p.setBrush(Qt::NoBrush);
        p.setPen(RoundPen(QColor(255, 255, 255), 1.9));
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

QImage RadioButton(bool on) {
    QImage img = Canvas(16, 16);
    QPainter p(&img);
    Prepare(p);
    const QPointF c(8, 8);
    if (on) {
        // The ring's outer edge is at 6.4 + 0.8 = 7.2 from the centre, inside the 8 available; the
        // thinner unselected ring ends at 7.0.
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

QImage SliderThumb() {
    QImage img = Canvas(16, 16);
    QPainter p(&img);
    Prepare(p);
    QPainterPath disc;
    disc.addEllipse(QPointF(8, 8.5), 6.5, 6.5);
    // The disc's centre is already half a pixel low and the offset adds another half, so the
    // shadow sits one pixel below the thumb.
    DrawGlow(p, img.size(), disc, QColor(0, 0, 0, 150), 1, QPointF(0, 0.5));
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

QImage ComboArrow() {
    QImage img = Canvas(10, 6);
    QPainter p(&img);
    Prepare(p);
    QPainterPath chevron;
    chevron.moveTo(1.2, 1.2);
    chevron.lineTo(5.0, 4.8);
    chevron.lineTo(8.8, 1.2);
    p.setPen(RoundPen(QColor(0xB4, 0xBB, 0xC4), 1.6));
    // No brush has been set and a new painter has none, so the open chevron is stroked without
    // being filled.
    p.drawPath(chevron);
    return img;
}

// Colour wheel: hue around, saturation growing outwards, a dark hub in the middle.
QImage PaletteRing() {
    const int S = 200;
    const double cx = S / 2.0;
    const double cy = S / 2.0;
    const double outer = 98.0;
    const double inner = 34.0;
    // Straight alpha, because the loop stores colour and coverage separately; the image is
    // converted to premultiplied form before painting on it.
    QImage img(S, S, QImage::Format_ARGB32);
    const int sub = 4;  // supersampling per axis, for clean edges
    for (int y = 0; y < S; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < S; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < sub; ++sy)
                for (int sx = 0; sx < sub; ++sx) {
                    // The 16 samples of a pixel sit at offsets 0.125, 0.375, 0.625 and 0.875 on
                    // each axis, measured from the wheel's centre.
                    const double px = x + (sx + 0.5) / sub - cx;
                    const double py = y + (sy + 0.5) / sub - cy;
                    const double d = std::hypot(px, py);
                    if (d > outer) continue;
                    QColor c;
                    if (d < inner) {
                        c = kBackground;
                    } else if (d < inner + 2.5) {
                        c = QColor(0x0B, 0x0C, 0x0F);  // dark rim around the hub
                    } else {
                        // y is negated because image rows run downwards, so hue grows
                        // anticlockwise from red on the right; straight up gives 0.25. atan2
                        // yields negative angles for the lower half, and adding 1 brings those
                        // into range.
                        double hue = std::atan2(-py, px) / (2 * kPi);
                        if (hue < 0) hue += 1.0;
                        // Saturation runs from the rim's outer edge at 36.5 to the wheel's edge at
                        // 98. Halfway, at 67.25, `sat` is 0.5 and the colour's saturation 0.53.
                        const double sat = std::clamp((d - inner - 2.5) / (outer - inner - 2.5), 0.0, 1.0);
                        c = QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(0.06 + 0.94 * sat), 1.0f);
                    }
                    r += c.redF();
                    g += c.greenF();
                    b += c.blueF();
                    a += 1.0;
                }
            const double n = sub * sub;
            // A pixel without a covered sample is written as transparent here, since the averages
            // below divide by `a`.
            if (a == 0) {
                row[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            // Colour is averaged over the covered samples only, and coverage goes into alpha. With
            // 4 of 16 samples inside, the pixel keeps its full colour at alpha 64 and the edge
            // does not darken.
            row[x] = qRgba(ClampByte(r / a * 255), ClampByte(g / a * 255), ClampByte(b / a * 255),
                           ClampByte(a / n * 255));
        }
    }
    QImage out = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    Prepare(p);
    // A subtle inner bevel on the hub.
    QRadialGradient hub(QPointF(cx, cy - 6), inner);
    hub.setColorAt(0.0, QColor(0x26, 0x2B, 0x33));
    hub.setColorAt(1.0, kBackground);
    p.setPen(Qt::NoPen);
    p.setBrush(hub);
    // Half a pixel smaller than the hub, so the dark rim around it stays visible.
    p.drawEllipse(QPointF(cx, cy), inner - 0.5, inner - 0.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    // A one-pixel pen at radius 97.5 covers 97 to 98, just inside the wheel's edge.
    p.drawEllipse(QPointF(cx, cy), outer - 0.5, outer - 0.5);
    return out;
}

}  // namespace skingen
