// Throughput of the package reader: open, list and decode every texture, and
// export in each format; list, extract and export every sound of the largest
// corpus sound package; each beside a plain read of the same file in the same run.
// Counters: textures/s, MB/s (file bytes; for exports, level-0 pixels as
// bytes), and Mpx/s for decoding alone (P8, DXT1, DXT5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "include_utpackage_utx.h"
#include "sound_export.h"
#include "texture_export.h"
#include "package_writer.h"
#include "sounds.h"

namespace fs = std::filesystem;

namespace {

// Computed once per run; the process id keeps parallel runs apart, and main removes the folder at
// the end.
fs::path ScratchDir() {
    static const fs::path dir = fs::temp_directory_path() / ("corvane_bench_pkg_" + std::to_string(::getpid()));
    return dir;
}

// 512 textures of 256 x 256 with a second level and one shared palette.
std::string GeneratedP8Package() {
    pkgtest::TPackageWriter w(69);
    // One palette for all 512 textures; its reference is handed to each AddTexture.
    int32_t palette = pkgtest::AddPalette(w, "Shared", pkgtest::TestPalette(256));
    for (int t = 0; t < 512; ++t) {
        pkgtest::Bytes level0(256 * 256), level1(128 * 128);
        // Each byte mixes its index, the texture number and the row, masked to a byte, so textures
        // and rows differ.
        for (size_t i = 0; i < level0.size(); ++i) level0[i] = uint8_t((i * 7 + size_t(t) * 31 + i / 256) & 0xFF);
        for (size_t i = 0; i < level1.size(); ++i) level1[i] = uint8_t(i + size_t(t));
        // Two levels per texture: 256 x 256 and 128 x 128.
        pkgtest::AddTexture(w, "Texture" + std::to_string(t), palette, {{256, 256, level0, 8, 8}, {128, 128, level1, 7, 7}});
    }
    std::string path = (ScratchDir() / "Generated.utx").string();
    w.WriteTo(path);
    return path;
}

// 256 textures of 256 x 256 in a block-compressed format (version 128, where
// DXT1 is 3 and DXT5 is 8), with varied blocks.
std::string GeneratedDxtPackage(const char *name, uint8_t formatCode, size_t blockBytes) {
    // Block-compressed textures carry no palette, so each is added with palette 0.
    pkgtest::TPackageWriter w(128);
    for (int t = 0; t < 256; ++t) {
        // DXT stores 4 x 4 pixel blocks, so 256 x 256 is 64 x 64 blocks; with 8 bytes a block
        // (DXT1) the level is 32,768 bytes, with 16 (DXT5) 65,536.
        pkgtest::Bytes level(64 * 64 * blockBytes);
        for (size_t i = 0; i < level.size(); ++i) level[i] = uint8_t((i * 131 + size_t(t) * 17) >> 2);
        pkgtest::TPropertyWriter props(w);
        // The format is given per texture as a byte property, here 3 or 8.
        props.Byte("Format", formatCode);
        pkgtest::AddTexture(w, "Texture" + std::to_string(t), 0, {{256, 256, level, 8, 8}}, props.Stream);
    }
    std::string path = (ScratchDir() / name).string();
    w.WriteTo(path);
    return path;
}

// std::filesystem::file_size throws if the file cannot be found.
size_t FileSize(const std::string &path) { return size_t(fs::file_size(path)); }

// Decoding alone, the package opened and listed once: textures/s and
// megapixels/s.
void DecodeOnly(benchmark::State &state, const std::string &path) {
    pkg::TPackageUTX p(path);
    p.List_Textures();
    p.List_Palettes();
    int64_t textures = 0, pixels = 0;
    // One bitmap is reused for every decode in the loop.
    pkg::TBitmap bitmap;
    for (auto _ : state) {
        for (int i = 0; i < p.TextureCount; ++i) {
            if (!p.Texture_Decode(i, bitmap)) state.SkipWithError("texture does not decode");
            pixels += int64_t(bitmap.Width()) * bitmap.Height();
        }
        textures += p.TextureCount;
    }
    // File bytes per iteration, though the file is not read in the loop, so the figure lines up
    // with plain_read on the same file.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(path)));
    state.counters["textures/s"] = benchmark::Counter(double(textures), benchmark::Counter::kIsRate);
    // Pixels are divided by a million before the rate is taken, giving megapixels per second.
    state.counters["Mpx/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

// The reference: one fread of the whole file into a buffer allocated once outside the loop.
void PlainRead(benchmark::State &state, const std::string &path) {
    std::vector<char> buffer(FileSize(path));
    for (auto _ : state) {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(n);
        // Keeps the read and the buffer from being optimised away.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

// Opening, header, tables and listing are all inside the loop, so each iteration pays for the
// whole path a first look at a package takes.
void OpenListDecode(benchmark::State &state, const std::string &path) {
    int64_t textures = 0, decoded = 0;
    for (auto _ : state) {
        pkg::TPackageUTX p(path);
        p.Load_Header();
        p.Load_Tables();
        p.List_Textures();
        p.List_Palettes();
        pkg::TBitmap bitmap;
        // Texture_Decode's result is added as 0 or 1, so decoded counts the textures that decoded.
        for (int i = 0; i < p.TextureCount; ++i) decoded += p.Texture_Decode(i, bitmap);
        textures += p.TextureCount;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(path)));
    state.counters["textures/s"] = benchmark::Counter(double(textures), benchmark::Counter::kIsRate);
    // Not a rate: decoded per iteration, e.g. 512 for the generated P8 package when all decode.
    state.counters["decoded"] = benchmark::Counter(double(decoded) / double(state.iterations()));
}

void ExportAll(benchmark::State &state, const std::string &path, uint8_t format) {
    pkg::TPackageUTX p(path);
    p.List_Textures();
    p.List_Palettes();
    const fs::path out = ScratchDir() / "export";
    // At most 64 textures per export.
    const int count = std::min(p.TextureCount, 64); // a slice keeps each run short
    std::vector<pkg::ExportItem> items;
    int64_t texturePixels = 0;
    for (int i = 0; i < count; ++i) {
        items.push_back({0, i});
        pkg::TTextureInfoUT info;
        p.Texture_Info(i, info);
        // Sums width times height from each texture's info; for the generated package, 64 x 65,536
        // = 4,194,304 per iteration.
        texturePixels += int64_t(info.Width) * info.Height;
    }
    int64_t exported = 0, pixelBytes = 0;
    for (auto _ : state) {
        // One export command per iteration, as the tool and the browser run them.
        pkg::ExportPlan plan(out.string(), {format, 75}, {path});
        exported += int64_t(pkg::exportTextures(plan, items, [&](size_t) { return &p; }).written);
        pixelBytes += texturePixels;
    }
    // Pixel count stands in for bytes here, so the MB/s reported for exports is pixels, not file
    // bytes.
    state.SetBytesProcessed(pixelBytes);
    state.counters["textures/s"] = benchmark::Counter(double(exported), benchmark::Counter::kIsRate);
    fs::remove_all(out);
}

// Sounds: open and list (WAV headers checked), then also extract every
// item's bytes, or write each one as a file. MB/s counts the file's bytes.
enum class SoundWork { List, Extract, Export };

void Sounds(benchmark::State &state, const std::string &path, SoundWork work) {
    const fs::path out = ScratchDir() / "sounds";
    fs::create_directories(out);
    int64_t items = 0;
    for (auto _ : state) {
        // The package is opened again each iteration, so listing cost is always part of the time.
        pkg::TPackageUT p(path);
        std::vector<pkg::SoundItem> list;
        if (!pkg::listSounds(p, list)) state.SkipWithError("package does not load");
        std::vector<uint8_t> data;
        std::string error;
        if (work == SoundWork::Export) {
            // One export command, as the tool and the browser run it.
            pkg::ExportPlan plan(out.string(), {}, {path});
            std::vector<pkg::ExportItem> items;
            // Each item's index points into this iteration's list.
            for (size_t i = 0; i < list.size(); ++i) items.push_back({0, int32_t(i)});
            // Both callbacks capture this iteration's list and package and ignore the package
            // index.
            const pkg::SoundSource source{
                [&list](size_t) { return &list; },
                [&p](size_t, const pkg::SoundItem &item, std::vector<uint8_t> &bytes, std::string &why) {
                    return pkg::extractSound(p, item, bytes, why);
                }};
            if (pkg::exportSounds(plan, items, source).failed() > 0) state.SkipWithError("an item was not written");
        }
        // The loop only runs in Extract mode; List mode does nothing past the listing.
        for (size_t i = 0; i < list.size() && work == SoundWork::Extract; ++i)
            if (!pkg::extractSound(p, list[i], data, error)) state.SkipWithError(error.c_str());
        items += int64_t(list.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(path)));
    state.counters["sounds/s"] = benchmark::Counter(double(items), benchmark::Counter::kIsRate);
    fs::remove_all(out);
}

} // namespace

int main(int argc, char **argv) {
    fs::create_directories(ScratchDir());
    // This package feeds the plain read, open-list-decode and decode benchmarks and all four
    // export formats.
    const std::string generated = GeneratedP8Package();
    benchmark::RegisterBenchmark("plain_read/generated_p8", PlainRead, generated)->UseRealTime();
    benchmark::RegisterBenchmark("open_list_decode/generated_p8", OpenListDecode, generated)->UseRealTime();
    benchmark::RegisterBenchmark("decode/generated_p8", DecodeOnly, generated)->UseRealTime();
    for (const auto &[name, code, blockBytes] :
         {std::tuple{"dxt1", uint8_t(3), size_t(8)}, std::tuple{"dxt5", uint8_t(8), size_t(16)}}) {
        const std::string path = GeneratedDxtPackage((std::string(name) + ".u").c_str(), code, blockBytes);
        benchmark::RegisterBenchmark(("plain_read/generated_" + std::string(name)).c_str(), PlainRead, path)->UseRealTime();
        benchmark::RegisterBenchmark(("open_list_decode/generated_" + std::string(name)).c_str(), OpenListDecode, path)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("decode/generated_" + std::string(name)).c_str(), DecodeOnly, path)->UseRealTime();
    }
    const std::string corpus = std::string(CORVANE_CORPUS_DIR) + "/packages";
    for (const char *name : {"lgd_C4.u", "deusex_OpenDX.u", "pd_U_SkullRifle_rc.u"}) {
        const std::string path = corpus + "/" + name;
        // Corpus files that are absent are skipped, so the run still works without the corpus.
        if (!fs::exists(path)) continue;
        benchmark::RegisterBenchmark(("plain_read/" + std::string(name)).c_str(), PlainRead, path)->UseRealTime();
        benchmark::RegisterBenchmark(("open_list_decode/" + std::string(name)).c_str(), OpenListDecode, path)->UseRealTime();
    }
    // The largest sound package of the corpus.
    const std::string sounds = corpus + "/roemer_DefaultAnnouncements.uax";
    if (fs::exists(sounds)) {
        benchmark::RegisterBenchmark("plain_read/roemer_DefaultAnnouncements.uax", PlainRead, sounds)->UseRealTime();
        // Three modes on the same sound package, each beside the plain read registered just above.
        for (const auto &[name, work] : {std::pair{"list", SoundWork::List}, std::pair{"list_extract", SoundWork::Extract},
                                         std::pair{"list_export", SoundWork::Export}})
            benchmark::RegisterBenchmark(("sounds_" + std::string(name) + "/roemer_DefaultAnnouncements.uax").c_str(),
                                         Sounds, sounds, work)
                ->UseRealTime();
    }
    const struct {
        const char *name;
        uint8_t format;
    } formats[] = {{"bmp", pkg::efBmp}, {"jpg", pkg::efJpeg}, {"pcx", pkg::efPcx}, {"png", pkg::efPng}};
    for (const auto &f : formats)
        benchmark::RegisterBenchmark(("export_64/generated_p8/" + std::string(f.name)).c_str(), ExportAll, generated,
                                     f.format)
            ->UseRealTime();
    // Initialize after registration, so filter flags select among everything registered above.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes every package and export written in the run.
    fs::remove_all(ScratchDir());
    return 0;
}
