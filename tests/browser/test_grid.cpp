// The thumbnail grid: layout from the width, the pictures and bands it draws,
// the cell selection and the thumbnail menu.
#include "browser_fixture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <cmath>

#include "include_utpackage_utx.h"

namespace browser_test {
namespace {

// Checks the thumbnail grid through the browser's own widgets. OpenTwoPackages makes two packages
// of 3 and 5 textures, scans them and selects both, so most tests start from 8 cells in a 3-column
// grid. Cells sit at a pitch of 129 by 161 pixels: a 16-pixel band on top, a 128-pixel square
// picture, and a 16-pixel band below. Tests grab the grid and compare its pixels with the
// packages' own colours, with bands painted by ExpectedBand, and with the hatch that IsHatched
// recognises past the last texture. Selection and menu tests send QTest mouse and key events to
// the grid's viewport.
constexpr int kPitchX = 129; // 128 and a grid line
constexpr int kPitchY = 161; // 160 and a grid line

class ThumbnailGrid : public BrowserTest {
protected:
    // Packages a.utx (3 textures) and b.utx (5), both selected, grid 3 columns wide.
    void OpenTwoPackages(int width = 16, int height = 16) {
        // Activation creates the browser window; Grid(), List() and the actions used below belong
        // to that window.
        ClickPluginsMenu();
        const QString folder = MakeFolder("grid");
        A = MakePackage("A", 3, width, height, 1);
        B = MakePackage("B", 5, width, height, 2);
        WritePackage(folder, "a.utx", A);
        WritePackage(folder, "b.utx", B);
        Scan(folder);
        // 400 pixels gives (400 - 16) / 128 = 3 columns, and every CellCentre in these tests
        // relies on that count.
        SetGridWidth(400);
        // Selecting both packages lists 3 + 5 = 8 textures: rows 0 and 1 are full and row 2 holds
        // two.
        Action("Action_SelectAll")->trigger();
        ASSERT_EQ(GridProperty("ColCount"), 3);
    }

    // Gives the middle of a cell, away from the grid lines: column 2, row 1 is (2 * 129 + 64, 161
    // + 80) = (322, 241).
    static QPoint CellCentre(int col, int row) { return {col * kPitchX + 64, row * kPitchY + 80}; }

    // What a band with text looks like, drawn here the way a cell should draw it.
    QImage ExpectedBand(const QString &text, QRgb background, QRgb ink) const {
        // The band is painted with the grid's own font, a 4-pixel left margin and a 1-pixel top
        // margin, so the comparison is exact pixel for pixel; any change to how a cell places or
        // colours its text must be mirrored here.
        QImage band(128, 16, QImage::Format_RGB32);
        band.fill(background);
        QPainter painter(&band);
        painter.setFont(Grid()->font());
        painter.setPen(QColor(ink));
        painter.drawText(QRect(4, 1, 124, 15), Qt::AlignLeft | Qt::AlignTop, text);
        return band;
    }

