#include "include_utpackage_data_textures.h"

#include <algorithm>

#include "include_utpackage_property.h"
#include "texture_decoders.h"

namespace pkg {

namespace {

// Packages of the later engine generation (IsSecondGeneration) number their
// texture formats differently from the first generation.
struct TFormatCode {
    uint8_t Code;
    const char *Name;
    TTextureFormatUT Format;
};

constexpr TTextureFormatUT kNone = TTextureFormatUT::Unknown;

// Codes 0-5 are shared; 1 (7-bit light maps), 2 (16-bit colour) and 4 (24-bit
// colour) are named but not decoded.
constexpr TFormatCode kCommonCodes[] = {
    {0, "P8", TTextureFormatUT::P8},     {1, "RGBA7", kNone}, {2, "RGB16", kNone},
    {3, "DXT1", TTextureFormatUT::DXT1}, {4, "RGB8", kNone},  {5, "RGBA8", TTextureFormatUT::RGBA8},
};
constexpr TFormatCode kFirstGenerationCodes[] = {
    {6, "DXT3", TTextureFormatUT::DXT3},  {7, "DXT5", TTextureFormatUT::DXT5},
    {26, "DXT1", TTextureFormatUT::DXT1}, {27, "R8", TTextureFormatUT::Grey8},
    {29, "R16", TTextureFormatUT::Grey16},
};
constexpr TFormatCode kSecondGenerationCodes[] = {
    {6, "NODATA", kNone},                {7, "DXT3", TTextureFormatUT::DXT3},   {8, "DXT5", TTextureFormatUT::DXT5},
    {9, "L8", TTextureFormatUT::Grey8},  {10, "G16", TTextureFormatUT::Grey16}, {11, "RRRGGGBBB", kNone},
};

const TFormatCode *FindCode(uint32_t versionWord, uint8_t code) {
    for (const TFormatCode &c : kCommonCodes)
        if (c.Code == code) return &c;
    if (IsSecondGeneration(versionWord)) {
        for (const TFormatCode &c : kSecondGenerationCodes)
            if (c.Code == code) return &c;
    } else {
        for (const TFormatCode &c : kFirstGenerationCodes)
            if (c.Code == code) return &c;
    }
    return nullptr;
}

std::vector<TColorRGBA> GreyRamp() {
    std::vector<TColorRGBA> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
    return ramp;
}

bool LevelFits(const TDataMipMapUT &mip, TTextureFormatUT format) {
    uint64_t needed = TextureFormat_LevelBytes(format, mip.Width, mip.Height);
    return needed > 0 && needed <= mip.DataSize;
}

uint8_t ByteProperty(const TObjectExUT &entry, const char *name) {
    const TPropUT *prop = entry.Property_Find(name);
    return prop != nullptr && prop->Kind == pkByte ? uint8_t(prop->Value) : 0;
}

bool BoolProperty(const TObjectExUT &entry, const char *name) {
    const TPropUT *prop = entry.Property_Find(name);
    return prop != nullptr && prop->Kind == pkBool && prop->Value != 0;
}

} // namespace

std::string TextureFormat_Name(uint32_t version, uint8_t code) {
    if (const TFormatCode *c = FindCode(version, code)) return c->Name;
    std::string unknown = "unknown ";
    unknown += std::to_string(code);
    return unknown;
}

TTextureFormatUT TextureFormat_FromCode(uint32_t version, uint8_t code) {
    const TFormatCode *c = FindCode(version, code);
    return c ? c->Format : TTextureFormatUT::Unknown;
}

uint64_t TextureFormat_LevelBytes(TTextureFormatUT format, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        uint64_t(width) * height > kMaxBitmapPixels)
        return 0;
    const uint64_t pixels = uint64_t(width) * height;
    switch (format) {
    case TTextureFormatUT::P8:
    case TTextureFormatUT::Grey8: return pixels;
    case TTextureFormatUT::Grey16: return pixels * 2;
    case TTextureFormatUT::RGBA8: return pixels * 4;
    case TTextureFormatUT::DXT1: return Dxt1Bytes(width, height);
    case TTextureFormatUT::DXT3:
    case TTextureFormatUT::DXT5: return Dxt35Bytes(width, height);
    default: return 0;
    }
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
    ReadLevels(MipMaps);
    MipCount = uint8_t(MipMaps.size());
    // First-generation textures with bHasComp carry compressed copies after
    // their levels. A malformed copy table only loses the copies.
    if (!IsSecondGeneration(package->Header.Version) && BoolProperty(*exportEntry, "bHasComp")) {
        try {
            ReadLevels(CompMipMaps);
        } catch (const TReadErrorUT &) {
            CompMipMaps.clear();
        }
    }
}

