// Skin images of the key pages: the mouse picture with its buttons, the button markers and
// name plates of the picture (normal and highlighted), and the marker of assigned keys.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QString>

#include <functional>

#include "tools/skingen/paint.h"

namespace skingen {
namespace {

const QColor kAccent(0x01, 0x99, 0xCB);
const QColor kAccentLight(0x4C, 0xC3, 0xEE);
const QColor kEdge(0x3A, 0x40, 0x4B);
const QColor kPlate(0x23, 0x28, 0x31);
const QColor kPlateOver(0x2A, 0x31, 0x40);
const QColor kBorder(0x2F, 0x36, 0x42);

// Top view of the mouse, 136 x 232: the two main buttons split down the middle, the wheel,
// the two sensitivity buttons behind it and the two side buttons on the left flank.
QImage MouseKeys() {
    QImage img = Canvas(136, 232);
    QPainter p(&img);
    Prepare(p);
    QPainterPath right;
    right.moveTo(68, 4);
    right.cubicTo(98, 4, 114, 18, 116, 52);
    right.cubicTo(118, 86, 110, 112, 111, 138);
    right.cubicTo(112, 168, 124, 190, 121, 210);
    right.cubicTo(116, 228, 92, 229, 68, 229);
    QPainterPath body = right;
    body.connectPath(QTransform(-1, 0, 0, 1, 136, 0).map(right).toReversed());
    body.closeSubpath();

    QLinearGradient shell(QPointF(0, 0), QPointF(136, 232));
    shell.setColorAt(0.0, QColor(0x33, 0x39, 0x44));
    shell.setColorAt(1.0, QColor(0x17, 0x1A, 0x20));
    p.setPen(QPen(kEdge, 1.5));
    p.setBrush(shell);
    p.drawPath(body);

    // The main buttons end in a soft arc behind the wheel.
    QPainterPath split;
    split.moveTo(68, 5);
    split.lineTo(68, 22);
    split.moveTo(68, 60);
    split.lineTo(68, 66);
    split.moveTo(22, 104);
    split.cubicTo(40, 114, 96, 114, 114, 104);
    p.setPen(QPen(QColor(0x0F, 0x11, 0x15), 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(split);

    // Wheel with its ribs.
    QLinearGradient wheel(QPointF(62, 0), QPointF(74, 0));
    wheel.setColorAt(0.0, QColor(0x1B, 0x1E, 0x24));
    wheel.setColorAt(0.5, QColor(0x4A, 0x51, 0x5E));
    wheel.setColorAt(1.0, QColor(0x1B, 0x1E, 0x24));
    p.setPen(QPen(QColor(0x0F, 0x11, 0x15), 1.0));
    p.setBrush(wheel);
    p.drawRoundedRect(QRectF(62, 22, 12, 38), 5, 5);
    p.setPen(QPen(QColor(0x22, 0x26, 0x2D), 1.0));
    for (int y = 27; y < 58; y += 4) p.drawLine(QPointF(64, y), QPointF(72, y));

    // Sensitivity buttons.
    p.setPen(QPen(QColor(0x0F, 0x11, 0x15), 1.0));
    p.setBrush(QColor(0x2A, 0x2F, 0x38));
    p.drawRoundedRect(QRectF(63, 74, 10, 14), 3, 3);
    p.drawRoundedRect(QRectF(63, 98, 10, 14), 3, 3);

    // Side buttons along the left flank.
    p.setBrush(QColor(0x2A, 0x2F, 0x38));
    p.drawRoundedRect(QRectF(10, 114, 9, 26), 4, 4);
    p.drawRoundedRect(QRectF(10, 146, 9, 26), 4, 4);

    // A thin light line along the rear, as the real mouse shows it.
    QPainterPath rear;
    rear.moveTo(36, 212);
    rear.cubicTo(52, 222, 84, 222, 100, 212);
    p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 150), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(rear);
    return img;
}

// Left side view of the mouse, 136 x 232, nose up: the low front under the main buttons, the
// hump under the palm, the two side buttons on the flank and the cable leaving the nose.
QImage MouseSide() {
    QImage img = Canvas(136, 232);
    QPainter p(&img);
    Prepare(p);
    QPainterPath body;
    body.moveTo(92, 12);
    body.cubicTo(104, 12, 110, 22, 110, 40);
    body.lineTo(110, 200);
    body.cubicTo(110, 218, 100, 226, 84, 226);
    body.cubicTo(58, 226, 34, 208, 28, 176);
    body.cubicTo(22, 146, 24, 110, 40, 70);
    body.cubicTo(54, 34, 72, 12, 92, 12);
    body.closeSubpath();
    QLinearGradient shell(QPointF(20, 0), QPointF(116, 0));
    shell.setColorAt(0.0, QColor(0x33, 0x39, 0x44));
    shell.setColorAt(1.0, QColor(0x17, 0x1A, 0x20));
    p.setPen(QPen(kEdge, 1.5));
    p.setBrush(shell);
    p.drawPath(body);

    // The foot the mouse glides on, along the right edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0F, 0x11, 0x15));
    p.drawRoundedRect(QRectF(106, 24, 5, 192), 2.5, 2.5);

    // Where the main buttons end, and the two side buttons.
    p.setPen(QPen(QColor(0x0F, 0x11, 0x15), 2.0));
    p.setBrush(Qt::NoBrush);
    QPainterPath split;
    split.moveTo(46, 104);
    split.cubicTo(64, 100, 86, 100, 104, 106);
    p.drawPath(split);
    p.setPen(QPen(QColor(0x0F, 0x11, 0x15), 1.0));
    p.setBrush(QColor(0x2A, 0x2F, 0x38));
    p.drawRoundedRect(QRectF(44, 114, 34, 11), 5, 5);
    p.drawRoundedRect(QRectF(44, 132, 34, 11), 5, 5);

    // The cable from the nose.
    p.setPen(QPen(QColor(0x2A, 0x2F, 0x38), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(96, 12), QPointF(98, 0));

    // The light line along the rear.
    QPainterPath rear;
    rear.moveTo(40, 196);
    rear.cubicTo(52, 214, 70, 222, 88, 222);
    p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 150), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(rear);
    return img;
}

// A button's marker on the picture: a ring, filled and glowing while the button is pointed at.
QImage Marker(bool over) {
    QImage img = Canvas(18, 18);
    QPainter p(&img);
    Prepare(p);
    if (over) {
        QRadialGradient glow(QPointF(9, 9), 9);
        glow.setColorAt(0.0, QColor(kAccentLight.red(), kAccentLight.green(), kAccentLight.blue(), 200));
        glow.setColorAt(1.0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QRectF(0, 0, 18, 18));
        p.setBrush(kAccentLight);
        p.drawEllipse(QRectF(5, 5, 8, 8));
        return img;
    }
    p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 190), 1.6));
    p.setBrush(QColor(0x16, 0x18, 0x1D, 220));
    p.drawEllipse(QRectF(4, 4, 10, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(7.5, 7.5, 3, 3));
    return img;
}

// The plate behind a button's name; its edge lights up while the button is pointed at.
QImage Plate(bool over) {
    QImage img = Canvas(75, 24);
    QPainter p(&img);
    Prepare(p);
    p.setPen(QPen(over ? kAccent : kBorder, 1.0));
    p.setBrush(over ? kPlateOver : kPlate);
    p.drawRoundedRect(QRectF(0.5, 0.5, 74, 23), 11.5, 11.5);
    return img;
}

// Marks a key that carries an assignment: a small accent corner at the top right.
QImage KeySetMarker() {
    QImage img = Canvas(32, 32);
    QPainter p(&img);
    Prepare(p);
    QPainterPath corner;
    corner.moveTo(22, 1);
    corner.lineTo(29, 1);
    corner.quadTo(31, 1, 31, 3);
    corner.lineTo(31, 10);
    corner.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kAccentLight);
    p.drawPath(corner);
    return img;
}

}  // namespace

void PaintKeyPageImages(const std::function<void(const QImage&, const QString&)>& save) {
    save(MouseKeys(), QStringLiteral("velka/mouse_keys.png"));
    save(MouseSide(), QStringLiteral("velka/mouse_side.png"));
    for (int n = 1; n <= 7; ++n) {
        save(Marker(false), QStringLiteral("velka/btn_%1.png").arg(n));
        save(Marker(true), QStringLiteral("velka/btn_%1_0.png").arg(n));
    }
    for (int n = 1; n <= 6; ++n) {
        save(Plate(false), QStringLiteral("velka/F-%1-normal.png").arg(n));
        save(Plate(true), QStringLiteral("velka/F-%1-over.png").arg(n));
    }
    save(KeySetMarker(), QStringLiteral("ui/key_set.png"));
}

}  // namespace skingen
