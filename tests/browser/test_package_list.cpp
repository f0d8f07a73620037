// The package list: directory scans, drops, selection and the package menu.
#include "browser_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace browser_test {
namespace {

using PackageList = BrowserTest;

// Descriptors of this process open on path.
int OpenDescriptors(const QString &path) {
    // Exercises the package list: folder scans answered through the open-packages dialog, drops,
    // row clicks that toggle selection and list textures, and the right-click package menu. Each
    // test activates the browser before using it, writes packages with the fixture's makers, and
    // checks rows, selected rows, TextureTotal, the grid's row count, log warnings or status
    // texts. Preferences decide whether scanned or dropped packages are shown at once and whether
    // packages found to hold no textures leave the list. OpenDescriptors counts this process's
    // open descriptors on a path through /proc/self/fd, to check packages are let go.
    const std::string target = std::filesystem::canonical(path.toStdString()).string();
    int count = 0;
    // Each entry is a link to what its descriptor has open; comparing with the canonical path lets
    // a relative or linked path still match.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A link that cannot be read, such as one whose descriptor closed during the loop, is
        // skipped through the error code instead of throwing.
        const auto link = std::filesystem::read_symlink(entry.path(), error);
        if (!error && link.string() == target) ++count;
    }
    return count;
}

// A missing box is recorded as a failure with its name, and the pointer is returned as found.
QCheckBox *DialogBox(QDialog *dialog, const char *name) {
    auto *box = dialog->findChild<QCheckBox *>(QString::fromLatin1(name));
    EXPECT_NE(box, nullptr) << name;
    return box;
}

TEST_F(PackageList, ScanTakesTheCheckedTypesInTheirOrderAndSubfoldersWhenAsked) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("scan");
    // Written in an order unlike the scan's, so the order comes from the patterns.
    for (const char *name : {"c.u", "e.umx", "b.unr", "d.uax", "a.utx"})
        WritePackage(folder, QString::fromLatin1(name), MakePackage("T", 2));
    // g.utx sits one folder down, so only the case with CheckBox_OptSubdirs lists it.
    WritePackage(MakeFolder("scan/sub"), "g.utx", MakePackage("S", 1));
    // notes.txt matches no type box and must never appear.
    QFile notes(folder + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    struct Case {
        const char *What;
        std::vector<const char *> Checked; // type boxes and options switched on; the rest off
        QStringList Rows;
    };
    const Case cases[] = {
        {"default boxes", {"CheckBox_PackU", "CheckBox_PackUNR", "CheckBox_PackUTX"}, {"a.utx", "b.unr", "c.u"}},
        {"sound and music types",
         {"CheckBox_PackU", "CheckBox_PackUAX", "CheckBox_PackUMX", "CheckBox_PackUNR"},
         {"b.unr", "c.u", "d.uax", "e.umx"}},
        {"subdirectories", {"CheckBox_PackUTX", "CheckBox_OptSubdirs"}, {"a.utx", "g.utx"}},
        {"nothing checked", {}, {}},
    };
    for (const Case &c : cases) {
        // Every box is set on or off for each case, so no case depends on boxes left from the
        // previous scan; the dialog keeps its state between showings.
        Scan(folder, [&c](QDialog *dialog) {
            for (const char *name : {"CheckBox_PackU", "CheckBox_PackUAX", "CheckBox_PackUMX", "CheckBox_PackUNR",
                                     "CheckBox_PackUTX", "CheckBox_OptPreload", "CheckBox_OptSubdirs"}) {
                const bool on = std::any_of(c.Checked.begin(), c.Checked.end(),
                                            [name](const char *checked) { return std::strcmp(checked, name) == 0; });
                DialogBox(dialog, name)->setChecked(on);
            }
        });
        // The expected rows run in name order, which differs from the order the files were written
        // in.
        EXPECT_EQ(Rows(), c.Rows) << c.What;
        // A new window's preference does not show scanned packages, so every scan leaves the rows
        // unselected.
        EXPECT_TRUE(SelectedRows().empty()) << c.What;
    }
    EXPECT_EQ(Browser()->property("CurrentDirectory").toString(), folder);
    EXPECT_EQ(QDir::currentPath(), folder) << "the scanned folder becomes the current directory";
}

