// The yardstick: a bare Qt MDI main window as a new Qt Widgets project starts
// out, with a menu bar, a status bar and an MDI area, and no program behind
// it. Tells when its window has painted and ends, as the host does under the
// benchmark.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {
class TQuitWhenPainted : public QObject {
public:
    using QObject::QObject;
    bool Painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The first widget of the window that paints: the window is on screen.
        if (event->type() == QEvent::Paint && !Painted) {
            Painted = true;
            // Queued: runs once the paint pass has reached the screen.
            QTimer::singleShot(0, qApp, [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("shown at %lld us\n",
                            (long long)std::chrono::duration_cast<std::chrono::microseconds>(now).count());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QMdiArea);
    QMenu *file = window.menuBar()->addMenu("&File");
    file->addAction("E&xit", &window, &QWidget::close);
    window.statusBar()->showMessage("Ready");
    window.resize(649, 572);
    TQuitWhenPainted quitWhenPainted;
    application.installEventFilter(&quitWhenPainted);
    window.show();
    return application.exec();
}
