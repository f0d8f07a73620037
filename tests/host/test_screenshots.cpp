// Renders the main window as a user sees it to PNG files under the build
// folder (screenshots/host), for people to look at, and checks each picture
// for what it must show: every control inside its parent, no text cut, the
// parts that hold something not blank.
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include "about.h"
#include "host_fixture.h"
#include "log_dock.h"
#include "picture_checks.h"

#include <QFileInfo>
#include <QStatusBar>

namespace {

const QString kShots = HOST_TEST_SCREENSHOT_DIR;

void Save(const QPixmap &picture, const QString &name) {
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(QDir().mkpath(kShots));
    ASSERT_TRUE(picture.save(kShots + "/" + name)) << name.toStdString();
}

// Saves window's picture and checks it.
void SaveChecked(QWidget *window, const QString &name, const QStringList &mustShow = {}) {
    Save(window->grab(), name);
    EXPECT_EQ(picture_checks::Problems(window, mustShow), "") << name.toStdString();
}

// The window with one of its menus pulled down, as one picture.
QPixmap WithMenuOpen(TForm_Main &form, QMenu *menu) {
    QPixmap picture = form.grab();
    QAction *title = menu->menuAction();
    const QRect place = form.menuBar()->actionGeometry(title);
    const QPoint corner = form.menuBar()->mapTo(&form, place.bottomLeft());
    menu->popup(form.mapToGlobal(corner));
    QTest::qWait(50);
    const QPixmap items = menu->grab();
    // The menu shows its items, none cut at its right edge.
    EXPECT_TRUE(picture_checks::ShowsSomething(items.toImage(), items.rect())) << menu->objectName().toStdString();
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        const QRect item = menu->actionGeometry(action);
        EXPECT_TRUE(menu->rect().contains(item)) << action->text().toStdString();
        EXPECT_LE(menu->fontMetrics().horizontalAdvance(QString(action->text()).remove('&')), item.width())
            << action->text().toStdString();
    }
    QPainter painter(&picture);
    painter.drawPixmap(corner, items);
    painter.end();
    menu->hide();
    return picture;
}

} // namespace

using Screenshots = HostTest;

TEST_F(Screenshots, MainWindowWithDocumentAndPluginWindow) {
    StartWithPlugins({"logview", "recorder_alpha", "recorder_bravo"});
    Form->AboutBox = new TAboutBox(Form.get());
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));

    QString document = HOST_TEST_CORPUS_DIR "/t3d/hogsy_cave_test.t3d";
    if (!QFileInfo::exists(document)) document = HOST_TEST_SAMPLES_DIR "/lamp_room.t3d";
    Prompts.FileAnswers = {document};
    Form->Action_FileOpen->trigger();
    Click("Log");
    Click("Alpha");
    ASSERT_EQ(Form->MdiArea->subWindowList().size(), 1);
    QMdiSubWindow *log = Form->MdiArea->subWindowList().first();
    log->move(24, 20);
    Form->Status("ready");
    Form->Progress("12 KiB");
    QTest::qWait(50);

    SaveChecked(Form.get(), "main_window.png", {"MdiArea"});
    Save(WithMenuOpen(*Form, Form->MenuItem_File), "menu_file.png");
    Save(WithMenuOpen(*Form, Form->MenuItem_Plugins), "menu_plugins.png");
    Save(WithMenuOpen(*Form, Form->MenuItem_Windows), "menu_windows.png");

    Form->AboutBox->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->AboutBox));
    SaveChecked(Form->AboutBox, "about_box.png", {"ProgramIcon", "ProductName", "Version"});
    Form->AboutBox->hide();
}

TEST_F(Screenshots, FirstStartDocumentAndLogDock) {
    StartWithPlugins({"recorder_alpha"});
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    QTest::qWait(20);
    SaveChecked(Form.get(), "first_start.png");

    QString document = HOST_TEST_CORPUS_DIR "/t3d/hogsy_cave_test.t3d";
    if (!QFileInfo::exists(document)) document = HOST_TEST_SAMPLES_DIR "/lamp_room.t3d";
    Prompts.FileAnswers = {document};
    Form->Action_FileOpen->trigger();
    QTest::qWait(20);
    SaveChecked(Form.get(), "document_open.png");

    Form->Dock_Log->show();
    QTest::qWait(20);
    SaveChecked(Form.get(), "log_dock.png", {"Text_Log"});
    // Nothing of the window lies outside it.
    for (QWidget *part : {static_cast<QWidget *>(Form->Dock_Log), static_cast<QWidget *>(Form->MdiArea),
                          static_cast<QWidget *>(Form->StatusBar)})
        EXPECT_TRUE(Form->rect().contains(part->geometry())) << part->objectName().toStdString();
}
