// The yardstick: the least a Qt MDI main window program does to show itself.
// Ends once its window has painted, as the host does under the benchmark.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>

namespace {
class TQuitWhenPainted : public QObject {
public:
    using QObject::QObject;
    bool Painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The first widget of the window that paints: the window is on screen.
        if (event->type() == QEvent::Paint && !Painted) {
            Painted = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QMdiArea);
    window.resize(649, 572);
    TQuitWhenPainted quitWhenPainted;
    application.installEventFilter(&quitWhenPainted);
    window.show();
    return application.exec();
}
