// Starts the real host with the real browser plug-in in a folder of its own
// (the shared plug-in host fixture), opens the browser from the "Plugins"
// menu and answers the browser's questions through its test seam.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "package_maker.h"
#include "plugin_channel.h"
#include "plugin_host_fixture.h"
#include "plugin_swatchery.h"

class QAbstractScrollArea;
class QAction;
class QCheckBox;
class QListWidget;
class QMenu;

namespace browser_test {

// One answer to one modal window of the browser: gets the prepared dialog,
// may change and click it, returns the dialog's result code.
using TAnswer = std::function<int(QDialog *)>;

// The host's own questions (Prompts) are not expected: nothing is queued for
// them, and TearDown fails the test on any, error boxes included.
class BrowserTest : public plugin_host_test::PluginHostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Clicks the "Package Browser" item of the host's "Plugins" menu.
    void ClickPluginsMenu();
    // Closes the browser, waits for its release and opens a new one.
    void ReopenBrowser();
    // The browser window, or null when it does not exist (any more).
    QMdiSubWindow *Browser() const;
    template <typename T> T *Child(const char *name) const {
        QMdiSubWindow *browser = Browser();
        T *child = browser ? browser->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QDialog *Dialog(const char *name) const { return Child<QDialog>(name); }
    QAction *Action(const char *name) const { return Child<QAction>(name); }
    QListWidget *List() const;
    QAbstractScrollArea *Grid() const;
    int IntProperty(const char *name) const;
    int GridProperty(const char *name) const;
    QRect GridSelection() const;
    void SetGridSelection(int left, int top, int right, int bottom);
    QCheckBox *PrefsBox(const char *name) const;

    // A folder inside the test's folder (created); its full name.
    QString MakeFolder(const QString &relative) const;
    // Every file below folder, relative, sorted.
    static QStringList FilesBelow(const QString &folder);
    // A package with count textures of width x height; texture k's name is
    // prefix + k, its pixels follow a pattern unique to (seed, k).
    static TPackageMaker MakePackage(const std::string &prefix, int count, int width = 16, int height = 16, int seed = 0);
    static QString WritePackage(const QString &folder, const QString &name, const TPackageMaker &package);

    // Queues the answer to the next modal window; it must carry that name.
    void Expect(const QString &dialogName, TAnswer answer);
    // Expects an export's problems box next, answers OK and keeps its text in text.
    void ExpectExportProblems(QString &text);
    // Runs "&Update Package List" on folder; configure sets up the dialog first.
    void Scan(const QString &folder, const std::function<void(QDialog *)> &configure = nullptr);
    // Drops paths on the browser window as the desktop would.
    void Drop(const QStringList &paths);
    // Answers the file-format window with item (1..4, then Ok; 0 closes it) and the
    // directory chooser with directory (empty cancels it).
    void ExpectExportTarget(int item, const QString &directory);
    // Rows of the package list: file names shown, and which are selected.
    QStringList Rows() const;
    std::vector<int> SelectedRows() const;
    void ClickRow(int row, Qt::MouseButton button = Qt::LeftButton);
    void ShowTexturesPage();
    // Makes the grid's inside exactly width pixels wide.
    void SetGridWidth(int width);
    QImage GrabGrid() const;
    // Host log lines since the test started.
    std::vector<std::string> LogLines() const;
    // Menus that are on screen.
    static QMenu *OpenPopup(const char *name);
    static void ClosePopups();

    QString PluginPath;
    void *PluginHandle = nullptr;
    std::deque<std::pair<QString, TAnswer>> Answers;
    std::vector<QString> Asked;      // object names of the modal windows shown
    std::vector<QString> Unexpected; // modal windows nobody answered
    int Beeps = 0;
    // Texts the host showed in its status panels (0 status, 1 progress), in order.
    std::vector<std::pair<int, std::string>> StatusTexts;

private:
    static int CORVANE_CALL OnAnswer(void *context, void *dialog);
    static void CORVANE_CALL OnBeep(void *context);
    TSwatcherySetTestSeam SetSeam = nullptr;
};

// Pixel colour as 0xRRGGBB.
inline uint32_t Rgb(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

} // namespace browser_test
