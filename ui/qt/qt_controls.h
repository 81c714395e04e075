// The controls of the toolkit on Qt Widgets: one QWidget subclass per control kind, each
// also implementing the toolkit's Control interface.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/ui.h"

namespace tavrix::ui::qt {

class QtWindow;

QColor ToQColor(Argb argb);
Argb ToArgb(const QColor& colour);
// "#AARRGGBB", "#RRGGBB", "0xAARRGGBB" or "AARRGGBB"; false when it is none of them.
bool ParseColour(const QString& text, Argb& out);

// What every control keeps besides its widget: name, language keys, style attributes.
class ControlBase : public Control {
public:
    ControlBase(QWidget* widget, ControlKind kind);

    const std::string& Name() const override { return m_name; }
    ControlKind Kind() const override { return m_kind; }
    std::string Text() const override;
    void SetText(std::string_view text) override;
    void SetTextKey(std::string_view key) override;
    void SetToolTip(std::string_view text) override;
    bool Visible() const override;
    void SetVisible(bool visible) override;
    bool ShownOnScreen() const override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
    void SetFocus() override;
    Rect Position() const override;
    void SetPosition(const Rect& rect) override;
    Argb BkColor() const override { return m_bkColor; }
    void SetBkColor(Argb colour) override;
    void SetBkImage(std::string_view image) override;
    void SetUserData(std::string_view data) override { m_userData = data; }
    std::string UserData() const override { return m_userData; }
    void SetOverlayOn(bool on) override;
    void SetOverlayColor(Argb colour) override;
    void SetOverlayAlpha(int alpha) override;
    bool OverlayOn() const override { return m_overlayOn; }
    Argb OverlayColor() const override { return m_overlayColor; }
    int OverlayAlpha() const override { return m_overlayAlpha; }
    bool Checked() const override { return false; }
    void SetChecked(bool) override {}
    int ItemCount() const override { return 0; }
    int AddItem(std::string_view, std::string_view, std::string_view) override { return -1; }
    bool InsertItem(int, std::string_view, std::string_view) override { return false; }
    bool RemoveItem(int) override { return false; }
    void RemoveAllItems() override {}
    std::string ItemText(int) const override { return {}; }
    void SetItemText(int, std::string_view) override {}
    std::string ItemUserData(int) const override { return {}; }
    int SelectedIndex() const override { return -1; }
    bool SelectItem(int) override { return false; }
    int Minimum() const override { return 0; }
    int Maximum() const override { return 0; }
    int Value() const override { return 0; }
    void SetRange(int, int) override {}
    void SetValue(int) override {}
    int SelectedTab() const override { return -1; }
    bool SelectTab(int) override { return false; }
    Argb SelectedColor() const override { return 0; }
    void SelectColor(Argb) override {}
    void SetKeySetImageHidden(bool) override {}
    bool AddChartItem(std::string_view, double, int) override { return false; }
    void Invalidate() override;

    QWidget* Widget() const { return m_widget; }
    // A style attribute of the layout ("fontsize", "padding" …); empty when not given.
    QString StyleValue(const QString& key) const {
        const auto it = m_style.find(key);
        return it == m_style.end() ? QString() : it->second;
    }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& TextKey() const { return m_textKey; }
    const std::string& ToolTipKey() const { return m_toolTipKey; }
    void SetToolTipKey(std::string_view key);
    void SetWindow(QtWindow* window) { m_window = window; }
    QtWindow* OwnerWindow() const;

