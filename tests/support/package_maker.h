// Small package files holding textures and palettes, described by their
// content, for tests that need packages with known content: first generation (version 69) by default,
// or the later one (128); palettized textures, or textures stored in another
// format as raw level bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package_writer.h"

namespace browser_test {

struct TMadePalette {
    std::string Name;
    std::vector<uint32_t> Colours; // 0xRRGGBB
};

struct TMadeTexture {
    std::string Name;
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels; // Width * Height palette indices, top row first
    int Palette = -1;            // index into TPackageMaker::Palettes, -1 for none
    int Format = -1;             // the Format property's number; -1 leaves it out (P8)
    bool Masked = false;         // bMasked
    std::vector<uint8_t> Data;   // level 0 as stored, for formats other than P8
    // First generation only: when not -1 the texture has no P8 level but a
    // compressed copy (bHasComp) in this CompFormat, holding Data.
    int CompFormat = -1;
};

class TPackageMaker {
public:
    uint32_t Version = 69; // 68 and above: the header this writes
    std::vector<TMadePalette> Palettes;
    std::vector<TMadeTexture> Textures;

    // A texture filled by fill(x, y) -> palette index.
    template <class Fill>
    void AddTexture(const std::string &name, int width, int height, int palette, Fill fill) {
        TMadeTexture texture;
        texture.Name = name;
        texture.Width = width;
        texture.Height = height;
        texture.Palette = palette;
        texture.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                texture.Pixels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(fill(x, y));
        Textures.push_back(std::move(texture));
    }

    // A texture whose level 0 is data, stored in Format number format.
    void AddRawTexture(const std::string &name, int width, int height, int format, std::vector<uint8_t> data) {
        TMadeTexture texture;
        texture.Name = name;
        texture.Width = width;
        texture.Height = height;
        texture.Format = format;
        texture.Data = std::move(data);
        Textures.push_back(std::move(texture));
    }

    // A palette whose entry i is colour(i) for i in 0..255.
    template <class Colour>
    int AddPalette(const std::string &name, Colour colour) {
        TMadePalette palette{name, {}};
        for (int i = 0; i < 256; ++i) palette.Colours.push_back(static_cast<uint32_t>(colour(i)));
        Palettes.push_back(std::move(palette));
        return static_cast<int>(Palettes.size()) - 1;
    }

    // The file, built by the one package builder of the tests (package_writer.h).
    std::vector<uint8_t> Build() const {
        pkgtest::TPackageWriter w(Version);
        std::vector<int32_t> paletteRefs;
        for (const TMadePalette &palette : Palettes) {
            std::vector<std::array<uint8_t, 4>> colours;
            for (uint32_t c : palette.Colours)
                colours.push_back({static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 0});
            paletteRefs.push_back(pkgtest::AddPalette(w, palette.Name, colours));
        }
        for (const TMadeTexture &texture : Textures) {
            pkgtest::TPropertyWriter props(w);
            if (texture.Format >= 0) props.Byte("Format", static_cast<uint8_t>(texture.Format));
            if (texture.Masked) props.Bool("bMasked", true);
            const bool copyOnly = texture.CompFormat >= 0;
            if (copyOnly) props.Bool("bHasComp", true).Byte("CompFormat", static_cast<uint8_t>(texture.CompFormat));
            const pkgtest::TMip level{static_cast<uint32_t>(texture.Width), static_cast<uint32_t>(texture.Height),
                                      texture.Data.empty() ? texture.Pixels : texture.Data,
                                      static_cast<uint8_t>(Log2(texture.Width)), static_cast<uint8_t>(Log2(texture.Height))};
            const int32_t palette = texture.Palette >= 0 ? paletteRefs.at(static_cast<size_t>(texture.Palette)) : 0;
            if (!copyOnly) {
                pkgtest::AddTexture(w, texture.Name, palette, {level}, props.Stream);
                continue;
            }
            // No P8 level; the compressed copy's table follows.
            if (palette != 0) props.Object("Palette", palette);
            pkgtest::Bytes data = props.Finish();
            pkgtest::Append(data, pkgtest::MipTable(Version, {}));
            pkgtest::Append(data, pkgtest::MipTable(Version, {level}));
            w.AddExport(w.ClassRef("Texture"), texture.Name, data);
        }
        return w.Build();
    }

    void Write(const std::filesystem::path &path) const {
        const std::vector<uint8_t> bytes = Build();
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Palette entry i as 0xRRGGBB, for tests that check drawn or written pixels.
    uint32_t ColourOf(const TMadeTexture &texture, int x, int y) const {
        const uint8_t index = texture.Pixels[static_cast<size_t>(y * texture.Width + x)];
        return Palettes.at(static_cast<size_t>(texture.Palette)).Colours[index];
    }

private:
    static int Log2(int v) {
        int bits = 0;
        while ((1 << (bits + 1)) <= v) ++bits;
        return bits;
    }
};

} // namespace browser_test
