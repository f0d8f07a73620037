// ostrel: the Corvane host. Start-up order: application object, main window,
// about box, plug-in registration, then the event loop until the window closes.
#include <QEvent>
#include <QTimer>

#include "about.h"
#include "icons.h"
#include "main.h"

namespace {

// For start-up measurements: ends the program once the window has painted.
class TQuitWhenPainted : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    application.setApplicationName("ostrel");
    application.setApplicationDisplayName("Corvane");
    application.setDesktopFileName("ostrel");
    application.setWindowIcon(ApplicationIcon());

    TForm_Main form;
    form.AboutBox = new TAboutBox(&form);
    form.Plugins_Find(); // the Plugins menu is complete before the window shows

    TQuitWhenPainted quitWhenPainted;
    if (qEnvironmentVariableIsSet("CORVANE_BENCHMARK_STARTUP")) form.installEventFilter(&quitWhenPainted);
    form.show();
    return application.exec();
}
