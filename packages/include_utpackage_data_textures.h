// Payloads of "Texture" and "Palette" exports: the mipmap table of a texture,
// the colour list of a palette, and the decoding of a level into a TBitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap.h"
#include "include_utpackage.h"

namespace pkg {

class TDataPaletteUT;

// Texture formats a decode understands. The numbers stored in the Format
// property differ between the engine generations; TextureFormat_FromCode maps
// them:
//   first generation (versions up to 99):  0 P8, 3 DXT1, 5 RGBA8, 6 DXT3,
//       7 DXT5, 26 DXT1 (punch-through variant), 27 R8, 29 R16
//   later generation (100 and above):      0 P8, 3 DXT1, 5 RGBA8, 7 DXT3,
//       8 DXT5, 9 L8, 10 G16
enum class TTextureFormatUT : uint8_t {
    P8,      // 8-bit palette indices: decodes to Indexed8 with the texture's palette
    DXT1,    // 4x4 blocks of 8 bytes, 1-bit alpha: decodes to Rgba32
    DXT3,    // 4x4 blocks of 16 bytes, explicit 4-bit alpha: Rgba32
    DXT5,    // 4x4 blocks of 16 bytes, interpolated alpha: Rgba32
    RGBA8,   // 4 bytes per pixel stored blue, green, red, alpha: Rgba32
    Grey8,   // 1 byte per pixel: Indexed8 with a grey palette
    Grey16,  // 2 bytes per pixel, little-endian: Indexed8 grey from the high byte
    Unknown, // anything else: does not decode
};

// Name of a Format property value for a package version word ("P8", "DXT1",
// ...), or "unknown N" for a number the generation does not define.
std::string TextureFormat_Name(uint32_t version, uint8_t code);
TTextureFormatUT TextureFormat_FromCode(uint32_t version, uint8_t code);
// Bytes a level of this size needs in the format (0: not decodable).
uint64_t TextureFormat_LevelBytes(TTextureFormatUT format, uint32_t width, uint32_t height);

// Largest mipmap table a texture may declare.
constexpr int32_t kMaxMipLevels = 255;

class TDataUT {
public:
    TDataUT(TPackageUT *package, TObjectExUT *exportEntry) : Package(package), ExportEntry(exportEntry) {}
    virtual ~TDataUT() = default;
    TPackageUT *Package;       // not owned
    TObjectExUT *ExportEntry;  // not owned; owns this payload
};

struct TDataMipMapUT {
    uint32_t NextPosition = 0; // versions 63 and above; kept, not used
    uint32_t DataSize = 0;
    uint32_t DataPosition = 0; // file position of the level's first byte
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t UBits = 0;
    uint8_t VBits = 0;
};

class TDataPaletteUT : public TDataUT {
public:
    // Reads the colour count at the stream position; throws TReadErrorUT when
    // the count is negative or the colours it needs pass the object's end.
    TDataPaletteUT(TPackageUT *package, TObjectExUT *exportEntry);
    // Reads the first min(ColorCount, 256) colours (red, green, blue, and a
    // fourth byte that is not alpha: every colour comes out opaque). False
    // when the file no longer holds them.
    bool Colors_Read(std::vector<TColorRGBA> &colours) const;

    int32_t ColorCount = 0;
    uint32_t ColorPosition = 0;
};

// Everything a caller needs to know about a texture without decoding it,
// describing the levels a decode shows (see TDataTextureUT::MipMap_Decode).
struct TTextureInfoUT {
    uint32_t Width = 0;  // of level 0
    uint32_t Height = 0;
    uint8_t FormatCode = 0; // the stored number (Format, or CompFormat for compressed copies)
    TTextureFormatUT Format = TTextureFormatUT::P8;
    std::string FormatName; // "P8", "DXT1", ... or "unknown N"
    bool Masked = false;    // P8 with bMasked true: palette index 0 is transparent
    int MipCount = 0;
    bool FromCompressedMips = false; // first generation: the P8 level is missing, its compressed copy shows
    bool Decodable = false;          // format known and level 0 holds the data it needs
    // No level holds any pixel data: a server install keeps a texture's
    // properties and drops its pixels. Exports pass such a texture by.
    bool Stripped = false;
};

class TDataTextureUT : public TDataUT {
public:
    // Reads the mipmap table at the stream position; throws TReadErrorUT when
    // it is malformed or passes the object's end.
    TDataTextureUT(TPackageUT *package, TObjectExUT *exportEntry);

    // Links PaletteData to the exported palette named by the "Palette" property.
    bool Palette_Find();
    // Decodes one level into bitmap (level 0 is what callers show), by the
    // texture's format: P8 into Indexed8 with its palette (index 0
    // transparent when masked), the grey formats into Indexed8 with a grey
    // palette, the others into Rgba32. A first-generation texture whose P8
    // level is missing but which carries compressed copies decodes those.
    // False, the bitmap untouched, when there is no such level, the format is
    // not supported, the level's data is shorter than the format needs or the
    // picture too large, or the file fails. The package's stream is closed
    // afterwards.
    bool MipMap_Decode(int32_t level, TBitmap &bitmap);
    TTextureInfoUT Info() const;

    uint8_t FormatCode() const;     // the Format property, 0 (P8) when absent
    uint8_t CompFormatCode() const; // the CompFormat property, 0 when absent
    bool IsMasked() const;          // bMasked property is true
    // True when a decode shows the compressed copies instead of MipMaps.
    bool ShowsCompressedMips() const;

    uint8_t MipCount = 0;
    std::vector<TDataMipMapUT> MipMaps;
    // First generation with bHasComp: compressed copies after the levels.
    std::vector<TDataMipMapUT> CompMipMaps;
    TDataPaletteUT *PaletteData = nullptr; // not owned

private:
    void ReadLevels(std::vector<TDataMipMapUT> &levels);
};

} // namespace pkg