    TPackageMaker A, B;
};

// Scans the whole 128 x 160 area of a cell, 20480 pixels; text or a picture adds other colours and
// returns false at once, and more than 1000 pixels of each colour are required so a plain black or
// grey cell does not pass.
bool IsHatched(const QImage &grid, int col, int row) {
    // Grey lines on black, no other colour.
    int grey = 0, black = 0;
    for (int y = row * kPitchY; y < row * kPitchY + 160; ++y) {
        for (int x = col * kPitchX; x < col * kPitchX + 128; ++x) {
            const uint32_t c = Rgb(grid, x, y);
            if (c == 0x666666) ++grey;
            else if (c == 0) ++black;
            else return false;
        }
    }
    return grey > 1000 && black > 1000;
}

TEST_F(ThumbnailGrid, ColumnsComeFromTheWidthAndRowsFromTheTextureTotal) {
    OpenTwoPackages();
    struct Case {
        int Width, Cols, Rows;
    };
    // (width - 16) / 128 columns, at least one; 8 textures.
    for (const Case &c : {Case{400, 3, 3}, Case{399, 2, 4}, Case{272, 2, 4}, Case{271, 1, 8}, Case{160, 1, 8},
                          Case{1040, 8, 1}}) {
        // For example, 399 gives 383 / 128 = 2 columns and 8 / 2 = 4 rows, and 160 still gives one
        // column because 144 / 128 = 1.
        SetGridWidth(c.Width);
        EXPECT_EQ(GridProperty("ColCount"), c.Cols) << c.Width;
        EXPECT_EQ(GridProperty("RowCount"), c.Rows) << c.Width;
        // Once textures are listed, rows are 160 high with 1-pixel lines; a new window reports 0
        // for both.
        EXPECT_EQ(GridProperty("DefaultRowHeight"), 160);
        EXPECT_EQ(GridProperty("GridLineWidth"), 1);
    }

    // A resize that keeps both counts still clears the selection.
    SetGridWidth(400);
    SetGridSelection(0, 0, 1, 1);
    // 401 gives 385 / 128 = 3 columns and 3 rows, as 400 does, so the cleared selection comes from
    // the resize alone; (-1, -1) at both corners means nothing is selected.
    SetGridWidth(401);
    EXPECT_EQ(GridProperty("ColCount"), 3);
    EXPECT_EQ(GridSelection(), QRect(QPoint(-1, -1), QPoint(-1, -1)));
}

TEST_F(ThumbnailGrid, CellsShowTheSelectedPackagesInListOrderAndHatchThePlacesWithoutTexture) {
    OpenTwoPackages();
    const QImage grid = GrabGrid();
    // 8 textures in 3 columns: rows 0 and 1 full, row 2 has two textures.
    for (int index = 0; index < 8; ++index) EXPECT_FALSE(IsHatched(grid, index % 3, index / 3)) << index;
    // Cell (2, 2) has index 8, one past the last texture at index 7.
    EXPECT_TRUE(IsHatched(grid, 2, 2));

    // Cell 3 is the second package's first texture: "[3]  b.utx" above its picture.
    const QImage header = grid.copy(0, kPitchY, 128, 16);
    // The bracketed number is the cell's index in the whole grid, not its place in its package;
    // the footer holds the texture's name.
    EXPECT_EQ(header, ExpectedBand(QStringLiteral("[3]  b.utx"), 0x000000, 0xEEEEEE));
    const QImage footer = grid.copy(0, kPitchY + 144, 128, 16);
    EXPECT_EQ(footer, ExpectedBand(QStringLiteral("B0"), 0x000000, 0xEEEEEE));
    // A 16 x 16 texture grows to 128 x 128 texel by texel.
    for (const QPoint texel : {QPoint(0, 0), QPoint(15, 0), QPoint(7, 9), QPoint(15, 15)}) {
        // Each texel covers an 8 x 8 block, and sampling 3 and 5 pixels into it stays clear of its
        // edges: texel (15, 15) is read at x = 123, y = 161 + 16 + 125 = 302.
        const QPoint at(texel.x() * 8 + 3, kPitchY + 16 + texel.y() * 8 + 5);
        EXPECT_EQ(Rgb(grid, at.x(), at.y()), B.ColourOf(B.Textures[0], texel.x(), texel.y()))
            << texel.x() << "," << texel.y();
    }

    // Selected cells draw their bands grey with black text.
    SetGridSelection(0, 1, 1, 1);
    const QImage selected = GrabGrid();
    EXPECT_EQ(selected.copy(0, kPitchY, 128, 16), ExpectedBand(QStringLiteral("[3]  b.utx"), 0x808080, 0x000000));
    EXPECT_EQ(selected.copy(kPitchX, kPitchY + 144, 128, 16), ExpectedBand(QStringLiteral("B1"), 0x808080, 0x000000));
    EXPECT_EQ(selected.copy(2 * kPitchX, kPitchY, 128, 16), ExpectedBand(QStringLiteral("[5]  b.utx"), 0, 0xEEEEEE));

    // Deselecting the first package moves the second to the front.
    ClickRow(0);
    const QImage moved = GrabGrid();
    // With 5 textures, b's first texture is now cell 0 and row 1 holds only cells 3 and 4, so cell
    // (2, 1) is hatched.
    EXPECT_EQ(moved.copy(0, 0, 128, 16), ExpectedBand(QStringLiteral("[0]  b.utx"), 0x000000, 0xEEEEEE));
    EXPECT_TRUE(IsHatched(moved, 2, 1));
}

TEST_F(ThumbnailGrid, APictureFillsItsCellExactlyWhateverTheTextureSize) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("sizes");
    TPackageMaker maker = MakePackage("W", 0);
    // The picture is always a 128 x 128 square, so a 64 x 32 texture gets 2 pixels per texel
    // across and 4 down: pixel (10, 20) shows texel (5, 5).
    maker.AddTexture("Wide", 64, 32, 0, [](int x, int y) { return (x * 4 + y) & 0xFF; });
    maker.AddTexture("Exact", 128, 128, 0, [](int x, int y) { return (x + y * 2) & 0xFF; });
    WritePackage(folder, "w.utx", maker);
    // A dropped package is shown at once because the drag-and-drop preference starts switched on
    // in a new window.
    Drop({folder + "/w.utx"});
    SetGridWidth(400);
    const QImage grid = GrabGrid();
    // Every 5th column and 7th row are sampled, which reaches many different texels of both
    // textures.
    for (int y = 0; y < 128; y += 7) {
        for (int x = 0; x < 128; x += 5) {
            // Stretched without keeping the aspect: 2 x 4 pixels per texel.
            EXPECT_EQ(Rgb(grid, x, 16 + y), maker.ColourOf(maker.Textures[0], x / 2, y / 4)) << x << "," << y;
            // The 128 x 128 texture in the next cell maps one texel to one pixel.
            EXPECT_EQ(Rgb(grid, kPitchX + x, 16 + y), maker.ColourOf(maker.Textures[1], x, y)) << x << "," << y;
        }
    }
}

TEST_F(ThumbnailGrid, TextureNamesShowAsUtf8WhereValidAndAsLatin1Otherwise) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("names");
    TPackageMaker maker = MakePackage("N", 0);
    // This name is valid UTF-8 for an accented e; the next one holds the same letter as one
    // Latin-1 byte, which is not valid UTF-8, and both must draw the same footer.
    maker.AddTexture("Caf\xC3\xA9", 16, 16, 0, [](int x, int) { return x; });
    maker.AddTexture("Caf\xE9", 16, 16, 0, [](int, int y) { return y; });
    Drop({WritePackage(folder, "n.utx", maker)});
    SetGridWidth(400);
    const QImage grid = GrabGrid();
    const QImage expected = ExpectedBand(QStringLiteral("Caf\u00E9"), 0, 0xEEEEEE);
    EXPECT_EQ(grid.copy(0, 144, 128, 16), expected);
    EXPECT_EQ(grid.copy(kPitchX, 144, 128, 16), expected);
}

