// Nothing lost, nothing hung, nothing silent: special files in a scanned
// folder, export folders that cannot hold files, packages whose tables do
// not read, stale cells, and what every export says at its end.
#include "browser_fixture.h"

#include <QAbstractFileIconProvider>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace browser_test {
namespace {

using Failures = BrowserTest;

// Drives the package browser through scans of folders holding special files, refused or unreadable
// export targets, damaged packages and stale grid cells, then checks the rows, the log lines, the
// status text and which files appeared. Every test opens the plugins menu first, builds its
// packages in scratch folders and loads them by Scan or Drop. Dialog answers are queued with
// Expect or ExpectExportTarget before the action is triggered, since the action opens those
// dialogs while it runs. AnyLineHas searches log lines for a fragment, and TPaintWatch gathers the
// regions the grid repaints.
bool AnyLineHas(const std::vector<std::string> &lines, const std::string &part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) { return line.find(part) != std::string::npos; });
}

TEST_F(Failures, AScanPassesByPipesAndFoldersWithoutOpeningThem) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("special");
    WritePackage(folder, "good.utx", MakePackage("G", 1));
    const std::string pipe = (folder + "/pipe.utx").toStdString();
    // A named pipe with a package ending; the folder made next has one too, so neither is a
    // regular file.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    MakeFolder("special/folder.u");

    // Should the scan open the pipe for reading it would block; a writer
    // that shows up after a while lets it go on, and says so.
    std::atomic<bool> done{false}, hung{false};
    // Polls for up to 300 × 10 ms, about 3 s. Opening a FIFO write-only with O_NONBLOCK succeeds
    // only while some reader has it open, so success means the scan opened the pipe; that open
    // also frees the blocked reader.
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            hung = true;
            ::close(fd);
        }
    });
    Scan(folder);
    // Set only once Scan returns, so the watchdog stops early; the join comes before hung is read.
    done = true;
    watchdog.join();
    EXPECT_FALSE(hung) << "the scan opened the named pipe";
    EXPECT_EQ(Rows(), QStringList{"good.utx"});
    const auto lines = LogLines();
    for (const char *name : {"pipe.utx", "folder.u"})
        EXPECT_TRUE(AnyLineHas(lines, std::string("failed to load package ") + name + " (not a regular file)")) << name;
}

TEST_F(Failures, AnExportFolderThatCannotHoldFilesIsRefusedWithItsReasonAndNotRemembered) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("pk");
    Drop({WritePackage(folder, "a.utx", MakePackage("A", 2))});
    SetGridWidth(400);
    SetGridSelection(0, 0, 1, 0);
    const QString readOnly = MakeFolder("readonly");
    // 0555 takes away write permission but keeps the folder listable.
    ASSERT_EQ(chmod(readOnly.toLocal8Bit().constData(), 0555), 0);
    struct Case {
        QString Folder;
        QString Reason;
    };
    const Case cases[] = {
        {QStringLiteral("/proc"), QStringLiteral("pseudo file system proc")},
        {QStringLiteral("/proc/self"), QStringLiteral("pseudo file system proc")},
        {QStringLiteral("/sys"), QStringLiteral("pseudo file system sysfs")},
        {readOnly, QStringLiteral("not writable")},
        {readOnly + QStringLiteral("/new"), QStringLiteral("not writable")}, // would be made inside it
    };
    for (const Case &c : cases) {
        // Skips a case whose parent folder is absent on this machine; /proc and /sys sit under
        // "/", and readOnly/new sits under readOnly.
        if (!QFileInfo::exists(QFileInfo(c.Folder).path())) continue;
        SCOPED_TRACE(c.Folder.toStdString());
        ExpectExportTarget(4, c.Folder);
        QString text;
        Expect(QStringLiteral("MessageBox_ExportFolderRefused"), [&text](QDialog *box) {
            text = static_cast<QMessageBox *>(box)->text();
            return int(QMessageBox::Ok);
        });
        Action("MenuItem_ExportTextures")->trigger();
        EXPECT_NE(text.indexOf(c.Reason), -1) << text.toStdString();
        // Checked after each case, so no refused folder may ever be stored.
        EXPECT_EQ(Browser()->property("ExportDirectory").toString(), QString()) << "a refused folder is not remembered";
    }
    // Nothing was written inside the read-only folder, and "new" was not created there either.
    EXPECT_TRUE(QDir(readOnly).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Gives write permission back so the folder can be removed afterwards.
    chmod(readOnly.toLocal8Bit().constData(), 0755);
}

TEST_F(Failures, TheExportFolderQuestionTellsEntriesApartWithoutReadingThem) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("pk");
    Drop({WritePackage(folder, "a.utx", MakePackage("A", 1))});
    SetGridWidth(400);
    SetGridSelection(0, 0, 0, 0);
    // A PNG without an ending: only its bytes say what it is.
    QFile picture(MakeFolder("look") + "/picture");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    // Sixteen bytes of PNG content under a name with no extension.
    picture.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    picture.close();

    QString type;
    Expect(QStringLiteral("Form_SwatcheryFileformat"), [](QDialog *dialog) {
        dialog->findChildren<QAbstractButton *>().front()->click();
        return dialog->result();
    });
    Expect(QStringLiteral("ExportDirectoryDialog"), [&type, &picture](QDialog *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_NE(chooser->iconProvider(), nullptr);
        // Asks the chooser's icon provider what kind of entry the extensionless file is.
        if (chooser->iconProvider()) type = chooser->iconProvider()->type(QFileInfo(picture.fileName()));
        // Rejecting the chooser ends the export before anything is written.
        return int(QDialog::Rejected);
    });
    Action("MenuItem_ExportTextures")->trigger();
    // "File" is the generic answer; a type taken from the bytes would mean the file was read.
    EXPECT_EQ(type, QStringLiteral("File")) << "the chooser looked inside the file";
}

