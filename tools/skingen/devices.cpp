// Device pictures: the mouse and the mousepad with the places of their light points, and the
// keyboard's base plate.
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "tools/skingen/paint.h"
#include "tools/skingen/painters.h"

namespace skingen {
namespace {

// ---------------------------------------------------------------------------------------------
// Mouse (top view, 220 x 300) with 20 light points: 8 down each side, 4 around the logo.

struct MouseShape {
    QPainterPath body;
    // Both edges are open paths running from front to rear; body joins them into one closed
    // outline.
    QPainterPath rightEdge;  // top centre to rear centre, right half
    QPainterPath leftEdge;   // mirror
};

MouseShape MakeMouseShape() {
    MouseShape m;
    QPainterPath right;
    right.moveTo(110, 8);
    right.cubicTo(146, 8, 166, 24, 168, 64);
    right.cubicTo(170, 104, 160, 136, 161, 168);
    right.cubicTo(162, 204, 177, 230, 173, 256);
    right.cubicTo(167, 286, 138, 292, 110, 292);
    m.rightEdge = right;
    // Mirrors about x = 110, as x becomes 220 - x: the right flank's 168 turns into 52. The right
    // edge must begin and end at x = 110, or the two halves would not meet.
    QTransform mirror(-1, 0, 0, 1, 220, 0);
    m.leftEdge = mirror.map(right);

    QPainterPath body = right;
    // The mirrored half also runs front to rear, so it is reversed to carry on from the rear
    // centre back to the front.
    body.connectPath(m.leftEdge.toReversed());
    body.closeSubpath();
    m.body = body;
    return m;
}

// The channels and the logo ring are kept together with the light points, so that DeviceMouse
// draws the diffusers where the points sit. In points, indices 0 to 7 are on the left side, 8 to
// 15 on the right and 16 to 19 round the logo.
struct MouseLights {
    QPainterPath rightChannel;
    QPainterPath leftChannel;
    QPointF logoCentre;
    double logoRadius;
    std::vector<QPointF> points;
};

MouseLights MakeMouseLights(const MouseShape& m) {
    MouseLights L;
    // The channel runs 9 px inside the edge, from the front of the flank to the rear.
    const QPainterPath inner = OffsetCurve(m.rightEdge, -9.0, 400);
    QPainterPath rc;
    bool started = false;
    for (int i = 0; i <= 400; ++i) {
        // pointAtPercent is not linear in distance where a path has curves, so percentAtLength
        // converts first and the 401 samples come out evenly spaced.
        const QPointF q = inner.pointAtPercent(inner.percentAtLength(inner.length() * i / 400));
        // Keeps the flank and drops the parts that bend towards the centre line. The y of the edge
        // never decreases on the way to the rear, so what remains is one unbroken run.
        if (q.y() < 74 || q.y() > 262) continue;
        // The first kept sample opens the path; a lineTo on an empty path would start from (0, 0).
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

    const std::vector<QPointF> leftPts = EvenPoints(L.leftChannel, 8, 0.0, 1.0, false);
    const std::vector<QPointF> rightPts = EvenPoints(L.rightChannel, 8, 0.0, 1.0, false);
    L.points.insert(L.points.end(), leftPts.begin(), leftPts.end());
    L.points.insert(L.points.end(), rightPts.begin(), rightPts.end());
    for (int i = 0; i < 4; ++i) {
        // With y pointing down, the angles -90, 0, 90 and 180 give top, right, bottom and left,
        // that is (110, 203), (129, 222), (110, 241) and (91, 222).
        const double ang = (-90.0 + 90.0 * i) * kPi / 180.0;
        L.points.push_back(L.logoCentre + QPointF(std::cos(ang), std::sin(ang)) * L.logoRadius);
    }
    return L;
}

}  // namespace

// Paints from back to front: shadow, shell, details clipped to the shell, wheel and button, then
// light channels, logo and rim. The returned points use the same 220 x 300 pixel coordinates as
// the picture, and both come from one shape, so changing its flank moves the side lights too.
DeviceArt DeviceMouse() {
    const int W = 220;
    const int H = 300;
    QImage img = Canvas(W, H);
    QPainter p(&img);
    Prepare(p);
    const MouseShape m = MakeMouseShape();
    const MouseLights L = MakeMouseLights(m);

    // Contact shadow.
    DrawGlow(p, img.size(), m.body, QColor(0, 0, 0, 150), 6, QPointF(0, 4));

    // Body: matte shell lit from the upper left.
    QRadialGradient shell(QPointF(96, 150), 170, QPointF(92, 120));
    shell.setColorAt(0.0, QColor(0x3A, 0x40, 0x4B));
    shell.setColorAt(0.55, QColor(0x2A, 0x2F, 0x38));
    shell.setColorAt(1.0, QColor(0x17, 0x1A, 0x1F));
    p.setPen(Qt::NoPen);
    p.setBrush(shell);
    p.drawPath(m.body);

    p.save();
    // Grips, button plate and sheen are drawn past the outline, up to the image border, and rely
    // on this clip to be trimmed to the shell.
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
        // Strongest on the outer side and clear 30 px further in. The left grip reaches inwards to
        // about x = 47, where the alpha is down to 23, so its curved border hardly shows; the
        // right side mirrors this with 220 - x.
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
        // Without this the second grip and the button plate would get an outline in the ridge
        // colour.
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
    // The split pauses from y = 36 to 86, exactly the height of the wheel well.
    split.moveTo(110, 86);
    split.lineTo(110, 116);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1.2));
    // A light copy shifted by 1.2 px goes under each dark line, so a thin lit edge stays visible
    // and the groove looks cut in.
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
    // The unit circle is scaled to 34 x 110 and then moved to (104, 185); in the other order the
    // offset would be scaled as well. Outside the ellipse the gradient is clear, so the full
    // rectangle drawn with it shows no edge.
    sheen.setTransform(QTransform::fromScale(34, 110) * QTransform::fromTranslate(104, 185));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRect(QRectF(0, 0, 220, 300));
    // Drops the clip and brings back the NoPen state saved before the grips, on which the wheel
    // well relies.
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
        // The 5 px diffuser over the 8 px groove leaves a dark border of 1.5 px on each side. The
        // highlight moves up and left on both channels, not mirrored, as the light comes from one
        // direction.
        p.setPen(RoundPen(QColor(0x0B, 0x0C, 0x0F), 8));
        p.drawPath(*ch);
        p.setPen(RoundPen(QColor(0x22, 0x27, 0x2F), 5));
        p.drawPath(*ch);
        p.setPen(RoundPen(QColor(255, 255, 255, 18), 1.2));
        p.drawPath(ch->translated(-0.5, -1.2));
    }

    // Logo ring and mark at the palm.
    p.setBrush(Qt::NoBrush);
    // The 7 and 4 px strokes are centred on the radius of 19 where the four logo points lie, so
    // the lights fall in the middle of the diffuser.
    p.setPen(QPen(QColor(0x0B, 0x0C, 0x0F), 7));
    p.drawEllipse(L.logoCentre, L.logoRadius, L.logoRadius);
    p.setPen(QPen(QColor(0x22, 0x27, 0x2F), 4));
    p.drawEllipse(L.logoCentre, L.logoRadius, L.logoRadius);
    QTransform t;
    // 12 is 0.24 * 50, so the mark's point (50, 50) lands on the logo centre. Offset and scale
    // have to change together.
    t.translate(L.logoCentre.x() - 12, L.logoCentre.y() - 12);
    t.scale(0.24, 0.24);
    const QPainterPath logo = t.map(MarkPath());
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

    AddGrain(img, 2.0, 0x5EED0001u);
    return {img, L.points};
}

