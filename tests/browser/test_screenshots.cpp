// Pictures of the browser's windows for people to look at, written under the
// build folder. Each also checks that what it shows is there: every control
// inside its parent, no text cut, the package list and thumbnails filled.
#include "browser_fixture.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QMdiArea>
#include <QTabWidget>

#include "picture_checks.h"

namespace browser_test {
namespace {

using Screenshots = BrowserTest;

void Save(QWidget *window, const QString &name, const QStringList &mustShow = {}) {
    QCoreApplication::processEvents(); // scroll bars show on a queued signal
    plugin_host_test::SaveScreenshot(window, QStringLiteral(BROWSER_SCREENSHOT_DIR), name);
    EXPECT_EQ(picture_checks::Problems(window, mustShow), "") << name.toStdString();
}

const QStringList kBrowserParts = {QStringLiteral("ListBox_Packages"), QStringLiteral("DrawGrid_Thumbnails")};

TEST_F(Screenshots, BrowserWithACorpusPackageSelected) {
    const QString corpus = QStringLiteral(BROWSER_CORPUS_DIR "/packages");
    if (!QFileInfo(corpus + "/lgd_C4.u").exists()) GTEST_SKIP() << "corpus not found at " << corpus.toStdString();
    ClickPluginsMenu();
    Browser()->resize(900, 620);
    Scan(corpus);
    ShowTexturesPage();
    const int row = static_cast<int>(Rows().indexOf("lgd_C4.u"));
    ASSERT_GE(row, 0);
    ClickRow(row);
    ASSERT_EQ(IntProperty("TextureTotal"), 27);
    SetGridSelection(1, 0, 2, 1);
    Save(Browser(), QStringLiteral("browser_lgd_C4.png"), kBrowserParts);
    Save(Host.get(), QStringLiteral("host_with_browser.png"), kBrowserParts);
}

TEST_F(Screenshots, BrowserWithTheCompressedTexturesOfALaterGenerationPackage) {
    const QString corpus = QStringLiteral(BROWSER_CORPUS_DIR "/packages");
    if (!QFileInfo(corpus + "/pd_U_SkullRifle_rc.u").exists())
        GTEST_SKIP() << "corpus not found at " << corpus.toStdString();
    ClickPluginsMenu();
    Browser()->resize(720, 420);
    Drop({corpus + "/pd_U_SkullRifle_rc.u"});
    ShowTexturesPage();
    ASSERT_EQ(IntProperty("TextureTotal"), 4);
    Save(Browser(), QStringLiteral("browser_pd_U_SkullRifle_rc.png"), kBrowserParts);
}

TEST_F(Screenshots, GeneratedPackagesInTheGrid) {
    ClickPluginsMenu();
    Browser()->resize(720, 520);
    const QString folder = MakeFolder("shots");
    WritePackage(folder, "Bricks.utx", MakePackage("BrickWall", 4, 64, 64, 3));
    WritePackage(folder, "Metal.utx", MakePackage("MetalPlate", 3, 256, 256, 5));
    PrefsBox("CheckBox_PackDirectoryShow")->setChecked(true);
    Scan(folder);
    ShowTexturesPage();
    SetGridSelection(0, 0, 0, 0);
    Save(Browser(), QStringLiteral("browser_generated.png"), kBrowserParts);
}

TEST_F(Screenshots, PreferencesFileFormatAndOpenPackagesWindows) {
    ClickPluginsMenu();
    QDialog *prefs = Dialog("Form_SwatcheryPrefs");
    prefs->show();
    Save(prefs, QStringLiteral("prefs_packages.png"));
    auto *pages = prefs->findChild<QTabWidget *>(QStringLiteral("PageControl"));
    ASSERT_NE(pages, nullptr);
    pages->setCurrentIndex(1);
    Save(prefs, QStringLiteral("prefs_export.png"));
    prefs->hide();

    for (const char *name : {"Form_SwatcheryFileformat", "Form_OpenPackagesDialog"}) {
        QDialog *dialog = Dialog(name);
        dialog->show();
        Save(dialog, QString::fromLatin1(name) + QStringLiteral(".png"));
        dialog->hide();
    }
}

} // namespace
} // namespace browser_test
