// The text form of the parse tree: what the writer writes for a node, read
// straight from the tree records, so that the host's save and every view of
// "the node as written" share one set of rules.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "include_parsetree.h"

namespace t3d {

// Float text as the writer writes it: the shortest decimal that reads back
// as the same double (at most 17 significant digits), plain decimal (never an
// exponent), "." as the point, and always with a point so that it reads back
// as a float: 16.5, -8.0, 0.00001, 0.30000000000000004.
std::string FormatFloat(double value);

// What the writer writes for node and its subtree, starting at indentation 0,
// lines ended by CR LF. With limit > 0 the text stops after the first node
// whose end passes limit bytes, and Cut says so.
struct TWrittenText {
    std::string Text;
    bool Cut = false;
};
// onProgress (if any) hears "N nodes processed" once per 1024 nodes.
TWrittenText NodeText(const TParseTreeT3D &tree, const TTreeNodeT3D *node, size_t limit = 0,
                      const ProgressFn *onProgress = nullptr);

// A pair as the writer writes it inside a block or on a Begin line, without
// indentation and line end: Name=Value, Name=(X=1.0,Y=2.0), Name   U=0 V=0,
// Name   1.0,2.0,3.0. The trailing space of a property list is dropped.
// Empty for a block.
std::string PairText(const TParseTreeT3D &tree, const TTreeNodeT3D *node);

// The part of PairText after the name: "=64", "=(X=1.0,Y=2.0)", "   U=0 V=0";
// for a value without a name (inside a group) the value alone.
std::string PairValueText(const TParseTreeT3D &tree, const TTreeNodeT3D *node);

// A block's Begin line without its line end: "Begin Actor Class=Light Name=Light3".
std::string BeginLineText(const TParseTreeT3D &tree, const TTreeNodeT3D *block);

// Writes what NodeText writes to file, in large pieces; false when a write
// failed. onProgress (if any) hears "N nodes processed" once per 1024 nodes.
bool WriteNodeText(const TParseTreeT3D &tree, const TTreeNodeT3D *node, std::FILE *file,
                   const ProgressFn *onProgress = nullptr);

// node as the writer writes it standing at depth inside a block: its first
// line not indented, no line end after its last line, lines ended by lineEnd.
std::string NodeTextAt(const TParseTreeT3D &tree, const TTreeNodeT3D *node, int depth, std::string_view lineEnd);

// node as the writer writes it inside a group or a property list: name and value.
std::string ItemText(const TParseTreeT3D &tree, const TTreeNodeT3D *node);

} // namespace t3d
