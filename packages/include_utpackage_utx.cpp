#include "include_utpackage_utx.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "file_names.h"
#include "image_writers.h"

namespace pkg {

namespace {

std::string LowerAscii(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

TDataTextureUT *TextureData(const TPackageUT &p, int32_t index) {
    if (index < 0 || index >= p.TextureCount || size_t(index) >= p.Textures.size()) return nullptr;
    return dynamic_cast<TDataTextureUT *>(p.Textures[size_t(index)]->Data.get());
}

bool Encode(const TBitmap &bitmap, uint8_t format, int quality, std::vector<uint8_t> &bytes) {
    switch (format) {
    case efBmp: return EncodeBmp(bitmap, bytes);
    case efJpeg: return EncodeJpeg(bitmap, quality, bytes);
    case efPcx: return EncodePcx(bitmap, bytes);
    case efPng: return EncodePng(bitmap, bytes);
    default: return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TPackageUTX

TDataTextureUT *TPackageUTX::Texture_Data(int32_t index) const { return TextureData(*this, index); }

bool TPackageUTX::Texture_Decode(int32_t index, TBitmap &bitmap) {
    TDataTextureUT *data = TextureData(*this, index);
    if (data == nullptr) return false;
    List_Palettes(); // a texture finds its palette among the listed ones
    return data->MipMap_Decode(0, bitmap);
}

bool TPackageUTX::Texture_Info(int32_t index, TTextureInfoUT &info) {
    TDataTextureUT *data = TextureData(*this, index);
    if (data == nullptr) return false;
    info = data->Info();
    return true;
}

std::string TPackageUTX::Texture_Caption(int32_t index) const {
    if (index < 0 || index >= TextureCount || size_t(index) >= Textures.size()) return "(error)";
    return Name_Get(Textures[size_t(index)]->ObjectName);
}

// ---------------------------------------------------------------------------
// Export (members of TPackageUT)

std::string TPackageUT::Export_TargetDirectory(const std::string &directory) const {
    std::string folder = ExportFolderName;
    if (folder.empty()) {
        size_t dot = FileName.find_last_of('.');
        folder = dot == std::string::npos ? FileName : FileName.substr(0, dot);
    }
    // The file name is already a name of this file system; only keep it from
    // leaving the export directory or being empty.
    if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos)
        folder = SanitizeFileName(folder);
    return (std::filesystem::path(directory) / folder).string();
}

std::string TPackageUT::Export_FileStem(int32_t index) {
    if (index < 0 || index >= TextureCount || size_t(index) >= Textures.size()) return std::string();
    if (ExportStems.size() != Textures.size()) {
        // Decided for the whole package at once, so a texture gets the same
        // name whether it is exported alone or with all the others. Compared
        // without case: exports often end up on such file systems.
        ExportStems.clear();
        std::unordered_set<std::string> taken;
        for (const TObjectExUT *entry : Textures) {
            std::string base = SanitizeFileName(Name_Get(entry->ObjectName));
            std::string stem = base;
            for (int n = 2; !taken.insert(LowerAscii(stem)).second; ++n) stem = base + "_" + std::to_string(n);
            ExportStems.push_back(stem);
        }
    }
    return ExportStems[size_t(index)];
}

bool TPackageUT::Export_Texture(const std::string &directory, int32_t index) {
    ExportError.clear();
    TDataTextureUT *data = TextureData(*this, index);
    if (data == nullptr) {
        ExportError = index < 0 || index >= TextureCount ? "no such texture" : "texture data unreadable";
        return false;
    }
    const char *ending = ExportFormat_Ending(ExportFormat);
    if (*ending == '\0') {
        ExportError = "unknown export format " + std::to_string(ExportFormat);
        return false;
    }
    List_Palettes();
    TBitmap bitmap;
    if (!data->MipMap_Decode(0, bitmap)) {
        ExportError = "texture does not decode";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!Encode(bitmap, ExportFormat, JpegQuality, bytes)) {
        ExportError = "image encoding failed";
        return false;
    }
    std::filesystem::path target = Export_TargetDirectory(directory);
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    if (ec) {
        ExportError = "cannot create " + target.string() + ": " + ec.message();
        return false;
    }
    return WriteFileReplacing(target / (Export_FileStem(index) + ending), bytes, ExportError);
}

bool TPackageUT::Export_AllTextures(const std::string &directory) {
    std::string firstError;
    for (int32_t i = 0; i < TextureCount; ++i) {
        if (Export_Texture(directory, i)) continue;
        if (firstError.empty()) firstError = Name_Get(Textures[size_t(i)]->ObjectName) + ": " + ExportError;
        // A file that cannot be written means the next ones will not be either.
        if (ExportError.rfind("cannot ", 0) == 0) break;
    }
    ExportError = firstError;
    return firstError.empty();
}

} // namespace pkg
