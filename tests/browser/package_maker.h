// Builds small package files holding textures and palettes, for tests that
// need packages with known content: first generation (version 69) by default,
// or the later one (128); palettized textures, or textures stored in another
// format as raw level bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

    std::vector<uint8_t> Build() const {
        // Names: fixed ones first, then one per object.
        std::vector<std::string> names = {"None", "Palette", "Core", "Class", "Texture"};
        auto nameIndex = [&names](const std::string &name) {
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == name) return static_cast<int32_t>(i);
            names.push_back(name);
            return static_cast<int32_t>(names.size() - 1);
        };
        const int32_t none = nameIndex("None"), paletteName = nameIndex("Palette");
        const int32_t core = nameIndex("Core"), cls = nameIndex("Class"), textureName = nameIndex("Texture");

        std::vector<uint8_t> out(64, 0); // header, written last
        struct TExport {
            int32_t ClassRef, Name, Size, Offset;
        };
        std::vector<TExport> exports;
        // Export order: palettes, then textures; import 0 is Texture, 1 is Palette.
        for (const TMadePalette &palette : Palettes) {
            const auto offset = static_cast<int32_t>(out.size());
            Index(out, none);
            Index(out, static_cast<int32_t>(palette.Colours.size()));
            for (uint32_t c : palette.Colours) {
                out.push_back(static_cast<uint8_t>(c >> 16));
                out.push_back(static_cast<uint8_t>(c >> 8));
                out.push_back(static_cast<uint8_t>(c));
                out.push_back(0);
            }
            exports.push_back({-2, nameIndex(palette.Name), static_cast<int32_t>(out.size()) - offset, offset});
        }
        for (const TMadeTexture &texture : Textures) {
            const auto offset = static_cast<int32_t>(out.size());
            if (texture.Palette >= 0) {
                Index(out, paletteName);
                out.push_back(0x05);
                Index(out, texture.Palette + 1); // palettes are exports 0..n-1
            }
            if (texture.Format >= 0) {
                Index(out, nameIndex("Format"));
                out.push_back(0x01);
                out.push_back(static_cast<uint8_t>(texture.Format));
            }
            if (texture.Masked) {
                Index(out, nameIndex("bMasked"));
                out.push_back(0x83); // a bool keeps its value in bit 7
            }
            const bool copyOnly = texture.CompFormat >= 0;
            if (copyOnly) {
                Index(out, nameIndex("bHasComp"));
                out.push_back(0x83);
                Index(out, nameIndex("CompFormat"));
                out.push_back(0x01);
                out.push_back(static_cast<uint8_t>(texture.CompFormat));
            }
            Index(out, none);
            const std::vector<uint8_t> &level = texture.Data.empty() ? texture.Pixels : texture.Data;
            if (copyOnly) Index(out, 0); // no P8 level; the copy's table follows
            Index(out, 1);               // one mipmap level
            const auto next = out.size();
            Int32(out, 0);
            Index(out, static_cast<int32_t>(level.size()));
            out.insert(out.end(), level.begin(), level.end());
            Patch(out, next, static_cast<int32_t>(out.size()));
            Int32(out, texture.Width);
            Int32(out, texture.Height);
            out.push_back(static_cast<uint8_t>(Log2(texture.Width)));
            out.push_back(static_cast<uint8_t>(Log2(texture.Height)));
            exports.push_back({-1, nameIndex(texture.Name), static_cast<int32_t>(out.size()) - offset, offset});
        }

        const auto nameOffset = static_cast<int32_t>(out.size());
        for (const std::string &name : names) {
            out.push_back(static_cast<uint8_t>(name.size() + 1));
            out.insert(out.end(), name.begin(), name.end());
            out.push_back(0);
            Int32(out, 0);
        }
        const auto exportOffset = static_cast<int32_t>(out.size());
        for (const TExport &e : exports) {
            Index(out, e.ClassRef);
            Index(out, 0);
            Int32(out, 0);
            Index(out, e.Name);
            Int32(out, 0);
            Index(out, e.Size);
            if (e.Size != 0) Index(out, e.Offset);
        }
        const auto importOffset = static_cast<int32_t>(out.size());
        for (int32_t object : {textureName, paletteName}) {
            Index(out, core);
            Index(out, cls);
            Int32(out, 0);
            Index(out, object);
        }

        Patch(out, 0, static_cast<int32_t>(0x9E2A83C1u));
        Patch(out, 4, static_cast<int32_t>(Version));
        Patch(out, 8, 0);
        Patch(out, 12, static_cast<int32_t>(names.size()));
        Patch(out, 16, nameOffset);
        Patch(out, 20, static_cast<int32_t>(exports.size()));
        Patch(out, 24, exportOffset);
        Patch(out, 28, 2);
        Patch(out, 32, importOffset);
        Patch(out, 52, 1);
        Patch(out, 56, static_cast<int32_t>(exports.size()));
        Patch(out, 60, static_cast<int32_t>(names.size()));
        return out;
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
    static void Int32(std::vector<uint8_t> &out, int32_t value) {
        const auto v = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
    }
    static void Patch(std::vector<uint8_t> &out, size_t at, int32_t value) {
        const auto v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    // The format's compact index: sign and 6 bits, then 7 bits per byte.
    static void Index(std::vector<uint8_t> &out, int32_t value) {
        uint32_t magnitude = value < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(value)) : static_cast<uint32_t>(value);
        uint8_t first = static_cast<uint8_t>(magnitude & 0x3F);
        if (value < 0) first |= 0x80;
        magnitude >>= 6;
        if (magnitude) first |= 0x40;
        out.push_back(first);
        while (magnitude) {
            uint8_t next = static_cast<uint8_t>(magnitude & 0x7F);
            magnitude >>= 7;
            if (magnitude) next |= 0x80;
            out.push_back(next);
        }
    }
};

} // namespace browser_test
