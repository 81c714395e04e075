// The toolkit's own cost of a light preview, for comparison with `bench/cpu ... wave`: a window
// of the main window's size whose one child, at the keyboard deck's place and size, repaints
// the rectangle a frame of the wave repaints, twenty times a second, by copying one opaque
// picture. What this costs on a machine is what any program pays there for the same repaint
// through Qt's widgets and the X server, before drawing a single light.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

constexpr QRect kDeck(36, 152, 728, 200);  // the keyboard deck in the main window
constexpr QRect kFrame(19, 10, 687, 177);  // what a frame of the wave repaints in it
constexpr int kRepaintMs = 50;

class Deck : public QWidget {
public:
    explicit Deck(QWidget* parent) : QWidget(parent), m_picture(kDeck.size(), QImage::Format_RGB32) {
        m_picture.fill(QColor(28, 30, 36));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(kDeck);
    }

    void Frame() {
        ++m_frame;
        repaint(kFrame);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.drawImage(event->rect().topLeft(), m_picture, event->rect());
        // One key's worth of change, so that no layer above could skip the frame as unchanged.
        painter.fillRect(QRect(kFrame.x() + m_frame % 600, kFrame.y(), 27, 27),
                         QColor::fromHsv(m_frame % 360, 255, 255));
    }

private:
    QImage m_picture;
    int m_frame = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(800, 572);
    Deck deck(&window);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &deck, &Deck::Frame);
    timer.start(kRepaintMs);
    return app.exec();
}
