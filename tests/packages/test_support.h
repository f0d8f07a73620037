// Shared pieces of the package tests: a scratch folder per test and the
// corpus location.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "package_writer.h"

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

} // namespace pkgtest