void TDataTextureUT::ReadLevels(std::vector<TDataMipMapUT> &levels) {
    TPackageUT &p = *Package;
    TFileStreamUT &s = *p.Stream;
    int32_t count = p.Read_Index();
    if (count < 0 || count > kMaxMipLevels) throw TReadErrorUT("bad mipmap count");
    for (int32_t i = 0; i < count; ++i) {
        if (p.RecordBudget == 0) throw TReadErrorUT("package needs too many records");
        --p.RecordBudget;
        TDataMipMapUT mip;
        if (p.Header.Version >= kLazyArrayOffsetVersion) mip.NextPosition = p.Read_Int32();
        int32_t size = p.Read_Index();
        if (size < 0) throw TReadErrorUT("negative mipmap size");
        mip.DataSize = uint32_t(size);
        mip.DataPosition = uint32_t(s.Position());
        s.Skip(mip.DataSize);
        mip.Width = p.Read_Int32();
        mip.Height = p.Read_Int32();
        mip.UBits = p.Read_Byte();
        mip.VBits = p.Read_Byte();
        levels.push_back(mip);
    }
}

uint8_t TDataTextureUT::FormatCode() const { return ByteProperty(*ExportEntry, "Format"); }

uint8_t TDataTextureUT::CompFormatCode() const { return ByteProperty(*ExportEntry, "CompFormat"); }

bool TDataTextureUT::IsMasked() const { return BoolProperty(*ExportEntry, "bMasked"); }

bool TDataTextureUT::ShowsCompressedMips() const {
    bool levelPresent = !MipMaps.empty() && MipMaps[0].DataSize > 0;
    return !levelPresent && !CompMipMaps.empty();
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
    info.FromCompressedMips = ShowsCompressedMips();
    const std::vector<TDataMipMapUT> &levels = info.FromCompressedMips ? CompMipMaps : MipMaps;
    info.FormatCode = info.FromCompressedMips ? CompFormatCode() : FormatCode();
    info.Format = TextureFormat_FromCode(Package->Header.Version, info.FormatCode);
    info.FormatName = TextureFormat_Name(Package->Header.Version, info.FormatCode);
    info.Masked = info.Format == TTextureFormatUT::P8 && IsMasked();
    info.MipCount = int(levels.size());
    info.Stripped = std::all_of(levels.begin(), levels.end(), [](const TDataMipMapUT &m) { return m.DataSize == 0; });
    if (!levels.empty()) {
        info.Width = levels[0].Width;
        info.Height = levels[0].Height;
        info.Decodable = LevelFits(levels[0], info.Format);
    }
    return info;
}

bool TDataTextureUT::MipMap_Decode(int32_t level, TBitmap &bitmap) {
    const bool compressed = ShowsCompressedMips();
    const std::vector<TDataMipMapUT> &levels = compressed ? CompMipMaps : MipMaps;
    if (level < 0 || size_t(level) >= levels.size()) return false;
    const TTextureFormatUT format =
        TextureFormat_FromCode(Package->Header.Version, compressed ? CompFormatCode() : FormatCode());
    const TDataMipMapUT &mip = levels[size_t(level)];
    if (!LevelFits(mip, format)) return false;
    if (!Package->Stream_Open()) return false;
    TBitmap decoded;
    bool ok = false;
    try {
        if (format == TTextureFormatUT::P8) {
            std::vector<TColorRGBA> colours;
            if (!Palette_Find())
                colours = GreyRamp(); // there is no system palette to fall back on
            else if (!PaletteData->Colors_Read(colours))
                throw TReadErrorUT("palette unreadable");
            if (decoded.SetIndexed8(mip.Width, mip.Height)) {
                decoded.SetPalette(colours);
                if (IsMasked()) decoded.SetTransparentIndex(0);
                Package->Stream->Seek(mip.DataPosition);
                Package->Stream->Read(decoded.Data(), decoded.DataSize());
                ok = true;
            }
        } else {
            std::vector<uint8_t> data(size_t(TextureFormat_LevelBytes(format, mip.Width, mip.Height)));
            Package->Stream->Seek(mip.DataPosition);
            Package->Stream->Read(data.data(), data.size());
            switch (format) {
            case TTextureFormatUT::DXT1: ok = DecodeDxt1(data, mip.Width, mip.Height, decoded); break;
            case TTextureFormatUT::DXT3: ok = DecodeDxt3(data, mip.Width, mip.Height, decoded); break;
            case TTextureFormatUT::DXT5: ok = DecodeDxt5(data, mip.Width, mip.Height, decoded); break;
            case TTextureFormatUT::RGBA8: ok = DecodeBgra8(data, mip.Width, mip.Height, decoded); break;
            case TTextureFormatUT::Grey8: ok = DecodeGrey8(data, mip.Width, mip.Height, decoded); break;
            case TTextureFormatUT::Grey16: ok = DecodeGrey16(data, mip.Width, mip.Height, decoded); break;
            default: ok = false;
            }
        }
    } catch (const TReadErrorUT &) {
        ok = false;
    }
    Package->Stream_Close();
    if (ok) bitmap = std::move(decoded);
    return ok;
}

} // namespace pkg
