// The Sounds page through the real host: what it lists for real and made
// packages, playing through the test player, and exporting items as the
// files their packages embed.
#include "browser_fixture.h"

#include "package_writer.h"
#include "sound_player.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTabWidget>
#include <QTest>
#include <QMessageBox>
#include <QTreeView>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace browser_test {
namespace {

using pkgtest::Bytes;

// What the test player heard, in order: "play NAME" or "stop".
struct HeardPlayer {
    std::vector<std::string> Events;
    std::vector<Bytes> Files; // the file of each play
    std::vector<std::string> Endings;
    static int CORVANE_CALL Play(void *context, const char *name, const void *bytes, size_t size, const char *ending) {
        auto *self = static_cast<HeardPlayer *>(context);
        self->Events.push_back(std::string("play ") + name);
        const auto *first = static_cast<const uint8_t *>(bytes);
        self->Files.emplace_back(first, first + size);
        self->Endings.emplace_back(ending);
        return 1;
    }
    static void CORVANE_CALL Stop(void *context) { static_cast<HeardPlayer *>(context)->Events.push_back("stop"); }
};

Bytes Samples(size_t count, uint8_t seed) {
    Bytes samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = uint8_t(i * 31 + seed);
    return samples;
}

Bytes ReadAll(const QString &path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class Sounds : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        if (HasFatalFailure()) return;
        void *address = dlsym(PluginHandle, SWATCHERY_SET_TEST_PLAYER_NAME);
        ASSERT_NE(address, nullptr);
        std::memcpy(&SetPlayer, &address, sizeof SetPlayer);
        UsePlayer(true);
        ClickPluginsMenu();
    }
    void TearDown() override {
        if (SetPlayer) SetPlayer(nullptr);
        BrowserTest::TearDown();
    }
    void UsePlayer(bool test) {
        const SwatcheryTestPlayer player{&Heard, &HeardPlayer::Play, &HeardPlayer::Stop};
        SetPlayer(test ? &player : nullptr);
    }

    // mixed.uax: Alpha (WAV 8000 Hz mono, 1600 sample bytes = 0.1 s), a group's
    // own Alpha (WAV 22050 Hz stereo), Gone (stripped), Tune (music, "xm").
    QString WriteMixedPackage(const QString &folder) {
        pkgtest::TPackageWriter w(69);
        AlphaWav = pkgtest::WavFile(8000, 1, Samples(1600, 1));
        GroupAlphaWav = pkgtest::WavFile(22050, 2, Samples(4 * 2205, 2));
        TuneBytes = Samples(300, 3);
        pkgtest::AddSound(w, "Alpha", "WAV", AlphaWav);
        const int32_t group = w.AddExport(w.ClassRef("Package"), "Voices", {});
        const int32_t inner = pkgtest::AddSound(w, "Alpha", "WAV", GroupAlphaWav);
        w.SetOuter(inner, group);
        pkgtest::AddSound(w, "Gone", "WAV", {});
        pkgtest::AddSound(w, "Tune", "xm", TuneBytes, "Music");
        const QString path = folder + QStringLiteral("/mixed.uax");
        EXPECT_TRUE(w.WriteTo(path.toStdString()));
        return path;
    }

