#include "include_utpackage_data_textures.h"

#include <algorithm>

#include "include_utpackage_property.h"

namespace pkg {

namespace {

// Packages of the later engine generation (version 100 and above) number
// their texture formats differently from the first generation (61-69).
bool IsSecondGeneration(uint32_t versionWord) { return (versionWord & 0xFFFF) >= 100; }

const char *FormatCodeName(uint32_t versionWord, uint8_t code) {
    static const char *const common[] = {"P8", "RGBA7", "RGB16", "DXT1", "RGB8", "RGBA8"};
    if (code < 6) return common[code];
    if (IsSecondGeneration(versionWord)) {
        static const char *const later[] = {"NODATA", "DXT3", "DXT5", "L8", "G16", "RRRGGGBBB"};
        return code < 12 ? later[code - 6] : nullptr;
    }
    switch (code) {
    case 6: return "DXT3";
    case 7: return "DXT5";
    default: return nullptr;
    }
}

std::vector<TColorRGBA> GreyRamp() {
    std::vector<TColorRGBA> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
    return ramp;
}

bool SizeAllowed(uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           uint64_t(width) * height <= kMaxBitmapPixels;
}

// A P8 level needs one byte per pixel.
bool LevelFits(const TDataMipMapUT &mip) {
    return SizeAllowed(mip.Width, mip.Height) && uint64_t(mip.Width) * mip.Height <= mip.DataSize;
}

} // namespace

std::string TextureFormat_Name(uint32_t version, uint8_t code) {
    const char *name = FormatCodeName(version, code);
    if (name) return name;
    std::string unknown = "unknown ";
    unknown += std::to_string(code);
    return unknown;
}

TTextureFormatUT TextureFormat_FromCode(uint32_t, uint8_t code) {
    return code == 0 ? TTextureFormatUT::P8 : TTextureFormatUT::Unknown;
}

// ---------------------------------------------------------------------------

TDataPaletteUT::TDataPaletteUT(TPackageUT *package, TObjectExUT *exportEntry) : TDataUT(package, exportEntry) {
    ColorCount = package->Read_Index();
    if (ColorCount < 0) throw TReadErrorUT("negative colour count");
    ColorPosition = uint32_t(package->Stream->Position());
    uint64_t needed = uint64_t(std::min<int32_t>(ColorCount, int32_t(kMaxPaletteEntries))) * 4;
    if (needed > package->Stream->Remaining()) throw TReadErrorUT("colours pass the end of the palette");
}

bool TDataPaletteUT::Colors_Read(std::vector<TColorRGBA> &colours) const {
    size_t count = std::min<size_t>(size_t(ColorCount), kMaxPaletteEntries);
    uint8_t raw[kMaxPaletteEntries * 4];
    try {
        Package->Stream->Seek(ColorPosition);
        Package->Stream->Read(raw, count * 4);
    } catch (const TReadErrorUT &) {
        return false;
    }
    colours.resize(count);
    for (size_t i = 0; i < count; ++i) colours[i] = {raw[i * 4], raw[i * 4 + 1], raw[i * 4 + 2], 255};
    return true;
}

// ---------------------------------------------------------------------------

TDataTextureUT::TDataTextureUT(TPackageUT *package, TObjectExUT *exportEntry) : TDataUT(package, exportEntry) {
    TPackageUT &p = *package;
    TFileStreamUT &s = *p.Stream;
    int32_t count = p.Read_Index();
    if (count < 0 || count > kMaxMipLevels) throw TReadErrorUT("bad mipmap count");
    MipCount = uint8_t(count);
    for (int32_t i = 0; i < count; ++i) {
        if (p.RecordBudget == 0) throw TReadErrorUT("package needs too many records");
        --p.RecordBudget;
        TDataMipMapUT mip;
        if (p.Header.Version >= 63) mip.NextPosition = p.Read_Int32();
        int32_t size = p.Read_Index();
        if (size < 0) throw TReadErrorUT("negative mipmap size");
        mip.DataSize = uint32_t(size);
        mip.DataPosition = uint32_t(s.Position());
        s.Skip(mip.DataSize);
        mip.Width = p.Read_Int32();
        mip.Height = p.Read_Int32();
        mip.UBits = p.Read_Byte();
        mip.VBits = p.Read_Byte();
        MipMaps.push_back(mip);
    }
}

uint8_t TDataTextureUT::FormatCode() const {
    const TPropUT *format = ExportEntry->Property_Find("Format");
    return format != nullptr && format->Kind == pkByte ? uint8_t(format->Value) : 0;
}

bool TDataTextureUT::IsMasked() const {
    const TPropUT *masked = ExportEntry->Property_Find("bMasked");
    return masked != nullptr && masked->Kind == pkBool && masked->Value != 0;
}

bool TDataTextureUT::Palette_Find() {
    if (PaletteData != nullptr) return true;
    const TPropUT *prop = ExportEntry->Property_Find("Palette");
    if (prop == nullptr || (prop->Kind != pkObject && prop->Kind != pkObjectSized) || prop->Value <= 0) return false;
    const int32_t tableIndex = prop->Value - 1;
    // Palettes is in table order, so the entry can be found by bisection.
    const auto &palettes = Package->Palettes;
    auto it = std::lower_bound(palettes.begin(), palettes.end(), tableIndex,
                               [](const TObjectExUT *e, int32_t i) { return e->TableIndex < i; });
    if (it == palettes.end() || (*it)->TableIndex != tableIndex) return false;
    auto *palette = dynamic_cast<TDataPaletteUT *>((*it)->Data.get());
    if (palette == nullptr) return false; // a palette whose data could not be read
    PaletteData = palette;
    return true;
}

TTextureInfoUT TDataTextureUT::Info() const {
    TTextureInfoUT info;
    info.FormatCode = FormatCode();
    info.Format = TextureFormat_FromCode(Package->Header.Version, info.FormatCode);
    info.FormatName = TextureFormat_Name(Package->Header.Version, info.FormatCode);
    info.MipCount = MipCount;
    if (!MipMaps.empty()) {
        info.Width = MipMaps[0].Width;
        info.Height = MipMaps[0].Height;
    }
    info.Decodable = info.Format != TTextureFormatUT::Unknown && !MipMaps.empty() && LevelFits(MipMaps[0]);
    return info;
}

bool TDataTextureUT::MipMap_Decode(int32_t level, TBitmap &bitmap) {
    if (level < 0 || level >= MipCount) return false;
    // Only palette indices decode; any other format is not guessed at.
    if (TextureFormat_FromCode(Package->Header.Version, FormatCode()) != TTextureFormatUT::P8) return false;
    const TDataMipMapUT &mip = MipMaps[size_t(level)];
    if (!LevelFits(mip)) return false;
    if (!Package->Stream_Open()) return false;
    TBitmap decoded;
    bool ok = false;
    try {
        std::vector<TColorRGBA> colours;
        if (!Palette_Find())
            colours = GreyRamp(); // there is no system palette to fall back on
        else if (!PaletteData->Colors_Read(colours))
            throw TReadErrorUT("palette unreadable");
        if (decoded.SetIndexed8(mip.Width, mip.Height)) {
            decoded.SetPalette(colours);
            Package->Stream->Seek(mip.DataPosition);
            Package->Stream->Read(decoded.Data(), decoded.DataSize());
            ok = true;
        }
    } catch (const TReadErrorUT &) {
        ok = false;
    }
    Package->Stream_Close();
    if (ok) bitmap = std::move(decoded);
    return ok;
}

} // namespace pkg
