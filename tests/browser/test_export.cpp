// The export commands: format and directory questions, what is written in
// which order, and how a failed write ends a command.
#include "browser_fixture.h"
#include "image_readers.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <map>

#include <sys/inotify.h>
#include <unistd.h>

namespace browser_test {
namespace {

// The files renamed into place in some folders (an export writes a file
// beside its target and renames it when complete), in the order the file
// system saw them: what was written when, without looking at names or
// times. Linux only, as the browser tests are.
class CompletionOrder {
public:
    // folders: relative to root; they must exist before the export.
    CompletionOrder(const QString &root, const QStringList &folders) : Fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(Fd_, 0);
        for (const QString &folder : folders) {
            const int watch = inotify_add_watch(Fd_, QFile::encodeName(root + "/" + folder).constData(), IN_MOVED_TO);
            EXPECT_GE(watch, 0) << folder.toStdString();
            Folders_[watch] = folder;
        }
    }
    ~CompletionOrder() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    CompletionOrder(const CompletionOrder &) = delete;
    CompletionOrder &operator=(const CompletionOrder &) = delete;

    // "folder/file" of every file completed since the last call, in order.
    QStringList Take() {
        QStringList files;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(Fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0) files << Folders_[event->wd] + "/" + QFile::decodeName(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return files;
    }

private:
    int Fd_;
    std::map<int, QString> Folders_;
};

class Export : public BrowserTest {
protected:
    // a.utx (A0..A2) and b.utx (B0..B4) in list order, both selected, 3 columns.
    void OpenTwoPackages() {
        ClickPluginsMenu();
        const QString folder = MakeFolder("packages");
        A = MakePackage("A", 3, 16, 16, 1);
        B = MakePackage("B", 5, 16, 16, 2);
        WritePackage(folder, "a.utx", A);
        WritePackage(folder, "b.utx", B);
        Scan(folder);
        SetGridWidth(400);
        Action("Action_SelectAll")->trigger();
        ASSERT_EQ(GridProperty("ColCount"), 3);
        ASSERT_EQ(IntProperty("TextureTotal"), 8);
    }

    // Selects the cell of a texture index and right-clicks it, as the user
    // does before "Export this texture...".
    void RightClickTexture(int index) {
        const QPoint centre((index % 3) * 129 + 64, (index / 3) * 161 + 80);
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseClick(Grid()->viewport(), Qt::RightButton, Qt::NoModifier, centre);
        ASSERT_TRUE(Action("MenuItem_ExportTexture")->isEnabled());
        ClosePopups();
        ASSERT_EQ(IntProperty("CurrentTexture"), index);
    }


    void ExpectPixels(const QImage &image, const TPackageMaker &maker, int texture) {
        ASSERT_EQ(image.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, maker.ColourOf(maker.Textures[size_t(texture)], x, y))
                    << x << "," << y;
    }