    void ShowSoundsPage() {
        Child<QTabWidget>("PageControl")->setCurrentWidget(Child<QWidget>("TabSheet_Sounds"));
        QCoreApplication::processEvents();
    }
    QTreeView *View() const { return Child<QTreeView>("ListView"); }
    QAbstractItemModel *Model() const { return View()->model(); }
    QString Text(int row, int column) const { return Model()->index(row, column).data().toString(); }
    QStringList Column(int column) const {
        QStringList texts;
        for (int row = 0; row < Model()->rowCount(); ++row) texts << Text(row, column);
        return texts;
    }
    int RowNamed(const QString &name, const QString &tooltipStart = QString()) const {
        for (int row = 0; row < Model()->rowCount(); ++row) {
            const QModelIndex index = Model()->index(row, 0);
            if (index.data().toString() == name && index.data(Qt::ToolTipRole).toString().startsWith(tooltipStart))
                return row;
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return -1;
    }
    void Choose(std::initializer_list<int> rows) {
        QItemSelectionModel *selection = View()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (rows.size()) selection->setCurrentIndex(Model()->index(*rows.begin(), 0), QItemSelectionModel::NoUpdate);
    }
    void DoubleClick(int row) {
        const QRect rect = View()->visualRect(Model()->index(row, 0));
        // As the system delivers it: a press and release, then the double click.
        QTest::mousePress(View()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseRelease(View()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    QString Status() const { return Child<QLabel>("Label_SoundStatus")->text(); }
    bool HasLogLine(const std::string &part) const {
        const std::vector<std::string> lines = LogLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(part) != std::string::npos; });
    }
    void ExpectFolderAnswer(const QString &directory) {
        Expect(QStringLiteral("ExportDirectoryDialog"), [directory](QDialog *dialog) {
            auto *chooser = qobject_cast<QFileDialog *>(dialog);
            EXPECT_NE(chooser, nullptr);
            if (!chooser) return int(QDialog::Rejected);
            chooser->setDirectory(directory);
            QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
            return chooser->result();
        });
    }
    static QString Corpus(const char *name) {
        return QStringLiteral(BROWSER_CORPUS_DIR "/packages/") + QString::fromLatin1(name);
    }

    HeardPlayer Heard;
    Bytes AlphaWav, GroupAlphaWav, TuneBytes;
    SwatcherySetTestPlayer SetPlayer = nullptr;
};

TEST_F(Sounds, TexturesStayInFrontAndTheSoundsPageKeepsItsNames) {
    EXPECT_EQ(Child<QTabWidget>("PageControl")->currentWidget(), Child<QWidget>("TabSheet_Textures"));
    QWidget *sheet = Child<QWidget>("TabSheet_Sounds");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(View()->parentWidget()->parentWidget(), sheet->findChild<QWidget *>("Stack_SoundViews")->parentWidget());
    EXPECT_EQ(Child<QListView>("ListView_LargeIcons")->iconSize(), QSize(32, 32));
    EXPECT_EQ(Model()->rowCount(), 0);
}

TEST_F(Sounds, ListsTheItemsOfAMadePackageAndFollowsTheSelection) {
    const QString path = WriteMixedPackage(MakeFolder("in"));
    Drop({path});
    ShowSoundsPage();
    // A package without textures stays listed although the preference
    // removes such packages: it holds sounds.
    ASSERT_EQ(Rows(), QStringList{"mixed.uax"});
    ASSERT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(Column(0), (QStringList{"Alpha", "Alpha", "Gone", "Tune"}));
    EXPECT_EQ(Column(1), (QStringList{"mixed.uax", "mixed.uax", "mixed.uax", "mixed.uax"}));
    EXPECT_EQ(Column(2), (QStringList{"WAV", "WAV", "WAV", "XM"})) << "one case, whatever the package recorded";
    // 1600 sample bytes at 16000 bytes per second (16-bit mono) and 8820 at
    // 88200 (16-bit stereo) are 0.1 s each; stripped and bad modules have none.
    EXPECT_EQ(Column(3), (QStringList{"0:00.1", "0:00.1", "", ""}));
    EXPECT_EQ(Text(0, 4), QStringLiteral("%1 KB").arg(QLocale::c().toString(double(AlphaWav.size()) / 1024.0, 'f', 1)));
    EXPECT_EQ(Text(2, 4), "0 bytes");
    EXPECT_TRUE(Model()->index(1, 0).data(Qt::ToolTipRole).toString().startsWith("Voices.Alpha"));
    EXPECT_TRUE(Model()->index(2, 0).data(Qt::ToolTipRole).toString().contains("stripped"));

    // Sorting by size, largest first: the group's Alpha, Alpha, Tune, Gone.
    View()->sortByColumn(4, Qt::DescendingOrder);
    EXPECT_EQ(Column(4).last(), "0 bytes");
    EXPECT_EQ(Column(0), (QStringList{"Alpha", "Alpha", "Tune", "Gone"}));
    EXPECT_TRUE(Model()->index(0, 0).data(Qt::ToolTipRole).toString().startsWith("Voices."));
    // The order holds when the selection lists again.
    Action("Action_DeselectAll")->trigger();
    EXPECT_EQ(Model()->rowCount(), 0);
    Action("Action_SelectAll")->trigger();
    EXPECT_EQ(Column(0), (QStringList{"Alpha", "Alpha", "Tune", "Gone"}));
}

TEST_F(Sounds, ListsTheSoundsAndMusicOfRealPackages) {
    const QString sounds = Corpus("roemer_DefaultAnnouncements.uax"), music = Corpus("mh_Gomorra.umx");
    if (!QFile::exists(sounds) || !QFile::exists(music)) GTEST_SKIP() << "corpus packages not found in " BROWSER_CORPUS_DIR;
    Drop({sounds, music});
    ShowSoundsPage();
    ASSERT_EQ(Model()->rowCount(), 12);
    int wav = 0, xm = 0;
    for (int row = 0; row < 12; ++row) {
        const QString type = Text(row, 2).toLower();
        wav += type == "wav";
        xm += type == "xm";
        // Every item has a length: WAV from its header, music from libopenmpt.
        EXPECT_FALSE(Text(row, 3).isEmpty()) << row;
        EXPECT_NE(Text(row, 4), "0 bytes") << row;
    }
    EXPECT_EQ(wav, 11);
    EXPECT_EQ(xm, 1);
    EXPECT_EQ(Column(1).count("roemer_DefaultAnnouncements.uax"), 11);
}

// count frames of MPEG 1 layer III at 128 kbit/s and 44100 Hz: 417 bytes and 1152 samples each.
Bytes Mp3Frames(int count) {
    Bytes file;
    for (int k = 0; k < count; ++k) {
        const size_t start = file.size();
        file.insert(file.end(), {0xFF, 0xFB, 0x90, 0x00});
        file.resize(start + 417, 0);
    }
    return file;
}

TEST_F(Sounds, Mp3ItemsShowTheirDurationAndEveryTypeOneCase) {
    pkgtest::TPackageWriter w(69);
    pkgtest::AddSound(w, "Shot", "mp3", Mp3Frames(100)); // 100 * 1152 / 44100 = 2.61 s
    pkgtest::AddSound(w, "Theme", "MP3", Mp3Frames(10));  // 0.26 s
    pkgtest::AddSound(w, "Noise", "MP3", Samples(500, 4)); // no frames: no duration
    pkgtest::AddSound(w, "Beep", "wav", pkgtest::WavFile(8000, 1, Samples(1600, 1)));
    const QString path = MakeFolder("mp3") + QStringLiteral("/mixed.uax");
    ASSERT_TRUE(w.WriteTo(path.toStdString()));
    Drop({path});
    ShowSoundsPage();
    ASSERT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(Column(0), (QStringList{"Shot", "Theme", "Noise", "Beep"}));
    EXPECT_EQ(Column(2), (QStringList{"MP3", "MP3", "MP3", "WAV"}));
    EXPECT_EQ(Column(3), (QStringList{"0:02.6", "0:00.3", "", "0:00.1"}));
}

TEST_F(Sounds, LargeIconsShowLongNamesOnTwoLinesBesideShortOnes) {
    pkgtest::TPackageWriter w(69);
    pkgtest::AddSound(w, "Ax", "WAV", pkgtest::WavFile(8000, 1, Samples(16, 1)));
    pkgtest::AddSound(w, "AmbientWaterfallLoop", "WAV", pkgtest::WavFile(8000, 1, Samples(16, 2)));
    const QString path = MakeFolder("icons") + QStringLiteral("/names.uax");
    ASSERT_TRUE(w.WriteTo(path.toStdString()));
    Drop({path});
    ShowSoundsPage();
    Action("Action_ViewLargeIcons")->trigger();
    auto *icons = Child<QListView>("ListView_LargeIcons");
    ASSERT_TRUE(icons->isVisible());
    icons->selectionModel()->clearSelection();
    icons->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QCoreApplication::processEvents();
    ASSERT_EQ(Model()->rowCount(), 2);
    const QRect shortItem = icons->visualRect(Model()->index(0, 0));
    const QRect longItem = icons->visualRect(Model()->index(1, 0));
    EXPECT_EQ(longItem.size(), shortItem.size());
    EXPECT_TRUE(icons->viewport()->rect().contains(longItem)) << "inside the view";
    EXPECT_FALSE(longItem.intersects(shortItem));

    // The ink below each icon: the long name takes two lines, the short one.
    const QImage shot = icons->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb base = icons->palette().base().color().rgb() & 0xFFFFFF;
    auto inkRows = [&](const QRect &item) {
        int top = -1, bottom = -1;
        for (int y = item.top() + icons->iconSize().height() + 3; y <= item.bottom() && y < shot.height(); ++y)
            for (int x = item.left(); x <= item.right() && x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) != base) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    const int line = icons->fontMetrics().height();
    EXPECT_GT(inkRows(shortItem), 0);
    EXPECT_LE(inkRows(shortItem), line);
    EXPECT_GT(inkRows(longItem), line) << "the long name goes on to a second line";
}

TEST_F(Sounds, PackagesOfOneNameShowTheirFoldersInThePackageColumn) {
    const QString first = WriteMixedPackage(MakeFolder("one"));
    const QString second = WriteMixedPackage(MakeFolder("two"));
    Drop({first, second});
    ShowSoundsPage();
    ASSERT_EQ(Model()->rowCount(), 8);
    EXPECT_EQ(Column(1).count("mixed.uax (one)"), 4);
    EXPECT_EQ(Column(1).count("mixed.uax (two)"), 4);
}

TEST_F(Sounds, PlaysOneItemAtATimeAndStops) {
    Drop({WriteMixedPackage(MakeFolder("in"))});
    ShowSoundsPage();
    ASSERT_EQ(Model()->rowCount(), 4);

    DoubleClick(0);
    ASSERT_EQ(Heard.Events, (std::vector<std::string>{"play Alpha"}));
    EXPECT_EQ(Heard.Files.back(), AlphaWav);
    EXPECT_EQ(Heard.Endings.back(), ".wav");
    EXPECT_EQ(Status(), "Playing Alpha (mixed.uax)");
    EXPECT_TRUE(Child<QObject>("SoundsPage")->property("Playing").toBool());

    // Enter plays the current item: what played stops first.
    Choose({1});
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_Return);
    ASSERT_EQ(Heard.Events, (std::vector<std::string>{"play Alpha", "stop", "play Alpha"}));
    EXPECT_EQ(Heard.Files.back(), GroupAlphaWav);

    // Space stops; a second Space has nothing to stop.
    QTest::keyClick(View(), Qt::Key_Space);
    QTest::keyClick(View(), Qt::Key_Space);
    EXPECT_EQ(Heard.Events.back(), "stop");
    EXPECT_EQ(Heard.Events.size(), 4u);
    EXPECT_EQ(Status(), "Stopped Alpha (mixed.uax)");
    EXPECT_FALSE(Child<QObject>("SoundsPage")->property("Playing").toBool());

    // The Stop button stops too.
    DoubleClick(0);
    Child<QAbstractButton>("ToolButton_StopSound")->click();
    EXPECT_EQ(Heard.Events.back(), "stop");

    // A stripped item and a module libopenmpt refuses do not start.
    const size_t before = Heard.Events.size();
    DoubleClick(2);
    EXPECT_TRUE(Status().startsWith("Nothing to play: Gone (mixed.uax) has no data")) << Status().toStdString();
    DoubleClick(3);
    EXPECT_TRUE(Status().startsWith("Cannot play Tune (mixed.uax): the module does not load")) << Status().toStdString();
    EXPECT_EQ(Heard.Events.size(), before);
}

TEST_F(Sounds, MusicPlaysAsRenderedWave) {
    const QString music = Corpus("mh_Gomorra.umx");
    if (!QFile::exists(music)) GTEST_SKIP() << "corpus package not found: " << music.toStdString();
    Drop({music});
    ShowSoundsPage();
    ASSERT_EQ(Model()->rowCount(), 1);
    DoubleClick(0);
    ASSERT_EQ(Heard.Events.size(), 1u);
    const Bytes &wav = Heard.Files.back();
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(wav, 4) + 8, wav.size());
    EXPECT_EQ(Le32(wav, 40) + 44, wav.size());
    EXPECT_EQ(Le32(wav, 24), 44100u);
    EXPECT_EQ(Heard.Endings.back(), ".wav");
    // The length the list shows is the length rendered (within a tenth).
    const double seconds = double(Le32(wav, 40)) / (44100 * 4);
    const QStringList parts = Text(0, 3).split(':');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_NEAR(parts[0].toInt() * 60 + parts[1].toDouble(), seconds, 0.15);
}