// ---------------------------------------------------------------------------------------------
// Mousepad (560 x 180) with 15 light points around its rim.

DeviceArt DeviceMousepad() {
    const int W = 560;
    const int H = 180;
    QImage img = Canvas(W, H);
    QPainter p(&img);
    Prepare(p);
    const QRectF pad(8, 18, 544, 152);
    const double radius = 16;
    const QPainterPath padPath = RoundedRect(pad, radius);

    DrawGlow(p, img.size(), padPath, QColor(0, 0, 0, 160), 6, QPointF(0, 4));

    // Rim: a narrow diffuser band around the cloth.
    QLinearGradient rimFill(pad.topLeft(), pad.bottomLeft());
    rimFill.setColorAt(0.0, QColor(0x2C, 0x31, 0x3A));
    rimFill.setColorAt(1.0, QColor(0x1B, 0x1E, 0x24));
    p.setPen(Qt::NoPen);
    p.setBrush(rimFill);
    p.drawPath(padPath);

    const double rimWidth = 9;
    const QRectF cloth = pad.adjusted(rimWidth, rimWidth, -rimWidth, -rimWidth);
    // Concentric corners would need 16 - 9 = 7; the extra 2 make the cloth slightly rounder than
    // the rim.
    const QPainterPath clothPath = RoundedRect(cloth, radius - rimWidth + 2);
    // Light channel in the middle of the rim (unlit).
    const QRectF channelRect = pad.adjusted(rimWidth / 2, rimWidth / 2, -rimWidth / 2, -rimWidth / 2);
    // Taking half the rim width off the outer radius, 16 - 4.5 = 11.5, keeps the channel equally
    // far from the edge in the corners. The path for the light points uses the same rectangle and
    // radius, so the two must stay in step.
    const double channelRadius = radius - rimWidth / 2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x0D, 0x0F, 0x12), 5));
    p.drawPath(RoundedRect(channelRect, channelRadius));
    p.setPen(QPen(QColor(0x24, 0x29, 0x31), 2.6));
    p.drawPath(RoundedRect(channelRect, channelRadius));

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
    QPainterPath ring = RoundedRect(cloth.adjusted(-20, -20, 20, 20), radius + 10);
    // Only the frame outside the cloth is filled. Blurring spreads it inwards, and the clip to the
    // cloth hides the frame itself, leaving a soft shadow along the edge.
    ring = ring.subtracted(clothPath);
    QImage shade = Canvas(W, H);
    {
        QPainter sp(&shade);
        Prepare(sp);
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor(0, 0, 0, 170));
        sp.drawPath(ring);
    }
    p.drawImage(0, 0, Blurred(shade, 3));
    p.restore();

    // Hub at the top centre: the cable block of the pad.
    const QRectF hub(W / 2.0 - 46, 6, 92, 24);
    DrawGlow(p, img.size(), RoundedRect(hub, 8), QColor(0, 0, 0, 150), 3, QPointF(0, 2));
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
    p.drawPath(t.map(MarkPath()));

    // Rim highlight.
    p.setBrush(Qt::NoBrush);
    QLinearGradient rl(pad.topLeft(), pad.bottomLeft());
    rl.setColorAt(0.0, QColor(255, 255, 255, 55));
    rl.setColorAt(1.0, QColor(255, 255, 255, 10));
    p.setPen(QPen(QBrush(rl), 1));
    p.drawPath(RoundedRect(pad.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    p.end();

    // Points: evenly along the channel, clockwise from the right of the hub to its left.
    QPainterPath channel;
    const QRectF c = channelRect;
    const double r = channelRadius;
    // Half the hub, 46, plus 12 of clearance gives 58: the path starts at x = 338 and ends at 222,
    // which keeps the lights out from under the hub.
    const double hubGap = hub.width() / 2 + 12;
    channel.moveTo(W / 2.0 + hubGap, c.top());
    channel.lineTo(c.right() - r, c.top());
    // arcTo counts angles counterclockwise from three o'clock, so a sweep of -90 turns clockwise.
    // Each arc starts where the previous line ended; a mismatch would add a stray connecting line.
    channel.arcTo(QRectF(c.right() - 2 * r, c.top(), 2 * r, 2 * r), 90, -90);
    channel.lineTo(c.right(), c.bottom() - r);
    channel.arcTo(QRectF(c.right() - 2 * r, c.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    channel.lineTo(c.left() + r, c.bottom());
    channel.arcTo(QRectF(c.left(), c.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    channel.lineTo(c.left(), c.top() + r);
    channel.arcTo(QRectF(c.left(), c.top(), 2 * r, 2 * r), 180, -90);
    channel.lineTo(W / 2.0 - hubGap, c.top());
    AddGrain(img, 2.0, 0x5EED0002u);
    return {img, EvenPoints(channel, 15, 0.0, 1.0, true)};
}

// ---------------------------------------------------------------------------------------------
// Keyboard base plate (740 x 250): the case and the recessed deck the keys sit in.

DeviceArt DeviceKeyboard() {
    const int W = 740;
    const int H = 250;
    QImage img = Canvas(W, H);
    QPainter p(&img);
    Prepare(p);
    const QRectF body(6, 6, 728, 236);
    const QPainterPath bodyPath = RoundedRect(body, 14);
    DrawGlow(p, img.size(), bodyPath, QColor(0, 0, 0, 170), 5, QPointF(0, 4));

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
    // One line per pixel row from 6 to 241, centred at y + 0.5 so that the 1 px pen does not smear
    // over two rows.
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
    const QPainterPath deckPath = RoundedRect(deck, 8);
    QLinearGradient dg(deck.topLeft(), deck.bottomLeft());
    dg.setColorAt(0.0, QColor(0x0F, 0x11, 0x14));
    dg.setColorAt(1.0, QColor(0x15, 0x17, 0x1C));
    p.setBrush(dg);
    p.drawPath(deckPath);
    // Inner shadow from the top edge and a bright lip below.
    QImage shade = Canvas(W, H);
    {
        QPainter sp(&shade);
        Prepare(sp);
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor(0, 0, 0, 200));
        // The hole is moved down by 3 px, so a strip of shade reaches into the deck at the top,
        // while the bottom edge stays lighter after blurring.
        QPainterPath ring = RoundedRect(deck.adjusted(-30, -30, 30, 30), 20).subtracted(deckPath.translated(0, 3));
        sp.drawPath(ring);
    }
    p.save();
    p.setClipPath(deckPath);
    p.drawImage(0, 0, Blurred(shade, 3));
    // A faint grid of mounting dimples gives the bare plate some life.
    p.setPen(Qt::NoPen);
    for (double y = deck.top() + 14; y < deck.bottom() - 6; y += 16)
        for (double x = deck.left() + 14; x < deck.right() - 6; x += 16) {
            // The light dot sits 0.7 px lower and is drawn first, so a bright crescent remains
            // under the dark one and the dimple looks sunken.
            p.setBrush(QColor(255, 255, 255, 14));
            p.drawEllipse(QPointF(x, y + 0.7), 1.3, 1.3);
            p.setBrush(QColor(0, 0, 0, 110));
            p.drawEllipse(QPointF(x, y), 1.3, 1.3);
        }
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    // These outlines lie half a pixel outside the deck, so they come after restore() has lifted
    // the clip.
    p.drawPath(RoundedRect(deck.adjusted(-0.5, -0.5, 0.5, 0.5), 8.5).translated(0, 0.8));
    p.setPen(QPen(QColor(0x08, 0x09, 0x0B), 1));
    p.drawPath(RoundedRect(deck.adjusted(-0.5, -0.5, 0.5, 0.5), 8.5));

    // Case bevel.
    QLinearGradient rim(body.topLeft(), body.bottomLeft());
    rim.setColorAt(0.0, QColor(255, 255, 255, 80));
    rim.setColorAt(0.1, QColor(255, 255, 255, 20));
    rim.setColorAt(1.0, QColor(255, 255, 255, 10));
    p.setPen(QPen(QBrush(rim), 1));
    p.drawPath(RoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 13.5));
    p.end();
    AddGrain(img, 1.5, 0x5EED0003u);
    // The plate has no light points of its own, so the list stays empty.
    return {img, {}};
}

}  // namespace skingen