    // Applies one layout attribute; false for one this control does not know.
    virtual bool SetAttribute(const QString& name, const QString& value);
    // Rebuilds the style sheet from the style attributes. While its window is being built the
    // rules wait for the window, which sets those of all its controls in one sheet at the end.
    void ApplyStyle();
    // The control's style rules: those every control of its kind has (`base`, their selectors
    // limited to the type followed by `scope`) and its own (`own`, selected by its object name).
    void StyleRules(const QString& scope, QString& base, QString& own) const;
    // The style sheet that styles the control now: its own, or its part of the window's.
    QString StyleSheet() const;
    // For the window that gathers the rules: whether the control asked for a style since, and
    // that its rules are now in the window's sheet.
    bool TakeStylePending() { return std::exchange(m_stylePending, false); }
    void SetStyledByWindow(bool on) { m_styledByWindow = on; }
    // Rules of the controls inside this one that it carries in its style sheet (a page of a
    // tab layout, styled when first shown), before its own.
    void HoldSheet(const QString& rules);
    // Whether the control draws itself from its own pictures (no style sheet needed).
    virtual bool PaintsItself() const { return false; }
    // Draws the control with the painter set to its own coordinates; how a light surface
    // (below) draws the lights it holds.
    virtual void PaintSelf(QPainter&) {}
    // A light surface keeps its background and the still part of each light it holds (a
    // key's cap and face) in one picture, and at each frame draws over it only what a preview
    // changes. `BaseLook` names that still part: the surface draws its picture again when
    // the name differs from the one it drew. A control that does not show its still part now
    // (a hovered or pressed key) is drawn whole, by `PaintSelf`.
    struct Look {
        qint64 image = 0;  // the picture's cache key
        Argb face = 0;
        bool operator==(const Look&) const = default;
    };
    virtual Look BaseLook() { return {}; }
    virtual bool ShowsBase() const { return true; }
    virtual void PaintBase(QPainter&) {}
    // What changes with the preview, drawn over the still part.
    virtual void PaintLight(QPainter& painter) { PaintSelf(painter); }
    // The light surface that draws this control, if any.
    void SetSurface(class ContainerUI* surface);
    // The pixel ratio the control's pictures are made at: the screen's, as the widget that
    // paints it last found it (asking the screen for each of a hundred keys in each frame
    // costs more than drawing them).
    void SetPaintRatio(qreal ratio) { m_paintRatio = ratio; }
    qreal PaintRatio() const { return m_paintRatio; }
    // The control needs painting again (its surface's, when it has one).
    void RequestRepaint();
    // ... when only its light changed (colour, alpha, on or off).
    void RequestLightRepaint();
    // Re-reads the language texts of the keys this control shows.
    virtual void ReloadTexts();

protected:
    // Sends a notification of this control to its window.
    void Emit(const char* type, int64_t wParam = 0, int64_t lParam = 0);
    virtual void SetWidgetText(const QString& text);
    virtual QString WidgetText() const;
    // The control-specific part of the style sheet (images per state …).
    virtual QString ExtraStyle() const { return {}; }
    // Rules that come before the attribute rules, which override them; `scope` follows the type
    // of each selector.
    virtual QString BaseStyle(const QString& /*scope*/) const { return {}; }
    QString ImageUrl(const QString& image) const;
    // Draws the overlay image tinted with the overlay colour; used by paint events. The
    // image scaled to the control and the tinted result are kept for the next paint.
    void PaintOverlay(QPainter& painter, const QRect& rect) const;
    // Whether the control's own attributes give it a background or a border to draw.
    bool HasOwnBackground() const;

