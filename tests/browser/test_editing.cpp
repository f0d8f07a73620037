// Editing texture packages in the browser: new packages filled by import
// and drop, textures removed and renamed, saving (and where it cannot), the
// changed mark and the question when the browser closes with changes.
#include "browser_fixture.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

#include <map>

#include "bitmap.h"
#include "image_writers.h"
#include "include_utpackage_utx.h"
#include "package_file.h"
#include "texture_package.h"
#include "texture_picture.h"

namespace browser_test {
namespace {

class PackageEditing : public BrowserTest {
protected:
    // A square picture of one colour (0xRRGGBB).
    static pkg::TBitmap Solid(uint32_t rgb, uint32_t side) {
        pkg::TBitmap bitmap;
        bitmap.SetRgba32(side, side);
        for (uint32_t i = 0; i < side * side; ++i) {
            uint8_t *p = bitmap.Data() + i * 4;
            p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb), p[3] = 255;
        }
        return bitmap;
    }

    // The same as a PNG file; its path.
    QString WritePicture(const QString &folder, const QString &name, uint32_t rgb, uint32_t side = 16) const {
        const pkg::TBitmap bitmap = Solid(rgb, side);
        std::vector<uint8_t> png;
        EXPECT_TRUE(pkg::EncodePng(bitmap, png));
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(png.data()), qint64(png.size()));
        return path;
    }

    // Texture names of a package file read back, and each one's colour at (0, 0).
    static std::map<std::string, uint32_t> TexturesIn(const QString &path) {
        std::map<std::string, uint32_t> found;
        pkg::TPackageUTX package(path.toStdString());
        EXPECT_TRUE(package.List_Textures() && package.List_Palettes()) << package.ErrorText;
        for (int i = 0; i < package.TextureCount; ++i) {
            pkg::TBitmap bitmap;
            EXPECT_TRUE(package.Texture_Decode(i, bitmap));
            const pkg::TBitmap rgba = bitmap.ToRgba();
            const uint8_t *p = rgba.Data();
            found[package.Name_Get(package.Textures[size_t(i)]->ObjectName)] = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
        }
        return found;
    }

    // Answers the import dialog with files (the first one's folder, all selected).
    void ExpectImport(const QStringList &files) {
        Expect(QStringLiteral("ImportImagesDialog"), [files](QDialog *dialog) {
            auto *chooser = qobject_cast<QFileDialog *>(dialog);
            EXPECT_NE(chooser, nullptr);
            if (!chooser) return int(QDialog::Rejected);
            chooser->setDirectory(QFileInfo(files.first()).path());
            QStringList quoted;
            for (const QString &file : files) quoted << QLatin1Char('"') + QFileInfo(file).fileName() + QLatin1Char('"');
            chooser->selectFile(quoted.join(QLatin1Char(' ')));
            QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
            return chooser->result();
        });
    }

    void ExpectSaveAs(const QString &path) {
        Expect(QStringLiteral("SavePackageDialog"), [path](QDialog *dialog) {
            auto *chooser = qobject_cast<QFileDialog *>(dialog);
            EXPECT_NE(chooser, nullptr);
            if (!chooser) return int(QDialog::Rejected);
            chooser->setDirectory(QFileInfo(path).path());
            chooser->selectFile(QFileInfo(path).fileName());
            QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
            return chooser->result();
        });
    }

    // Expects the problem box next; its text goes to text.
    void ExpectProblem(QString &text) {
        Expect(QStringLiteral("MessageBox_PackageProblem"), [&text](QDialog *box) {
            text = static_cast<QMessageBox *>(box)->text();
            return int(QMessageBox::Ok);
        });
    }

    // Right-clicks the thumbnail of grid index (3 columns) and closes the menu.
    void RightClickTexture(int index) {
        QTest::mouseClick(Grid()->viewport(), Qt::RightButton, Qt::NoModifier,
                          QPoint(index % 3 * 129 + 64, index / 3 * 161 + 80));
        ClosePopups();
    }

    // Opens a.utx, written by the package writer with textures A0, A1, A2
    // (red, green, blue), and selects it.
    QString OpenPackageA() {
        ClickPluginsMenu();
        pkg::PackageFile package = pkg::newTexturePackage();
        const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
        for (int k = 0; k < 3; ++k) {
            pkg::TexturePicture picture;
            std::string error;
            EXPECT_TRUE(pkg::makeTexturePicture(Solid(colours[k], 16), {}, picture, error)) << error;
            EXPECT_TRUE(pkg::addTexture(package, "A" + std::to_string(k), "", picture, error)) << error;
        }
        const QString path = QDir(MakeFolder("pk")).filePath(QStringLiteral("a.utx"));
        const std::vector<uint8_t> bytes = pkg::writePackageFile(package);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        file.close();
        Scan(QFileInfo(path).path());
        SetGridWidth(400);
        ClickRow(0);
        EXPECT_EQ(IntProperty("TextureTotal"), 3);
        return path;
    }