TEST_F(ThumbnailGrid, ACorpusTextureLooksAsTheReaderDecodesIt) {
    const QString path = QStringLiteral(BROWSER_CORPUS_DIR "/packages/lgd_C4.u");
    // The corpus is optional, so the test is skipped when the file is absent.
    if (!QFileInfo(path).exists()) GTEST_SKIP() << "corpus not found at " << path.toStdString();
    ClickPluginsMenu();
    Drop({path});
    SetGridWidth(400);
    ASSERT_EQ(IntProperty("TextureTotal"), 27);

    pkg::TPackageUTX reader(path.toStdString());
    // The test decodes texture 0 with its own reader, listing textures and palettes first, to get
    // the picture the grid should match.
    ASSERT_TRUE(reader.List_Textures() && reader.List_Palettes());
    pkg::TBitmap bitmap;
    ASSERT_TRUE(reader.Texture_Decode(0, bitmap));
    const pkg::TBitmap rgba = bitmap.ToRgba();
    // convertToFormat returns a new image, so texture owns its pixels and does not point into
    // rgba's buffer.
    const QImage texture = QImage(rgba.Data(), int(rgba.Width()), int(rgba.Height()), qsizetype(rgba.Stride()),
                                  QImage::Format_RGBA8888)
                               .convertToFormat(QImage::Format_RGB32);
    // The grid may scale with another filter, so this smooth reference is compared with a
    // tolerance, not exactly.
    const QImage expected = texture.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage drawn = GrabGrid().copy(0, 16, 128, 128);
    double difference = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // Summing over 128 x 128 pixels and 3 channels and dividing by 49152 gives the mean absolute
    // difference on a 0 to 255 scale.
    EXPECT_LT(difference / (128.0 * 128.0 * 3.0), 6.0) << "mean difference per channel";
    const QImage footer = GrabGrid().copy(0, 144, 128, 16);
    EXPECT_EQ(footer, ExpectedBand(QString::fromStdString(reader.Texture_Caption(0)), 0, 0xEEEEEE));
}

