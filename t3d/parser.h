// The T3D grammar, and TParser, the host's document object: it loads a file,
// parses it into its tree with numbered diagnostics and saves nodes, each
// step the same as the document boundary (document.h) takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "document.h"
#include "parse_tree.h"
#include "read_ahead.h"
#include "source_text.h"

namespace t3d {

// Blocks and groups nest by recursion; deeper input is refused with a parse
// error so that no file can exhaust the stack.
constexpr int kMaxNesting = 256;

// Decodes source (SourceText::Decode) and parses it into tree, an empty one
// (its name table may hold texts), which keeps the source for a save that
// keeps its layout.
// Afterwards tree.Root is present exactly when the document parsed without
// error; stats has the diagnostics. Unless strict, the dialects real editors
// wrote are read too, each with a warning (see the README's T3D section).
// With keepLayout off the tree keeps neither the source nor what each node
// read (no layout-keeping save), and a mapped source (SourceText::MapFile) is
// let go of as the parse moves on. With keepTree off as well, nodes are given
// back as each block ends: the tree is its top block alone (no children), and
// stats.Nodes still counts the document's nodes; other threads may then read
// stretches of the text ahead, as readAhead plans (read_ahead.h), with the
// same result.
void ParseSource(SourceText source, ParseTree &tree, TParserStats &stats, bool strict,
                 const ProgressFn &onProgress = nullptr, bool keepLayout = true, bool keepTree = true,
                 const ReadAheadPlan &readAhead = {});

class TParser {
public:
    // The tree holds the 2 MB name table inline: create parsers on the heap.
    TParser() = default;
    TParser(const TParser &) = delete;
    TParser &operator=(const TParser &) = delete;

    // Empties the document and reads the file. False when a load or save is
    // running or the file cannot be read (LoadError says why).
    bool Load(const std::string &fileName);
    // The same for text already in memory; name stands in for the file name.
    bool LoadText(std::string_view text, const std::string &name = std::string());
    // Parses the loaded text into Tree (ParseSource).
    void Parse(ProgressFn onProgress = nullptr);

    // Saves node and its subtree as Save (document.h) does: with Layout::Kept
    // the whole document in the layout of the file it was read from, any
    // other node as the writer writes it. False (and the target untouched)
    // when busy, without a node, or when anything fails (SaveError says why).
    bool SaveNode(const TTreeNodeT3D *node, const std::string &fileName, Layout layout = Layout::Kept);
    bool SaveTree(const std::string &fileName) { return SaveNode(Tree.Root, fileName); }
    // The node a plug-in chose, on its own, as the writer writes it.
    bool SaveSelected(const std::string &fileName) { return SaveNode(Tree.Selected, fileName, Layout::Normalised); }

    // The name of the file loaded last, without its directory.
    const std::string &FileName() const { return fileName_; }
    // A load or a save is running.
    bool Busy() const { return busy_; }

    ParseTree Tree;
    TParserStats Stats;
    std::string LoadError; // why the last Load failed
    std::string SaveError; // why the last save failed
    // Reads only the strict grammar, as the strict reader did: every
    // deviation is an error. Takes effect at the next Parse.
    bool Strict = false;
    // Keeps what a save in the file's own layout needs (on by default).
    // Off, for a document only checked: the file is mapped rather than read
    // and let go of as the parse moves on, nodes take a quarter less memory,
    // and a save writes the writer's layout. Takes effect at the next Load.
    bool KeepLayout = true;
    // Keeps the tree (on by default). Off, with KeepLayout off, for a document
    // only checked: each block's nodes are given back once it ends, so memory
    // stays that of the deepest open blocks; Tree.Root is then the top block
    // alone, present as ever exactly when the text is a document, and
    // Stats.Nodes counts its nodes. Takes effect at the next Parse.
    bool KeepTree = true;
    // With KeepTree and KeepLayout off, how many threads read a large text.
    ReadAheadPlan ReadAhead;

private:
    friend struct BusyForTest;
    SourceText pending_;
    ProgressFn onProgress_;
    std::string fileName_;
    bool busy_ = false;
};

} // namespace t3d
