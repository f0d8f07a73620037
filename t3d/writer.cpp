// The text form of nodes as the writer writes them.
#include "writer.h"

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdio>

#include "parse_tree.h"

namespace t3d {

std::string FormatFloat(double value) {
    // The shortest scientific text that reads back as the same double (at
    // most 17 significant digits) gives the digits and the exponent; the plain
    // decimal text is then laid out by hand, so that no locale and no exponent
    // notation can reach the file.
    char sci[64];
    auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (ec != std::errc()) return "0.0";
    std::string_view text(sci, size_t(end - sci));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    if (text == "inf" || text == "nan") return out + std::string(text); // kept texts stand in for these

    const size_t e = text.find('e');
    std::string digits;
    digits += text[0];
    if (e > 2) digits.append(text.substr(2, e - 2)); // skip the "."
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (digits == "0") exponent = 0;

    // value = 0.digits * 10^(exponent + 1)
    const int pointAt = exponent + 1; // digits before the decimal point
    if (pointAt <= 0) {
        out += "0.";
        out.append(size_t(-pointAt), '0');
        out += digits;
    } else if (size_t(pointAt) >= digits.size()) {
        out += digits;
        out.append(size_t(pointAt) - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, size_t(pointAt));
        out += '.';
        out.append(digits, size_t(pointAt), std::string::npos);
    }
    return out;
}

// The writer's walk: a node's head, its children with the separator its kind
// asks for, its closing piece, then the terminator it was given. Collects the
// text in a buffer and, given a file, hands it over in large pieces.
class TTextWriter {
public:
    TTextWriter(const TParseTreeT3D &tree, std::FILE *file, size_t limit, const ProgressFn *progress = nullptr)
        : tree_(AsParseTree(tree)), file_(file), limit_(limit), progress_(progress) {}

    // False when the limit stopped the text before node was complete.
    bool WriteTree(const TTreeNodeT3D *node) {
        depth_ = 0;
        nodesWritten_ = 0;
        const bool done = WriteNode(node, "\r\n", true);
        Flush();
        return done;
    }

    // node standing at depth inside a block: its first line not indented, no
    // line end after its last, lines ended by lineEnd.
    void NodeAt(const TTreeNodeT3D *node, int depth, std::string_view lineEnd) {
        depth_ = depth;
        eol_ = lineEnd;
        // Always followed by a line end where it stands, so a string cut at
        // its line end needs none of its own.
        WriteNode(node, eol_, false);
        buffer_.resize(buffer_.size() - eol_.size());
    }

    // node inside a group or a property list: its name and value.
    void Item(const TTreeNodeT3D *node) {
        WriteNode(node, "", false);
        EndCutLine();
    }

    // The head of a pair after its name, its children and its closing piece.
    void PairValue(const TTreeNodeT3D *node) {
        HeadAfterName(node);
        Children(node);
        if (node->Kind == nkGroup && !cut_) {
            EndCutLine();
            buffer_ += ')';
        }
    }

    void BeginLine(const TTreeNodeT3D *block) { BlockHead(block); }

    bool Ok() const { return ok_; }
    std::string &Text() { return buffer_; }

private:
    static constexpr size_t kFlushAt = 1 << 16;

    void Indent() { buffer_.append(size_t(depth_) * 4, ' '); }

    // A string read without its closing quote runs to its line end: what
    // follows it must start on the next line.
    void EndCutLine() {
        if (!cutString_) return;
        buffer_ += eol_;
        cutString_ = false;
    }
    void Name(int32_t slot) { buffer_ += tree_.Name(slot); }

    // A float, or the text it was read from when no number text gives it back.
    void Float(const TTreeNodeT3D *node, int index, double v) {
        if (!std::isfinite(v)) {
            const int32_t slot = tree_.ValueTextSlot(node, index);
            if (slot >= 0) {
                Name(slot);
                return;
            }
        }
        buffer_ += FormatFloat(v);
    }

    // "Begin Type", then the pairs that stood on the Begin line, if they still
    // lead the block's children; answers the first child of the body.
    const TTreeNodeT3D *BlockHead(const TTreeNodeT3D *block) {
        buffer_ += "Begin ";
        Name(block->NameIndex);
        const TTreeNodeT3D *last = tree_.LastBeginLinePair(block);
        if (last == nullptr || last->Parent != block) return block->FirstChild;
        for (const TTreeNodeT3D *child = block->FirstChild; child != last; child = child->Next)
            if (child == nullptr || child->Kind == nkBlock) return block->FirstChild;
        for (const TTreeNodeT3D *child = block->FirstChild;; child = child->Next) {
            if (cut_) return nullptr;
            buffer_ += ' ';
            WriteNode(child, "", false);
            if (child == last) return child->Next;
        }
    }