TEST_F(ThumbnailGrid, TheLeftButtonAndShiftArrowsSelectARectangleOfCells) {
    OpenTwoPackages();
    // Focus is needed so the key clicks below reach the grid.
    Grid()->setFocus();
    QWidget *viewport = Grid()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(1, 0));
    EXPECT_EQ(GridSelection(), QRect(QPoint(1, 0), QPoint(1, 0)));

    // The drag starts at (2, 1) and ends at (0, 2); the selection is the rectangle between them
    // whatever the direction, (0, 1) to (2, 2).
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(2, 1));
    QTest::mouseMove(viewport, CellCentre(1, 1));
    QTest::mouseMove(viewport, CellCentre(0, 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(0, 2));
    EXPECT_EQ(GridSelection(), QRect(QPoint(0, 1), QPoint(2, 2)));

    // Up from (0, 2), where the drag ended, goes to (0, 1), and without Shift the selection
    // shrinks to that one cell.
    QTest::keyClick(Grid(), Qt::Key_Up);
    EXPECT_EQ(GridSelection(), QRect(QPoint(0, 1), QPoint(0, 1)));
    // Shift extends from the anchor (0, 1): right then down reaches (1, 2).
    QTest::keyClick(Grid(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(Grid(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(GridSelection(), QRect(QPoint(0, 1), QPoint(1, 2)));
    // Two more steps up move the end from (1, 2) to (1, 0), and the rectangle from (0, 1) to (1,
    // 0) is reported as (0, 0) to (1, 1).
    QTest::keyClick(Grid(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(Grid(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(GridSelection(), QRect(QPoint(0, 0), QPoint(1, 1)));

    // A listing clears it.
    ClickRow(0);
    EXPECT_EQ(GridSelection(), QRect(QPoint(-1, -1), QPoint(-1, -1)));
}

TEST_F(ThumbnailGrid, TheRightButtonOpensTheThumbnailMenuWithItsEnablingRule) {
    OpenTwoPackages();
    QWidget *viewport = Grid()->viewport();
    struct Case {
        QRect Selection;
        QPoint Cell;
        bool ExportTexture, ExportTextures;

        QRect After; // the selection the click leaves
    };
    // A texture outside the selection becomes the selection, so exporting it
    // is offered at once; one inside keeps the selection as it is.
    const Case cases[] = {
        {QRect(QPoint(-1, -1), QPoint(-1, -1)), {1, 1}, true, false, QRect(QPoint(1, 1), QPoint(1, 1))},
        {QRect(QPoint(1, 1), QPoint(1, 1)), {1, 1}, true, false, QRect(QPoint(1, 1), QPoint(1, 1))},
        {QRect(QPoint(0, 0), QPoint(1, 1)), {2, 0}, true, false, QRect(QPoint(2, 0), QPoint(2, 0))},
        {QRect(QPoint(0, 0), QPoint(1, 1)), {1, 0}, true, true, QRect(QPoint(0, 0), QPoint(1, 1))},
    };
    for (const Case &c : cases) {
        // The selection is set straight through the property, so each case starts from its own
        // state.
        Grid()->setProperty("Selection", c.Selection);
        QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, CellCentre(c.Cell.x(), c.Cell.y()));
        QMenu *menu = OpenPopup("PopupMenu_Thumbnails");
        ASSERT_NE(menu, nullptr);
        // The menu opens at the clicked point, mapped to screen coordinates.
        EXPECT_EQ(menu->pos(), viewport->mapToGlobal(CellCentre(c.Cell.x(), c.Cell.y())));
        EXPECT_EQ(Action("MenuItem_ExportTexture")->isEnabled(), c.ExportTexture);
        EXPECT_EQ(Action("MenuItem_ExportTextures")->isEnabled(), c.ExportTextures);
        // With 3 columns the current texture is row * 3 + column: cell (2, 0) gives 2 and cell (1,
        // 1) gives 4.
        EXPECT_EQ(IntProperty("CurrentTexture"), c.Cell.y() * 3 + c.Cell.x());
        EXPECT_EQ(GridSelection(), c.After);
        ClosePopups();
    }

    // A hatched cell opens nothing, and neither does a grid without textures.
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, CellCentre(2, 2));
    EXPECT_EQ(OpenPopup("PopupMenu_Thumbnails"), nullptr);
    Action("Action_DeselectAll")->trigger();
    // With nothing listed, even the spot where cell 0 would be opens no menu.
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(OpenPopup("PopupMenu_Thumbnails"), nullptr);
}

TEST_F(ThumbnailGrid, AScanThatSelectsNothingLeavesTheGridSizedButItsCellsEmpty) {
    OpenTwoPackages();
    const int rows = GridProperty("RowCount");
    // Rescanning with the preference still off leaves both rows unselected, so nothing is listed
    // while the grid keeps its 3 rows.
    Scan(MakeFolder("grid"));
    EXPECT_EQ(GridProperty("RowCount"), rows);
    const QImage grid = GrabGrid();
    for (int index = 0; index < 8; ++index) EXPECT_TRUE(IsHatched(grid, index % 3, index / 3)) << index;
}

TEST_F(ThumbnailGrid, CtrlClickGathersTexturesAndTheExportWritesThoseAlone) {
    OpenTwoPackages();
    QWidget *viewport = Grid()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(0, 0));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, CellCentre(2, 1));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, CellCentre(1, 2));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, CellCentre(1, 2)); // out again
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, CellCentre(1, 0));
    // The gathered cells are (0, 0), (1, 0) and (2, 1), and GridSelection reports their bounding
    // rectangle; cells (0, 1) and (1, 1) lie inside it without being gathered.
    EXPECT_EQ(GridSelection(), QRect(QPoint(0, 0), QPoint(2, 1))) << "the cells around the selection";

    // The menu of a gathered cell offers the selection; the export writes
    // the three gathered textures (A0, A1, B2) and none of the cells between.
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, CellCentre(2, 1));
    ASSERT_NE(OpenPopup("PopupMenu_Thumbnails"), nullptr);
    EXPECT_TRUE(Action("MenuItem_ExportTextures")->isEnabled());
    ClosePopups();
    const QString out = MakeFolder("out");
    ExpectExportTarget(1, out);
    Action("MenuItem_ExportTextures")->trigger();
    // Cells 0, 1 and 5 are written: cell 5 is b's texture 5 - 3 = 2, named B2, and each file goes
    // into a folder named after its package.
    EXPECT_EQ(FilesBelow(out), (QStringList{"a/A0.bmp", "a/A1.bmp", "b/B2.bmp"}));

    // A plain click starts again from one cell; Shift still makes a rectangle from it.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(1, 1));
    // Shift makes a rectangle from the cell of the last plain click, (1, 1), to (2, 2).
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, CellCentre(2, 2));
    EXPECT_EQ(GridSelection(), QRect(QPoint(1, 1), QPoint(2, 2)));
}