TEST_F(Sounds, WithoutASoundDeviceSaysSoOnceAndGoesOn) {
    if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has a sound device";
    UsePlayer(false);
    Drop({WriteMixedPackage(MakeFolder("in"))});
    ShowSoundsPage();
    DoubleClick(0);
    DoubleClick(1);
    EXPECT_EQ(Status(), "Cannot play Alpha (mixed.uax): no sound device");
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("no sound device") != std::string::npos; }),
              1);
    // Everything else still works: the export writes.
    const QString out = MakeFolder("out");
    ExpectFolderAnswer(out);
    Choose({0});
    Action("Action_ExportSounds")->trigger();
    EXPECT_EQ(FilesBelow(out), QStringList{"mixed/Alpha.wav"});
}

TEST_F(Sounds, ExportsChosenItemsByteForByteIntoThePackagesFolder) {
    Drop({WriteMixedPackage(MakeFolder("in"))});
    ShowSoundsPage();
    const QString out = MakeFolder("out");
    // The group's Alpha alone: it keeps the name it has beside the other
    // Alpha ("_2"), as in a whole-package export.
    Choose({1});
    ExpectFolderAnswer(out);
    Action("Action_ExportSounds")->trigger();
    EXPECT_EQ(FilesBelow(out), QStringList{"mixed/Alpha_2.wav"});
    EXPECT_EQ(ReadAll(out + "/mixed/Alpha_2.wav"), GroupAlphaWav);

    // Both Alphas and the module into another folder: the module's recorded
    // type in lower case is its ending.
    const QString again = MakeFolder("again");
    Choose({0, 1, 3});
    ExpectFolderAnswer(again);
    Action("Action_ExportSounds")->trigger();
    EXPECT_EQ(FilesBelow(again), (QStringList{"mixed/Alpha.wav", "mixed/Alpha_2.wav", "mixed/Tune.xm"}));
    EXPECT_EQ(ReadAll(again + "/mixed/Alpha.wav"), AlphaWav);
    EXPECT_EQ(ReadAll(again + "/mixed/Alpha_2.wav"), GroupAlphaWav);
    EXPECT_EQ(ReadAll(again + "/mixed/Tune.xm"), TuneBytes);
    ASSERT_FALSE(StatusTexts.empty());
    EXPECT_TRUE(std::any_of(StatusTexts.begin(), StatusTexts.end(),
                            [](const auto &t) { return t.second == "Exporting 3 of 3"; }));
    EXPECT_EQ(StatusTexts.back().second, "Exported 3 sounds to " + again.toStdString());
}

