// The preferences window: its starting values, the JPEG quality box and
// slider kept in step, the export path's folder browser, Enter, and what Ok
// keeps for the next start (with the scan dialog's choices).
#include "browser_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

namespace browser_test {
namespace {

// Each test starts with the Plugins menu clicked and the preferences dialog, its JPEG quality
// slider and its quality box found; a fatal assertion here stops the test before its body runs.
class Preferences : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        ClickPluginsMenu();
        // Prefs is a QPointer, so it becomes null if the dialog is deleted, as it may be when the
        // browser is reopened; the last-start test compares it with the new dialog.
        Prefs = Dialog("Form_SwatcheryPrefs");
        ASSERT_NE(Prefs, nullptr);
        Quality = Prefs->findChild<QSlider *>(QStringLiteral("TrackBar"));
        Box = Prefs->findChild<QLineEdit *>(QStringLiteral("Edit_JpegQuality"));
        ASSERT_TRUE(Quality && Box);
    }

    // Replaces the box's text by typing, key by key.
    void Type(const QString &keys) {
        // Selecting all first makes the first typed key replace the old text. With no keys, one
        // Backspace clears the selection and leaves the box empty.
        Box->selectAll();
        if (keys.isEmpty())
            QTest::keyClick(Box, Qt::Key_Backspace);
        else
            QTest::keyClicks(Box, keys);
    }

    QPointer<QDialog> Prefs;
    QSlider *Quality = nullptr;
    QLineEdit *Box = nullptr;
};

TEST_F(Preferences, StartValues) {
    // The Packages page must be the first tab.
    EXPECT_EQ(Prefs->findChild<QTabWidget *>(QStringLiteral("PageControl"))->tabText(0), QStringLiteral("Packages"));
    const std::pair<const char *, bool> boxes[] = {
        {"CheckBox_PackParamShow", true},
        {"CheckBox_PackDirectoryShow", false},
        {"CheckBox_PackDragDropShow", true},
        {"CheckBox_PackAutoRemove", true},
    };
    // The name is streamed into the failure message so a wrong box can be told apart from the
    // others.
    for (const auto &[name, checked] : boxes) EXPECT_EQ(PrefsBox(name)->isChecked(), checked) << name;
    // Nothing is loaded at start-up, so that box has nothing to act on.
    EXPECT_FALSE(PrefsBox("CheckBox_PackParamShow")->isEnabled());
    // In a Qt label, "&&" shows one ampersand rather than marking a shortcut letter, and text()
    // returns the doubled form.
    EXPECT_EQ(PrefsBox("CheckBox_PackDragDropShow")->text(),
              QStringLiteral("Immediately show textures of Drag&&Drop loaded packages"));
    EXPECT_EQ(Quality->minimum(), 1);
    EXPECT_EQ(Quality->maximum(), 100);
    EXPECT_EQ(Quality->value(), 50);
    EXPECT_EQ(Box->text(), QStringLiteral("50"));
    // The dialog's LastJpegQuality property follows the slider, starting at the same 50.
    EXPECT_EQ(Prefs->property("LastJpegQuality").toInt(), 50);
    // The path box cannot be typed into; it changes through the Change... button, as tested below.
    EXPECT_TRUE(Prefs->findChild<QLineEdit *>(QStringLiteral("Edit_ExportPath"))->isReadOnly());
}

