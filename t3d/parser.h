// The T3D document's front end: loads a file, parses it into the parse tree
// with numbered diagnostics, and writes subtrees back as normalised T3D text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "include_parsetree.h"
#include "scanner.h"

namespace t3d {

struct TParserStats {
    uint32_t LoadTime = 0;  // ms spent opening and reading the file
    uint32_t ParseTime = 0; // ms spent in Parse
    int32_t Warnings = 0;   // diagnostics of severity 1 and 3
    int32_t Errors = 0;     // diagnostics of severity 0 and 2
    std::string Messages;   // every diagnostic of the last parse, CR LF separated
};

struct TParserInput {
    std::string FileName; // last file loaded, without its directory
    bool Busy = false;    // a load or a save is running
};

// Blocks and groups nest by recursion; deeper input is refused with a parse
// error so that no file can exhaust the stack.
constexpr int kMaxNesting = 256;

class TParser {
public:
    using ProgressFn = std::function<void(const std::string &text)>;

    // The tree holds the 2 MB name table inline: create parsers on the heap.
    TParser();
    TParser(const TParser &) = delete;
    TParser &operator=(const TParser &) = delete;

    // Empties the document and reads the file into the scanner. False when a
    // load or save is running or the file cannot be read (LoadError says why).
    bool Load(const std::string &fileName);
    // The same for text already in memory; name stands in for the file name.
    bool LoadText(std::string_view text, const std::string &name = std::string());
    // Parses the loaded text into Tree. Afterwards Tree.Root is present exactly
    // when the document parsed without error; Stats has the diagnostics.
    void Parse(ProgressFn onProgress = nullptr);
    // Records one diagnostic and answers tkError; also the scanner's callback.
    uint8_t AddMessage(const std::string &message, uint8_t severity);

    // Writes node and its subtree to fileName through a temporary file in the
    // same folder, renamed over the target only when complete. False (and the
    // target untouched) when busy, without a node, or when anything fails.
    bool SaveNode(const TTreeNodeT3D *node, const std::string &fileName);
    bool SaveTree(const std::string &fileName) { return SaveNode(Tree.Root, fileName); }
    bool SaveSelected(const std::string &fileName) { return SaveNode(Tree.Selected, fileName); }
    // The text SaveNode would write.
    std::string WriteToString(const TTreeNodeT3D *node);

    TParseTreeT3D Tree;
    TParserStats Stats;
    TParserInput Input;
    int32_t Depth = 0;
    int32_t NodesWritten = 0;
    TScanner Scanner;
    size_t LastReported = 0;
    ProgressFn OnProgress;
    std::string LoadError; // why the last Load failed
    std::string SaveError; // why the last save failed

private:
    bool ParseBlock(TTreeNodeT3D *parent, int nesting);
    bool ParsePair(TTreeNodeT3D *parent, int nesting);
    bool ParseGroup(TTreeNodeT3D *group, int nesting);
    bool ParseProperty(TTreeNodeT3D *parent, int nesting);
    bool ParseVector(TTreeNodeT3D *node);
    bool ConvertInteger(std::string_view text, int32_t *value);
    bool ConvertFloat(std::string_view text, double *value);
    bool Intern(std::string_view text, int32_t *slot);
    bool Error(const std::string &message);
    void ReportRead();

    friend class TWriter;
};

// Float text as the writer writes it: rounded to 15 significant digits,
// plain decimal (never an exponent), "." as the point, and always with a
// point so that it reads back as a float: 16.5, -8.0, 0.00001.
std::string FormatFloat(double value);

} // namespace t3d
