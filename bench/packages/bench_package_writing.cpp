// Making a texture package from 50 PNG pictures of 256 x 256 beside
// exporting the same 50 textures to PNG, in one run: for paletted pictures
// (palette and pixels kept) and for true-colour ones (reduced to 256 colours
// with libimagequant). Both write files: the package through the atomic
// replace, the export one file per texture, neither waiting for the disk.
// CPU time is the whole process's, so work on other threads counts too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "atomic_file.h"
#include "image_input.h"
#include "image_writers.h"
#include "include_utpackage_utx.h"
#include "texture_export.h"
#include "texture_package.h"

namespace fs = std::filesystem;

namespace {

// Number of pictures per kind; the pictures/s counters multiply iterations by it, and ExportPng
// refuses a package that does not hold exactly this many textures.
constexpr int kPictures = 50;
constexpr uint32_t kSide = 256;

// Computed once, so every call in the run answers the same folder; the process id in the name
// keeps two runs at once from sharing files. main creates it first and removes it whole at the
// end.
fs::path ScratchDir() {
    static const fs::path dir = fs::temp_directory_path() / ("corvane_bench_write_" + std::to_string(::getpid()));
    return dir;
}

// A picture with smooth areas, edges and some noise, different for each n.
pkg::TBitmap TrueColourPicture(int n) {
    pkg::TBitmap b;
    b.SetRgba32(kSide, kSide);
    // The seed depends on n, and the state advances once per pixel, so each picture is different
    // but the same on every run.
    uint32_t noise = 12345u + uint32_t(n) * 7919u;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Four bits of the state, shifted down to the range -8..7.
            const int grain = int((noise >> 16) & 15) - 8;
            // 32 x 32 tiles on diagonals, every third one (shifted by n), get red raised by 40 and
            // blue lowered by 60; for n = 0 the tile at x = 0, y = 0 is one, the tile at x = 32, y
            // = 0 is not.
            const bool block = ((x / 32 + y / 32 + uint32_t(n)) % 3) == 0;
            uint8_t *p = b.Row(y) + x * 4;
            // The sums can leave 0..255: with x = 250, grain 7 and a block tile, red is 297 and is
            // held at 255.
            auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            p[0] = clamp(int(x) + grain + (block ? 40 : 0));
            // n * 3 brightens green for later pictures; for n = 49 it adds 147, so the lower rows
            // saturate.
            p[1] = clamp(int(y) + grain + n * 3);
            p[2] = clamp(int((x + y) / 2) + grain + (block ? -60 : 0));
            p[3] = 255;
        }
    return b;
}

pkg::TBitmap PalettedPicture(int n) {
    pkg::TBitmap b;
    b.SetIndexed8(kSide, kSide);
    std::vector<pkg::TColorRGBA> palette;
    // All 256 entries are filled, so any byte in the pixels has an entry; green differs with n, so
    // each picture has its own palette.
    for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t((i * 3 + n) & 0xFF), uint8_t(255 - i), 255});
    b.SetPalette(palette);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) b.Row(y)[x] = uint8_t((x ^ y) + uint32_t(n) + (x * y) / 97);
    return b;
}

// Encodes each picture to PNG and writes it under the kind's folder, answering the paths in order
// of n; both the setup package and the create benchmark read these files.
std::vector<std::string> WritePictures(const std::string &kind, pkg::TBitmap (*make)(int)) {
    std::vector<std::string> files;
    const fs::path folder = ScratchDir() / kind;
    fs::create_directories(folder);
    for (int n = 0; n < kPictures; ++n) {
        std::vector<uint8_t> png;
        pkg::EncodePng(make(n), png);
        // The name's stem later becomes the texture's name in CreatePackage.
        const std::string path = (folder / ("Picture" + std::to_string(n) + ".png")).string();
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
        files.push_back(path);
    }
    return files;
}

// What pkg create does for each picture, then the package written.
bool CreatePackage(const std::vector<std::string> &files, const std::string &target, std::string &error) {
    pkg::PackageFile package = pkg::newTexturePackage();
    for (const std::string &file : files) {
        pkg::TBitmap bitmap;
        pkg::TexturePicture picture;
        // The steps short-circuit: the first that fails stops the package and leaves its message
        // in error.
        if (!pkg::readImageFile(file, bitmap, error) || !pkg::makeTexturePicture(bitmap, {}, picture, error) ||
            !pkg::addTexture(package, fs::path(file).stem().string(), "", picture, error))
            return false;
    }
    // The whole package is serialised in memory before anything is written to the target.
    const std::vector<uint8_t> bytes = pkg::writePackageFile(package);
    return corvane::replaceFile(target, bytes, error, corvane::Flush::Later);
}

// Every iteration rebuilds the package from the PNG files, and writes to its own target so the
// package ExportPng reads is never replaced during the run.
void Create(benchmark::State &state, const std::vector<std::string> &files, const std::string &target) {
    std::string error;
    for (auto _ : state)
        if (!CreatePackage(files, target, error)) state.SkipWithError(error.c_str());
    // kIsRate divides by the elapsed time, giving pictures per second.
    state.counters["pictures/s"] = benchmark::Counter(double(state.iterations()) * kPictures, benchmark::Counter::kIsRate);
}

void ExportPng(benchmark::State &state, const std::string &package) {
    // Opened and listed once, outside the timed loop, so only the export is measured.
    pkg::TPackageUTX p(package);
    p.List_Textures();
    p.List_Palettes();
    std::vector<pkg::ExportItem> items;
    for (int i = 0; i < p.TextureCount; ++i) items.push_back({0, i});
    if (items.size() != size_t(kPictures)) state.SkipWithError("the package does not hold the 50 textures");
    const fs::path out = ScratchDir() / "export";
    for (auto _ : state) {
        pkg::ExportPlan plan(out.string(), {pkg::efPng, 75}, {package});
        // The callback answers the same opened package whatever index it is given; anything short
        // of all items written marks the run as failed.
        if (pkg::exportTextures(plan, items, [&](size_t) { return &p; }).written != items.size())
            state.SkipWithError("a texture was not written");
    }
    state.counters["pictures/s"] = benchmark::Counter(double(state.iterations()) * kPictures, benchmark::Counter::kIsRate);
    // The exported files are removed so the next benchmark starts without them.
    fs::remove_all(out);
}

} // namespace

int main(int argc, char **argv) {
    fs::create_directories(ScratchDir());
    const struct {
        const char *kind;
        pkg::TBitmap (*make)(int);
    } kinds[] = {{"paletted", PalettedPicture}, {"truecolour", TrueColourPicture}};
    // Pictures and the setup package are made before registration, because the benchmarks capture
    // the file list and package path by value.
    for (const auto &k : kinds) {
        const std::vector<std::string> files = WritePictures(k.kind, k.make);
        const std::string package = (ScratchDir() / (std::string(k.kind) + ".utx")).string();
        std::string error;
        // A failure here ends the program before any benchmark runs.
        if (!CreatePackage(files, package, error)) {
            std::fprintf(stderr, "cannot make the %s package: %s\n", k.kind, error.c_str());
            return 1;
        }
        // The same textures both ways, one after the other in this run.
        benchmark::RegisterBenchmark(("create_50x256/" + std::string(k.kind)).c_str(), Create, files,
                                     (ScratchDir() / (std::string(k.kind) + "_bench.utx")).string())
            ->UseRealTime()
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("export_png_50x256/" + std::string(k.kind)).c_str(), ExportPng, package)
            ->UseRealTime()
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
    }
    // Initialize comes after registration so the command-line filters apply to every benchmark
    // registered above.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(ScratchDir());
    return 0;
}
