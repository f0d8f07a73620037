/*
 * A test fixture for the package browser plug-in running inside the test host. SetUp starts the
 * host with the plug-in, records every status panel text, and gets the plug-in's handle. It then
 * installs a seam, so the plug-in sends each dialog to OnAnswer and each beep to OnBeep. Tests
 * queue the dialogs they expect with Expect, a name and an answer function, before the action that
 * shows them. OnAnswer takes these answers in order, and TearDown fails the test on any dialog
 * that came unasked or any answer left unused. The other helpers find widgets by object name,
 * build and write test packages, and drive scans, drops and exports.
 */
#include "browser_fixture.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QDirIterator>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <cstring>
#include <dlfcn.h>

namespace browser_test {

void BrowserTest::SetUp() {
    // Each test starts from the browser's defaults, whatever an earlier test
    // of this process kept in its settings.
    corvane::pluginSettings("Package Browser").clear();
    // Registration sends no status texts: connecting after the start misses none.
    ASSERT_NO_FATAL_FAILURE(
        StartHost({{QStringLiteral(BROWSER_PLUGIN_PATH), QStringLiteral("plugin_swatchery.so")}}, QSize(1180, 860)));
    PluginPath = PluginFolder + QStringLiteral("/plugin_swatchery.so");
    QObject::connect(Host.get(), &TForm_Main::statusPanelChanged, Host.get(),
                     [this](int panel, const QString &text) { StatusTexts.emplace_back(panel, text.toStdString()); });

    // RTLD_NOLOAD answers a handle only when the library is already loaded, so a null here means
    // the host did not load it. The call also adds a reference, which the dlclose in TearDown
    // gives back.
    PluginHandle = dlopen(PluginPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(PluginHandle, nullptr) << "the host did not load the plug-in";
    void *address = dlsym(PluginHandle, SWATCHERY_SET_TEST_SEAM_NAME);
    ASSERT_NE(address, nullptr);
    // The symbol's address is copied bit for bit into the function pointer, since standard C++ has
    // no cast from an object pointer to a function pointer.
    std::memcpy(&SetSeam, &address, sizeof SetSeam);
    // The fixture travels as the context, so the static callbacks can reach this test's queues and
    // counters.
    const TSwatcheryTestSeam seam{this, &BrowserTest::OnAnswer, &BrowserTest::OnBeep};
    SetSeam(&seam);
}

void BrowserTest::TearDown() {
    ClosePopups();
    // Each of these checks names only the first offending entry.
    EXPECT_TRUE(Unexpected.empty()) << "unanswered window: " << (Unexpected.empty() ? "" : Unexpected.front().toStdString());
    EXPECT_TRUE(Answers.empty()) << "window never shown: " << (Answers.empty() ? "" : Answers.front().first.toStdString());
    EXPECT_TRUE(Prompts.Boxes.empty()) << "the host showed an error: "
                                       << (Prompts.Boxes.empty() ? "" : Prompts.Boxes.front().toStdString());
    // The seam is cleared before the host is torn down, so the plug-in can no longer call OnAnswer
    // or OnBeep with a fixture that is going away.
    if (SetSeam) SetSeam(nullptr);
    // Fails the test on a question the host asked, then closes it.
    PluginHostTest::TearDown();
    if (PluginHandle) dlclose(PluginHandle);
}

// Every dialog name goes into Asked. A dialog that does not match the front of the queue is noted
// as unexpected and rejected, and the queued answer stays for later. A matching answer is popped
// before it runs, so a dialog it opens in turn meets the next entry.
int CORVANE_CALL BrowserTest::OnAnswer(void *context, void *dialog) {
    auto *self = static_cast<BrowserTest *>(context);
    auto *window = static_cast<QDialog *>(dialog);
    const QString name = window->objectName();
    self->Asked.push_back(name);
    if (self->Answers.empty() || self->Answers.front().first != name) {
        self->Unexpected.push_back(name);
        return QDialog::Rejected;
    }
    TAnswer answer = std::move(self->Answers.front().second);
    self->Answers.pop_front();
    return answer(window);
}

void CORVANE_CALL BrowserTest::OnBeep(void *context) { ++static_cast<BrowserTest *>(context)->Beeps; }

void BrowserTest::ClickPluginsMenu() { Pick(QStringLiteral("Package Browser")); }

void BrowserTest::ReopenBrowser() {
    QPointer<QMdiSubWindow> browser = Browser();
    ASSERT_NE(browser, nullptr);
    browser->close(); // a release request, answered on the host's tick
    // Closing only makes a request, so the test waits until the QPointer goes null when the window
    // is deleted.
    ASSERT_TRUE(WaitFor([&] { return browser.isNull(); })) << "the browser was not released";
    ClickPluginsMenu();
    ASSERT_NE(Browser(), nullptr);
}

QMdiSubWindow *BrowserTest::Browser() const { return SubWindows("Form_Swatchery").value(0, nullptr); }

QListWidget *BrowserTest::List() const { return Child<QListWidget>("ListBox_Packages"); }

QAbstractScrollArea *BrowserTest::Grid() const { return Child<QAbstractScrollArea>("DrawGrid_Thumbnails"); }

// Records a failure and answers 0 when the browser has no such property.
int BrowserTest::IntProperty(const char *name) const {
    const QVariant value = Browser()->property(name);
    EXPECT_TRUE(value.isValid()) << name;
    return value.toInt();
}

int BrowserTest::GridProperty(const char *name) const {
    const QVariant value = Grid()->property(name);
    EXPECT_TRUE(value.isValid()) << name;
    return value.toInt();
}

QRect BrowserTest::GridSelection() const { return Grid()->property("Selection").toRect(); }

// A QRect built from two corners includes both of them, so SetGridSelection(0, 0, 2, 1) selects 3
// columns and 2 rows.
void BrowserTest::SetGridSelection(int left, int top, int right, int bottom) {
    Grid()->setProperty("Selection", QRect(QPoint(left, top), QPoint(right, bottom)));
}

// Null, after a recorded failure, when the preferences dialog is not open or has no box of that
// name.
QCheckBox *BrowserTest::PrefsBox(const char *name) const {
    QDialog *prefs = Dialog("Form_SwatcheryPrefs");
    QCheckBox *box = prefs ? prefs->findChild<QCheckBox *>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(box, nullptr) << name;
    return box;
}

QString BrowserTest::MakeFolder(const QString &relative) const {
    const QString path = Folder->filePath(relative);
    QDir().mkpath(path);
    return path;
}

// Paths relative to folder, hidden files included, sorted so that comparisons do not depend on the
// iterator's order.
QStringList BrowserTest::FilesBelow(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

TPackageMaker BrowserTest::MakePackage(const std::string &prefix, int count, int width, int height, int seed) {
    TPackageMaker maker;
    // Palette entry i has i in the top byte, (i*7 + seed*13) & 0xFF in the middle byte and 255 - i
    // in the low byte. For example, i = 1 with seed 0 gives 0x0107FE.
    const int palette = maker.AddPalette(prefix + "Pal", [seed](int i) {
        const int g = (i * 7 + seed * 13) & 0xFF;
        return (i << 16) | (g << 8) | (255 - i);
    });
    for (int k = 0; k < count; ++k) {
        maker.AddTexture(prefix + std::to_string(k), width, height, palette,
                         [k, seed](int x, int y) { return (x * 3 + y * 5 + k * 17 + seed * 29) & 0xFF; });
    }
    return maker;
}

QString BrowserTest::WritePackage(const QString &folder, const QString &name, const TPackageMaker &package) {
    const QString path = QDir(folder).filePath(name);
    package.Write(path.toStdString());
    return path;
}

void BrowserTest::Expect(const QString &dialogName, TAnswer answer) {
    Answers.emplace_back(dialogName, std::move(answer));
}

void BrowserTest::ExpectExportProblems(QString &text) {
    Expect(QStringLiteral("MessageBox_ExportProblems"), [&text](QDialog *box) {
        text = static_cast<QMessageBox *>(box)->text();
        return int(QMessageBox::Ok);
    });
}

// The answer is queued before the action is triggered, because the dialog comes up while the
// action runs. The answer sets the folder, lets configure change the dialog, and then presses Ok.
void BrowserTest::Scan(const QString &folder, const std::function<void(QDialog *)> &configure) {
    Expect(QStringLiteral("Form_OpenPackagesDialog"), [folder, configure](QDialog *dialog) {
        dialog->setProperty("Directory", folder);
        if (configure) configure(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("Button_Ok"))->click();
        return dialog->result();
    });
    Action("Action_UpdatePackageList")->trigger();
}

// The drop is sent only when the drag enter at the browser's centre was accepted. The mime data on
// the stack outlives both calls, since sendEvent delivers at once.
void BrowserTest::Drop(const QStringList &paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at(Browser()->width() / 2, Browser()->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Browser(), &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the browser refused the drag";
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Browser(), &drop);
}

// Item 0 closes the format dialog. Any other item presses RadioGroup_Item<item> and Ok, and then
// answers the directory chooser. An empty directory rejects the chooser. An existing folder is
// opened as it is, and any other path is split into its parent and a file name.
void BrowserTest::ExpectExportTarget(int item, const QString &directory) {
    Expect(QStringLiteral("Form_SwatcheryFileformat"), [item](QDialog *dialog) {
        if (item == 0) {
            dialog->close();
            return dialog->result();
        }
        auto *button = dialog->findChild<QRadioButton *>(QStringLiteral("RadioGroup_Item%1").arg(item));
        EXPECT_NE(button, nullptr) << item;
        if (button) button->click();
        dialog->findChild<QPushButton *>(QStringLiteral("Button_Ok"))->click();
        return dialog->result();
    });
    // A closed format dialog is followed by no chooser, so queueing an answer for one would fail
    // TearDown.
    if (item == 0) return;
    Expect(QStringLiteral("ExportDirectoryDialog"), [directory](QDialog *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        EXPECT_NE(chooser, nullptr);
        if (!chooser || directory.isEmpty()) return int(QDialog::Rejected);
        if (QFileInfo(directory).isDir()) {
            chooser->setDirectory(directory);
        } else {
            // A name typed for a folder that does not exist yet.
            chooser->setDirectory(QFileInfo(directory).absolutePath());
            chooser->selectFile(QFileInfo(directory).fileName());
        }
        QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
        return chooser->result();
    });
}

QStringList BrowserTest::Rows() const {
    QStringList rows;
    for (int row = 0; row < List()->count(); ++row) rows << List()->item(row)->text();
    return rows;
}

std::vector<int> BrowserTest::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < List()->count(); ++row)
        if (List()->item(row)->isSelected()) rows.push_back(row);
    return rows;
}

void BrowserTest::ClickRow(int row, Qt::MouseButton button) {
    const QRect rect = List()->visualItemRect(List()->item(row));
    QTest::mouseClick(List()->viewport(), button, Qt::NoModifier, rect.center());
}

void BrowserTest::ShowTexturesPage() {
    Child<QTabWidget>("PageControl")->setCurrentWidget(Child<QWidget>("TabSheet_Textures"));
    QCoreApplication::processEvents();
}

// Each pass resizes the browser by the gap between the grid's contents width and the wanted width.
// For example, 600 against a wanted 500 narrows the browser by 100. Layout may not pass a change
// on exactly, hence up to 8 passes and the final assertion.
void BrowserTest::SetGridWidth(int width) {
    ShowTexturesPage();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int delta = Grid()->contentsRect().width() - width;
        if (delta == 0) return;
        Browser()->resize(Browser()->width() - delta, Browser()->height());
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(Grid()->contentsRect().width(), width);
}

QImage BrowserTest::GrabGrid() const {
    // The image is converted to RGB32, so pixel comparisons do not depend on the format of the
    // grab.
    return Grid()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Splits on CR LF and keeps empty lines. "a\r\n\r\nb" gives "a", "", "b". at is left on each
// separator and skipped at the top of the next pass, so a log ending in CR LF yields a final empty
// line.
std::vector<std::string> BrowserTest::LogLines() const {
    std::vector<std::string> lines;
    const std::string &log = Host->LogText;
    size_t at = 0;
    while (at < log.size()) {
        if (log.compare(at, 2, "\r\n") == 0) at += 2;
        const size_t end = log.find("\r\n", at);
        lines.push_back(log.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end;
    }
    return lines;
}

// The first visible top-level menu with that object name, or null.
QMenu *BrowserTest::OpenPopup(const char *name) {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (menu && menu->isVisible() && menu->objectName() == QString::fromLatin1(name)) return menu;
    }
    return nullptr;
}

void BrowserTest::ClosePopups() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible()) menu->close();
    }
}

} // namespace browser_test
