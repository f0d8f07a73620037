// ostrel: the Corvane host. Start-up order: application object, main window,
// about box, plug-in registration, the window shows, the file named on the
// command line opens, then the event loop runs until the window closes.
//
//   ostrel [FILE.t3d]
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>

#include <cstdio>

#include "about.h"
#include "main.h"
#include "qt_text.h"
#include "startup_probe.h"
#include "version.h"

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    application.setOrganizationName("Corvane");
    application.setApplicationName("ostrel");
    application.setApplicationDisplayName("Corvane");
    application.setApplicationVersion(QString::fromUtf8(corvane::versionText()));
    application.setDesktopFileName("ostrel");

    QCommandLineParser arguments;
    arguments.setApplicationDescription("Corvane: open, check and write T3D files; hosts the Corvane plug-ins.");
    arguments.addHelpOption();
    arguments.addVersionOption();
    arguments.addPositionalArgument("file", "A T3D file to open, as File > Open would.", "[FILE.t3d]");
    arguments.process(application);

    // Window geometry, dock state and recent files, kept between runs.
    QSettings settings;
    TForm_Main form(nullptr, &settings);
    form.setAboutBox(new TAboutBox(&form));
    form.Plugins_Find(); // the Plugins menu is complete before the window shows

    // Start-up benchmark: say how many plug-ins were registered, and end once shown.
    QuitWhenPainted quitWhenPainted;
    if (qEnvironmentVariableIsSet("CORVANE_BENCHMARK_STARTUP")) {
        int registered = 0;
        for (TPlugin *entry = form.plugins().list(); entry != nullptr; entry = entry->Next) ++registered;
        std::printf("plugins registered: %d\n", registered);
        std::fflush(stdout);
        application.installEventFilter(&quitWhenPainted);
    }
    form.show();
    const QStringList files = arguments.positionalArguments();
    if (!files.isEmpty()) form.document().open(corvane::fileNameBytes(QDir::current().absoluteFilePath(files.first())));
    return application.exec();
}
