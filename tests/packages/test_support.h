// Shared pieces of the package tests: a scratch folder per test and the
// corpus location.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "include_utpackage.h"
#include "package_writer.h"
#include "texture_export.h"

namespace pkgtest {

class TTempDir {
public:
    TTempDir() {
        static std::atomic<int> counter{0};
        Path = std::filesystem::temp_directory_path() /
               ("corvane_pkg_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    std::string File(const std::string &name) const { return (Path / name).string(); }
    std::string Write(const TPackageWriter &w, const std::string &name) const {
        std::string path = File(name);
        w.WriteTo(path);
        return path;
    }
    std::filesystem::path Path;
};

inline std::string CorpusPackages() { return std::string(CORVANE_CORPUS_DIR) + "/packages"; }

// Every regular file below a folder, relative names, sorted.
inline std::vector<std::string> FilesBelow(const std::filesystem::path &root) {
    std::vector<std::string> files;
    if (!std::filesystem::exists(root)) return files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// One export command over textures of a listed package (all of them, or
// those of `only`), as the tool and the browser run them: the tally, the
// file each texture was written to (empty where it was not) and the first
// failure as "name: reason".
struct TExported {
    pkg::ExportTally Tally;
    std::vector<std::string> Files;
    std::string FirstError;
};

inline TExported ExportPackage(pkg::TPackageUT &package, const std::string &directory, uint8_t format,
                               int quality = pkg::kJpegQualityDefault, std::vector<int32_t> only = {}) {
    if (only.empty())
        for (int32_t i = 0; i < package.TextureCount; ++i) only.push_back(i);
    std::vector<pkg::ExportItem> items;
    for (int32_t i : only) items.push_back({0, i});
    pkg::ExportPlan plan(directory, {format, quality}, {package.FullPath});
    TExported exported;
    exported.Files.assign(items.size(), std::string());
    size_t k = 0;
    exported.Tally = pkg::exportTextures(
        plan, items, [&package](size_t) { return &package; },
        [&](const pkg::ExportItem &item, const pkg::ExportResult &result) {
            if (result.written()) exported.Files[k] = result.file;
            else if (exported.FirstError.empty())
                exported.FirstError =
                    (result.name.empty() ? "#" + std::to_string(item.index) : result.name) + ": " + result.reason;
            ++k;
        });
    return exported;
}

} // namespace pkgtest