TEST_F(PackageList, TheDialogStartsWithTheClassicBoxesAndKeepsItsStateBetweenShowings) {
    ClickPluginsMenu();
    QDialog *dialog = Dialog("Form_OpenPackagesDialog");
    const std::pair<const char *, bool> starts[] = {
        {"CheckBox_PackU", true},     {"CheckBox_PackUAX", false},    {"CheckBox_PackUMX", false},
        {"CheckBox_PackUNR", true},   {"CheckBox_PackUTX", true},     {"CheckBox_OptPreload", false},
        {"CheckBox_OptSubdirs", false},
    };
    for (const auto &[name, checked] : starts) EXPECT_EQ(DialogBox(dialog, name)->isChecked(), checked) << name;
    // It opens on the directory that was current when the windows were made.
    EXPECT_EQ(dialog->property("Directory").toString(), QDir::currentPath());

    const QString folder = MakeFolder("kept");
    // The scan leaves the box for .uax checked, and the next showing must still have it checked
    // and open on this folder.
    Scan(folder, [](QDialog *d) { DialogBox(d, "CheckBox_PackUAX")->setChecked(true); });
    Expect("Form_OpenPackagesDialog", [folder](QDialog *d) {
        EXPECT_EQ(d->property("Directory").toString(), folder);
        EXPECT_TRUE(DialogBox(d, "CheckBox_PackUAX")->isChecked());
        d->findChild<QPushButton *>(QStringLiteral("Button_Cancel"))->click();
        return d->result();
    });
    Action("Action_UpdatePackageList")->trigger();
    // An empty Answers shows the dialog did appear and its handler ran.
    EXPECT_TRUE(Answers.empty());
}

TEST_F(PackageList, CancelLeavesTheListAsItWas) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("cancel");
    WritePackage(folder, "a.utx", MakePackage("A", 1));
    Scan(folder);
    ASSERT_EQ(Rows(), QStringList{"a.utx"});
    Expect("Form_OpenPackagesDialog", [](QDialog *d) {
        // The directory is changed before Cancel, and the list must not follow it.
        d->setProperty("Directory", QDir::rootPath());
        d->findChild<QPushButton *>(QStringLiteral("Button_Cancel"))->click();
        return d->result();
    });
    Action("Action_UpdatePackageList")->trigger();
    EXPECT_EQ(Rows(), QStringList{"a.utx"});
}

TEST_F(PackageList, BrokenFilesAreReportedAndLeftOutAndAnEmptyFolderEmptiesTheList) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("mixed");
    WritePackage(folder, "good.utx", MakePackage("G", 2));
    QFile bad(folder + "/bad.utx");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a package at all");
    bad.close();
    // A directory whose name matches the .u pattern is picked up by the scan and must fail like a
    // broken file.
    MakeFolder("mixed/folder.u");

    Scan(folder);
    EXPECT_EQ(Rows(), QStringList{"good.utx"});
    const auto lines = LogLines();
    const auto warned = [&lines](const std::string &file) {
        // Only the start and the closing parenthesis are checked, so the reason inside the
        // brackets may read as the loader reports it.
        const std::string start = "Package Browser (Warning): failed to load package " + file + " (";
        return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.rfind(start, 0) == 0 && line.back() == ')';
        });
    };
    EXPECT_TRUE(warned("bad.utx"));
    EXPECT_TRUE(warned("folder.u"));

    // Scanning a folder with no packages leaves no rows.
    Scan(MakeFolder("empty"));
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(PackageList, ScannedPackagesAreShownAtOnceOnlyWhenThePreferenceSaysSo) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("show");
    WritePackage(folder, "a.utx", MakePackage("A", 3));
    WritePackage(folder, "b.utx", MakePackage("B", 5));

    Scan(folder);
    EXPECT_TRUE(SelectedRows().empty());
    // Unselected rows are not listed, so no texture is counted.
    EXPECT_EQ(IntProperty("TextureTotal"), 0);

    PrefsBox("CheckBox_PackDirectoryShow")->setChecked(true);
    Scan(folder);
    // Shown at once: both rows are selected and 3 + 5 = 8 textures are listed.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(IntProperty("TextureTotal"), 8);
    EXPECT_GT(GridProperty("RowCount"), 0);

    // Unchecked again: the list empties and refills unselected; the grid
    // keeps its size for the last listing until the next one.
    PrefsBox("CheckBox_PackDirectoryShow")->setChecked(false);
    const int rows = GridProperty("RowCount");
    Scan(folder);
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(IntProperty("TextureTotal"), 8);
    EXPECT_EQ(GridProperty("RowCount"), rows);
}