TEST_F(Sounds, ExportAllLeavesTheStrippedItemOutWithAWarning) {
    const QString folder = MakeFolder("in");
    Drop({WriteMixedPackage(folder)});
    // A second package of the same name elsewhere: each gets its own folder.
    const QString other = MakeFolder("other");
    pkgtest::TPackageWriter w(69);
    const Bytes otherWav = pkgtest::WavFile(11025, 1, Samples(64, 9));
    pkgtest::AddSound(w, "Alpha", "WAV", otherWav);
    ASSERT_TRUE(w.WriteTo((other + "/mixed.uax").toStdString()));
    Drop({other + "/mixed.uax"});
    ShowSoundsPage();
    ASSERT_EQ(Model()->rowCount(), 5);

    const QString out = MakeFolder("out");
    ExpectFolderAnswer(out);
    QString problems;
    ExpectExportProblems(problems);
    Action("Action_ExportAllSounds")->trigger();
    const QStringList files = FilesBelow(out);
    ASSERT_EQ(files.size(), 4) << files.join(' ').toStdString();
    EXPECT_FALSE(files.join(' ').contains("Gone"));
    EXPECT_TRUE(HasLogLine("Package Browser (Warning): sound not exported, Gone in mixed.uax: no embedded data"));
    EXPECT_TRUE(StatusTexts.back().second.find("Exported 4 of 5 sounds") == 0) << StatusTexts.back().second;
    EXPECT_NE(StatusTexts.back().second.find("1 without data (stripped)"), std::string::npos);
    // The same box as a texture export: the summary, then why.
    EXPECT_TRUE(problems.startsWith(QString::fromStdString(StatusTexts.back().second) + ".\n\nGone in mixed.uax: no embedded data"))
        << problems.toStdString();
    // The two packages' folders differ; each holds its own Alpha.
    int matches = 0;
    for (const QString &file : files)
        if (file.endsWith("/Alpha.wav")) {
            const Bytes bytes = ReadAll(out + "/" + file);
            matches += bytes == AlphaWav || bytes == otherWav;
        }
    EXPECT_EQ(matches, 2);
}

