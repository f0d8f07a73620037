// Telling textures apart: a thumbnail's tooltip, and the preview window a
// double-click or Enter opens, with its zoom and its checkerboard.
#include "browser_fixture.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

namespace browser_test {
namespace {

class Preview : public BrowserTest {
protected:
    // look.utx: "Solid" (8 x 4, opaque), "Holes" (8 x 4, masked: its left half
    // is index 0, transparent); broken.utx: "Short", DXT1 with too little
    // data. 3 columns: cells 0, 1 and 2.
    void OpenPackages() {
        ClickPluginsMenu();
        const QString folder = MakeFolder("look");
        const int palette = Look.AddPalette("LookPal", [](int i) { return i == 0 ? 0x000000 : 0x10 * (i % 16) << 16 | 0x00A000; });
        Look.AddTexture("Solid", 8, 4, palette, [](int x, int y) { return 1 + x + y * 8; });
        Look.AddTexture("Holes", 8, 4, palette, [](int x, int) { return x < 4 ? 0 : 5; });
        Look.Textures.back().Masked = true;
        WritePackage(folder, "look.utx", Look);
        TPackageMaker broken;
        broken.AddRawTexture("Short", 128, 128, 3, std::vector<uint8_t>(100, 0x55)); // DXT1 needs 8192 bytes
        WritePackage(folder, "broken.utx", broken);
        Scan(folder);
        SetGridWidth(400);
        Action("Action_SelectAll")->trigger();
        ASSERT_EQ(Rows(), (QStringList{"broken.utx", "look.utx"}));
        ASSERT_EQ(IntProperty("TextureTotal"), 3);
    }

    static QPoint CellCentre(int index) { return QPoint((index % 3) * 129 + 64, (index / 3) * 161 + 80); }

    // The tooltip the grid shows with the pointer resting on point, as
    // plain text; empty when none shows.
    QString ToolTipAt(const QPoint &point) {
        QToolTip::hideText(); // hides after a short delay
        EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
        QWidget *viewport = Grid()->viewport();
        QHelpEvent help(QEvent::ToolTip, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &help);
        if (!QToolTip::isVisible()) return QString();
        QTextDocument document;
        document.setHtml(QToolTip::text());
        return document.toPlainText();
    }

    QWidget *PreviewWindow() const { return Browser()->findChild<QWidget *>(QStringLiteral("Form_TexturePreview")); }
    QWidget *Canvas() const { return PreviewWindow()->findChild<QWidget *>(QStringLiteral("Canvas")); }
    double Zoom() const { return PreviewWindow()->property("Zoom").toDouble(); }

    TPackageMaker Look;
};

TEST_F(Preview, TheTooltipNamesTexturePackageSizeFormatAndMipsAndSaysWhenItCannotDecode) {
    OpenPackages();
    EXPECT_EQ(ToolTipAt(CellCentre(0)), QStringLiteral("Short\nPackage: broken.utx\nSize: 128 \u00d7 128\nFormat: DXT1\n"
                                                       "Mip levels: 1\nCannot decode: format unknown or data short"));
    EXPECT_EQ(ToolTipAt(CellCentre(1)),
              QStringLiteral("Solid\nPackage: look.utx\nSize: 8 \u00d7 4\nFormat: P8\nMip levels: 1"));
    EXPECT_EQ(ToolTipAt(CellCentre(2)),
              QStringLiteral("Holes\nPackage: look.utx\nSize: 8 \u00d7 4\nFormat: P8 (masked)\nMip levels: 1"));
    // No tooltip on an empty cell or past the cells.
    EXPECT_EQ(ToolTipAt(CellCentre(4)), QString());
    EXPECT_EQ(ToolTipAt(QPoint(3 * 129 + 5, 20)), QString());
    // A tooltip follows the cells' content: with look.utx alone, cell 0 is Solid.
    ClickRow(0);
    ASSERT_EQ(IntProperty("TextureTotal"), 2);
    EXPECT_TRUE(ToolTipAt(CellCentre(0)).startsWith(QStringLiteral("Solid\n")));
    QToolTip::hideText();
}

TEST_F(Preview, DoubleClickOpensTheTextureAtFullSizeAndTheWheelAndKeysZoom) {
    OpenPackages();
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(1));
    ASSERT_NE(PreviewWindow(), nullptr);
    EXPECT_TRUE(PreviewWindow()->isVisible());
    EXPECT_TRUE(PreviewWindow()->isWindow()) << "a window of its own";
    EXPECT_TRUE(PreviewWindow()->windowTitle().startsWith(QStringLiteral("Solid")));
    EXPECT_NE(PreviewWindow()->findChild<QLabel *>(QStringLiteral("Label_Details"))->text().indexOf("look.utx"), -1);
    EXPECT_EQ(Zoom(), 1.0);
    ASSERT_EQ(Canvas()->size(), QSize(8, 4)) << "full size: one screen pixel per texel";
    // Every texel as decoded, one pixel each.
    QImage shown = Canvas()->grab().toImage();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(Rgb(shown, x, y), Look.ColourOf(Look.Textures[0], x, y)) << x << "," << y;