TEST_F(PackageList, ClicksToggleRowsAndEachChangeListsTheSelectedTextures) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("toggle");
    WritePackage(folder, "a.utx", MakePackage("A", 3));
    WritePackage(folder, "b.utx", MakePackage("B", 5));
    Scan(folder);

    // A plain left click toggles one row and relists: row 1 alone gives 5, both give 8, row 0
    // alone gives 3.
    ClickRow(1);
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(IntProperty("TextureTotal"), 5);
    ClickRow(0);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(IntProperty("TextureTotal"), 8);
    ClickRow(1);
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(IntProperty("TextureTotal"), 3);

    Action("Action_SelectAll")->trigger();
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(IntProperty("TextureTotal"), 8);
    Action("Action_DeselectAll")->trigger();
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(IntProperty("TextureTotal"), 0);
    // Deselecting everything empties the grid to 0 rows, unlike a scan, which keeps the grid's
    // size.
    EXPECT_EQ(GridProperty("RowCount"), 0);

    // "Select All" on an empty list lists nothing and leaves an empty grid.
    Scan(MakeFolder("none"));
    Action("Action_SelectAll")->trigger();
    EXPECT_EQ(IntProperty("TextureTotal"), 0);
    EXPECT_EQ(GridProperty("RowCount"), 0);
}

TEST_F(PackageList, RightClickPicksTheRowForThePackageMenuAndItsEnablingRule) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("menu");
    for (const char *name : {"a.utx", "b.utx", "c.utx"}) WritePackage(folder, name, MakePackage("M", 1));
    Scan(folder);

    struct Case {
        std::vector<int> Selected;
        int Row; // right-clicked row, -1 below the last row
        bool ExportPackage, ExportSelected, DeselectOthers;
    };
    const Case cases[] = {
        {{}, 1, true, false, false},
        {{0}, 2, true, false, false},
        {{0, 2}, 1, true, true, true},
        {{0, 2}, -1, false, true, false},
    };
    for (const Case &c : cases) {
        Action("Action_DeselectAll")->trigger();
        for (int row : c.Selected) ClickRow(row);
        // For -1 the click lands 40 pixels below the middle of the last row, in empty list space.
        if (c.Row >= 0) {
            ClickRow(c.Row, Qt::RightButton);
        } else {
            const QRect last = List()->visualItemRect(List()->item(List()->count() - 1));
            QTest::mouseClick(List()->viewport(), Qt::RightButton, Qt::NoModifier, last.center() + QPoint(0, 40));
        }
        // The right-clicked row becomes CurrentPackage, or -1 for empty space, while the selection
        // stays as it was.
        EXPECT_EQ(IntProperty("CurrentPackage"), c.Row);
        EXPECT_EQ(SelectedRows(), c.Selected) << "the right button leaves the selection alone";
        QMenu *menu = OpenPopup("PopupMenu_Packages");
        ASSERT_NE(menu, nullptr);
        // By the cases, ExportPackage follows whether a row was hit, ExportSelected is enabled
        // only with two rows selected, and DeselectOthers only when two are selected and an
        // unselected row is hit.
        EXPECT_EQ(Action("MenuItem_ExportPackage")->isEnabled(), c.ExportPackage) << c.Row;
        EXPECT_EQ(Action("MenuItem_ExportSelected")->isEnabled(), c.ExportSelected) << c.Row;
        EXPECT_EQ(Action("MenuItem_DeselectOthers")->isEnabled(), c.DeselectOthers) << c.Row;
        ClosePopups();
    }

    // "Deselect all others" keeps only the right-clicked row.
    ClickRow(1, Qt::RightButton);
    Action("MenuItem_DeselectOthers")->trigger();
    ClosePopups();
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(IntProperty("TextureTotal"), 1);
}

