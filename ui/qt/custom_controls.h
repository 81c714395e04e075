// The program's own controls: a key button with a tinted light image, a circular progress,
// a pie/bar chart and a host for a native child window.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <utility>
#include <vector>

#include "ui/qt/qt_controls.h"

namespace tavrix::ui::qt {

class CDeviceKeyButtonUI : public ButtonUI {
public:
    explicit CDeviceKeyButtonUI(QWidget* parent);
    void SetKeySetImageHidden(bool hidden) override;
    bool KeySetImageHidden() const { return m_keySetHidden; }
    bool SetAttribute(const QString& name, const QString& value) override;
    bool PaintsItself() const override { return !NormalImage().isEmpty(); }
    void PaintSelf(QPainter& painter) override;
    Look BaseLook() override;
    bool ShowsBase() const override;
    void PaintBase(QPainter& painter) override;
    void PaintLight(QPainter& painter) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void SetWidgetText(const QString& text) override;

private:
    // A key of a skin with a key-cap image is drawn from pictures kept between paints (a
    // light preview repaints its keys many times a second): the cap of each state, the
    // tinted light, and the legend on top.
    struct CapCache {
        QImage image;  // premultiplied, at the key's size and pixel ratio: drawn as it is
        QSize size;
        qreal ratio = 0;
        QString name;
    };
    // The cap of the key's present state (pointer over it, pressed) and its face.
    void PaintCap(QPainter& painter, bool normal);
    const QImage& Cap(const QString& image, CapCache& cache);
    // The legend cropped to the pixels it covers (a key's legend covers a tenth of the key);
    // `m_legendAt` is where the crop sits in the key. Null when there is nothing to draw.
    const QImage& Legend();

    QString m_keySetImage;
    bool m_keySetHidden = true;
    CapCache m_capNormal, m_capHot, m_capPushed;
    QImage m_legend;
    QPointF m_legendAt;
    QSize m_legendKeySize;    // the key's size the legend was made for
    qreal m_legendRatio = 0;  // ... and the pixel ratio
    bool m_legendEnabled = true;
    bool m_legendStale = true;
    // The key-set marker scaled once to the key (at its pixel ratio).
    const QImage& KeySetMarker();
    CapCache m_keySetMarker;
};

class CCircleProgressUI : public ProgressUI {
public:
    explicit CCircleProgressUI(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The 18 colours slices take in turn.
extern const QColor kPieColours[18];

class CChartViewUI : public QWidget, public ControlBase {
public:
    explicit CChartViewUI(QWidget* parent);
    // Appends (position -1) or inserts at a position not above the item count.
    bool AddChartItem(std::string_view name, double value, int position) override;
    bool SetAttribute(const QString& name, const QString& value) override;
    size_t ItemCountForTest() const { return m_items.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintPie(QPainter& painter);
    void PaintBars(QPainter& painter);

    std::vector<std::pair<QString, double>> m_items;
    int m_view = 0;  // 0 pie, 1 bar
    QString m_shadowImage;
    int m_shadowHeight = 0;
    QString m_pillarImage;
    int m_pillarWidth = 0;
    bool m_showText = true;
    bool m_showHtml = false;
    int m_font = -1;
};

// Hosts a native widget in the control's place, following its visibility and geometry.
class CWndUI : public QWidget, public ControlBase {
public:
    explicit CWndUI(QWidget* parent);
    void Attach(QWidget* native);
    QWidget* Attached() const { return m_native; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Follow();
    QPointer<QWidget> m_native;
};

// Registers the four classes with the toolkit by class name and by their short tag names.
void RegisterCustomControls();

}  // namespace tavrix::ui::qt
