// What the package writing tests share: the first-generation corpus
// packages, and a written package read back through the package reader.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap.h"
#include "include_utpackage_utx.h"
#include "package_file.h"
#include "image_readers.h"
#include "test_support.h"

namespace pkgtest {

inline std::string CorpusRoot() { return std::string(CORVANE_CORPUS_DIR); }
inline bool CorpusThere() { return std::filesystem::is_directory(CorpusRoot() + "/packages"); }

// Every package of the corpus whose version is of the first generation
// (61-69): packages/ by ending, and everything below game/.
inline std::vector<std::string> FirstGenerationCorpus() {
    std::vector<std::string> found;
    auto consider = [&](const std::filesystem::path &path) {
        const std::string ending = path.extension().string();
        if (ending != ".u" && ending != ".utx" && ending != ".uax" && ending != ".umx" && ending != ".unr") return;
        Bytes head = ReadFileBytes(path.string());
        if (head.size() < 8) return;
        const uint32_t version = uint32_t(head[4]) | uint32_t(head[5]) << 8;
        if (version >= 61 && version <= 69) found.push_back(path.string());
    };
    for (const auto &e : std::filesystem::directory_iterator(CorpusRoot() + "/packages")) consider(e.path());
    for (const auto &e : std::filesystem::recursive_directory_iterator(CorpusRoot() + "/game"))
        if (e.is_regular_file()) consider(e.path());
    std::sort(found.begin(), found.end());
    return found;
}

struct DecodedTexture {
    std::string name;
    pkg::TBitmap bitmap;
};

// Level 0 of every texture of the package file, in table order; a texture
// that does not decode fails the test.
inline std::vector<DecodedTexture> DecodeAll(const std::string &path) {
    std::vector<DecodedTexture> out;
    pkg::TPackageUTX p(path);
    EXPECT_TRUE(p.List_Textures() && p.List_Palettes()) << path << ": " << p.ErrorText;
    for (int i = 0; i < p.TextureCount; ++i) {
        DecodedTexture t{p.Texture_Caption(i), {}};
        EXPECT_TRUE(p.Texture_Decode(i, t.bitmap)) << path << ": " << t.name;
        out.push_back(std::move(t));
    }
    return out;
}

inline std::string WritePackage(const TTempDir &dir, const pkg::PackageFile &package, const std::string &name) {
    const std::string path = dir.File(name);
    const std::vector<uint8_t> bytes = pkg::writePackageFile(package);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f != nullptr);
    if (f) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    return path;
}

// Peak signal to noise ratio of b against a (RGB, both the same size), in dB.
inline double Psnr(const pkg::TBitmap &a, const pkg::TBitmap &b) {
    const pkg::TBitmap ra = a.ToRgba(), rb = b.ToRgba();
    double sum = 0;
    for (size_t i = 0; i < ra.DataSize(); i += 4)
        for (size_t k = 0; k < 3; ++k) {
            const double d = double(ra.Data()[i + k]) - double(rb.Data()[i + k]);
            sum += d * d;
        }
    const double mse = sum / double(ra.DataSize() / 4 * 3);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace pkgtest