    std::map<QString, QString> m_style;  // state-independent style attributes
    QString m_bkImage;
    QString m_overlayImage;

private:
    QWidget* m_widget;
    ControlKind m_kind;
    std::string m_name;
    std::string m_textKey;
    std::string m_toolTipKey;
    std::string m_userData;
    Argb m_bkColor = 0;
    bool m_overlayOn = false;
    Argb m_overlayColor = 0xFF0000FF;
    int m_overlayAlpha = 200;
    mutable QImage m_overlayMask;    // the overlay image at the size and pixel ratio last painted
    mutable QImage m_overlayTinted;  // the mask in the colour and alpha below
    mutable QColor m_overlayTint;
    qreal m_paintRatio = 1.0;
    bool m_stylePending = false;             // ApplyStyle ran while the window gathered the rules
    bool m_styledByWindow = false;           // its rules are in the window's sheet (or a page's)
    QString m_heldSheet;                     // rules of the controls inside it (HoldSheet)
    QtWindow* m_window = nullptr;            // the window owns its controls, so it outlives them
    class ContainerUI* m_surface = nullptr;  // its parent, which draws it
};

// The style's background of a widget (its colour, image and border) kept as one picture at
// the widget's size and pixel ratio, and made again only when the style, the palette, the
// enabled state, the size or the pixel ratio change: a repaint copies the part it needs and
// scales nothing. The widget paints it itself; the toolkit's own background pass, which would
// draw the style again beneath the paint event, is switched off.
class BackgroundPicture {
public:
    // Called from the widget's event() after the toolkit handled the event.
    void Track(QWidget* widget, const QEvent* event);
    void Invalidate() { m_stale = true; }
    // The picture as it is now (made when missing or out of date).
    const QImage& Picture(QWidget* widget);
    // Draws the part `area` (in widget coordinates) of the picture.
    void Paint(QPainter& painter, QWidget* widget, const QRect& area);
    // Counts the pictures made, so that what is drawn from one knows when it is out of date.
    int Version() const { return m_version; }
    // Counts the changes of every widget's background, for pictures made from several.
    static int Changes();

private:
    QImage m_picture;
    bool m_stale = true;
    int m_version = 0;
};

// Widget property set on controls marked transient="true" in a layout.
inline constexpr const char* kTransientProperty = "tavrixTransient";
// Widget property set on controls marked overlay="true": a panel the program shows over the
// page on demand (a list's rename field, the profile panel), covering what lies beneath.
inline constexpr const char* kOverlayProperty = "tavrixOverlay";

// An object name no other control has.
QString UniqueObjectName();
// The dynamic property of a control whose rules of its kind are in its window's sheet, which
// selects by it.
inline constexpr const char* kBaseStyleProperty = "tavrixBase";

// Finds the ControlBase behind a widget made by the builder (null for other widgets).
ControlBase* ControlOf(QObject* widget);

class ContainerUI : public QWidget, public ControlBase {
public:
    ContainerUI(ControlKind kind, QWidget* parent);
    // Adds a child in layout order; a floating child keeps the position it was given.
    void AddChild(QWidget* child, bool floating);
    // Packs fixed-size children from the start when none of them takes the spare room.
    void FinishLayout();
    bool SetAttribute(const QString& name, const QString& value) override;
    bool PaintsItself() const override;
    void PaintSelf(QPainter& painter) override;
    // A light surface (lightsurface="true") draws the lights it holds itself, in one paint
    // for all of them: a preview whose many lights change together repaints one rectangle
    // instead of a region of a hundred small ones, which costs the toolkit far more.
    bool IsLightSurface() const { return m_lightSurface; }
    // Part of the surface needs painting; the parts asked for until the event loop runs
    // again (or, within a PaintBatch, until it ends) are painted together, as their bounding
    // rectangle.
    // `lightOnly` says that only the light of a control in it changed (its colour, alpha or
    // whether it is on), not its place, its still part or its state: the surface then does not
    // ask its lights again for what it keeps of them (below).
    void Dirty(const QRect& rect, bool lightOnly = false);

    // While one lives, surfaces asked to repaint wait for its end and are painted then, at
    // once: a timer that moves a preview paints in its own turn of the event loop, without
    // posting anything to the next one. A repaint asked for in an event loop started inside
    // the batch (a dialog) is not held back.
    class PaintBatch {
    public:
        PaintBatch();
        ~PaintBatch();
        PaintBatch(const PaintBatch&) = delete;
        PaintBatch& operator=(const PaintBatch&) = delete;

