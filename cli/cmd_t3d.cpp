// corvane t3d: check, format and dump T3D documents.
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "command.h"
#include "cmd_t3d_render.h"
#include "json.h"
#include "options.h"
#include "node_kinds.h"
#include "document.h"
#include "parse_tree.h"
#include "parser.h"
#include "text_bytes.h"

namespace cli {
namespace {

// The help for "t3d" alone, given to runSubcommands; each subcommand's own help follows, except
// render, whose help comes from RenderT3d.
const char kHelp[] =
    "usage: corvane t3d check [--strict] FILE...\n"
    "       corvane t3d format FILE [-o OUT]\n"
    "       corvane t3d dump FILE\n"
    "       corvane t3d render FILE -o OUT.png [--view top|front|side] [--size PIXELS]\n"
    "\n"
    "check   parse each file and say whether it is a document\n"
    "format  write the whole document as the writer writes it\n"
    "dump    one JSON array per node\n"
    "render  draw the map from above, the front or the side into a PNG\n"
    "\n"
    "Run 'corvane t3d SUBCOMMAND --help' for the details of one.\n"
    "Exit status: 0 when everything worked, 1 when a file failed, 2 for usage\n"
    "errors. Errors go to standard error, naming the file and why.\n";

const char kCheckHelp[] =
    "usage: corvane t3d check [--strict] [--] FILE...\n"
    "\n"
    "Parses each file and prints 'FILE: ok (N nodes)', followed by the warnings\n"
    "for what the editors' dialects needed; or the diagnostics, each with the\n"
    "source line and a caret under the column, and for an unclosed block the\n"
    "line of its Begin.\n"
    "\n"
    "  --strict   read only the strict grammar (no dialects) and report as the\n"
    "             strict reader always did, without source lines\n"
    "\n"
    "Exit status 1 when any file is not a document or cannot be read.\n";

const char kFormatHelp[] =
    "usage: corvane t3d format [-o OUT] [--keep-layout] [--] FILE\n"
    "\n"
    "Writes the whole document as the writer writes it: to standard output, or\n"
    "with -o to OUT, which is replaced only once completely written (a\n"
    "read-only OUT is refused and kept). Begin-line pairs stay on their Begin\n"
    "line; floats are written as the shortest text that reads back the same.\n"
    "\n"
    "  --keep-layout   write what the host's Save writes instead: the file's own\n"
    "                  text, byte for byte where nothing changed\n";

const char kDumpHelp[] =
    "usage: corvane t3d dump [--] FILE\n"
    "\n"
    "Prints one JSON array per node, depth first: [depth, kind, name, value].\n"
    "Kinds: block, group, list, vector, integer, boolean, identifier, float,\n"
    "string, quoted.\n";

// A null second field marks a flag with no value; "-o" takes one, shown as OUT in messages.
constexpr OptionSpec kCheckOptions[] = {{"--strict", nullptr}};
constexpr OptionSpec kFormatOptions[] = {{"-o", "OUT"}, {"--keep-layout", nullptr}};

// The parser's texts for a terminal: line ends CR LF become LF, and the
// file's own text (source lines, names) shows its control characters escaped.
std::string ToTerminal(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    // Only a CR directly before an LF is dropped, so "a\r\nb" becomes "a\nb", while a lone CR, as
    // in "a\rb", stays and is escaped by printableText with the other control characters.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return corvane::printableText(out);
}

// Loads and parses one file; prints why not to stderr when it cannot be read.
bool LoadAndParse(t3d::TParser &parser, const std::string &file) {
    // When the file cannot be read, Parse is never run and the reason from Load goes to standard
    // error; the caller moves on or fails.
    if (!parser.Load(file)) {
        printError("cannot read " + corvane::printableText(file) + ": " + parser.LoadError);
        return false;
    }
    parser.Parse();
    return true;
}

// The diagnostics and the closing line; in strict mode the messages alone,
// without the source lines.
std::string Report(const t3d::TParser &parser) {
    // Strict mode gives the bare messages and the closing summary line; otherwise ParseReport
    // builds the full report with source lines and carets.
    if (parser.Strict) return parser.Stats.Messages + t3d::FinishedParsingLine(parser.Stats);
    return t3d::ParseReport(parser.Stats);
}

int Check(const ParsedOptions &options) {
    const Args &files = options.operands;
    const bool strict = options.has("--strict");
    // A check without files is a usage error (exit status 2), caught before any parser is made.
    if (files.empty()) return UsageError("t3d check needs at least one FILE", "t3d check");
    // One parser serves every file in turn, each loaded and parsed on it afresh.
    auto parser = std::make_unique<t3d::TParser>();
    parser->Strict = strict;
    parser->KeepLayout = false; // nothing is saved
    parser->KeepTree = false;   // nor looked at: the count and the diagnostics are all
    bool allOk = true;
    for (const std::string &file : files) {
        // An unreadable file marks the run as failed, but the loop goes on so that every file gets
        // its line.
        if (!LoadAndParse(*parser, file)) {
            allOk = false;
            continue;
        }
        const std::string name = corvane::printableText(file);
        // A null root means the file is not a document; a root means it parsed, perhaps with
        // warnings for dialects.
        if (parser->Tree.Root != nullptr) {
            printOut(name + ": ok (" + std::to_string(parser->Stats.Nodes) + " nodes)\n");
            // The report opens with a line break (which the failing branch keeps, putting
            // diagnostics under "FILE:"), so substr(1) drops it here, and the warnings start on
            // the line after "ok".
            if (parser->Stats.Warnings > 0)
                printOut(ToTerminal(Report(*parser)).substr(1) + "\n"); // without the leading line break
        } else {
            printOut(name + ":" + ToTerminal(Report(*parser)) + "\n");
            allOk = false;
        }
    }
    // Exit status 1 if any file failed to read or parse, else 0.
    return allOk ? kExitOk : kExitFailed;
}

int Format(const ParsedOptions &options) {
    if (options.operands.size() != 1) return UsageError("t3d format takes one FILE", "t3d format");
    const std::string &file = options.operands[0];
    // The last -o given wins; "-o" with an empty name is a usage error, while no -o at all means
    // standard output.
    const std::string *target = options.last("-o");
    const std::string out = target != nullptr ? *target : std::string();
    if (target != nullptr && out.empty()) return UsageError("-o needs a file name", "t3d format");
    auto parser = std::make_unique<t3d::TParser>();
    if (!LoadAndParse(*parser, file)) return kExitFailed;
    // Nothing is written for a file that does not parse; its diagnostics go to standard error
    // under its name.
    if (parser->Tree.Root == nullptr) {
        std::fprintf(stderr, "%s:%s\n", corvane::printableText(file).c_str(), ToTerminal(Report(*parser)).c_str());
        return kExitFailed;
    }
    t3d::SaveOptions save;
    save.Style = options.has("--keep-layout") ? t3d::Layout::Kept : t3d::Layout::Normalised;
    if (!out.empty()) {
        // With -o the parser saves the root straight to OUT in the chosen layout.
        if (!parser->SaveNode(parser->Tree.Root, out, save.Style)) {
            // The saver's reason names the file already.
            const std::string &why = parser->SaveError;
            // The file is named only once: a reason that already contains OUT is printed as it is;
            // otherwise "cannot write OUT: " is put before it.
            printError(why.find(out) != std::string::npos ? why : "cannot write " + out + ": " + why);
            return kExitFailed;
        }
        return kExitOk;
    }
    // Without -o the whole text is built first and written once; a failed write, such as a closed
    // pipe, gives exit status 1.
    return printOut(t3d::SavedText(parser->Tree, parser->Tree.Root, save)) ? kExitOk : kExitFailed;
}

// The text a not-a-number or infinite value had in the file, or empty.
std::string_view ValueText(const t3d::ParseTree &tree, const TTreeNodeT3D *node, int index) {
    // For a vector, index picks component 0 to 2; for a float only index 0 is used.
    const double v = node->Kind == nkVector ? t3d::AsVector(node)[index] : t3d::AsFloat(node);
    // A finite value needs no source text, since its number is printed as it is.
    if (std::isfinite(v)) return {};
    // A negative slot means the tree kept no text for this value, and the answer is empty too.
    const int32_t slot = tree.ValueTextSlot(node, index);
    return slot >= 0 ? std::string_view(tree.Name(slot)) : std::string_view();
}

// Appends one line "[depth,kind,name,value]" for node, then for its children in order, each one
// level deeper: a root at depth 0, its children at 1, theirs at 2.
void DumpNode(const t3d::TParser &parser, const TTreeNodeT3D *node, int depth, std::string &out) {
    const t3d::ParseTree &tree = parser.Tree;
    out += '[';
    out += std::to_string(depth);
    out += ',';
    AppendJsonString(out, t3d::NodeKindKey(node->Kind));
    out += ',';
    AppendJsonString(out, tree.Name(node->NameIndex));
    out += ',';
    switch (node->Kind) {
    case nkVector:
        out += '[';
        for (int i = 0; i < 3; ++i) {
            if (i) out += ',';
            // Each component carries the file's spelling when it is not a number or infinite,
            // which a JSON number alone cannot show.
            AppendJsonNumber(out, t3d::AsVector(node)[i], ValueText(tree, node, i));
        }
        out += ']';
        break;
    case nkInteger: out += std::to_string(t3d::AsInteger(node)); break;
    case nkFloat: AppendJsonNumber(out, t3d::AsFloat(node), ValueText(tree, node, 0)); break;
    // Only T3D_BOOLEAN_TRUE prints true; any other stored integer prints false.
    case nkBoolean: out += t3d::AsInteger(node) == T3D_BOOLEAN_TRUE ? "true" : "false"; break;
    case nkIdentifier:
    case nkString:
    // For these kinds Value.Integer is an index into the tree's name table, not a number.
    case nkQuotedIdentifier: AppendJsonString(out, tree.Name(node->Value.Integer)); break;
    // Blocks, groups and lists have no value of their own; what they hold follows as child lines.
    default: out += "null"; break;
    }
    out += "]\n";
    for (const TTreeNodeT3D *child = node->FirstChild; child != nullptr; child = child->Next)
        DumpNode(parser, child, depth + 1, out);
}

int Dump(const ParsedOptions &options) {
    // dump takes exactly one FILE; none or several is a usage error.
    if (options.operands.size() != 1) return UsageError("t3d dump takes exactly one FILE", "t3d dump");
    const std::string &file = options.operands[0];
    auto parser = std::make_unique<t3d::TParser>();
    if (!LoadAndParse(*parser, file)) return kExitFailed;
    if (parser->Tree.Root == nullptr) {
        std::fprintf(stderr, "%s:%s\n", corvane::printableText(file).c_str(), ToTerminal(Report(*parser)).c_str());
        return kExitFailed;
    }
    std::string out;
    // The whole dump is built in one string, so a failed write is caught by the single printOut.
    DumpNode(*parser, parser->Tree.Root, 0, out);
    return printOut(out) ? kExitOk : kExitFailed;
}

// Each row gives the name, option table, help and handler; render takes its raw arguments through
// the fifth field and parses its own options and help.
constexpr Subcommand kSubcommands[] = {
    {"check", kCheckOptions, kCheckHelp, Check},
    {"format", kFormatOptions, kFormatHelp, Format},
    {"dump", {}, kDumpHelp, Dump},
    {"render", {}, nullptr, nullptr, RenderT3d},
};

// The program name is not used.
int RunT3d(const Args &args, const char *) { return runSubcommands(args, "t3d", kHelp, kSubcommands); }

// A namespace-scope initialiser, so "t3d" is registered with the tool before main runs; the bool
// only exists to make that call.
const bool registered = Register({"t3d", "check, format, dump and render T3D documents", RunT3d});

} // namespace
} // namespace cli
