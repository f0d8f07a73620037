// A document of 100,000 nodes in the explorer: the view is painted with its
// rows, and rows are listed only as far as shown. The times it takes are
// printed as figures; they are not asserted (a loaded machine would fail them).
#include "explorer_fixture.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "map_maker.h"

namespace explorer_test {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

class ExplorerLarge : public ExplorerTest {
protected:
    // Paints the view now, as the screen would get it; the rows on it must
    // be there, not an empty frame.
    void Painted() {
        const QImage image = View()->viewport()->grab().toImage();
        ASSERT_TRUE(View()->indexAt(QPoint(4, 4)).isValid()) << "no row at the top of the view";
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        int inked = 0;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) inked += image.pixel(x, y) != background;
        ASSERT_GT(inked, 100) << "the view painted no rows";
    }

    // Opens text with the explorer already open; the time from the
    // explorer's amT3DModified to the view painted, and the median of
    // further rebuilds.
    void Measure(const char *what, const std::string &text, int runs) {
        StartWitness();
        PickExplorer();
        Clock::time_point modified{};
        // The witness stands before the explorer in the host's list, so it
        // hears amT3DModified just before the explorer does.
        OnWitness = [&](uint8_t kind) {
            if (kind == amT3DModified) modified = Clock::now();
        };
        const Clock::time_point opening = Clock::now();
        OpenText("large.t3d", text);
        Painted();
        const double firstShown = MillisecondsSince(modified);
        const double wholeOpen = MillisecondsSince(opening);
        OnWitness = nullptr;
        ASSERT_NE(Tree().Root, nullptr);
        ASSERT_NE(modified, Clock::time_point{});

        std::vector<double> rebuilds;
        for (int run = 0; run < runs; ++run) {
            const Clock::time_point start = Clock::now();
            Host->Api_T3DModified(nullptr);
            Painted();
            rebuilds.push_back(MillisecondsSince(start));
            QCoreApplication::processEvents();
        }
        const size_t nodes = t3d::CountNodes(Tree().Root);
        std::printf("[ %s ] %zu nodes, %d rows under the root: amT3DModified to view shown %.1f ms at opening, "
                    "median %.1f ms over %d rebuilds (min %.1f, max %.1f); whole open with parsing %.0f ms\n",
                    what, nodes, Model()->rowCount(Model()->index(0, 0)), firstShown, Median(rebuilds), runs,
                    *std::min_element(rebuilds.begin(), rebuilds.end()),
                    *std::max_element(rebuilds.begin(), rebuilds.end()), wholeOpen);
        RecordProperty("nodes", int(nodes));
        RecordProperty("shown_at_opening_ms", int(firstShown));
        RecordProperty("shown_median_ms", int(Median(rebuilds)));
        // Shown: the root and the rows on screen; listed: the root's children only.
        EXPECT_LE(Model()->property("ListedRows").toInt(), 2);
    }
};

TEST_F(ExplorerLarge, HundredThousandNodeMapShowsAtOnce) {
    const int actors = ActorsFor(100000);
    Measure("100k map", MakeMap(actors), 7);
    ASSERT_GE(t3d::CountNodes(Tree().Root), 100000u);
    const QModelIndex map = Model()->index(0, 0);
    ASSERT_EQ(Model()->rowCount(map), actors);

    // The far end of the document, scrolled to and painted.
    Clock::time_point start = Clock::now();
    View()->scrollToBottom();
    Painted();
    const double scrolled = MillisecondsSince(start);
    EXPECT_EQ(RowText(Model()->index(actors - 1, 0, map)), ExpectedRow(Tree().Root->LastChild));

    // Another plug-in selects the last polygon: found, opened and shown.
    StartWitness();
    const TTreeNodeT3D *lastBrush = nullptr;
    for (const TTreeNodeT3D *actor = Tree().Root->FirstChild; actor != nullptr; actor = actor->Next)
        if (actor->LastChild != nullptr && actor->LastChild->Kind == nkBlock) lastBrush = actor;
    ASSERT_NE(lastBrush, nullptr);
    const TTreeNodeT3D *polygon = lastBrush->LastChild->LastChild->FirstChild;
    Tree().Selected = const_cast<TTreeNodeT3D *>(polygon);
    start = Clock::now();
    Send(WitnessInfo(), amT3DSelected);
    Painted();
    const double selected = MillisecondsSince(start);
    EXPECT_EQ(RowText(View()->currentIndex()), "Polygon");

    // A filter over every node.
    start = Clock::now();
    SetFilter("Light");
    Painted();
    const double filtered = MillisecondsSince(start);
    EXPECT_EQ(Model()->rowCount(Model()->index(0, 0)), (actors + 4) / 5);
    std::printf("[ 100k map ] scroll to the end %.1f ms, select the last polygon %.1f ms, filter %.1f ms\n", scrolled,
                selected, filtered);
}

// The widest case: every node a row under the root.
TEST_F(ExplorerLarge, FiftyThousandRowsUnderTheRoot) {
    std::string text = "Begin Map\r\n";
    for (int i = 0; i < 50000; ++i)
        text += "Begin Actor Class=Light Name=Light" + std::to_string(i) + "\r\nEnd Actor\r\n";
    text += "End Map\r\n";
    Measure("50k rows", text, 5);
    EXPECT_EQ(Model()->rowCount(Model()->index(0, 0)), 50000);
}

} // namespace explorer_test