    private:
        friend class ContainerUI;
        PaintBatch* m_outer;
        int m_loopLevel;
        std::vector<QPointer<ContainerUI>> m_surfaces;
    };

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What a frame needs of each light it holds, kept in one array: a preview changes only
    // the lights' colours, and asking a hundred widgets for their place and still part at
    // each frame costs more than the drawing it decides. Read again after anything else about
    // a light changed (its own events, a repaint it asked for, a style change).
    struct LightSlot {
        ControlBase* control = nullptr;
        QRect geometry;
        bool hidden = false;
        Look look;  // its still part (when not hidden)
    };
    const std::vector<LightSlot>& Slots();
    std::vector<LightSlot> m_slots;
    std::vector<char> m_still;  // per slot, in the paint under way: it shows its still part
    bool m_slotsStale = true;
    int m_slotsChanges = -1;  // BackgroundPicture::Changes() when the slots were read
    int m_slotsVersion = 0;   // counts the readings that changed a place or a still part
    int m_baseSlots = -1;     // ... the one m_base was drawn from
    qreal m_lightsRatio = 0;  // the pixel ratio of the last paint
    // Whether the still picture matches the surface and the lights as they are now.
    bool BaseCurrent();
    void ComposeBase();
    // What a light surface shows where no light is: its background, and for a surface that
    // does not cover itself whole (the skin's opaque="true"), what its ancestors draw beneath
    // it. With that in the picture the surface is painted as opaque, so that a frame of its
    // preview paints its own rectangle and nothing beneath it again.
    const QImage& Backdrop();

    bool m_lightSurface = false;
    bool m_opaque = false;
    BackgroundPicture m_background;  // what the style draws, at the container's size
    QImage m_base;                   // the background with each light's still part over it
    int m_baseBackground = -1;       // the version of the backdrop m_base was drawn over
    struct BackdropKey {
        int background = -1;  // the version of the surface's own background
        int changes = -1;     // BackgroundPicture::Changes() when the ancestors were drawn
        QPoint at;            // the surface's place in its window
        bool operator==(const BackdropKey&) const = default;
    };
    BackdropKey m_backdropKey;
    int m_backdropVersion = 0;
    QImage m_backdrop;
    std::vector<ControlBase*> m_lights;  // the children this surface draws (it owns them)
    QRect m_dirty;
    bool m_dirtyPosted = false;   // a repaint of m_dirty waits in the event queue
    bool m_dirtyBatched = false;  // ... or for the end of a paint batch
    void PaintDirty(bool now);
    // A container with anchor="right" is as wide as its visible children; floating, it keeps
    // the right edge its "pos" gave it, so that it covers no more of what lies beneath.
    void FitToRightEdge();
    bool m_anchorRight = false;
};

class TabLayoutUI : public QStackedWidget, public ControlBase {
public:
    explicit TabLayoutUI(QWidget* parent);
    int SelectedTab() const override { return currentIndex(); }
    bool SelectTab(int index) override;
    bool SetAttribute(const QString& name, const QString& value) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BackgroundPicture m_background;
};

class LabelUI : public QLabel, public ControlBase {
public:
    LabelUI(ControlKind kind, QWidget* parent);
    bool SetAttribute(const QString& name, const QString& value) override;
    // An empty label fills the room left in a row; it needs none of its own.
    QSize minimumSizeHint() const override;
};

class ButtonUI : public QPushButton, public ControlBase {
public:
    ButtonUI(ControlKind kind, QWidget* parent);
    bool Checked() const override { return isChecked(); }
    void SetChecked(bool checked) override;
    bool SetAttribute(const QString& name, const QString& value) override;
    const QString& Group() const { return m_group; }

protected:
    QString ExtraStyle() const override;
    QString BaseStyle(const QString& scope) const override;
    void paintEvent(QPaintEvent* event) override;
    const QString& NormalImage() const { return m_normalImage; }
    const QString& HotImage() const { return m_hotImage; }
    const QString& PushedImage() const { return m_pushedImage; }

private:
    QString m_normalImage, m_hotImage, m_pushedImage, m_disabledImage, m_selectedImage;
    QString m_hotColor, m_pushedColor, m_selectedColor, m_selectedTextColor;
    QString m_group;
    QString m_bindTabLayout;
    int m_bindTabIndex = -1;
};

class EditUI : public QLineEdit, public ControlBase {
public:
    explicit EditUI(QWidget* parent);
    bool SetAttribute(const QString& name, const QString& value) override;

protected:
    void SetWidgetText(const QString& text) override;
    QString WidgetText() const override { return text(); }
    QString BaseStyle(const QString& scope) const override;
};

class ListUI : public QListWidget, public ControlBase {
public:
    explicit ListUI(QWidget* parent);
    int ItemCount() const override { return count(); }
    int AddItem(std::string_view text, std::string_view userData = {}, std::string_view icon = {}) override;
    bool InsertItem(int index, std::string_view text, std::string_view userData) override;
    bool RemoveItem(int index) override;
    void RemoveAllItems() override;
    std::string ItemText(int index) const override;
    void SetItemText(int index, std::string_view text) override;
    std::string ItemUserData(int index) const override;
    int SelectedIndex() const override { return currentRow(); }
    bool SelectItem(int index) override;
    bool SetAttribute(const QString& name, const QString& value) override;

protected:
    QString BaseStyle(const QString& scope) const override;

private:
    void PlaceIcon(QListWidgetItem* item, const QIcon& icon);

