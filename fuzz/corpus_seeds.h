// Real files as seeds of a libFuzzer run: a fuzz target's
// LLVMFuzzerInitialize adds the corpus folder of real game files (when it is
// present) to the seed folders the run was given, in addition to the
// generated seeds, so fuzzing starts from real structure.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace corvane_fuzz {

// args as libFuzzer got them (args[0] the program). When the run works on
// folders (some non-flag argument is a folder) and corpusFolder exists, it is
// appended as the last folder: libFuzzer writes new inputs only into the
// first one, so the real files are read, never changed. Runs on single files
// (reproducing a crash) stay as they are.
inline std::vector<std::string> withCorpusSeeds(std::vector<std::string> args, const std::string &corpusFolder) {
    std::error_code ec;
    bool folderRun = false;
    for (size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty() && args[i][0] != '-' && std::filesystem::is_directory(args[i], ec)) folderRun = true;
    if (folderRun && std::filesystem::is_directory(corpusFolder, ec) &&
        std::find(args.begin() + 1, args.end(), corpusFolder) == args.end())
        args.push_back(corpusFolder);
    return args;
}

// Hands args back to libFuzzer as its argc/argv; they stay valid for the life
// of the process, as libFuzzer expects.
inline void setArguments(int *argc, char ***argv, std::vector<std::string> args) {
    static std::vector<std::string> kept;
    static std::vector<char *> pointers;
    kept = std::move(args);
    pointers.clear();
    for (std::string &a : kept) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = int(kept.size());
    *argv = pointers.data();
}

} // namespace corvane_fuzz