TEST_F(Failures, APackageWhoseTablesDoNotReadIsReportedOnceAndLeftUnselected) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("damaged");
    WritePackage(folder, "good.utx", MakePackage("G", 2));
    const QString damaged = WritePackage(folder, "damaged.utx", MakePackage("D", 3));
    // Cut to 80 bytes: the header still reads, so the package is listed, but its tables cannot be
    // read.
    ASSERT_TRUE(QFile::resize(damaged, 80)); // the header stays, the tables go
    Scan(folder);
    // The row order comes from the list's sorting, so the damaged row is looked up by name.
    const int bad = static_cast<int>(Rows().indexOf("damaged.utx"));
    ASSERT_GE(bad, 0) << "the header reads";
    ASSERT_EQ(Rows().size(), 2);
    // With exactly two rows, indices 0 and 1, the good row is the other one: bad 0 gives 1, bad 1
    // gives 0.
    const std::vector<int> goodOnly{1 - bad};

    Action("Action_SelectAll")->trigger();
    EXPECT_EQ(SelectedRows(), goodOnly);
    EXPECT_EQ(IntProperty("TextureTotal"), 2);
    // Counts only warnings for damaged.utx that carry a reason; a line with an empty "()" reason
    // does not count.
    auto warnings = [this] {
        const auto lines = LogLines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string &line) {
            return line.rfind("Package Browser (Warning): cannot read package damaged.utx (", 0) == 0 &&
                   line.find("()") == std::string::npos;
        });
    };
    EXPECT_EQ(warnings(), 1);
    const QString tip = List()->item(bad)->toolTip();
    EXPECT_TRUE(tip.startsWith(damaged)) << tip.toStdString();
    EXPECT_NE(tip.indexOf("cannot be read: "), -1) << tip.toStdString();

    // Not retried, and clicking it selects nothing.
    ClickRow(bad);
    // Select all after the click must still leave the damaged row out, and the count of one shows
    // it was not read again.
    Action("Action_SelectAll")->trigger();
    EXPECT_EQ(SelectedRows(), goodOnly);
    EXPECT_EQ(warnings(), 1);
}

// Paint events of the grid's inside, to see what a change repaints.
class TPaintWatch : public QObject {
public:
    // Union of every region painted while the filter is installed.
    QRegion Painted;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent *>(event)->region();
        // Returning false lets the viewport paint normally.
        return false;
    }
};

TEST_F(Failures, ARescanRepaintsEveryCellAndEmptyCellsOfferNoCommands) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("rescan");
    WritePackage(folder, "a.utx", MakePackage("A", 4));
    PrefsBox("CheckBox_PackDirectoryShow")->setChecked(true);
    Scan(folder);
    SetGridWidth(400);
    ASSERT_EQ(IntProperty("TextureTotal"), 4);

    TPaintWatch watch;
    // Installed after the first scan, so only repaints from the second scan are gathered.
    Grid()->viewport()->installEventFilter(&watch);
    PrefsBox("CheckBox_PackDirectoryShow")->setChecked(false);
    Scan(folder); // listed again, nothing selected: the grid keeps its size
    // Flushes pending paint events before the filter is removed.
    QCoreApplication::processEvents();
    Grid()->viewport()->removeEventFilter(&watch);
    // Fails if any part of the viewport was left unpainted, which would leave stale cells on
    // screen.
    EXPECT_TRUE(watch.Painted.contains(Grid()->viewport()->rect())) << "only part of the grid was painted again";

    // The cells are empty now: no menu, so no export to nowhere.
    QTest::mouseClick(Grid()->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(64, 80));
    // A right-click on the first cell, now empty, must not open the thumbnail menu.
    EXPECT_EQ(OpenPopup("PopupMenu_Thumbnails"), nullptr);
    SetGridSelection(0, 0, 2, 1);
    // Triggered directly, bypassing the menu; no ExpectExportTarget is queued, so any dialog it
    // opened would have no answer.
    Action("MenuItem_ExportTextures")->trigger(); // reached anyway: asks nothing
    EXPECT_EQ(Host->statusText(), QStringLiteral("Nothing to export: no texture is selected"));
}

TEST_F(Failures, EveryExportEndsWithWhatItWrote) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("pk");
    Drop({WritePackage(folder, "a.utx", MakePackage("A", 3))});
    SetGridWidth(400);
    const QString target = MakeFolder("out");
    SetGridSelection(0, 0, 2, 0);
    ExpectExportTarget(4, target);
    Action("MenuItem_ExportTextures")->trigger();
    // Three cells from one package, so the plural "textures".
    EXPECT_EQ(Host->statusText(), QStringLiteral("Exported 3 of 3 textures from 1 package to ") + target);

    SetGridSelection(1, 0, 1, 0);
    ExpectExportTarget(4, target);
    Action("MenuItem_ExportTextures")->trigger();
    // With a count of one the word is singular "texture".
    EXPECT_EQ(Host->statusText(), QStringLiteral("Exported 1 of 1 texture from 1 package to ") + target);
    EXPECT_TRUE(LogLines().empty()) << "nothing failed, nothing logged";

    // An export that fails after a success: the status bar no longer says the export worked.
    ExpectExportTarget(4, QStringLiteral("/proc"));
    Expect(QStringLiteral("MessageBox_ExportFolderRefused"), [](QDialog *) { return int(QMessageBox::Ok); });
    Action("MenuItem_ExportTextures")->trigger();
    // The refusal replaces the earlier success message instead of leaving it on the status bar.
    EXPECT_EQ(Host->statusText(), QStringLiteral("Nothing exported: /proc cannot be written"));
}

} // namespace
} // namespace browser_test