// Each key is judged as it arrives. For "101", "1" and "10" are accepted and move the slider; the
// final "1" would make 101, so it is refused with one beep and the text stays "10". A lone "0" is
// refused, and "abc" is three refused keys, so three beeps.
TEST_F(Preferences, TheQualityBoxTakesOneToHundredAndRefusesTheRestWithABeep) {
    // This accepted value is the baseline that the refused cases must leave unchanged.
    Type(QStringLiteral("75"));
    EXPECT_EQ(Quality->value(), 75);
    EXPECT_EQ(Beeps, 0);

    struct Case {
        QString Keys;
        int Quality; // the slider afterwards
        QString Text;
        int Beeps;
    };
    // Typed key by key: "101" passes 1 and 10 on the way and refuses the last key.
    const Case cases[] = {
        {QStringLiteral("0"), 75, QStringLiteral("75"), 1},
        {QStringLiteral("abc"), 75, QStringLiteral("75"), 3},
        {QStringLiteral("101"), 10, QStringLiteral("10"), 1},
        {QStringLiteral(""), 10, QString(), 0},
    };
    for (const Case &c : cases) {
        // The count is reset so that each case is checked against its own number of beeps.
        Beeps = 0;
        Type(c.Keys);
        EXPECT_EQ(Quality->value(), c.Quality) << c.Keys.toStdString();
        EXPECT_EQ(Box->text(), c.Text) << c.Keys.toStdString();
        EXPECT_EQ(Beeps, c.Beeps) << c.Keys.toStdString();
    }

    // The slider writes the box; the program's own text is not checked.
    Beeps = 0;
    // When the value is set in code rather than typed, the box text and LastJpegQuality follow the
    // slider without a beep.
    Quality->setValue(1);
    EXPECT_EQ(Box->text(), QStringLiteral("1"));
    EXPECT_EQ(Prefs->property("LastJpegQuality").toInt(), 1);
    EXPECT_EQ(Beeps, 0);
}

// Both rounds reopen the dialog through Action_ShowPrefs. The handler changes four settings and
// presses a button. After Cancel, every value seen before must return; after Ok, the new values
// must stay.
TEST_F(Preferences, CancelDiscardsWhatWasChangedAndOkKeepsIt) {
    auto *path = Prefs->findChild<QLineEdit *>(QStringLiteral("Edit_ExportPath"));
    const QString before = MakeFolder("before");
    // The path is set outside any opening of the dialog, so it is the value Cancel has to restore.
    path->setText(before);
    // The handler is queued under the dialog's name before the action that opens the dialog is
    // triggered.
    auto change = [this, path](const char *button) {
        Expect("Form_SwatcheryPrefs", [this, path, button](QDialog *dialog) {
            PrefsBox("CheckBox_PackDirectoryShow")->setChecked(true);
            PrefsBox("CheckBox_PackAutoRemove")->setChecked(false);
            Quality->setValue(33);
            path->setText(QStringLiteral("/elsewhere"));
            dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click();
            return dialog->result();
        });
        Action("Action_ShowPrefs")->trigger();
    };
    change("Button2"); // "&Cancel"
    EXPECT_FALSE(PrefsBox("CheckBox_PackDirectoryShow")->isChecked());
    EXPECT_TRUE(PrefsBox("CheckBox_PackAutoRemove")->isChecked());
    // 50 is the starting quality, so Cancel undid the slider's move to 33.
    EXPECT_EQ(Quality->value(), 50);
    EXPECT_EQ(Box->text(), QStringLiteral("50"));
    EXPECT_EQ(path->text(), before);

    change("Button1"); // "&Ok"
    EXPECT_TRUE(PrefsBox("CheckBox_PackDirectoryShow")->isChecked());
    EXPECT_FALSE(PrefsBox("CheckBox_PackAutoRemove")->isChecked());
    EXPECT_EQ(Quality->value(), 33);
    EXPECT_EQ(path->text(), QStringLiteral("/elsewhere"));
}

// The first time, the folder browser must be a directory chooser with the expected title; it is
// pointed at a real folder and accepted, and that folder must appear in the path box. The second
// time, the browser is rejected, and the path must not change.
TEST_F(Preferences, ChangeFillsTheExportPathAndCancellingKeepsIt) {
    auto *path = Prefs->findChild<QLineEdit *>(QStringLiteral("Edit_ExportPath"));
    auto *change = Prefs->findChild<QPushButton *>(QStringLiteral("Button_ExportPathChange"));
    const QString chosen = MakeFolder("exports");
    Expect("FolderBrowser_ExportPath", [&chosen](QDialog *dialog) {
        auto *browser = qobject_cast<QFileDialog *>(dialog);
        EXPECT_EQ(browser->windowTitle(), QStringLiteral("Select A Folder:"));
        EXPECT_EQ(browser->fileMode(), QFileDialog::Directory);
        browser->setDirectory(chosen);
        // A DirectConnection calls the accept slot at once on this thread, so result() already
        // reads Accepted on the next line.
        QMetaObject::invokeMethod(browser, "accept", Qt::DirectConnection);
        return browser->result();
    });
    change->click();
    EXPECT_EQ(path->text(), chosen);

    // Returning Rejected without touching the dialog stands for the user cancelling the folder
    // browser.
    Expect("FolderBrowser_ExportPath", [](QDialog *) { return int(QDialog::Rejected); });
    change->click();
    EXPECT_EQ(path->text(), chosen);
}