TEST_F(PackageList, DroppedPackagesAreListedOnceAndShownAsThePreferenceSays) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("drops");
    const QString a = WritePackage(folder, "a.utx", MakePackage("A", 2));
    const QString b = WritePackage(folder, "b.utx", MakePackage("B", 3));
    const QString c = WritePackage(folder, "c.utx", MakePackage("C", 4));

    // Drops are shown at once in a new window: both rows are selected and 2 + 3 = 5 textures are
    // listed.
    Drop({a, b});
    EXPECT_EQ(Rows(), (QStringList{"a.utx", "b.utx"}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(IntProperty("TextureTotal"), 5);

    // The same path again: no second row, and the row keeps its state.
    ClickRow(0);
    ASSERT_EQ(SelectedRows(), std::vector<int>{1});
    // Dropping a listed path again adds no row and does not reselect the row unselected above.
    Drop({a});
    EXPECT_EQ(Rows(), (QStringList{"a.utx", "b.utx"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});

    PrefsBox("CheckBox_PackDragDropShow")->setChecked(false);
    // With the preference off, c.utx is listed unselected, so only b's 3 textures are counted.
    Drop({c});
    EXPECT_EQ(Rows(), (QStringList{"a.utx", "b.utx", "c.utx"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(IntProperty("TextureTotal"), 3);

    // What is not a package is reported, one warning per item.
    QFile text(folder + "/readme.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    // A text file and a folder give two warnings and no rows; the count covers the whole log, so
    // the drops before must have logged none.
    Drop({folder + "/readme.txt", MakeFolder("drops/inner")});
    EXPECT_EQ(Rows().size(), 3);
    int warnings = 0;
    for (const std::string &line : LogLines())
        if (line.rfind("Package Browser (Warning): failed to load package ", 0) == 0) ++warnings;
    EXPECT_EQ(warnings, 2);
}

TEST_F(PackageList, ADroppedPathIsTakenWholeHoweverLong) {
    ClickPluginsMenu();
    QString relative = "long";
    while (Folder->filePath(relative).size() < 300) relative += "/a_rather_long_folder_name_for_testing";
    // Folders are added to the name until the whole path passes 300 characters.
    const QString path = WritePackage(MakeFolder(relative), "deep.utx", MakePackage("D", 2));
    ASSERT_GT(path.size(), 300);
    Drop({path});
    EXPECT_EQ(Rows(), QStringList{"deep.utx"});
    EXPECT_EQ(IntProperty("TextureTotal"), 2);
    // The long path must load without any warning at all.
    for (const std::string &line : LogLines()) EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
}

TEST_F(PackageList, PackagesWithoutTexturesLeaveTheListAfterAListingWhenThePreferenceSaysSo) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("auto");
    WritePackage(folder, "a.utx", MakePackage("A", 2));
    WritePackage(folder, "b.utx", MakePackage("B", 0));
    WritePackage(folder, "c.utx", MakePackage("C", 1));

    Scan(folder);
    EXPECT_EQ(Rows().size(), 3) << "not listed yet, so not known to be empty";
    // Clicked: the row goes while the list is still handling the click.
    ClickRow(1);
    // Listing row 1 finds b.utx empty and drops it from the list, so no row is left selected.
    EXPECT_EQ(Rows(), (QStringList{"a.utx", "c.utx"}));
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone after the listing";

    Scan(folder);
    // The rescan brings b.utx back; Select All lists it and removes it again, leaving 2 + 1 = 3
    // textures.
    Action("Action_SelectAll")->trigger();
    EXPECT_EQ(Rows(), (QStringList{"a.utx", "c.utx"}));
    EXPECT_EQ(IntProperty("TextureTotal"), 3);

    PrefsBox("CheckBox_PackAutoRemove")->setChecked(false);
    Scan(folder);
    Action("Action_SelectAll")->trigger();
    // With the preference off, the empty package stays after its listing.
    EXPECT_EQ(Rows().size(), 3);

    // "Preload data" lists every package during the scan itself.
    PrefsBox("CheckBox_PackAutoRemove")->setChecked(true);
    Scan(folder, [](QDialog *d) { DialogBox(d, "CheckBox_OptPreload")->setChecked(true); });
    EXPECT_EQ(Rows(), (QStringList{"a.utx", "c.utx"}));
    // The preload removes b.utx during the scan, and the rows stay unselected as usual.
    EXPECT_TRUE(SelectedRows().empty());
}

TEST_F(PackageList, PackagesAreReleasedWhenAScanEmptiesTheListAndWhenTheWindowsGo) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("release");
    const QString path = WritePackage(folder, "a.utx", MakePackage("A", 2));
    Scan(folder);
    ClickRow(0); // listed, and its thumbnails decoded from the file
    ASSERT_EQ(Rows().size(), 1);
    // A scan that finds nothing empties the list, and the package's file must be closed.
    Scan(MakeFolder("elsewhere"));
    EXPECT_EQ(OpenDescriptors(path), 0);

    Scan(folder);
    ClickRow(0);
    Browser()->close();
    ASSERT_TRUE(WaitFor([this] { return Browser() == nullptr; }));
    // Objects deleted later are destroyed here, so the count sees only what is still open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenDescriptors(path), 0);
}

TEST_F(PackageList, ScansAndListingsReportProgressToTheHostAndClearItAtTheEnd) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("progress");
    for (const char *name : {"a.utx", "b.utx", "c.utx"}) WritePackage(folder, name, MakePackage("P", 1));
    PrefsBox("CheckBox_PackDirectoryShow")->setChecked(true);
    // Cleared so only this scan's texts are counted; each entry pairs a status panel with its
    // text.
    StatusTexts.clear();
    Scan(folder);
    const auto has = [this](int panel, const std::string &text) {
        return std::find(StatusTexts.begin(), StatusTexts.end(), std::make_pair(panel, text)) != StatusTexts.end();
    };
    // Panel 1 counts the loading of each of the 3 packages and their listing, which happens
    // because the preference is on.
    EXPECT_TRUE(has(1, "Loading 1 of 3"));
    EXPECT_TRUE(has(1, "Loading 3 of 3"));
    EXPECT_TRUE(has(1, "Listing 3 of 3"));
    EXPECT_TRUE(has(0, "Scanning " + folder.toStdString()));
    ASSERT_GE(StatusTexts.size(), 2u);
    // Both panels must be blank once the work ends.
    EXPECT_EQ(Host->StatusPanelText->text(), QString());
    EXPECT_EQ(Host->StatusPanelProgress->text(), QString());
}

TEST_F(PackageList, AVolumeWithoutAMediumIsRefusedWithAMessageAndTheDriveBoxGoesBack) {
    ClickPluginsMenu();
    QDialog *dialog = Dialog("Form_OpenPackagesDialog");
    auto *drives = dialog->findChild<QComboBox *>(QStringLiteral("DriveComboBox"));
    ASSERT_NE(drives, nullptr);
    ASSERT_GT(drives->count(), 0);
    const int before = drives->currentIndex();
    const QString directory = dialog->property("Directory").toString();
    // The new entry names a volume with no medium in it.
    drives->addItem(QStringLiteral("/media/nothing-here"), QStringLiteral("/media/nothing-here"));

    QString text;
    Expect("MessageBox_NoMedium", [&text](QDialog *box) {
        text = static_cast<QMessageBox *>(box)->text();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Sorry..."));
        return int(QMessageBox::Ok);
    });
    // Choosing the entry runs the check at once; the message box is answered with Ok.
    drives->setCurrentIndex(drives->count() - 1);
    EXPECT_EQ(text, QStringLiteral("no data media (CDROM/FloppyDisc/RemovableDisc) found in drive /media/nothing-here:"));
    // The drive box returns to its previous entry and the dialog's directory is unchanged.
    EXPECT_EQ(drives->currentIndex(), before);
    EXPECT_EQ(dialog->property("Directory").toString(), directory);
}

TEST_F(PackageList, TheCorpusFolderListsItsTexturePackages) {
    const QString corpus = QStringLiteral(BROWSER_CORPUS_DIR "/packages");
    if (!QFileInfo(corpus + "/lgd_C4.u").exists()) GTEST_SKIP() << "corpus not found at " << corpus.toStdString();
    ClickPluginsMenu();
    // With the preference on, every scanned package is listed, so those without textures are
    // removed before the rows are read.
    PrefsBox("CheckBox_PackDirectoryShow")->setChecked(true);
    Scan(corpus);
    const QStringList rows = Rows();
    EXPECT_TRUE(rows.contains("lgd_C4.u"));
    EXPECT_TRUE(rows.contains("deusex_OpenDX.u"));
    // Script packages and the map hold no textures and leave the list.
    for (const char *empty : {"eliot_TestUC1.u", "lgd_DeveloperMutator.u", "lgd_1HH-TestBox-Large.unr"})
        EXPECT_FALSE(rows.contains(empty)) << empty;
    EXPECT_GE(IntProperty("TextureTotal"), 27 + 9);

    Action("Action_DeselectAll")->trigger();
    // Listed alone, lgd_C4.u gives 27 textures, as the grid's corpus test expects.
    ClickRow(static_cast<int>(rows.indexOf("lgd_C4.u")));
    EXPECT_EQ(IntProperty("TextureTotal"), 27);
}

TEST_F(PackageList, PackagesOfOneNameFromSeveralFoldersShowAsMuchFolderAsTellsThemApart) {
    ClickPluginsMenu();
    const QString x = WritePackage(MakeFolder("maps/x"), "Foo.utx", MakePackage("X", 1));
    const QString y = WritePackage(MakeFolder("maps/y"), "foo.utx", MakePackage("Y", 2));
    const QString bar = WritePackage(MakeFolder("maps/x"), "Bar.utx", MakePackage("B", 1));
    // Foo.utx and foo.utx count as one name whatever the case, so both show their folder; Bar.utx
    // is unique and stays bare.
    Drop({y, bar, x});
    EXPECT_EQ(Rows(), (QStringList{"Bar.utx", "foo.utx (y)", "Foo.utx (x)"}));
    EXPECT_EQ(List()->item(1)->toolTip(), y) << "the tooltip keeps the whole path";

    // Folders of the same name: one more folder up.
    const QString p = WritePackage(MakeFolder("p/same"), "Foo.utx", MakePackage("P", 1));
    const QString q = WritePackage(MakeFolder("q/same"), "Foo.utx", MakePackage("Q", 1));
    // The folder "same" alone does not tell p from q, so these show two folders, and the maps rows
    // widen to two as well: all rows of one name use the same depth.
    Drop({p, q});
    EXPECT_EQ(Rows(), (QStringList{"Bar.utx", "foo.utx (maps/y)", "Foo.utx (maps/x)", "Foo.utx (p/same)",
                                   "Foo.utx (q/same)"}));
}

TEST_F(PackageList, ALongMapNameFitsTheListAfterAScanAndLosesItsMiddleWhenNarrowed) {
    // Saved splitter sizes are removed so the list's width comes from the scan alone, and they are
    // removed again at the end so no later window gets them.
    QSettings(QStringLiteral("Corvane"), QStringLiteral("Package Browser")).remove(QStringLiteral("splitter"));
    ClickPluginsMenu();
    Browser()->resize(900, 500);
    const QString folder = MakeFolder("long");
    const QString name = QStringLiteral("lgd_1HH-TestBox-Large.unr");
    WritePackage(folder, name, MakePackage("L", 1));
    Scan(folder);
    ASSERT_EQ(Rows(), QStringList{name});
    QCoreApplication::processEvents();
    const QFontMetrics metrics(List()->font());
    // Ink right of x in the row: where the drawn text ends.
    auto inkEnd = [this] {
        const QImage shot = List()->viewport()->grab().toImage();
        const QRect row = List()->visualItemRect(List()->item(0));
        const QRgb base = List()->palette().base().color().rgb();
        int end = -1;
        for (int y = row.top(); y <= row.bottom() && y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) != (base & 0xFFFFFF)) end = std::max(end, x);
        return end;
    };
    // After the scan the list is at least as wide as the whole name plus 2 pixels.
    EXPECT_GE(List()->viewport()->width(), metrics.horizontalAdvance(name) + 2) << "the list widened to the whole name";
    const int whole = inkEnd();
    EXPECT_GT(whole, metrics.horizontalAdvance(name) / 2);

    // Narrowed: the text stops inside the list (elided) instead of running
    // past its edge, and the tooltip keeps the whole path.
    auto *splitter = Child<QSplitter>("Splitter");
    // Narrowing the list's side makes the viewport narrower than the name.
    splitter->setSizes({120, 700});
    QCoreApplication::processEvents();
    ASSERT_LT(List()->viewport()->width(), metrics.horizontalAdvance(name));
    const int narrowed = inkEnd();
    // The elided text must end within the width of "unr" plus 20 pixels of the edge, yet stop
    // before the last pixel column.
    EXPECT_GT(narrowed, List()->viewport()->width() - metrics.horizontalAdvance(QStringLiteral("unr")) - 20)
        << "the elided text uses the width it has";
    EXPECT_LT(narrowed, List()->viewport()->width() - 1);
    EXPECT_EQ(List()->item(0)->toolTip(), QDir(folder).filePath(name));
    QSettings(QStringLiteral("Corvane"), QStringLiteral("Package Browser")).remove(QStringLiteral("splitter"));
}

} // namespace
} // namespace browser_test
