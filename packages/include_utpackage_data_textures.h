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

// Texture formats a decode understands. The numbers in the file differ
// between the engine generations; TextureFormat_FromCode maps them.
enum class TTextureFormatUT : uint8_t {
    P8,      // 8-bit palette indices
    Unknown, // anything else: does not decode
};

// Name of a Format property value for a package version ("P8", "DXT1", ...),
// or "unknown N" for a number the generation does not define.
std::string TextureFormat_Name(uint32_t version, uint8_t code);
TTextureFormatUT TextureFormat_FromCode(uint32_t version, uint8_t code);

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

// Everything a caller needs to know about a texture without decoding it.
struct TTextureInfoUT {
    uint32_t Width = 0;  // of the level a decode shows
    uint32_t Height = 0;
    uint8_t FormatCode = 0; // the Format property as stored (0 when absent)
    TTextureFormatUT Format = TTextureFormatUT::P8;
    std::string FormatName; // "P8", "DXT1", ... or "unknown N"
    bool Masked = false;    // P8 with bMasked: palette index 0 is transparent
    int MipCount = 0;
    bool Decodable = false; // a decode would be attempted (format known, level present)
};

class TDataTextureUT : public TDataUT {
public:
    // Reads the mipmap table at the stream position; throws TReadErrorUT when
    // it is malformed or passes the object's end.
    TDataTextureUT(TPackageUT *package, TObjectExUT *exportEntry);

    // Links PaletteData to the exported palette named by the "Palette" property.
    bool Palette_Find();
    // Decodes one level into bitmap (level 0 is what callers show). False, the
    // bitmap untouched, when there is no such level, the format is not
    // supported, the level's data is short or too large, or the file fails.
    // The package's stream is closed afterwards.
    bool MipMap_Decode(int32_t level, TBitmap &bitmap);
    TTextureInfoUT Info() const;

    uint8_t FormatCode() const; // the Format property, 0 (P8) when absent
    bool IsMasked() const;      // bMasked property is true

    uint8_t MipCount = 0;
    std::vector<TDataMipMapUT> MipMaps;
    TDataPaletteUT *PaletteData = nullptr; // not owned
};

} // namespace pkg
