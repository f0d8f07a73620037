// The browser's life inside the host: activation from the "Plugins" menu,
// showing again, closing as a release request and the release on the tick.
#include "browser_fixture.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QSlider>
#include <QTabWidget>

#include <cstring>
#include <dlfcn.h>

namespace browser_test {
namespace {

using BrowserLifecycle = BrowserTest;

// Runs the plug-in inside the host through its whole life. ClickPluginsMenu activates it; the
// tests check the MDI child window and its three hidden dialogs, and that a second activation
// reuses, restores and raises the same window. Closing only asks for release, so the window stays
// until the host's tick destroys every window, and a later activation starts again from default
// settings. Message kinds other than show and release change nothing. A show sent through the
// exported entry points, looked up with dlsym on PluginHandle before the host fills the record,
// creates no window.
TEST_F(BrowserLifecycle, ActivationOpensTheBrowserAsAnMdiChildWithItsCompanionsHidden) {
    ClickPluginsMenu();
    QMdiSubWindow *browser = Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("Package Browser"));
    EXPECT_EQ(browser->mdiArea(), Host->mdiArea());
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(Host->mdiArea()->currentSubWindow(), browser);

    for (const char *name : {"Form_SwatcheryFileformat", "Form_SwatcheryPrefs", "Form_OpenPackagesDialog"}) {
        QDialog *dialog = Dialog(name);
        ASSERT_NE(dialog, nullptr) << name;
        EXPECT_FALSE(dialog->isVisible()) << name;
    }
    EXPECT_EQ(Dialog("Form_SwatcheryFileformat")->windowTitle(), QStringLiteral("File format"));
    EXPECT_EQ(Dialog("Form_SwatcheryPrefs")->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(Dialog("Form_OpenPackagesDialog")->windowTitle(), QStringLiteral("Select an input directory..."));

    // A new window: nothing listed, an empty grid, the "Textures" page in front.
    EXPECT_EQ(IntProperty("TextureTotal"), 0);
    EXPECT_EQ(IntProperty("CurrentPackage"), 0);
    EXPECT_EQ(List()->count(), 0);
    EXPECT_EQ(GridProperty("RowCount"), 0);
    EXPECT_EQ(GridProperty("DefaultRowHeight"), 0);
    EXPECT_EQ(GridProperty("GridLineWidth"), 0);
    EXPECT_EQ(GridProperty("DefaultColWidth"), 128);
    EXPECT_EQ(Child<QTabWidget>("PageControl")->currentWidget(), Child<QWidget>("TabSheet_Textures"));
    EXPECT_EQ(GridSelection(), QRect(QPoint(-1, -1), QPoint(-1, -1)));
}

TEST_F(BrowserLifecycle, ShowingAgainCreatesNothingNewAndBringsTheWindowForward) {
    ClickPluginsMenu();
    QPointer<QMdiSubWindow> first = Browser();
    ASSERT_TRUE(first);
    const auto dialogs = first->findChildren<QDialog *>();

    ClickPluginsMenu(); // the host sends amShow again
    EXPECT_EQ(Browser(), first.data());
    EXPECT_EQ(Host->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(first->findChildren<QDialog *>(), dialogs);

    first->showMinimized();
    ASSERT_TRUE(first->isMinimized());
    ClickPluginsMenu();
    EXPECT_FALSE(first->isMinimized());

    auto *other = Host->mdiArea()->addSubWindow(new QWidget);
    other->show();
    Host->mdiArea()->setActiveSubWindow(other);
    ASSERT_EQ(Host->mdiArea()->currentSubWindow(), other);
    ClickPluginsMenu();
    EXPECT_EQ(Host->mdiArea()->currentSubWindow(), first.data());
    EXPECT_EQ(Host->mdiArea()->subWindowList().size(), 2);
}

TEST_F(BrowserLifecycle, ClosingOnlyAsksAndTheHostsTickReleasesEveryWindow) {
    ClickPluginsMenu();
    TPlugin *entry = Host->plugins().lookup("Package Browser");
    ASSERT_NE(entry, nullptr);
    TPluginInfo *firstRecord = entry->Info;
    QPointer<QMdiSubWindow> browser = Browser();
    std::vector<QPointer<QDialog>> dialogs;
    for (QDialog *dialog : browser->findChildren<QDialog *>()) dialogs.emplace_back(dialog);
    ASSERT_EQ(dialogs.size(), 3u);

    // Preferences and a grid state that a fresh set of windows must not keep.
    PrefsBox("CheckBox_PackDirectoryShow")->setChecked(true);
    Dialog("Form_SwatcheryPrefs")->findChild<QSlider *>(QStringLiteral("TrackBar"))->setValue(80);

    // Closed twice before the tick: two requests, one release.
    EXPECT_FALSE(browser->close());
    EXPECT_FALSE(browser->close());
    EXPECT_TRUE(browser->isVisible()) << "the window stays until the host answers";
    EXPECT_FALSE(entry->Active);
    EXPECT_TRUE(entry->Loaded);

    ASSERT_TRUE(WaitFor([&] {
        if (browser) return false;
        for (const auto &dialog : dialogs)
            if (dialog) return false;
        return true;
    })) << "the release on the tick did not destroy the windows";
    EXPECT_FALSE(entry->Loaded);
    EXPECT_EQ(Host->mdiArea()->subWindowList().size(), 0);

    ClickPluginsMenu();
    ASSERT_NE(Browser(), nullptr);
    EXPECT_NE(entry->Info, firstRecord) << "a new activation brings a new record";
    EXPECT_FALSE(PrefsBox("CheckBox_PackDirectoryShow")->isChecked());
    EXPECT_EQ(Dialog("Form_SwatcheryPrefs")->findChild<QSlider *>(QStringLiteral("TrackBar"))->value(), 50);
    EXPECT_EQ(List()->count(), 0);

    // The second activation's windows close through its own record.
    EXPECT_FALSE(Browser()->close());
    EXPECT_TRUE(WaitFor([&] { return Browser() == nullptr; }));
}

TEST_F(BrowserLifecycle, MessagesOtherThanShowAndReleaseChangeNothing) {
    ClickPluginsMenu();
    QPointer<QMdiSubWindow> browser = Browser();
    auto message = reinterpret_cast<TPluginApiMessage>(dlsym(PluginHandle, PLUGIN_API_MESSAGE_NAME));
    ASSERT_NE(message, nullptr);
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 10, 255}) message(static_cast<uint8_t>(kind));
    Host->Log("a line relayed to every plug-in");
    Host->onExecuteAction_ClearLog();
    QCoreApplication::processEvents();
    EXPECT_EQ(Browser(), browser.data());
    EXPECT_EQ(Host->mdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(browser->isVisible());
}

TEST_F(BrowserLifecycle, ShowBeforeTheHostFilledTheRecordCreatesNoWindow) {
    auto init = reinterpret_cast<TPluginApiInit>(dlsym(PluginHandle, PLUGIN_API_INIT_NAME));
    auto message = reinterpret_cast<TPluginApiMessage>(dlsym(PluginHandle, PLUGIN_API_MESSAGE_NAME));
    ASSERT_TRUE(init && message);
    TPluginInfo *first = init();
    TPluginInfo *second = init();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->PluginMessage, second->PluginMessage);
    EXPECT_STREQ(second->LongName, "Swatchery T3D Plugin v0.1a");
    EXPECT_STREQ(second->ShortName, "Package Browser");
    EXPECT_EQ(second->HostApplication, nullptr);

    message(amShow);
    EXPECT_EQ(Browser(), nullptr);
    message(amRelease); // no windows: nothing to release

    // The host's activation makes a record of its own and then it works.
    ClickPluginsMenu();
    EXPECT_NE(Browser(), nullptr);
}

} // namespace
} // namespace browser_test