    int m_itemHeight = 28;
    bool m_icons = false;  // an item has an icon
};

class ComboUI : public QComboBox, public ControlBase {
public:
    explicit ComboUI(QWidget* parent);
    int ItemCount() const override { return count(); }
    int AddItem(std::string_view text, std::string_view userData = {}, std::string_view icon = {}) override;
    bool InsertItem(int index, std::string_view text, std::string_view userData) override;
    bool RemoveItem(int index) override;
    void RemoveAllItems() override;
    std::string ItemText(int index) const override;
    void SetItemText(int index, std::string_view text) override;
    std::string ItemUserData(int index) const override;
    int SelectedIndex() const override { return currentIndex(); }
    bool SelectItem(int index) override;
    // An item whose text is the language text of a key, following language changes.
    void AddItemKey(const std::string& key, const std::string& userData);
    void ReloadTexts() override;

protected:
    void SetWidgetText(const QString& text) override;
    QString WidgetText() const override { return currentText(); }
    QString BaseStyle(const QString& scope) const override;

private:
    std::vector<std::string> m_itemKeys;  // by item; empty for an item with a plain text
};

class SliderUI : public QSlider, public ControlBase {
public:
    explicit SliderUI(QWidget* parent);
    int Minimum() const override { return minimum(); }
    int Maximum() const override { return maximum(); }
    int Value() const override { return value(); }
    void SetRange(int minimum, int maximum) override;
    void SetValue(int value) override;
    bool SetAttribute(const QString& name, const QString& value) override;

protected:
    QString ExtraStyle() const override;

private:
    QString m_thumbImage;
};

class ProgressUI : public QProgressBar, public ControlBase {
public:
    ProgressUI(ControlKind kind, QWidget* parent);
    int Minimum() const override { return minimum(); }
    int Maximum() const override { return maximum(); }
    int Value() const override { return value(); }
    void SetRange(int minimum, int maximum) override {
        setRange(minimum, maximum);
        update();
    }
    void SetValue(int value) override {
        setValue(value);
        update();
    }
    bool SetAttribute(const QString& name, const QString& value) override;
    Argb ForeColor() const { return m_foreColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Argb m_foreColor = 0xFF0199CB;
};

// A hue/saturation field with a brightness strip; picking raises "colorchanged".
class ColorPaletteUI : public QWidget, public ControlBase {
public:
    explicit ColorPaletteUI(QWidget* parent);
    Argb SelectedColor() const override { return m_colour; }
    void SelectColor(Argb colour) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void PickAt(const QPoint& point);
    QRect FieldRect() const;
    QRect StripRect() const;
    Argb m_colour = 0xFF0199CB;
    double m_hue = 0, m_saturation = 1, m_brightness = 1;
};

}  // namespace tavrix::ui::qt
