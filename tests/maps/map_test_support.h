// Scratch files and the corpus for the map tests.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "map_maker.h"

namespace maptest {

class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        Path = std::filesystem::temp_directory_path() /
               ("corvane_map_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    std::string File(const std::string &name) const { return (Path / name).string(); }
    std::string Write(const std::string &name, const Bytes &bytes) const {
        std::string path = File(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
        return path;
    }
    std::filesystem::path Path;
};

inline std::string Corpus() { return CORVANE_CORPUS_DIR; }
inline std::string Deck16Map() { return Corpus() + "/game/Maps/DM-Deck16][.unr"; }
inline std::string Deck16T3d() { return Corpus() + "/t3d/hogsy_deck16.t3d"; }
inline std::string TestBoxMap() { return Corpus() + "/packages/lgd_1HH-TestBox-Large.unr"; }

} // namespace maptest
