// The reference for the player's idle cost: a bare Qt window whose 25 ms
// timer does nothing. What this costs is the event loop's own floor.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(534, 34);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(25);
    return app.exec();
}
