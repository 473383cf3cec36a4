// The reference for window_bench.sh: a bare Qt 6 Widgets window of the
// board's fixed size with one label rewritten every 150 ms, the rate of the
// board's marquee. What the board costs beyond this is the board's own.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("bare_qt_window");
    window.setFixedSize(573, 488);
    // Text from the start: a blank window would not count as painted.
    QLabel label("0", &window);
    label.setGeometry(10, 10, 300, 24);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { label.setText(QString::number(++ticks)); });
    timer.start(150);
    window.show();
    return app.exec();
}