    static QByteArray Contents(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString Title() const { return Browser()->windowTitle(); }
};

TEST_F(PackageEditing, ANewPackageTakesImportedAndDroppedPicturesAndSavesWhereAsked) {
    ClickPluginsMenu();
    SetGridWidth(400);
    const QString pictures = MakeFolder("pictures");
    const QString red = WritePicture(pictures, "Red.png", 0xFF0000);
    const QString green = WritePicture(pictures, "Green.png", 0x00FF00);
    const QString blue = WritePicture(pictures, "Blue.png", 0x0000FF);

    EXPECT_FALSE(Action("Action_SavePackageAs")->isEnabled()) << "nothing to save yet";
    Action("Action_NewPackage")->trigger();
    EXPECT_EQ(Rows(), QStringList{"Untitled.utx *"});
    EXPECT_EQ(Title(), QStringLiteral("Package Browser *"));
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(IntProperty("TextureTotal"), 0);

    ExpectImport({red});
    Action("Action_ImportImages")->trigger();
    EXPECT_EQ(IntProperty("TextureTotal"), 1);
    Drop({green, blue});
    EXPECT_EQ(IntProperty("TextureTotal"), 3);
    EXPECT_EQ(Rows(), QStringList{"Untitled.utx *"}) << "pictures are added, not opened as packages";
    // The grid draws the textures held in memory: the third cell is blue.
    const QImage grid = GrabGrid();
    EXPECT_EQ(Rgb(grid, 2 * 129 + 64, 70), 0x0000FFu);
    EXPECT_EQ(Rgb(grid, 0 * 129 + 64, 70), 0xFF0000u);

    // Saving a package that was never saved asks where.
    const QString target = QDir(MakeFolder("out")).filePath(QStringLiteral("colours.utx"));
    ExpectSaveAs(target);
    Action("Action_SavePackage")->trigger();
    const std::map<std::string, uint32_t> expected{{"Red", 0xFF0000}, {"Green", 0x00FF00}, {"Blue", 0x0000FF}};
    EXPECT_EQ(TexturesIn(target), expected);
    EXPECT_EQ(Rows(), QStringList{"colours.utx"});
    EXPECT_EQ(Title(), QStringLiteral("Package Browser"));
    EXPECT_FALSE(Action("Action_SavePackage")->isEnabled()) << "nothing changed since";

    // Save as writes a second file and the row follows it; the first stays.
    const QString copy = QDir(MakeFolder("out")).filePath(QStringLiteral("copy.utx"));
    ExpectSaveAs(copy);
    Action("Action_SavePackageAs")->trigger();
    EXPECT_EQ(TexturesIn(copy), expected);
    EXPECT_EQ(TexturesIn(target), expected);
    EXPECT_EQ(Rows(), QStringList{"copy.utx"});
    EXPECT_TRUE(QDir(MakeFolder("out")).entryList(QDir::Hidden | QDir::Files).size() == 2) << "no temporaries left";
}

TEST_F(PackageEditing, RemoveAndRenameChangeThePackageInMemoryUntilItIsSaved) {
    const QString path = OpenPackageA();
    const QByteArray original = Contents(path);

    RightClickTexture(1);
    ASSERT_TRUE(Action("Action_RemoveTexture")->isEnabled());
    Action("Action_RemoveTexture")->trigger();
    EXPECT_EQ(IntProperty("TextureTotal"), 2);
    EXPECT_EQ(Rows(), QStringList{"a.utx *"});
    EXPECT_EQ(Title(), QStringLiteral("Package Browser *"));
    EXPECT_EQ(Contents(path), original) << "the file changes only when saved";

    RightClickTexture(0);
    Expect(QStringLiteral("RenameTextureDialog"), [](QDialog *dialog) {
        auto *ask = qobject_cast<QInputDialog *>(dialog);
        EXPECT_EQ(ask->textValue(), QStringLiteral("A0")) << "the present name is offered";
        ask->setTextValue(QStringLiteral("Brick"));
        return int(QDialog::Accepted);
    });
    Action("Action_RenameTexture")->trigger();

    // Names the writer refuses: its reason is shown and nothing changes.
    struct Refused {
        QString Name;
        std::string Reason;
    };
    const Refused refused[] = {
        {QStringLiteral("Two words"), pkg::objectNameProblem("Two words")},
        {QStringLiteral("A.B"), pkg::objectNameProblem("A.B")},
        {QString(63, QLatin1Char('x')), pkg::objectNameProblem(std::string(63, 'x'))},
        {QStringLiteral("a2"), "an object named a2 is in the package already"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.Name.toStdString());
        ASSERT_FALSE(r.Reason.empty());
        RightClickTexture(0);
        Expect(QStringLiteral("RenameTextureDialog"), [&r](QDialog *dialog) {
            qobject_cast<QInputDialog *>(dialog)->setTextValue(r.Name);
            return int(QDialog::Accepted);
        });
        QString text;
        ExpectProblem(text);
        Action("Action_RenameTexture")->trigger();
        EXPECT_EQ(text.toStdString(), r.Reason);
    }

    Action("Action_SavePackage")->trigger(); // where it came from, without a question
    EXPECT_EQ(TexturesIn(path), (std::map<std::string, uint32_t>{{"Brick", 0xFF0000}, {"A2", 0x0000FF}}));
    EXPECT_EQ(Rows(), QStringList{"a.utx"});
    EXPECT_EQ(Title(), QStringLiteral("Package Browser"));
}

TEST_F(PackageEditing, RefusedPicturesAndTargetsSayWhyAndChangeNothing) {
    const QString path = OpenPackageA();
    const QString pictures = MakeFolder("pictures");
    const QString good = WritePicture(pictures, "Good.png", 0x336699);
    const QString odd = WritePicture(pictures, "Odd.png", 0x336699, 12);
    const QString broken = QDir(pictures).filePath(QStringLiteral("Broken.png"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\n not really");
    }
    const QString taken = WritePicture(pictures, "a1.png", 0x336699);

    struct Case {
        QStringList Files;
        QString Start; // how the shown reason begins
    };
    const Case cases[] = {
        {{good, broken}, QStringLiteral("cannot read ") + broken + QStringLiteral(": ")},
        {{good, odd}, odd + QStringLiteral(": ") + QString::fromStdString(pkg::textureSizeProblem(12, 12))},
        {{good, taken}, taken + QStringLiteral(": an object named a1 is in the package already")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Start.toStdString());
        QString text;
        ExpectProblem(text);
        Drop(c.Files);
        EXPECT_TRUE(text.startsWith(c.Start)) << text.toStdString();
        EXPECT_EQ(IntProperty("TextureTotal"), 3) << "all or none: Good.png is not added either";
        EXPECT_EQ(Rows(), QStringList{"a.utx"});
    }

    // A target that cannot be written: the reason, the mark stays, no file.
    Drop({good});
    EXPECT_EQ(Rows(), QStringList{"a.utx *"});
    const QString unwritable = QStringLiteral("/proc/corvane-test.utx");
    ExpectSaveAs(unwritable);
    QString text;
    ExpectProblem(text);
    Action("Action_SavePackageAs")->trigger();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(unwritable));
    EXPECT_EQ(Rows(), QStringList{"a.utx *"});
    EXPECT_EQ(TexturesIn(path).size(), 3u);
}

TEST_F(PackageEditing, ClosingWithChangesAsksAndEachAnswerDoesWhatItSays) {
    struct Case {
        QMessageBox::StandardButton Answer;
        bool Closes;
        size_t TexturesOnDisk;
    };
    const Case cases[] = {
        {QMessageBox::Cancel, false, 3},
        {QMessageBox::Discard, true, 3},
        {QMessageBox::Save, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.Answer));
        const QString path = OpenPackageA();
        RightClickTexture(2);
        Action("Action_RemoveTexture")->trigger();
        ASSERT_EQ(Rows(), QStringList{"a.utx *"});

        QString question;
        Expect(QStringLiteral("MessageBox_UnsavedPackages"), [&question, &c](QDialog *box) {
            question = static_cast<QMessageBox *>(box)->text();
            return int(c.Answer);
        });
        QPointer<QMdiSubWindow> browser = Browser();
        browser->close();
        EXPECT_NE(question.indexOf(QStringLiteral("a.utx")), -1) << question.toStdString();
        if (c.Closes) {
            EXPECT_TRUE(WaitFor([&] { return browser.isNull(); })) << "the browser was not released";
        } else {
            QTest::qWait(50);
            ASSERT_FALSE(browser.isNull());
            EXPECT_EQ(Rows(), QStringList{"a.utx *"});
            // Quitting the program asks the same, and a Cancel keeps it running.
            question.clear();
            Expect(QStringLiteral("MessageBox_UnsavedPackages"), [&question](QDialog *box) {
                question = static_cast<QMessageBox *>(box)->text();
                return int(QMessageBox::Cancel);
            });
            EXPECT_FALSE(Host->close());
            EXPECT_NE(question.indexOf(QStringLiteral("a.utx")), -1) << question.toStdString();
            EXPECT_TRUE(Host->isVisible());
            ASSERT_FALSE(browser.isNull());
        }
        EXPECT_EQ(TexturesIn(path).size(), c.TexturesOnDisk);
        if (!browser.isNull()) {
            // Still changed: asked again, and discarded this time.
            Expect(QStringLiteral("MessageBox_UnsavedPackages"),
                   [](QDialog *) { return int(QMessageBox::Discard); });
            browser->close();
            EXPECT_TRUE(WaitFor([&] { return browser.isNull(); }));
        }
        ASSERT_TRUE(QDir(QFileInfo(path).path()).removeRecursively());
    }
}

} // namespace
} // namespace browser_test