    void HeadAfterName(const TTreeNodeT3D *node) {
        const bool named = !tree_.Name(node->NameIndex).empty();
        switch (node->Kind) {
        case nkGroup: buffer_ += named ? "=(" : "("; break;
        case nkList: buffer_ += "   "; break;
        case nkVector: {
            const double *v = AsVector(node);
            buffer_ += "   ";
            if (v == nullptr) break; // a plug-in's node without its value block
            Float(node, 0, v[0]);
            buffer_ += ',';
            Float(node, 1, v[1]);
            buffer_ += ',';
            Float(node, 2, v[2]);
            break;
        }
        case nkInteger:
            if (named) buffer_ += '=';
            buffer_ += std::to_string(AsInteger(node));
            break;
        case nkBoolean:
            if (named) buffer_ += '=';
            buffer_ += AsInteger(node) == T3D_BOOLEAN_TRUE ? "true" : "false";
            break;
        case nkIdentifier:
            if (tree_.HasValueTexts() && tree_.IsTextLine(node))
                buffer_ += "   ";
            else if (named)
                buffer_ += '=';
            Name(node->Value.Integer);
            break;
        case nkString:
        case nkQuotedIdentifier: {
            if (named) buffer_ += '=';
            Name(node->Value.Integer);
            const std::string_view text = tree_.Name(node->Value.Integer);
            cutString_ = node->Kind == nkString && !text.empty() && (text.size() == 1 || text.back() != '"');
            break;
        }
        case nkFloat:
            if (named) buffer_ += '=';
            if (node->Value.Float == nullptr)
                buffer_ += "0.0";
            else
                Float(node, 0, AsFloat(node));
            break;
        default: break;
        }
    }

    void Children(const TTreeNodeT3D *node, const TTreeNodeT3D *from = nullptr) {
        if (from == nullptr) from = node->FirstChild;
        for (const TTreeNodeT3D *child = from; child != nullptr && !cut_; child = child->Next) {
            if (node->Kind == nkGroup)
                WriteNode(child, child->Next != nullptr ? "," : "", false);
            else if (node->Kind == nkList)
                WriteNode(child, " ", false);
            else
                WriteNode(child, eol_, true);
        }
    }

    bool WriteNode(const TTreeNodeT3D *node, std::string_view terminator, bool indented) {
        if (cut_) return false;
        if (indented) Indent();
        if (node->Kind == nkBlock) {
            const TTreeNodeT3D *body = BlockHead(node);
            if (cut_) return false;
            buffer_ += eol_;
            ++depth_;
            if (body != nullptr) Children(node, body);
            --depth_;
            if (cut_) return false;
            Indent();
            buffer_ += "End ";
            Name(node->NameIndex);
        } else {
            if (node->Kind <= nkQuotedIdentifier) Name(node->NameIndex);
            PairValue(node);
            if (cut_) return false;
            if (terminator.empty() || (terminator[0] != '\r' && terminator[0] != '\n'))
                EndCutLine();
            cutString_ = false;
        }
        buffer_ += terminator;
        if (file_ != nullptr && buffer_.size() >= kFlushAt) Flush();
        if (limit_ > 0 && buffer_.size() >= limit_) cut_ = true;
        ++nodesWritten_;
        if (nodesWritten_ % 1024 == 0 && progress_ != nullptr && *progress_)
            (*progress_)(std::to_string(nodesWritten_) + " nodes processed");
        return true;
    }

    void Flush() {
        if (file_ == nullptr || buffer_.empty()) return;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ok_ = false;
        buffer_.clear();
    }

    const ParseTree &tree_;
    std::FILE *file_;
    size_t limit_;
    const ProgressFn *progress_;
    int depth_ = 0;
    int nodesWritten_ = 0;
    std::string_view eol_ = "\r\n";
    std::string buffer_;
    bool ok_ = true;
    bool cut_ = false;
    bool cutString_ = false; // the string written last runs to its line end
};

TWrittenText NodeText(const TParseTreeT3D &tree, const TTreeNodeT3D *node, size_t limit,
                      const ProgressFn *onProgress) {
    TWrittenText result;
    if (node == nullptr) return result;
    TTextWriter writer(tree, nullptr, limit, onProgress);
    result.Cut = !writer.WriteTree(node);
    result.Text = std::move(writer.Text());
    return result;
}

namespace {

void DropTrailingSpaces(std::string &text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

} // namespace

std::string PairValueText(const TParseTreeT3D &tree, const TTreeNodeT3D *node) {
    if (node == nullptr || node->Kind == nkBlock || node->Kind > nkQuotedIdentifier) return {};
    TTextWriter writer(tree, nullptr, 0);
    writer.PairValue(node);
    DropTrailingSpaces(writer.Text());
    return std::move(writer.Text());
}

std::string PairText(const TParseTreeT3D &tree, const TTreeNodeT3D *node) {
    if (node == nullptr || node->Kind == nkBlock) return {};
    std::string text(AsParseTree(tree).Name(node->NameIndex));
    text += PairValueText(tree, node);
    DropTrailingSpaces(text);
    return text;
}

std::string BeginLineText(const TParseTreeT3D &tree, const TTreeNodeT3D *block) {
    if (block == nullptr || block->Kind != nkBlock) return {};
    TTextWriter writer(tree, nullptr, 0);
    writer.BeginLine(block);
    return std::move(writer.Text());
}

bool WriteNodeText(const TParseTreeT3D &tree, const TTreeNodeT3D *node, std::FILE *file, const ProgressFn *onProgress) {
    TTextWriter writer(tree, file, 0, onProgress);
    writer.WriteTree(node);
    return writer.Ok();
}

std::string NodeTextAt(const TParseTreeT3D &tree, const TTreeNodeT3D *node, int depth, std::string_view lineEnd) {
    TTextWriter writer(tree, nullptr, 0);
    writer.NodeAt(node, depth, lineEnd);
    return std::move(writer.Text());
}

std::string ItemText(const TParseTreeT3D &tree, const TTreeNodeT3D *node) {
    TTextWriter writer(tree, nullptr, 0);
    writer.Item(node);
    return std::move(writer.Text());
}

} // namespace t3d