TEST_F(Preferences, EnterPressesOkWhereverTheFocusIs) {
    // The focused control and the page it is on; "Change..." would open the folder chooser.
    const std::pair<const char *, int> focused[] = {
        {"CheckBox_PackAutoRemove", 0}, {"Edit_JpegQuality", 1}, {"Button_ExportPathChange", 1}, {"Button1", 0}};
    for (const auto &[name, page] : focused) {
        bool closedByOk = false;
        Expect("Form_SwatcheryPrefs", [&closedByOk, name, page](QDialog *dialog) {
            // Switching to the control's page and showing the dialog let the control take focus,
            // because focus goes only to visible widgets.
            dialog->findChild<QTabWidget *>(QStringLiteral("PageControl"))->setCurrentIndex(page);
            dialog->show();
            auto *target = dialog->findChild<QWidget *>(QString::fromLatin1(name));
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            // Ok is taken to have handled the key only if the dialog both closed and ended as
            // Accepted.
            closedByOk = !dialog->isVisible() && dialog->result() == QDialog::Accepted;
            // Hiding the dialog covers the case where Enter left it open, so the next round starts
            // from a closed dialog.
            dialog->hide();
            return dialog->result();
        });
        Action("Action_ShowPrefs")->trigger();
        EXPECT_TRUE(closedByOk) << "Enter on " << name;
    }
    // No folder chooser was asked for (TearDown fails on an unexpected window too).
    EXPECT_EQ(std::count(Asked.begin(), Asked.end(), QStringLiteral("FolderBrowser_ExportPath")), 0);
}

TEST_F(Preferences, OkKeepsThemForTheNextStartAndCancelStoresNothing) {
    auto *path = Prefs->findChild<QLineEdit *>(QStringLiteral("Edit_ExportPath"));
    const QString kept = MakeFolder("kept");
    auto answer = [this](const char *button, const QString &exportPath, int quality, bool directoryShow) {
        Expect("Form_SwatcheryPrefs", [=, this](QDialog *dialog) {
            PrefsBox("CheckBox_PackDirectoryShow")->setChecked(directoryShow);
            // The other two boxes are set opposite to the first one, so the Ok round and the
            // Cancel round differ in all three boxes.
            PrefsBox("CheckBox_PackDragDropShow")->setChecked(!directoryShow);
            PrefsBox("CheckBox_PackAutoRemove")->setChecked(!directoryShow);
            dialog->findChild<QSlider *>(QStringLiteral("TrackBar"))->setValue(quality);
            dialog->findChild<QLineEdit *>(QStringLiteral("Edit_ExportPath"))->setText(exportPath);
            dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click();
            return dialog->result();
        });
        Action("Action_ShowPrefs")->trigger();
    };
    answer("Button1", kept, 87, true); // Ok
    // This guards against the Ok round failing, so that a wrong value later can only come from
    // Cancel or from the restart.
    ASSERT_EQ(path->text(), kept);
    answer("Button2", QStringLiteral("/elsewhere"), 12, false); // Cancel

    ASSERT_NO_FATAL_FAILURE(ReopenBrowser());
    QDialog *prefs = Dialog("Form_SwatcheryPrefs");
    ASSERT_NE(prefs, nullptr);
    // The new browser has a new dialog, so the old QPointer is null or points elsewhere.
    EXPECT_NE(prefs, Prefs.data()) << "a new browser, with new windows";
    EXPECT_EQ(prefs->findChild<QLineEdit *>(QStringLiteral("Edit_ExportPath"))->text(), kept);
    EXPECT_EQ(prefs->findChild<QSlider *>(QStringLiteral("TrackBar"))->value(), 87);
    EXPECT_EQ(prefs->findChild<QLineEdit *>(QStringLiteral("Edit_JpegQuality"))->text(), QStringLiteral("87"));
    EXPECT_EQ(prefs->property("LastJpegQuality").toInt(), 87);
    EXPECT_TRUE(PrefsBox("CheckBox_PackDirectoryShow")->isChecked());
    EXPECT_FALSE(PrefsBox("CheckBox_PackDragDropShow")->isChecked());
    EXPECT_FALSE(PrefsBox("CheckBox_PackAutoRemove")->isChecked());
}

