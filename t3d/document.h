// The T3D document boundary: Load reads a file into a tree with its
// diagnostics; Save writes a node back. Every program loads and saves here.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "parse_tree.h"

namespace t3d {

struct LoadOptions {
    // Reads only the strict grammar: every dialect is an error.
    bool Strict = false;
    // Hears "N of M bytes read" as the parse goes.
    ProgressFn OnProgress;
    // Keeps what a save in the file's own layout needs. Off for a document
    // that is only read (checked, drawn): see TParser::KeepLayout.
    bool KeepLayout = true;
};

// What Load gives: the tree (its Root present exactly when the text is a
// document) and the diagnostics of the parse; or, when the file could not be
// read at all, ReadError says why and nothing was parsed.
struct Document {
    ParseTree Tree;
    TParserStats Stats;
    std::string ReadError;
};

// The tree holds the 2 MB name table inline, so documents live on the heap.
std::unique_ptr<Document> Load(const std::string &path, const LoadOptions &options = {});
// The same for bytes in memory.
std::unique_ptr<Document> LoadText(std::string_view bytes, const LoadOptions &options = {});

enum class Layout {
    Kept,       // the document's own text where its nodes did not change
    Normalised, // the writer's layout throughout
};

struct SaveOptions {
    Layout Style = Layout::Kept;
    // Hears "N nodes processed" once per 1024 nodes the writer writes.
    ProgressFn OnProgress;
};

// What Save writes for node. With Layout::Kept the tree's root, when the tree
// was read from a text, is written as that text, its encoding included, but
// for the nodes that changed since: an unedited document gives its own bytes
// back, an edit changes only the text of the nodes it changed, and nodes
// added are written in the writer's layout. Any other node, and any tree not
// read from a text, is written as the writer writes it (NodeText).
std::string SavedText(const TParseTreeT3D &tree, const TTreeNodeT3D *node, const SaveOptions &options = {});

// Writes SavedText to path through a temporary file in the same folder,
// renamed over the target only when complete (a read-only target is refused
// and kept). False, with the reason in error, when there is no node or
// anything fails; the target is then untouched.
bool Save(const TParseTreeT3D &tree, const TTreeNodeT3D *node, const std::string &path, std::string &error,
          const SaveOptions &options = {});

} // namespace t3d
