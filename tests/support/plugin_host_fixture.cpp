/*
 * Runs the host's main window against plug-in files in a temporary folder, with Prompts answering
 * its questions and dialogs. StartHost copies the plug-ins and creates the host, Open and Pick
 * drive it through its actions, and WaitFor polls while events run. TearDown fails the test if any
 * question went unanswered, any modal window appeared or any queued file answer was left unused;
 * it then destroys the host and restores the working directory.
 */
#include "plugin_host_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QTest>

namespace plugin_host_test {

// Each plug-in is copied into bin, which becomes the current directory before the host is created
// and Plugins_Find runs. A failed ASSERT ends StartHost early.
void PluginHostTest::StartHost(std::initializer_list<PluginFile> plugins, QSize size) {
    PreviousDirectory = QDir::currentPath();
    Folder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(Folder->isValid());
    PluginFolder = Folder->filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(PluginFolder));
    for (const PluginFile &plugin : plugins)
        ASSERT_TRUE(QFile::copy(plugin.BuiltPath, PluginFolder + "/" + plugin.FileName)) << plugin.BuiltPath.toStdString();
    QDir::setCurrent(PluginFolder);

    Host = std::make_unique<TForm_Main>(&Prompts);
    Host->resize(size);
    Host->show();
    Host->Plugins_Find();
}

void PluginHostTest::TearDown() {
    EXPECT_TRUE(Prompts.Unexpected.empty())
        << "unanswered question: " << (Prompts.Unexpected.empty() ? "" : Prompts.Unexpected.front().toStdString());
    EXPECT_TRUE(Prompts.ModalWindows.empty())
        << "unexpected modal window: " << (Prompts.ModalWindows.empty() ? "" : Prompts.ModalWindows.front().toStdString());
    EXPECT_TRUE(Prompts.FileAnswers.empty()) << "a file dialog the test expected never came";
    Host.reset();
    // Deletes objects queued with deleteLater now, before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The directory is restored only when StartHost recorded one.
    if (!PreviousDirectory.isEmpty()) QDir::setCurrent(PreviousDirectory);
}

void PluginHostTest::Open(const QString &path) {
    // Queued before the trigger so the answer is there when the open action asks for a file; an
    // answer left unused fails TearDown.
    Prompts.FileAnswers.push_back(path);
    Host->findChild<QAction *>("Action_FileOpen")->trigger();
}

void PluginHostTest::OpenText(const QString &name, const std::string &text) {
    const QString path = Folder->filePath(name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
    file.close();
    Open(path);
}

void PluginHostTest::Pick(const QString &caption) {
    // The first action whose text equals caption exactly is triggered; if there is none, the test
    // fails.
    for (QAction *item : Host->pluginsMenu()->actions()) {
        if (item->text() == caption) {
            item->trigger();
            return;
        }
    }
    FAIL() << "no " << caption.toStdString() << " in the Plugins menu";
}

QList<QMdiSubWindow *> PluginHostTest::SubWindows(const char *objectName) const {
    QList<QMdiSubWindow *> windows;
    if (!Host || Host->mdiArea() == nullptr) return windows;
    for (QMdiSubWindow *window : Host->mdiArea()->subWindowList())
        if (window->objectName() == QLatin1String(objectName)) windows.append(window);
    return windows;
}

void SaveScreenshot(QWidget *widget, const QString &folder, const QString &name) {
    QDir().mkpath(folder);
    const QImage image = widget->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString path = folder + "/" + name;
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Checks every 5 ms while qWait lets events run, then checks once more after the time is up; with
// ms of 0 or less, it checks once.
bool PluginHostTest::WaitFor(const std::function<bool()> &cond, int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (cond()) return true;
        QTest::qWait(5);
    }
    return cond();
}

} // namespace plugin_host_test