// The scan dialog flips four boxes and names a folder. Cancel must store nothing across a restart.
// Ok must store the flipped boxes and the folder. If the stored folder has since been deleted, the
// dialog must fall back to the current folder.
TEST_F(Preferences, TheScanDialogKeepsWhatOkStartedAScanWith) {
    const QString folder = MakeFolder("packages");
    WritePackage(folder, "one.utx", MakePackage("A", 1));
    auto scan = [this, &folder](bool ok) {
        Expect(QStringLiteral("Form_OpenPackagesDialog"), [&folder, ok](QDialog *dialog) {
            dialog->setProperty("Directory", folder);
            // Flipping each box, rather than setting it, makes every named box differ from its
            // default.
            for (const char *name : {"CheckBox_PackU", "CheckBox_PackUAX", "CheckBox_OptSubdirs", "CheckBox_OptPreload"}) {
                auto *box = dialog->findChild<QCheckBox *>(QString::fromLatin1(name));
                box->setChecked(!box->isChecked());
            }
            dialog->findChild<QPushButton *>(QString::fromLatin1(ok ? "Button_Ok" : "Button_Cancel"))->click();
            return dialog->result();
        });
        Action("Action_UpdatePackageList")->trigger();
    };
    auto boxes = [this] {
        QStringList checked;
        for (QCheckBox *box : Dialog("Form_OpenPackagesDialog")->findChildren<QCheckBox *>())
            if (box->isChecked()) checked << box->objectName();
        // Sorting makes the comparison independent of the order in which the child boxes are
        // found.
        checked.sort();
        return checked;
    };
    const QStringList defaults = boxes();
    ASSERT_EQ(defaults, (QStringList{"CheckBox_PackU", "CheckBox_PackUNR", "CheckBox_PackUTX"}));

    scan(false); // Cancel: nothing kept
    ASSERT_NO_FATAL_FAILURE(ReopenBrowser());
    EXPECT_EQ(boxes(), defaults);
    EXPECT_NE(Dialog("Form_OpenPackagesDialog")->property("Directory").toString(), folder);

    scan(true);
    // The scan that Ok started found the single package written above.
    EXPECT_EQ(Rows(), QStringList{"one.utx"});
    ASSERT_NO_FATAL_FAILURE(ReopenBrowser());
    // Flipping the defaults turns PackU off and PackUAX, OptSubdirs and OptPreload on. Together
    // with the untouched PackUNR and PackUTX, this gives these five names, sorted.
    EXPECT_EQ(boxes(), (QStringList{"CheckBox_OptPreload", "CheckBox_OptSubdirs", "CheckBox_PackUAX", "CheckBox_PackUNR",
                                    "CheckBox_PackUTX"}));
    EXPECT_EQ(Dialog("Form_OpenPackagesDialog")->property("Directory").toString(), folder);

    // A remembered folder that has gone: the dialog opens where it always did
    // (the scan made the folder current).
    ASSERT_TRUE(QDir::setCurrent(Folder->path()));
    // The current directory was moved out first, because the scan made the remembered folder
    // current.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_NO_FATAL_FAILURE(ReopenBrowser());
    // With the remembered folder gone, the dialog's Directory is the process's current directory,
    // set two lines above.
    EXPECT_EQ(Dialog("Form_OpenPackagesDialog")->property("Directory").toString(), QDir::currentPath());
}

} // namespace
} // namespace browser_test