TEST_F(ThumbnailGrid, TheFormatWindowTakesAChoiceWithOkEnterOrADoubleClickOnly) {
    OpenTwoPackages();
    // Cell 0 alone is selected, so a single export writes A0 in the chosen format.
    Grid()->setProperty("Selection", QRect(QPoint(0, 0), QPoint(0, 0)));
    const QString out = MakeFolder("out");
    // How the window is answered, and the file it leads to ("" for none).
    struct Case {
        const char *Way;
        std::function<void(QDialog *)> Answer;
        QString File;
    };
    // Finds a format's radio button by number; the expected files show items 2, 3 and 4 lead to
    // .pcx, .jpg and .png.
    auto item = [](QDialog *dialog, int n) {
        return dialog->findChild<QAbstractButton *>(QStringLiteral("RadioGroup_Item%1").arg(n));
    };
    auto button = [](QDialog *dialog, const char *name) {
        return dialog->findChild<QPushButton *>(QString::fromLatin1(name));
    };
    const Case cases[] = {
        {"Ok", [&](QDialog *d) { item(d, 2)->click(); button(d, "Button_Ok")->click(); }, "a/A0.pcx"},
        {"Cancel after a choice", [&](QDialog *d) { item(d, 2)->click(); button(d, "Button_Cancel")->click(); }, ""},
        {"Enter", [&](QDialog *d) {
             // Enter on a checked item takes the choice, like Ok.
             item(d, 4)->click();
             QTest::keyClick(item(d, 4), Qt::Key_Return);
         }, "a/A0.png"},
        {"Escape", [&](QDialog *d) {
             item(d, 3)->click();
             QTest::keyClick(item(d, 3), Qt::Key_Escape);
         }, ""},
        {"double-click", [&](QDialog *d) {
             // A double-click both picks the item and takes it, with no Ok.
             QTest::mouseDClick(item(d, 3), Qt::LeftButton, Qt::NoModifier, item(d, 3)->rect().center());
         }, "a/A0.jpg"},
        {"Enter without a choice", [&](QDialog *d) {
             EXPECT_FALSE(button(d, "Button_Ok")->isEnabled()) << "Ok before a choice";
             // With no item checked, Ok is disabled and Enter leaves the window open, so the case
             // closes it by hand and writes nothing.
             QTest::keyClick(item(d, 1), Qt::Key_Return);
             EXPECT_TRUE(d->isVisible()) << "Enter took no choice";
             d->close();
         }, ""},
    };
    for (const Case &c : cases) {
        // The output folder is emptied for each case, so FilesBelow sees only what this case
        // wrote.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // The handler shows the window itself, answers it the case's way, and returns the window's
        // result.
        Expect(QStringLiteral("Form_SwatcheryFileformat"), [&c, &button](QDialog *dialog) {
            EXPECT_TRUE(button(dialog, "Button_Ok") && button(dialog, "Button_Cancel")) << c.Way;
            dialog->show();
            c.Answer(dialog);
            EXPECT_FALSE(dialog->isVisible()) << c.Way;
            return dialog->result();
        });
        // A directory is asked for only when a format was taken; a cancelled or empty choice must
        // write nothing.
        if (!c.File.isEmpty()) {
            Expect(QStringLiteral("ExportDirectoryDialog"), [&out](QDialog *dialog) {
                auto *chooser = qobject_cast<QFileDialog *>(dialog);
                chooser->setDirectory(out);
                // Calling accept directly closes the chooser with its directory set before the
                // handler returns its result.
                QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
                return chooser->result();
            });
        }
        Action("MenuItem_ExportTexture")->trigger();
        EXPECT_EQ(FilesBelow(out), c.File.isEmpty() ? QStringList() : QStringList{c.File}) << c.Way;
        // Answers must be empty, so every window expected for this case was shown; clearing it
        // keeps a leftover from reaching the next case.
        EXPECT_TRUE(Answers.empty()) << c.Way;
        Answers.clear();
    }
}

} // namespace
} // namespace browser_test