    TPackageMaker A, B;
};

TEST_F(Export, EveryFormatOfTheFileFormatWindowWritesItsFile) {
    OpenTwoPackages();
    const QString target = MakeFolder("out");
    struct Case {
        int Item;
        const char *File;
    };
    for (const Case &c : {Case{1, "b/B1.bmp"}, Case{2, "b/B1.pcx"}, Case{3, "b/B1.jpg"}, Case{4, "b/B1.png"}}) {
        RightClickTexture(4);
        ExpectExportTarget(c.Item, target);
        Action("MenuItem_ExportTexture")->trigger();
        const QString path = target + "/" + c.File;
        ASSERT_TRUE(QFileInfo(path).isFile()) << c.File;
        switch (c.Item) {
        case 1: {
            EXPECT_EQ(BmpBitsPerPixel(path), 8) << "8 bits per pixel with the texture's palette";
            ExpectPixels(QImage(path), B, 1);
            break;
        }
        case 2: ExpectPixels(ReadPcx(path).Image, B, 1); break;
        case 3: {
            const QImage jpeg(path, "JPG");
            EXPECT_EQ(jpeg.size(), QSize(16, 16));
            break;
        }
        case 4: ExpectPixels(QImage(path, "PNG"), B, 1); break;
        }
    }
    EXPECT_EQ(FilesBelow(target), (QStringList{"b/B1.bmp", "b/B1.jpg", "b/B1.pcx", "b/B1.png"}));
}

TEST_F(Export, SelectedTexturesGoColumnByColumnAndOnlyCellsWithATexture) {
    OpenTwoPackages();
    const QString target = MakeFolder("order");
    // 2 x 2 cells over textures 0, 1, 3 and 4: A0, A1, B0, B1.
    // The package folders exist beforehand, so the order they are filled
    // in can be watched.
    MakeFolder("order/a");
    MakeFolder("order/b");
    CompletionOrder written(target, {"a", "b"});
    SetGridSelection(0, 0, 1, 1);
    ExpectExportTarget(4, target);
    Action("MenuItem_ExportTextures")->trigger();
    EXPECT_EQ(written.Take(), (QStringList{"a/A0.png", "b/B0.png", "a/A1.png", "b/B1.png"}));
    EXPECT_EQ(FilesBelow(target), (QStringList{"a/A0.png", "a/A1.png", "b/B0.png", "b/B1.png"}));

    // Reaching past the last texture: only cell 7 (B4) holds one.
    const QString past = MakeFolder("past");
    SetGridSelection(1, 2, 2, 3);
    ExpectExportTarget(4, past);
    Action("MenuItem_ExportTextures")->trigger();
    EXPECT_EQ(FilesBelow(past), QStringList{"b/B4.png"});
}

TEST_F(Export, AFileThatCannotBeWrittenEndsTheCommandAndIsLoggedWithNothingHalfWritten) {
    OpenTwoPackages();
    const QString target = MakeFolder("blocked");
    // A folder where A1.png should go: 0 and 3 come before it, 4 after it.
    MakeFolder("blocked/a/A1.png");
    SetGridSelection(0, 0, 1, 1);
    StatusTexts.clear();
    ExpectExportTarget(4, target);
    QString problems;
    ExpectExportProblems(problems);
    Action("MenuItem_ExportTextures")->trigger();
    EXPECT_TRUE(problems.startsWith("Exported 2 of 4 textures to " + target + "; writing stopped")) << problems.toStdString();
    EXPECT_NE(problems.indexOf("A1.png"), -1) << problems.toStdString();
    EXPECT_EQ(FilesBelow(target), (QStringList{"a/A0.png", "b/B0.png"}));
    const auto lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("(Exception) ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("A1.png"), std::string::npos) << lines.back();
    EXPECT_EQ(Host->StatusPanelProgress->text(), QString()) << "progress cleared after the failure";
}

TEST_F(Export, NoChoiceOrACancelledDirectoryWritesNothing) {
    OpenTwoPackages();
    RightClickTexture(0);
    ExpectExportTarget(0, QString());
    Action("MenuItem_ExportTexture")->trigger();
    ExpectExportTarget(1, QString());
    Action("MenuItem_ExportTexture")->trigger();
    EXPECT_EQ(Browser()->property("ExportDirectory").toString(), QString());
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Export, TheDirectoryQuestionStartsAtThePreferredPathOrWhereTheLastExportWent) {
    OpenTwoPackages();
    const QString preferred = MakeFolder("preferred");
    const QString first = MakeFolder("first");
    Dialog("Form_SwatcheryPrefs")->findChild<QLineEdit *>(QStringLiteral("Edit_ExportPath"))->setText(preferred);

    std::vector<QString> starts;
    auto answer = [this, &starts](const QString &directory) {
        Expect(QStringLiteral("Form_SwatcheryFileformat"), [](QDialog *dialog) {
            const auto buttons = dialog->findChildren<QRadioButton *>();
            EXPECT_EQ(buttons.size(), 4);
            for (QRadioButton *button : buttons) EXPECT_FALSE(button->isChecked()) << "a choice left from before";
            buttons.front()->click();
            return dialog->result();
        });
        Expect(QStringLiteral("ExportDirectoryDialog"), [&starts, directory](QDialog *dialog) {
            auto *chooser = qobject_cast<QFileDialog *>(dialog);
            starts.push_back(chooser->directory().absolutePath());
            chooser->setDirectory(directory);
            QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
            return chooser->result();
        });
    };
    // The preferred path wins whenever it is set; without one the question
    // starts where the last export went.
    RightClickTexture(2);
    answer(first);
    Action("MenuItem_ExportTexture")->trigger();
    EXPECT_EQ(Browser()->property("ExportDirectory").toString(), first);
    answer(first);
    Action("MenuItem_ExportTexture")->trigger();
    Dialog("Form_SwatcheryPrefs")->findChild<QLineEdit *>(QStringLiteral("Edit_ExportPath"))->clear();
    answer(preferred);
    Action("MenuItem_ExportTexture")->trigger();
    EXPECT_EQ(starts, (std::vector<QString>{preferred, preferred, first}));
    EXPECT_TRUE(QFileInfo(preferred + "/a/A2.bmp").isFile());
}

TEST_F(Export, ATypedFolderThatDoesNotExistIsCreatedOnlyAfterAsking) {
    OpenTwoPackages();
    RightClickTexture(1);
    const QString fresh = Folder->filePath("fresh");
    ExpectExportTarget(4, fresh);
    Expect("MessageBox_CreateDirectory", [](QDialog *) { return int(QMessageBox::No); });
    Action("MenuItem_ExportTexture")->trigger();
    EXPECT_FALSE(QFileInfo::exists(fresh));

    ExpectExportTarget(4, fresh);
    Expect("MessageBox_CreateDirectory", [](QDialog *box) {
        EXPECT_NE(static_cast<QMessageBox *>(box)->text().indexOf("fresh"), -1);
        return int(QMessageBox::Yes);
    });
    Action("MenuItem_ExportTexture")->trigger();
    EXPECT_EQ(FilesBelow(fresh), QStringList{"a/A1.png"});
}

TEST_F(Export, PackageCommandsWriteWholePackagesEvenOnesNeverListed) {
    OpenTwoPackages();
    const QString folder = MakeFolder("packages");
    WritePackage(folder, "c.utx", MakePackage("C", 2));
    Scan(folder); // three rows, none selected or listed
    ASSERT_EQ(Rows(), (QStringList{"a.utx", "b.utx", "c.utx"}));

    const QString one = MakeFolder("one");
    ClickRow(2, Qt::RightButton);
    ExpectExportTarget(1, one);
    Action("MenuItem_ExportPackage")->trigger();
    ClosePopups();
    EXPECT_EQ(FilesBelow(one), (QStringList{"c/C0.bmp", "c/C1.bmp"}));

    const QString both = MakeFolder("both");
    ClickRow(0);
    ClickRow(2);
    StatusTexts.clear();
    ClickRow(1, Qt::RightButton);
    ExpectExportTarget(2, both);
    Action("MenuItem_ExportSelected")->trigger();
    ClosePopups();
    EXPECT_EQ(FilesBelow(both), (QStringList{"a/A0.pcx", "a/A1.pcx", "a/A2.pcx", "c/C0.pcx", "c/C1.pcx"}));
    EXPECT_NE(std::find(StatusTexts.begin(), StatusTexts.end(), std::make_pair(1, std::string("Exporting 5 of 5"))),
              StatusTexts.end());
    EXPECT_EQ(Host->StatusPanelProgress->text(), QString());
    // The status panel keeps what the export did.
    EXPECT_EQ(Host->StatusPanelText->text(), "Exported 5 textures to " + both);
}

// Packages that share a file stem (Foo.u and Foo.utx) or a whole file name
// (two Foo.utx from different folders), with the same texture names and
// different pixels: one command never lets one overwrite the other.
class SameStem : public Export {
protected:
    // Every file below target, and which maker's textures each package
    // folder holds; fails when a folder holds a mix or a picture of neither.
    std::map<QString, const TPackageMaker *> FolderOwners(const QString &target,
                                                         const std::vector<const TPackageMaker *> &makers) {
        std::map<QString, const TPackageMaker *> owners;
        for (const QString &file : FilesBelow(target)) {
            const QString folder = file.section('/', 0, 0);
            const int texture = file.section('/', 1).section('.', 0, 0).mid(4).toInt(); // "Wall<k>.png"
            const QImage image(target + "/" + file, "PNG");
            const TPackageMaker *owner = nullptr;
            for (const TPackageMaker *maker : makers) {
                bool same = image.size() == QSize(16, 16);
                for (int y = 0; same && y < 16; ++y)
                    for (int x = 0; same && x < 16; ++x)
                        same = Rgb(image, x, y) == maker->ColourOf(maker->Textures[size_t(texture)], x, y);
                if (same) owner = maker;
            }
            EXPECT_NE(owner, nullptr) << file.toStdString() << " shows no package's texture";
            auto [it, added] = owners.emplace(folder, owner);
            EXPECT_TRUE(added || it->second == owner) << folder.toStdString() << " mixes packages";
        }
        return owners;
    }
};

TEST_F(SameStem, FooUAndFooUtxGetFoldersOfTheirOwnAndAPackageAloneKeepsItsStem) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("same");
    const TPackageMaker utx = MakePackage("Wall", 2, 16, 16, 1);
    const TPackageMaker u = MakePackage("Wall", 2, 16, 16, 2);
    WritePackage(folder, "Foo.utx", utx);
    WritePackage(folder, "Foo.u", u);
    Scan(folder);
    SetGridWidth(400);
    Action("Action_SelectAll")->trigger();
    ASSERT_EQ(Rows(), (QStringList{"Foo.u", "Foo.utx"}));
    ASSERT_EQ(IntProperty("TextureTotal"), 4);
    const std::map<QString, const TPackageMaker *> expected = {{"Foo.u", &u}, {"Foo.utx", &utx}};

    // "Export selected packages..."
    const QString packages = MakeFolder("packages_out");
    ClickRow(0, Qt::RightButton);
    ExpectExportTarget(4, packages);
    Action("MenuItem_ExportSelected")->trigger();
    ClosePopups();
    EXPECT_EQ(FilesBelow(packages),
              (QStringList{"Foo.u/Wall0.png", "Foo.u/Wall1.png", "Foo.utx/Wall0.png", "Foo.utx/Wall1.png"}));
    EXPECT_EQ(FolderOwners(packages, {&utx, &u}), expected);
    EXPECT_EQ(Host->StatusPanelText->text(), "Exported 4 textures to " + packages);

    // "Export selected textures..." over every cell: the same folders.
    const QString cells = MakeFolder("cells_out");
    SetGridSelection(0, 0, 2, 1);
    ExpectExportTarget(4, cells);
    Action("MenuItem_ExportTextures")->trigger();
    EXPECT_EQ(FilesBelow(cells), FilesBelow(packages));
    EXPECT_EQ(FolderOwners(cells, {&utx, &u}), expected);

    // Each exported alone, in commands of their own: the folder is named
    // after the stem, whichever package it is and however often.
    int command = 0;
    for (int row : {1, 1, 0}) {
        const QString alone = MakeFolder(QStringLiteral("alone%1").arg(++command));
        ClickRow(row, Qt::RightButton);
        ExpectExportTarget(4, alone);
        Action("MenuItem_ExportPackage")->trigger();
        ClosePopups();
        EXPECT_EQ(FilesBelow(alone), (QStringList{"Foo/Wall0.png", "Foo/Wall1.png"})) << row;
        EXPECT_EQ(FolderOwners(alone, {&utx, &u}).at("Foo"), row == 0 ? &u : &utx) << row;
    }
}

TEST_F(SameStem, TwoFooUtxFromDifferentFoldersNeverShareAFolderAndKeepTheirNames) {
    ClickPluginsMenu();
    const TPackageMaker first = MakePackage("Wall", 2, 16, 16, 3);
    const TPackageMaker second = MakePackage("Wall", 2, 16, 16, 4);
    const QString one = WritePackage(MakeFolder("one"), "Foo.utx", first);
    const QString two = WritePackage(MakeFolder("two"), "Foo.utx", second);
    Drop({one, two});
    SetGridWidth(400);
    ASSERT_EQ(Rows(), (QStringList{"Foo.utx (one)", "Foo.utx (two)"})) << "each row shows its folder";
    ASSERT_EQ(IntProperty("TextureTotal"), 4);

    std::vector<std::map<QString, const TPackageMaker *>> exports;
    for (const char *name : {"out1", "out2"}) {
        const QString target = MakeFolder(name);
        ClickRow(0, Qt::RightButton);
        ExpectExportTarget(4, target);
        Action("MenuItem_ExportSelected")->trigger();
        ClosePopups();
        EXPECT_EQ(FilesBelow(target).size(), 4) << FilesBelow(target).join(", ").toStdString();
        exports.push_back(FolderOwners(target, {&first, &second}));
    }
    // Two folders, one per package, each named after the package's file,
    // and the same names when the same packages are exported again.
    ASSERT_EQ(exports[0].size(), 2u);
    EXPECT_NE(exports[0].begin()->second, std::next(exports[0].begin())->second);
    for (const auto &[folder, owner] : exports[0]) EXPECT_TRUE(folder.startsWith("Foo.utx")) << folder.toStdString();
    EXPECT_EQ(exports[1], exports[0]);
}

TEST_F(Export, JpegFilesUseTheQualityOfThePreferences) {
    ClickPluginsMenu();
    const QString folder = MakeFolder("noise");
    TPackageMaker maker = MakePackage("N", 0);
    maker.AddTexture("Noise", 64, 64, 0, [](int x, int y) { return (x * 97 + y * 61 + x * y * 13) & 0xFF; });
    Drop({WritePackage(folder, "n.utx", maker)});
    SetGridWidth(400);
    auto *quality = Dialog("Form_SwatcheryPrefs")->findChild<QSlider *>(QStringLiteral("TrackBar"));
    auto size = [&](int value, const QString &target) {
        quality->setValue(value);
        RightClickTexture(0);
        ExpectExportTarget(3, target);
        Action("MenuItem_ExportTexture")->trigger();
        return QFileInfo(target + "/n/Noise.jpg").size();
    };
    const qint64 low = size(5, MakeFolder("low"));
    const qint64 high = size(95, MakeFolder("high"));
    EXPECT_GT(low, 0);
    EXPECT_LT(low * 2, high);
}

} // namespace
} // namespace browser_test
