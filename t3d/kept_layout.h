// The save that keeps a document's own layout: the text it was read from,
// with only the nodes that changed since written anew.
#pragma once

#include <cstdio>
#include <string>

#include "diagnostics.h"
#include "parse_tree.h"

namespace t3d {

// Where the text goes: appended to a string, or written to a file in large pieces.
class TextSink {
public:
    explicit TextSink(std::FILE *file = nullptr) : file_(file) {}
    void Append(std::string_view text);
    // Writes what is held; false when a write to the file failed.
    bool Finish();
    std::string &Text() { return buffer_; }

private:
    void Flush();
    std::FILE *file_;
    std::string buffer_;
    bool ok_ = true;
};

// Writes the tree's root as the text it was read from, but for the nodes
// that changed since (written in the writer's layout, new nodes where they
// stand among their siblings). False, with nothing written, when the tree
// keeps no source or its root was not read from it.
bool WriteKeptLayout(const ParseTree &tree, TextSink &out, const ProgressFn *onProgress);

} // namespace t3d
