// The plug-in tests run inside the host's own application object, headless.
#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "main.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // What the host and the plug-ins remember between runs goes to a folder
    // of this process's own, not the user's: tests run side by side, and none
    // may see what another one, or an earlier run, left there.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir config;
    if (!config.isValid()) return 2;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
