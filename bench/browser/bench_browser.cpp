// One full page of the thumbnail grid (4 x 4 cells of 256 x 256 textures)
// painted by the real plug-in inside the real host, as a page jump or a
// one-row scroll repaints it, next to decoding the same 16 textures alone.
//
// Times are wall clock; the CPU column counts every thread of the process
// (the painter may scale on helper threads).
//   bench_browser --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "include_utpackage_utx.h"
#include "main.h"
#include "package_maker.h"
#include "thumbnail_painter.h"

namespace {

constexpr int kColumns = 4;
constexpr int kRows = 4;
constexpr int kTextures = 24; // a page and a half: room to scroll by a row
constexpr int kSide = 256;

struct TBench {
    std::unique_ptr<QTemporaryDir> Folder;
    std::unique_ptr<TForm_Main> Host;
    QString PackagePath;
    QMdiSubWindow *Browser = nullptr;
    QAbstractScrollArea *Grid = nullptr;
};
TBench *Bench = nullptr;

bool SetUp(TBench &bench) {
    bench.Folder = std::make_unique<QTemporaryDir>();
    browser_test::TPackageMaker maker;
    const int palette = maker.AddPalette("Pal", [](int i) { return (i << 16) | ((255 - i) << 8) | (i * 7 & 0xFF); });
    for (int k = 0; k < kTextures; ++k)
        maker.AddTexture("Tex" + std::to_string(k), kSide, kSide, palette,
                         [k](int x, int y) { return (x * 3 + y * 5 + k * 17 + ((x ^ y) & 8)) & 0xFF; });
    bench.PackagePath = bench.Folder->filePath("bench.utx");
    maker.Write(bench.PackagePath.toStdString());

    bench.Host = std::make_unique<TForm_Main>();
    bench.Host->resize(1100, 980);
    bench.Host->show();
    bench.Host->Plugins_Register(BENCH_PLUGIN_PATH);
    for (QAction *item : bench.Host->pluginsMenu()->actions())
        if (item->text() == "Package Browser") item->trigger();
    for (QMdiSubWindow *window : bench.Host->mdiArea()->subWindowList())
        if (window->objectName() == "Form_Swatchery") bench.Browser = window;
    if (!bench.Browser) return false;
    bench.Grid = bench.Browser->findChild<QAbstractScrollArea *>("DrawGrid_Thumbnails");
    auto *pages = bench.Browser->findChild<QTabWidget *>("PageControl");
    pages->setCurrentWidget(bench.Browser->findChild<QWidget *>("TabSheet_Textures"));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(bench.PackagePath)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bench.Browser, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bench.Browser, &drop);

    // Exactly kColumns columns (16 pixels of room for the scroll bar) and kRows rows in view.
    const QSize wanted(kColumns * 129 + 16, kRows * 161);
    for (int attempt = 0; attempt < 10; ++attempt) {
        QCoreApplication::processEvents();
        const QSize inside(bench.Grid->contentsRect().width(), bench.Grid->viewport()->height());
        if (inside == wanted) break;
        bench.Browser->resize(bench.Browser->size() + wanted - inside);
    }
    QCoreApplication::processEvents();
    return bench.Grid->property("ColCount").toInt() == kColumns && bench.Grid->viewport()->height() == kRows * 161 &&
           bench.Browser->property("TextureTotal").toInt() == kTextures;
}

// A page jump: every cell in view is drawn, each decoding its texture.
void BM_PaintPage(benchmark::State &state) {
    QWidget *viewport = Bench->Grid->viewport();
    Bench->Grid->verticalScrollBar()->setValue(0);
    for (auto _ : state) viewport->repaint();
    state.counters["cells"] = kColumns * kRows;
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A wheel step scrolls by a quarter row: what is still in view is moved,
// and only the uncovered band is painted, which cuts through one row of cells.
void BM_ScrollStep(benchmark::State &state) {
    QScrollBar *bar = Bench->Grid->verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    int value = 0;
    for (auto _ : state) {
        value = value + bar->singleStep() > bar->maximum() ? 0 : value + bar->singleStep();
        bar->setValue(value);
        QCoreApplication::sendPostedEvents(); // the repaint the scroll asked for
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same 16 textures decoded alone, without drawing.
void BM_DecodePage(benchmark::State &state) {
    pkg::TPackageUTX package(Bench->PackagePath.toStdString());
    package.List_Textures();
    package.List_Palettes();
    for (auto _ : state) {
        for (int i = 0; i < kColumns * kRows; ++i) {
            pkg::TBitmap bitmap;
            if (!package.Texture_Decode(i, bitmap)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(bitmap.Data());
        }
    }
    state.counters["textures"] = kColumns * kRows;
}
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same 16 cells decoded and painted by the thumbnail painter alone, onto
// an image of the page's size: the grid's cost without the window around it.
void BM_PaintCellsAlone(benchmark::State &state) {
    pkg::TPackageUTX package(Bench->PackagePath.toStdString());
    package.List_Textures();
    package.List_Palettes();
    QImage page(kColumns * 129, kRows * 161, QImage::Format_RGB32);
    TThumbnailStyle style;
    for (auto _ : state) {
        QPainter painter(&page);
        for (int i = 0; i < kColumns * kRows; ++i) {
            pkg::TBitmap bitmap;
            if (!package.Texture_Decode(i, bitmap)) state.SkipWithError("decode failed");
            TThumbnail cell;
            cell.Index = i;
            cell.PackageName = QStringLiteral("bench.utx");
            cell.Caption = QString::fromStdString(package.Texture_Caption(i));
            cell.Picture = imageOfBitmap(bitmap);
            paintThumbnail(painter, QRect((i % kColumns) * 129, (i / kColumns) * 161, 128, 160), cell, style);
        }
    }
    benchmark::DoNotOptimize(page.constBits());
    state.counters["cells"] = kColumns * kRows;
}
BENCHMARK(BM_PaintCellsAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    TApplication application(argc, argv);
    TBench bench;
    if (!SetUp(bench)) {
        fprintf(stderr, "bench_browser: could not open the browser with a 4 x 4 page of textures\n");
        return 1;
    }
    Bench = &bench;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Bench = nullptr;
    return 0;
}
