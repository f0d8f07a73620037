// Feeds arbitrary bytes to the scanner and parser; every input that parses
// must survive a write and a second parse unchanged, and writing must be
// idempotent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_seeds.h"
#include "parser.h"
#include "t3d_test_util.h"

namespace {

void Fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "round trip broken: %s %s\n", what, detail.c_str());
    std::abort();
}

} // namespace

// Real files start the fuzzing from real structure: the corpus's T3D folder,
// where it is present, is read besides the folders a fuzzing run names.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    corvane_fuzz::setArguments(
        argc, argv,
        corvane_fuzz::withCorpusSeeds(std::vector<std::string>(*argv, *argv + *argc), CORVANE_CORPUS_DIR "/t3d"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Two parsers for the life of the process: building one costs more than a small parse.
    static auto *first = new t3d::TParser();
    static auto *second = new t3d::TParser();

    first->LoadText(std::string_view(reinterpret_cast<const char *>(data), size));
    first->Parse();
    if (first->Tree.Root == nullptr) {
        if (first->Stats.Errors == 0) Fail("no document but no error", first->Stats.Messages);
        return 0;
    }
    const std::string written = first->WriteToString(first->Tree.Root);
    second->LoadText(written);
    second->Parse();
    if (second->Tree.Root == nullptr) Fail("written text does not parse:", second->Stats.Messages + "\n" + written);
    std::string difference = t3dtest::TreeDifference(*first, first->Tree.Root, *second, second->Tree.Root);
    if (!difference.empty()) Fail("trees differ:", difference);
    if (second->WriteToString(second->Tree.Root) != written) Fail("second write differs", "");
    return 0;
}