    // The wheel over the picture zooms in steps, texels staying whole.
    QWidget *viewport = Canvas()->parentWidget();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    auto wheel = [&](int delta) {
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(120);
    wheel(120);
    EXPECT_EQ(Zoom(), 3.0);
    EXPECT_EQ(Canvas()->size(), QSize(24, 12));
    shown = Canvas()->grab().toImage();
    EXPECT_EQ(Rgb(shown, 5, 2), Look.ColourOf(Look.Textures[0], 1, 0)) << "texel (1, 0) covers 3 x 3 pixels";
    wheel(-120);
    EXPECT_EQ(Zoom(), 2.0);

    // Keys: + and - step, 1 goes back to full size.
    QTest::keyClick(PreviewWindow(), Qt::Key_Plus);
    EXPECT_EQ(Zoom(), 3.0);
    QTest::keyClick(PreviewWindow(), Qt::Key_Minus);
    QTest::keyClick(PreviewWindow(), Qt::Key_Minus);
    QTest::keyClick(PreviewWindow(), Qt::Key_Minus);
    EXPECT_EQ(Zoom(), 0.5);
    EXPECT_EQ(Canvas()->size(), QSize(4, 2));
    QTest::keyClick(PreviewWindow(), Qt::Key_1);
    EXPECT_EQ(Zoom(), 1.0);
    PreviewWindow()->close();
}

TEST_F(Preview, EnterOpensTheCurrentCellInTheSameWindowOverACheckerboardWhereTransparent) {
    OpenPackages();
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_Right); // from no selection: cell 1
    ASSERT_EQ(GridSelection(), QRect(QPoint(1, 0), QPoint(1, 0)));
    QTest::keyClick(Grid(), Qt::Key_Right);
    QTest::keyClick(Grid(), Qt::Key_Return);
    ASSERT_NE(PreviewWindow(), nullptr);
    QWidget *first = PreviewWindow();
    EXPECT_TRUE(first->windowTitle().startsWith(QStringLiteral("Holes")));
    first->setProperty("Zoom", 4.0); // 32 x 16: each texel 4 x 4 pixels
    const QImage shown = Canvas()->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(32, 16));
    // The left half is transparent: the checkerboard's two greys, never the
    // palette's black; the right half is the texture's own colour.
    QSet<uint32_t> behind;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) behind.insert(Rgb(shown, x, y));
    EXPECT_EQ(behind, (QSet<uint32_t>{0xCCCCCC, 0x999999}));
    EXPECT_EQ(Rgb(shown, 24, 8), Look.ColourOf(Look.Textures[1], 6, 2));

    // A texture that does not decode opens nothing and says why.
    QTest::keyClick(Grid(), Qt::Key_Home);
    QTest::keyClick(Grid(), Qt::Key_Enter);
    EXPECT_EQ(Host->statusText(), QStringLiteral("Short in broken.utx cannot be shown: it does not decode"));
    EXPECT_TRUE(first->windowTitle().startsWith(QStringLiteral("Holes")));

    // The next texture reuses the window.
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(1));
    EXPECT_EQ(PreviewWindow(), first);
    EXPECT_EQ(Browser()->findChildren<QWidget *>(QStringLiteral("Form_TexturePreview")).size(), 1);
    EXPECT_TRUE(first->windowTitle().startsWith(QStringLiteral("Solid")));
    EXPECT_EQ(Zoom(), 1.0) << "a new texture opens at full size";
    first->close();
}

} // namespace
} // namespace browser_test
