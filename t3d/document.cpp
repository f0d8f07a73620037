#include "document.h"

#include <chrono>

#include "atomic_file.h"
#include "kept_layout.h"
#include "parser.h"
#include "source_text.h"
#include "writer.h"

namespace t3d {
namespace {

uint32_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    auto elapsed = std::chrono::steady_clock::now() - start;
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool Utf16(const SourceText *source) {
    return source != nullptr &&
           (source->Encoding() == SourceEncoding::Utf16Le || source->Encoding() == SourceEncoding::Utf16Be);
}

bool KeepsLayout(const ParseTree &tree, const TTreeNodeT3D *node, const SaveOptions &options) {
    return options.Style == Layout::Kept && node != nullptr && node == tree.Root && tree.Source() != nullptr;
}

// The kept layout of a UTF-16 document in its own encoding: its own bytes
// when nothing changed.
std::string EncodedKeptLayout(const ParseTree &tree, const SaveOptions &options, bool *done) {
    TextSink sink;
    *done = WriteKeptLayout(tree, sink, &options.OnProgress);
    const SourceText &source = *tree.Source();
    if (sink.Text() == source.Text()) return std::string(source.Original());
    return source.Encode(sink.Text());
}

} // namespace

std::unique_ptr<Document> Load(const std::string &path, const LoadOptions &options) {
    auto document = std::make_unique<Document>();
    const auto start = std::chrono::steady_clock::now();
    SourceText source;
    const bool read = options.KeepLayout ? SourceText::ReadFile(path, source, document->ReadError)
                                         : SourceText::MapFile(path, source, document->ReadError);
    if (!read) {
        if (document->ReadError.empty()) document->ReadError = "cannot be read";
        return document;
    }
    document->Stats.LoadTime = MillisecondsSince(start);
    ParseSource(std::move(source), document->Tree, document->Stats, options.Strict, options.OnProgress,
                options.KeepLayout);
    return document;
}

std::unique_ptr<Document> LoadText(std::string_view bytes, const LoadOptions &options) {
    auto document = std::make_unique<Document>();
    ParseSource(SourceText::FromBytes(bytes), document->Tree, document->Stats, options.Strict, options.OnProgress,
                options.KeepLayout);
    return document;
}

std::string SavedText(const TParseTreeT3D &record, const TTreeNodeT3D *node, const SaveOptions &options) {
    if (node == nullptr) return {};
    const ParseTree &tree = AsParseTree(record);
    tree.FindReplacedSlots();
    if (KeepsLayout(tree, node, options)) {
        bool done = false;
        if (Utf16(tree.Source())) {
            std::string text = EncodedKeptLayout(tree, options, &done);
            if (done) return text;
        } else {
            TextSink sink;
            if (WriteKeptLayout(tree, sink, &options.OnProgress)) return std::move(sink.Text());
        }
    }
    return NodeText(tree, node, 0, &options.OnProgress).Text;
}

bool Save(const TParseTreeT3D &record, const TTreeNodeT3D *node, const std::string &path, std::string &error,
          const SaveOptions &options) {
    error.clear();
    if (node == nullptr) {
        error = "nothing to write";
        return false; // the target is neither created nor emptied
    }
    const ParseTree &tree = AsParseTree(record);
    tree.FindReplacedSlots();
    // The shared replace step: temporary file beside the target, renamed over
    // it only when complete; a read-only target is refused and left as it is.
    return corvane::replaceFile(
        path,
        [&](std::FILE *file) {
            if (KeepsLayout(tree, node, options)) {
                if (Utf16(tree.Source())) {
                    bool done = false;
                    const std::string text = EncodedKeptLayout(tree, options, &done);
                    if (done) return std::fwrite(text.data(), 1, text.size(), file) == text.size();
                } else {
                    TextSink sink(file);
                    if (WriteKeptLayout(tree, sink, &options.OnProgress)) return sink.Finish();
                }
            }
            return WriteNodeText(tree, node, file, &options.OnProgress);
        },
        error);
}

bool TParser::SaveNode(const TTreeNodeT3D *node, const std::string &fileName, Layout layout) {
    SaveError.clear();
    if (busy_) {
        SaveError = "busy";
        return false;
    }
    busy_ = true;
    SaveOptions options;
    options.Style = layout;
    options.OnProgress = onProgress_;
    const bool ok = Save(Tree, node, fileName, SaveError, options);
    busy_ = false;
    return ok;
}

} // namespace t3d
