// Skin image generator: paints every file of the Tavrix skin's images folder (icons, glyphs,
// devices, backgrounds) from the manifest below.
//
// Usage: tavrix_skingen <output folder>
// Everything is drawn with QPainter on QImage; nothing is loaded from disk and no text is
// rendered, so no display, font or platform plugin is needed. Output is deterministic.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/variant.h"
#include "tools/skingen/painters.h"

namespace skingen {
// The key pages' images (skingen_keys.cpp), each handed to `save` with its path.
void PaintKeyPageImages(const std::function<void(const QImage&, const QString&)>& save);
// The light pages' images (light_pages.cpp), the same way.
void PaintLightPageImages(const std::function<void(const QImage&, const QString&)>& save);
namespace {

// One file of the skin: its path in the images folder and what paints it, a picture, the
// list of points a device's lights sit at ("x,y" lines) or a document written as it comes.
struct SkinFile {
    QString path;
    std::function<QImage()> image;
    std::function<std::vector<QPointF>()> points;
    std::function<QByteArray()> bytes;
};

// Paints once, however many files take from the picture.
template <class T>
std::function<const T&()> Once(std::function<T()> paint) {
    auto cache = std::make_shared<std::optional<T>>();
    return [cache, paint = std::move(paint)]() -> const T& {
        if (!*cache) *cache = paint();
        return **cache;
    };
}

std::vector<SkinFile> Manifest() {
    std::vector<SkinFile> files;
    auto image = [&files](QString path, std::function<QImage()> paint) {
        files.push_back({std::move(path), std::move(paint), {}, {}});
    };
    auto points = [&files](QString path, std::function<std::vector<QPointF>()> paint) {
        files.push_back({std::move(path), {}, std::move(paint), {}});
    };

    for (int size : {16, 32, 64, 256})
        image(QStringLiteral("icon/tavrix_%1.png").arg(size), [size] { return AppIcon(size); });
    files.push_back({QStringLiteral("icon/tavrix.svg"), {}, {}, AppIconSvg});

    const struct {
        TitleGlyph glyph;
        const char* name;
    } titleButtons[] = {{TitleGlyph::Close, "close"},     {TitleGlyph::Minimise, "min"}, {TitleGlyph::Maximise, "max"},
                        {TitleGlyph::Restore, "restore"}, {TitleGlyph::Skin, "skin"},    {TitleGlyph::Menu, "menu"},
                        {TitleGlyph::Help, "ques"}};
    const struct {
        State state;
        const char* name;
    } states[] = {{State::Normal, "normal"}, {State::Hot, "hot"}, {State::Pushed, "pushed"}};
    for (const auto& b : titleButtons)
        for (const auto& s : states)
            image(QStringLiteral("title/%1_%2.png").arg(QLatin1String(b.name), QLatin1String(s.name)),
                  [b, s] { return TitleButton(b.glyph, s.state); });

    const struct {
        TabGlyph glyph;
        const char* name;
    } tabs[] = {{TabGlyph::Mouse, "mouse"}, {TabGlyph::Keyboard, "keyboard"}, {TabGlyph::Mousepad, "mousepad"}};
    for (const auto& t : tabs)
        for (bool selected : {false, true})
            image(QStringLiteral("tabs/%1_%2.png")
                      .arg(QLatin1String(t.name), QLatin1String(selected ? "selected" : "normal")),
                  [t, selected] { return Tab(t.glyph, selected); });

    const auto mouse = Once<DeviceArt>(DeviceMouse);
    const auto mousepad = Once<DeviceArt>(DeviceMousepad);
    image(QStringLiteral("devices/mouse.png"), [mouse] { return mouse().image; });
    points(QStringLiteral("devices/mouse_points.txt"), [mouse] { return mouse().points; });
    image(QStringLiteral("devices/mousepad.png"), [mousepad] { return mousepad().image; });
    points(QStringLiteral("devices/mousepad_points.txt"), [mousepad] { return mousepad().points; });
    image(QStringLiteral("devices/keyboard.png"), [] { return DeviceKeyboard().image; });

    // The report rate's stops are named by their rate; the pointer sliders' positions 0..10
    // are "1.png" to "11.png".
    const int rates[] = {125, 250, 500, 1000};
    for (int i = 0; i < kRateTrack.stops; ++i)
        image(QStringLiteral("velka/%1.png").arg(rates[i]), [i] { return Track(kRateTrack, i); });
    for (int i = 0; i < kPointerTrack.stops; ++i)
        image(QStringLiteral("velka/%1.png").arg(i + 1), [i] { return Track(kPointerTrack, i); });
    // The reduced variant sets the rate with four buttons, which share these plates.
    if (tavrix::kReducedVariant)
        for (const auto& s : states)
            image(QStringLiteral("velka/rate_%1.png").arg(QLatin1String(s.name)), [s] { return RateButton(s.state); });

    image(QStringLiteral("light/point.png"), LightPoint);
    image(QStringLiteral("light/key.png"), LightKey);

    for (bool on : {false, true}) {
        const char* state = on ? "on" : "off";
        image(QStringLiteral("ui/check_%1.png").arg(QLatin1String(state)), [on] { return CheckBox(on); });
        image(QStringLiteral("ui/radio_%1.png").arg(QLatin1String(state)), [on] { return RadioButton(on); });
    }
    image(QStringLiteral("ui/slider_thumb.png"), SliderThumb);
    image(QStringLiteral("ui/combo_arrow.png"), ComboArrow);
    image(QStringLiteral("ui/palette_ring.png"), PaletteRing);

    // Each background with its thumbnail; the carbon weave only shows in a closer crop.
    const struct {
        const char* name;
        QImage (*paint)();
        QRect thumbnailSource;
    } backgrounds[] = {{"default", BackgroundDefault, QRect()},
                       {"carbon", BackgroundCarbon, QRect(200, 0, 288, 204)},
                       {"aurora", BackgroundAurora, QRect()}};
    for (const auto& b : backgrounds) {
        const auto full = Once<QImage>(b.paint);
        image(QStringLiteral("bg/%1.png").arg(QLatin1String(b.name)), [full] { return full(); });
        image(QStringLiteral("bg/thumb_%1.png").arg(QLatin1String(b.name)),
              [full, source = b.thumbnailSource] { return Thumbnail(full(), source); });
    }

    image(QStringLiteral("about/banner.png"), AboutBanner);
    return files;
}

// Writes one file; false (said on standard error) when it cannot.
bool Write(const QString& folder, const SkinFile& file) {
    const QString path = folder + QLatin1Char('/') + file.path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool ok = false;
    if (file.image) {
        ok = file.image().convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
    } else if (file.bytes) {
        const QByteArray data = file.bytes();
        QFile f(path);
        ok = !data.isEmpty() && f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
    } else {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream out(&f);
            for (const QPointF& p : file.points()) out << qRound(p.x()) << ',' << qRound(p.y()) << '\n';
            out.flush();
            ok = out.status() == QTextStream::Ok;
        }
    }
    if (!ok) std::fprintf(stderr, "tavrix_skingen: cannot write %s\n", qPrintable(path));
    return ok;
}

}  // namespace
}  // namespace skingen

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "tavrix_skingen");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "tavrix_skingen: cannot create %s\n", argv[1]);
        return 1;
    }
    const std::vector<skingen::SkinFile> files = skingen::Manifest();
    QSet<QString> seen;
    int failures = 0;
    for (const skingen::SkinFile& file : files) {
        // Two rows naming one file would leave whichever ran last: a mistake in the manifest.
        if (seen.contains(file.path)) {
            std::fprintf(stderr, "tavrix_skingen: %s is in the manifest twice\n", qPrintable(file.path));
            return 1;
        }
        seen.insert(file.path);
        if (!skingen::Write(folder, file)) ++failures;
    }
    size_t written = files.size();
    const auto sink = [&](const QImage& image, const QString& path) {
        const QString full = folder + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(full).absolutePath());
        if (seen.contains(path) || !image.convertToFormat(QImage::Format_ARGB32).save(full, "PNG")) {
            std::fprintf(stderr, "tavrix_skingen: cannot write %s\n", qPrintable(path));
            ++failures;
            return;
        }
        seen.insert(path);
        ++written;
    };
    skingen::PaintKeyPageImages(sink);
    skingen::PaintLightPageImages(sink);
    if (failures) {
        std::fprintf(stderr, "tavrix_skingen: %d file(s) could not be written\n", failures);
        return 1;
    }
    std::printf("tavrix_skingen: %zu files written to %s\n", written, qPrintable(folder));
    return 0;
}
