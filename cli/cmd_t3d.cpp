// corvane t3d: check, format and dump T3D documents.
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "cmd_t3d_render.h"
#include "command.h"
#include "json.h"
#include "options.h"
#include "document.h"
#include "node_kinds.h"
#include "writer.h"

namespace cli {
namespace {

const char kHelp[] =
    "usage: corvane t3d check [--strict] FILE...\n"
    "       corvane t3d format FILE [-o OUT] [--keep-layout]\n"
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

constexpr OptionSpec kHelpOnly[] = {{"--help", nullptr}, {"-h", nullptr}};
constexpr OptionSpec kCheckOptions[] = {{"--help", nullptr}, {"-h", nullptr}, {"--strict", nullptr}};
constexpr OptionSpec kFormatOptions[] = {
    {"--help", nullptr}, {"-h", nullptr}, {"-o", "OUT"}, {"--keep-layout", nullptr}};

// Line ends in the parser's texts are CR LF; a terminal wants LF.
std::string ToTerminal(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// Loads and parses one file; null (and why on stderr) when it cannot be read.
std::unique_ptr<t3d::Document> LoadAndParse(const std::string &file, bool strict = false) {
    t3d::LoadOptions options;
    options.Strict = strict;
    auto document = t3d::Load(file, options);
    if (!document->ReadError.empty()) {
        std::fprintf(stderr, "corvane: cannot read %s: %s\n", file.c_str(), document->ReadError.c_str());
        return nullptr;
    }
    return document;
}

// The diagnostics and the closing line; in strict mode exactly as the
// strict reader reports, without the source lines.
std::string Report(const t3d::Document &document, bool strict) {
    if (strict) return document.Stats.Messages + t3d::FinishedParsingLine(document.Stats);
    return t3d::ParseReport(document.Stats);
}

int Check(const ParsedOptions &options) {
    const Args &files = options.operands;
    const bool strict = options.has("--strict");
    if (files.empty()) return UsageError("t3d check needs at least one FILE", "t3d check");
    bool allOk = true;
    for (const std::string &file : files) {
        auto document = LoadAndParse(file, strict);
        if (document == nullptr) {
            allOk = false;
            continue;
        }
        if (document->Tree.Root != nullptr) {
            std::printf("%s: ok (%zu nodes)\n", file.c_str(), t3d::CountNodes(document->Tree.Root));
            if (document->Stats.Warnings > 0) // without the leading line break
                std::printf("%s\n", ToTerminal(Report(*document, strict)).c_str() + 1);
        } else {
            std::printf("%s:%s\n", file.c_str(), ToTerminal(Report(*document, strict)).c_str());
            allOk = false;
        }
    }
    return allOk ? kExitOk : kExitFailed;
}

int Format(const ParsedOptions &options) {
    if (options.operands.size() != 1) return UsageError("t3d format takes one FILE", "t3d format");
    const std::string &file = options.operands[0];
    const std::string *target = options.last("-o");
    const std::string out = target != nullptr ? *target : std::string();
    if (target != nullptr && out.empty()) return UsageError("-o needs a file name", "t3d format");
    auto document = LoadAndParse(file);
    if (document == nullptr) return kExitFailed;
    const t3d::ParseTree &tree = document->Tree;
    if (tree.Root == nullptr) {
        std::fprintf(stderr, "%s:%s\n", file.c_str(), ToTerminal(Report(*document, false)).c_str());
        return kExitFailed;
    }
    t3d::SaveOptions save;
    save.Style = options.has("--keep-layout") ? t3d::Layout::Kept : t3d::Layout::Normalised;
    if (!out.empty()) {
        std::string error;
        if (!t3d::Save(tree, tree.Root, out, error, save)) {
            std::fprintf(stderr, "corvane: cannot write %s: %s\n", out.c_str(), error.c_str());
            return kExitFailed;
        }
        return kExitOk;
    }
    std::string text = t3d::SavedText(tree, tree.Root, save);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? kExitOk : kExitFailed;
}

void DumpNode(const t3d::ParseTree &tree, const TTreeNodeT3D *node, int depth, std::string &out) {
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
            AppendJsonNumber(out, t3d::AsVector(node)[i]);
        }
        out += ']';
        break;
    case nkInteger: out += std::to_string(t3d::AsInteger(node)); break;
    case nkFloat: AppendJsonNumber(out, t3d::AsFloat(node)); break;
    case nkBoolean: out += t3d::AsInteger(node) == T3D_BOOLEAN_TRUE ? "true" : "false"; break;
    case nkIdentifier:
    case nkString:
    case nkQuotedIdentifier: AppendJsonString(out, tree.Name(node->Value.Integer)); break;
    default: out += "null"; break;
    }
    out += "]\n";
    for (const TTreeNodeT3D *child = node->FirstChild; child != nullptr; child = child->Next)
        DumpNode(tree, child, depth + 1, out);
}

int Dump(const ParsedOptions &options) {
    if (options.operands.size() != 1) return UsageError("t3d dump takes exactly one FILE", "t3d dump");
    const std::string &file = options.operands[0];
    auto document = LoadAndParse(file);
    if (document == nullptr) return kExitFailed;
    if (document->Tree.Root == nullptr) {
        std::fprintf(stderr, "%s:%s\n", file.c_str(), ToTerminal(Report(*document, false)).c_str());
        return kExitFailed;
    }
    std::string out;
    DumpNode(document->Tree, document->Tree.Root, 0, out);
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? kExitOk : kExitFailed;
}

// One subcommand: its options, its help, its work.
int RunSubcommand(const Args &args, const char *topic, std::span<const OptionSpec> specs, const char *help,
                  int (*run)(const ParsedOptions &)) {
    ParsedOptions parsed;
    std::string error;
    if (!parseOptions(args, specs, parsed, error)) return UsageError(error, topic);
    if (parsed.has("--help") || parsed.has("-h")) {
        std::fputs(help, stdout);
        return kExitOk;
    }
    return run(parsed);
}

int RunT3d(const Args &args, const char *) {
    ParsedOptions parsed;
    std::string error;
    if (!parseOptions(args, kHelpOnly, parsed, error, true)) return UsageError(error, "t3d");
    if (parsed.has("--help") || parsed.has("-h")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (parsed.firstOperand >= args.size()) return UsageError("t3d needs a subcommand", "t3d");
    const std::string &verb = args[parsed.firstOperand];
    Args rest(args.begin() + long(parsed.firstOperand) + 1, args.end());
    if (verb == "check") return RunSubcommand(rest, "t3d check", kCheckOptions, kCheckHelp, Check);
    if (verb == "format") return RunSubcommand(rest, "t3d format", kFormatOptions, kFormatHelp, Format);
    if (verb == "dump") return RunSubcommand(rest, "t3d dump", kHelpOnly, kDumpHelp, Dump);
    if (verb == "render") return RenderT3d(rest);
    return UsageError("unknown t3d subcommand '" + verb + "'", "t3d");
}

const bool registered = Register({"t3d", "check, format and dump T3D documents", RunT3d});

} // namespace
} // namespace cli
