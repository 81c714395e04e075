// An ordinary client window for the desktop tests: `tavrix_test_window APP_ID TITLE` shows one
// window whose app id (Wayland) and WM_CLASS (X11) are APP_ID, until it is ended.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    QApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[2]));
    window.resize(200, 120);
    window.show();
    return app.exec();
}
