// The real host, started headless in a folder of its own with the plug-in
// libraries a test needs: what the tests of every plug-in that runs inside
// the host share. It answers the host's questions from a queue, opens
// documents through the host's Open command and picks items of its
// "Plugins" menu.
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QMdiSubWindow>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "main.h"
#include "scripted_prompts.h"

namespace plugin_host_test {

// A built plug-in library and the file name its copy gets in the host's folder.
struct PluginFile {
    QString BuiltPath;
    QString FileName;
};

class PluginHostTest : public ::testing::Test {
protected:
    // For SetUp: copies plugins into "bin" of a fresh temporary folder (so
    // every test loads fresh copies and no plug-in state reaches the next
    // test), makes it the current directory, starts the host there at size
    // and lets it register its plug-ins.
    void StartHost(std::initializer_list<PluginFile> plugins, QSize size);
    // Fails the test on an unanswered question, any other modal window, or
    // an answer no dialog took,
    // closes the host, runs the deferred deletions and restores the current
    // directory.
    void TearDown() override;

    // The host's Open command on a file.
    void Open(const QString &path);
    // Writes text to a file of the test's folder and opens it.
    void OpenText(const QString &name, const std::string &text);
    // Picks an item of the host's "Plugins" menu by its caption.
    void Pick(const QString &caption);
    // The child windows of the host's MDI area with objectName, hidden ones
    // included, in the area's order.
    QList<QMdiSubWindow *> SubWindows(const char *objectName) const;

    // The host's document.
    t3d::ParseTree &Tree() const { return Host->document().tree(); }

    // Waits at least ms for cond, letting the event loop run.
    static bool WaitFor(const std::function<bool()> &cond, int ms = 3000);

    std::unique_ptr<QTemporaryDir> Folder;
    QString PluginFolder; // where the host found its plug-ins; its dialogs move the current directory
    QString PreviousDirectory;
    ScriptedPrompts Prompts;
    std::unique_ptr<TForm_Main> Host;
};

// Writes what widget shows as PNG file name into folder (made when missing),
// for a person to look at.
void SaveScreenshot(QWidget *widget, const QString &folder, const QString &name);

} // namespace plugin_host_test
