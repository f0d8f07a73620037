// libFuzzer target over the whole read path of a package: header, tables,
// property streams, payloads, decoding of every texture, the image encoders
// on what decodes, the listing and extraction of sounds and music, and a
// map's level with its T3D text. The input goes through a real file, as packages do.
// The package writer too: what it reads it writes so that the written file
// reads back and writes again to the same bytes, also after a texture is removed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "corpus_seeds.h"
#include "image_writers.h"
#include "include_utpackage_property.h"
#include "include_utpackage_utx.h"
#include "map_level.h"
#include "map_t3d.h"
#include "package_file.h"
#include "sound_export.h"
#include "sounds.h"
#include "texture_export.h"
#include "texture_package.h"

namespace {

// In memory-backed /dev/shm where there is one: a disk file per run is slow.
const std::string &InputPath() {
    static const std::string path = [] {
        std::filesystem::path dir = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                              : std::filesystem::temp_directory_path();
        return (dir / ("fuzz_package_" + std::to_string(::getpid()) + ".utx")).string();
    }();
    return path;
}

bool WriteInput(const uint8_t *data, size_t size) {
    std::FILE *f = std::fopen(InputPath().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Encoders are exercised on small pictures only, to keep the run fast.
constexpr uint64_t kMaxEncodedPixels = 4096;
constexpr int kMaxTexturesPerInput = 64;
constexpr size_t kMaxSoundsPerInput = 64;

void ExerciseSounds(pkg::TPackageUT &p) {
    std::vector<pkg::SoundItem> items;
    if (!pkg::listSounds(p, items)) return;
    pkg::uniqueFileStems(pkg::soundNames(items));
    for (size_t i = 0; i < items.size() && i < kMaxSoundsPerInput; ++i) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!pkg::extractSound(p, items[i], bytes, error) || bytes.empty()) continue;
        // What was extracted must read back the same as what was listed.
        pkg::WavFacts facts;
        if (items[i].wav && !pkg::readWavFacts(bytes, facts, error)) __builtin_trap();
    }
}

void Exercise(pkg::TPackageUTX &p) {
    if (!p.Load_Header() || !p.Load_Tables()) return;
    p.List_Textures();
    p.List_Palettes();
    for (const auto &entry : p.ExportTable) {
        p.Name_OfObjectRef(entry->ClassRef);
        if (const pkg::TPropUT *palette = entry->Property_Find("Palette")) p.Name_OfObjectRef(palette->Value);
    }
    pkg::uniqueFileStems(pkg::textureNames(p));
    for (int i = 0; i < p.TextureCount && i < kMaxTexturesPerInput; ++i) {
        p.Texture_Caption(i);
        pkg::TTextureInfoUT info;
        p.Texture_Info(i, info);
        pkg::TBitmap bitmap;
        if (!p.Texture_Decode(i, bitmap)) continue;
        if (uint64_t(bitmap.Width()) * bitmap.Height() > kMaxEncodedPixels) continue;
        std::vector<uint8_t> out;
        pkg::EncodeBmp(bitmap, out);
        pkg::EncodePcx(bitmap, out);
        pkg::EncodePng(bitmap, out);
        pkg::EncodeJpeg(bitmap, 75, out);
        bitmap.ToRgba();
    }
    ExerciseSounds(p);
}

} // namespace

// The real package files and maps of the corpus join the seed folders.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    corvane_fuzz::setArguments(
        argc, argv,
        corvane_fuzz::withCorpusSeeds(corvane_fuzz::withCorpusSeeds(std::vector<std::string>(*argv, *argv + *argc),
                                                                    CORVANE_CORPUS_DIR "/packages"),
                                      CORVANE_CORPUS_DIR "/game/Maps"));
    return 0;
}

// A map's level: what reads must give a whole T3D text and indices inside
// the level's geometry.
void ExerciseMap() {
    pkg::TPackageUT package(InputPath());
    pkg::MapLevel level;
    std::string error;
    if (!pkg::readMapLevel(package, level, error)) {
        if (error.empty()) __builtin_trap();
        return;
    }
    std::string text;
    pkg::writeMapT3D(level, text);
    if (text.rfind("Begin Map", 0) != 0) __builtin_trap();
    const pkg::MapModel &g = level.Geometry;
    for (const pkg::MapBspNode &n : g.Nodes)
        for (int k = 0; k < n.VertexCount; ++k)
            if (g.Verts.at(size_t(n.VertPool + k)).Point >= int32_t(g.Points.size())) __builtin_trap();
    for (const pkg::MapBspSurface &s : g.Surfaces)
        if (size_t(s.Base) >= g.Points.size() || size_t(s.Normal) >= g.Vectors.size()) __builtin_trap();
}

void WriteAgain(const pkg::PackageFile &package) {
    const std::vector<uint8_t> written = pkg::writePackageFile(package);
    pkg::PackageFile again;
    std::string error;
    if (!pkg::readPackageFile(written, again, error)) __builtin_trap();
    if (pkg::writePackageFile(again) != written) __builtin_trap();
}

void ExerciseWriter(const uint8_t *data, size_t size) {
    pkg::PackageFile package;
    std::string error;
    if (!pkg::readPackageFile(std::span<const uint8_t>(data, size), package, error)) return;
    WriteAgain(package);
    if (!pkg::texturePackageProblem(package).empty()) return;
    for (size_t i = 0; i < package.exports.size() && i < 8; ++i) {
        pkg::PackageFile edited = package;
        if (pkg::removeTexture(edited, package.objectName(int32_t(i + 1)), error)) WriteAgain(edited);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ExerciseWriter(data, size);
    if (!WriteInput(data, size)) return 0;
    {
        pkg::TPackageUTX package(InputPath());
        Exercise(package);
    }
    ExerciseMap();
    return 0;
}
