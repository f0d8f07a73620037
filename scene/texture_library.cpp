#include "texture_library.h"

#include <algorithm>
#include <filesystem>

#include "game_folder.h"
#include "include_utpackage_property.h"
#include "include_utpackage_utx.h"
#include "text_bytes.h"

namespace scene {

namespace fs = std::filesystem;

struct TextureLibrary::Package {
    std::string name; // as the file spells it
    std::unique_ptr<pkg::TPackageUTX> file;
    std::map<std::string, int32_t> byName; // lower-case object name -> texture number (first wins)
};

TextureLibrary::TextureLibrary(const TextureSearch &search, const std::string &mapPath, std::vector<std::string> &notes)
    : search_(search), mapPath_(mapPath), notes_(notes) {
    std::vector<std::string> folders;
    if (!search.gameFolder.empty()) {
        const std::string textures = texturesFolderOf(search.gameFolder);
        if (!textures.empty())
            folders.push_back(textures);
        else
            notes_.push_back("the game folder " + search.gameFolder + " has no Textures folder");
    }
    for (const std::string &f : search.folders) folders.push_back(f);
    for (const std::string &folder : folders) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (const fs::directory_entry &e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file(ec)) files.push_back(e.path());
        if (ec) {
            notes_.push_back("cannot read the texture folder " + folder + ": " + ec.message());
            continue;
        }
        std::sort(files.begin(), files.end());
        for (const fs::path &f : files) {
            const std::string key = corvane::lowerAscii(f.stem().string());
            if (files_.emplace(key, f.string()).second) order_.push_back(key);
        }
    }
}

TextureLibrary::~TextureLibrary() = default;

TextureLibrary::Package *TextureLibrary::openPath(const std::string &key, const std::string &path,
                                                  const std::string &name) {
    auto package = std::make_unique<Package>();
    package->name = name;
    package->file = std::make_unique<pkg::TPackageUTX>(path);
    if (!package->file->List_Textures()) {
        notes_.push_back("cannot read the package " + path + " (" + package->file->ErrorText +
                         "): its textures keep their names on placeholder materials");
        packages_[key] = nullptr;
        return nullptr;
    }
    package->file->List_Palettes();
    package->file->Stream_Close();
    for (int32_t i = 0; i < package->file->TextureCount; ++i)
        package->byName.emplace(corvane::lowerAscii(package->file->Texture_Caption(i)), i);
    Package *raw = package.get();
    packages_[key] = std::move(package);
    return raw;
}

TextureLibrary::Package *TextureLibrary::open(const std::string &name) {
    const std::string key = corvane::lowerAscii(name);
    if (auto it = packages_.find(key); it != packages_.end()) return it->second.get();
    auto file = files_.find(key);
    if (file == files_.end()) {
        packages_[key] = nullptr;
        return nullptr;
    }
    return openPath(key, file->second, fs::path(file->second).stem().string());
}

TextureLibrary::Found TextureLibrary::find(Package *package, const std::string &texture) {
    if (package == nullptr) return {};
    auto it = package->byName.find(corvane::lowerAscii(texture));
    if (it == package->byName.end()) return {};
    return {package, it->second};
}

void TextureLibrary::resolve(Material &material, const std::string &package, bool inMap) {
    material.source = Material::Source::Missing;
    material.width = material.height = 0;
    material.levels.clear();
    Found found;
    Package *map = nullptr;
    if ((inMap || package.empty()) && !mapPath_.empty()) {
        const std::string key = "\x01map"; // never a file's stem
        auto it = packages_.find(key);
        map = it != packages_.end() ? it->second.get()
                                    : openPath(key, mapPath_, fs::path(mapPath_).stem().string());
        found = find(map, material.texture);
    }
    if (found.package == nullptr && !package.empty() && !inMap) {
        Package *p = open(package);
        found = find(p, material.texture);
        if (p == nullptr) {
            material.package = package;
            if (noted_.insert(corvane::lowerAscii(package)).second)
                notes_.push_back("texture package " + package +
                                 " not found: its textures keep their names on placeholder materials");
            return;
        }
    }
    if (found.package == nullptr && package.empty()) {
        for (const std::string &key : order_) {
            found = find(open(key), material.texture);
            if (found.package != nullptr) break;
        }
    }
    if (found.package == nullptr) {
        material.package = package;
        if (noted_.insert("\x02" + corvane::lowerAscii(package + "." + material.texture)).second)
            notes_.push_back("texture " + (package.empty() ? material.texture : package + "." + material.texture) +
                             " not found: kept by name on a placeholder material");
        return;
    }
    fill(material, found);
}

void TextureLibrary::fill(Material &material, const Found &found) {
    pkg::TPackageUTX &file = *found.package->file;
    material.package = found.package->name;
    pkg::TTextureInfoUT info;
    if (!file.Texture_Info(found.index, info)) {
        notes_.push_back("texture " + material.package + "." + material.texture +
                         " does not read: kept by name on a placeholder material");
        return;
    }
    material.width = info.Width;
    material.height = info.Height;
    if ((material.width == 0 || material.height == 0) && size_t(found.index) < file.Textures.size()) {
        // A stripped texture keeps no level table; its size properties remain.
        const pkg::TObjectExUT &entry = *file.Textures[size_t(found.index)];
        const pkg::TPropUT *u = entry.Property_Find("USize"), *v = entry.Property_Find("VSize");
        if (u != nullptr && v != nullptr && u->Value > 0 && v->Value > 0) {
            material.width = uint32_t(u->Value);
            material.height = uint32_t(v->Value);
        }
    }
    if (material.width == 0 || material.height == 0) {
        notes_.push_back("texture " + material.package + "." + material.texture +
                         " has size 0: its texture coordinates stay in texels, with a placeholder picture");
        material.width = material.height = 0;
        material.source = Material::Source::Stripped;
        return;
    }
    if (info.Stripped || !info.Decodable) {
        material.source = Material::Source::Stripped;
        int &count = stripped_[material.package];
        if (count++ == 0)
            notes_.push_back("package " + material.package +
                             (info.Stripped ? " holds no pixels (a stripped install)"
                                            : " holds a texture that does not decode") +
                             ": its real sizes are used, with placeholder pictures");
        return;
    }
    if (!search_.decodePixels) {
        material.source = Material::Source::Stripped;
        return;
    }
    const int levels = search_.mipLevels ? info.MipCount : 1;
    pkg::TDataTextureUT *data = file.Texture_Data(found.index);
    for (int level = 0; level < levels && data != nullptr; ++level) {
        pkg::TBitmap bitmap;
        if (!data->MipMap_Decode(level, bitmap)) break;
        const pkg::TBitmap rgba = bitmap.IsRgba() ? std::move(bitmap) : bitmap.ToRgba();
        Picture picture;
        picture.width = rgba.Width();
        picture.height = rgba.Height();
        picture.rgba.assign(rgba.Data(), rgba.Data() + rgba.DataSize());
        material.levels.push_back(std::move(picture));
    }
    if (material.levels.empty()) {
        material.source = Material::Source::Stripped;
        notes_.push_back("texture " + material.package + "." + material.texture +
                         " does not decode: its real size is used, with a placeholder picture");
        return;
    }
    material.source = Material::Source::Decoded;
}

} // namespace scene
