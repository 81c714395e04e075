// The painters of the skin generator, one per kind of image, each parameterised by what
// varies between the files of that kind.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <vector>

namespace skingen {

// Widgets: the icon, the title bar, the tabs, the tracks, the light masks, small controls.
QImage AppIcon(int size);
QByteArray AppIconSvg();  // the same icon as a scalable picture, 256 units square

enum class State { Normal, Hot, Pushed };
enum class TitleGlyph { Close, Minimise, Maximise, Restore, Skin, Menu, Help };
QImage TitleButton(TitleGlyph glyph, State state);  // 24 x 24

enum class TabGlyph { Mouse, Keyboard, Mousepad };
QImage Tab(TabGlyph glyph, bool selected);  // 48 x 48 line art

// A 300 x 24 track of evenly spaced stops, filled up to the selected one, which is a knob.
struct TrackStyle {
    int stops;
    double dotShadow, dot, dotCore;  // radii of an unselected stop's three discs
    double knob, knobCore;           // radii of the selected stop's knob and its centre
};
// The report rate's four stops; the pointer speed's and double-click time's eleven, which sit
// closer and so are smaller.
inline constexpr TrackStyle kRateTrack{4, 5.5, 4, 1.6, 8, 3};
inline constexpr TrackStyle kPointerTrack{11, 4.5, 3.2, 1.2, 7, 2.5};
QImage Track(const TrackStyle& style, int selected);  // selected: 0 .. stops - 1

// A report-rate button of the reduced variant, 69 x 28, in one of its states.
QImage RateButton(State state);

// Light masks, white, to be tinted by the program.
QImage LightPoint();
QImage LightKey();

QImage CheckBox(bool on);
QImage RadioButton(bool on);
QImage SliderThumb();
QImage ComboArrow();
QImage PaletteRing();

// Devices: the picture and, for the ones with light points, where the program paints them.
struct DeviceArt {
    QImage image;
    std::vector<QPointF> points;
};
DeviceArt DeviceMouse();     // 220 x 300, 20 light points
DeviceArt DeviceMousepad();  // 560 x 180, 15 light points
DeviceArt DeviceKeyboard();  // 740 x 250 base plate, no points

// Backgrounds (800 x 572), their thumbnails and the about banner.
QImage BackgroundDefault();
QImage BackgroundCarbon();
QImage BackgroundAurora();
// A 96 x 68 thumbnail of `source` (all of the image by default); a fine texture needs a
// closer crop to show.
QImage Thumbnail(const QImage& full, const QRect& source = QRect());
QImage AboutBanner();  // 760 x 160

}  // namespace skingen
