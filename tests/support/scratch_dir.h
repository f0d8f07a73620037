// A folder of its own for one test, removed with everything in it when the
// test is done.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace testtools {

class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        Path = std::filesystem::temp_directory_path() /
               ("corvane_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    std::string File(const std::string &name) const { return (Path / name).string(); }
    // Writes bytes (any contiguous container of bytes) to name, making the
    // folders it needs; answers its path.
    template <class Bytes>
    std::string Write(const std::string &name, const Bytes &bytes) const {
        const std::string path = File(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
        return path;
    }

    std::filesystem::path Path;
};

} // namespace testtools