TEST_F(Sounds, AFileThatCannotBeWrittenEndsTheExportAndIsShownAndLoggedOnce) {
    Drop({WriteMixedPackage(MakeFolder("in"))});
    ShowSoundsPage();
    const QString out = MakeFolder("out");
    MakeFolder("out/mixed/Alpha_2.wav"); // a folder where the group's Alpha should go
    Choose({0, 1, 3});
    ExpectFolderAnswer(out);
    QString problems;
    ExpectExportProblems(problems);
    Action("Action_ExportSounds")->trigger();
    EXPECT_TRUE(problems.startsWith("Exported 1 of 3 sounds to " + out + "; writing stopped")) << problems.toStdString();
    EXPECT_NE(problems.indexOf("Alpha in mixed.uax: "), -1) << problems.toStdString();
    EXPECT_NE(problems.indexOf("Alpha_2.wav"), -1) << problems.toStdString();
    EXPECT_EQ(FilesBelow(out), (QStringList{"mixed/Alpha.wav"}));
    const auto lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("(Exception) ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("Alpha_2.wav"), std::string::npos) << lines.back();
}

TEST_F(Sounds, ExportsARealSoundPackageByteForByte) {
    const QString sounds = Corpus("roemer_DefaultAnnouncements.uax");
    if (!QFile::exists(sounds)) GTEST_SKIP() << "corpus package not found: " << sounds.toStdString();
    Drop({sounds});
    ShowSoundsPage();
    ASSERT_EQ(Model()->rowCount(), 11);
    const QString out = MakeFolder("out");
    ExpectFolderAnswer(out);
    Action("Action_ExportAllSounds")->trigger();
    const QStringList files = FilesBelow(out);
    ASSERT_EQ(files.size(), 11);
    // Each file is a whole RIFF WAVE file found as is inside the package.
    const Bytes package = ReadAll(sounds);
    for (const QString &file : files) {
        EXPECT_TRUE(file.startsWith("roemer_DefaultAnnouncements/") && file.endsWith(".wav")) << file.toStdString();
        const Bytes bytes = ReadAll(out + "/" + file);
        ASSERT_GT(bytes.size(), 12u);
        EXPECT_EQ(Le32(bytes, 4) + 8, bytes.size()) << file.toStdString();
        EXPECT_NE(std::search(package.begin(), package.end(), bytes.begin(), bytes.end()), package.end())
            << file.toStdString();
    }
}

} // namespace
} // namespace browser_test
