#include "kept_layout.h"

#include <string_view>

#include "source_text.h"
#include "writer.h"

namespace t3d {

void TextSink::Flush() {
    if (file_ == nullptr || buffer_.empty()) return;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ok_ = false;
    buffer_.clear();
}

void TextSink::Append(std::string_view text) {
    constexpr size_t kPiece = size_t(1) << 16;
    if (file_ != nullptr && text.size() >= kPiece) {
        // Long runs of kept text go straight from the source to the file.
        Flush();
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) ok_ = false;
        return;
    }
    buffer_.append(text);
    if (buffer_.size() >= kPiece) Flush();
}

bool TextSink::Finish() {
    Flush();
    return ok_;
}

namespace {

enum class Context { Block, Group, List };

bool IsLeaf(uint8_t kind) { return kind != nkBlock && kind != nkGroup && kind != nkList; }

bool HoldsText(uint8_t kind) { return kind == nkIdentifier || kind == nkString || kind == nkQuotedIdentifier; }

// A NUL byte right after a token separates as a blank does for the scanner.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\0'; }
bool LineEnd(char c) { return c == '\r' || c == '\n'; }

// The walk: the output is the source, copied in runs, with the text of
// changed nodes put in place of theirs. copied_ is how far the source has
// been accounted for (written, or skipped as replaced).
class KeptLayout {
public:
    KeptLayout(const ParseTree &tree, TextSink &out, const ProgressFn *onProgress)
        : tree_(tree), source_(tree.Source()->Text()), eol_(tree.Source()->LineEnd()), out_(out),
          onProgress_(onProgress) {
        replacedSlots_ = tree.FindReplacedSlots();
    }

    bool Run() {
        const ReadRecord *root = tree_.RecordOf(tree_.Root);
        if (root == nullptr) return false;
        Node(tree_.Root, *root, Context::Block, 0);
        CopyTo(source_.size());
        return true;
    }

private:
    void CopyTo(size_t at) {
        if (at > copied_) out_.Append(source_.substr(copied_, at - copied_));
        if (at > copied_) copied_ = at;
    }
    void SkipTo(size_t at) { copied_ = at; }

    bool Changed(const TTreeNodeT3D *node, const ReadRecord &record) const {
        if (NodeDigest(node) != record.Digest) return true;
        if (IsLeaf(node->Kind) && node->FirstChild != nullptr) return true;
        return replacedSlots_ && (tree_.SlotReplaced(node->NameIndex) ||
                                  (HoldsText(node->Kind) && tree_.SlotReplaced(node->Value.Integer)));
    }

    // The writer's text for node where it stands.
    std::string Written(const TTreeNodeT3D *node, Context context, int depth) const {
        return context == Context::Block ? NodeTextAt(tree_, node, depth, eol_) : ItemText(tree_, node);
    }

    void Counted() {
        if (++visited_ % 1024 == 0 && onProgress_ != nullptr && *onProgress_)
            (*onProgress_)(std::to_string(visited_) + " nodes processed");
    }

    // True when node was written anew.
    bool Node(const TTreeNodeT3D *node, const ReadRecord &record, Context context, int depth) {
        Counted();
        if (!Changed(node, record) && (IsLeaf(node->Kind) || Container(node, record, depth))) return false;
        CopyTo(record.Start);
        out_.Append(Written(node, context, depth));
        SkipTo(record.End);
        return true;
    }

    // Where a container's children begin: past "Begin Type", "Name=(" or "Name".
    size_t HeadEnd(const TTreeNodeT3D *node, const ReadRecord &record) const {
        size_t at = record.Start;
        const size_t end = record.End;
        if (node->Kind == nkBlock) {
            while (at < end && !Blank(source_[at]) && !LineEnd(source_[at])) ++at;
            while (at < end && (Blank(source_[at]) || LineEnd(source_[at]))) ++at;
            while (at < end && !Blank(source_[at]) && !LineEnd(source_[at])) ++at;
            return at;
        }
        at += tree_.Name(node->NameIndex).size();
        if (node->Kind == nkList) return at;
        while (at < end && source_[at] != '(') ++at;
        return at < end ? at + 1 : std::string_view::npos;
    }

    // Where a container's closing text begins: "End Type", ")", or its end.
    size_t TailStart(const TTreeNodeT3D *node, const ReadRecord &record) const {
        if (node->Kind == nkList) return record.End;
        if (node->Kind == nkGroup)
            return source_[record.End - 1] == ')' ? record.End - 1 : std::string_view::npos;
        size_t at = record.End - tree_.Name(node->NameIndex).size();
        while (at > record.Start && (Blank(source_[at - 1]) || LineEnd(source_[at - 1]))) --at;
        if (at < record.Start + 3) return std::string_view::npos;
        at -= 3;
        const std::string_view end = source_.substr(at, 3);
        if ((end[0] | 0x20) != 'e' || (end[1] | 0x20) != 'n' || (end[2] | 0x20) != 'd') return std::string_view::npos;
        return at;
    }

    // Past the last byte of [from, to) that is not a separator (blanks, line
    // ends, commas, comment lines): from itself when the gap is separators
    // only, else the gap held nodes that are gone.
    size_t SeparatorFrom(size_t from, size_t to) const {
        size_t dirtyEnd = from;
        bool lineStart = false;
        for (size_t at = from; at < to;) {
            const char c = source_[at];
            if (Blank(c) || c == ',') {
                ++at;
            } else if (LineEnd(c)) {
                lineStart = true;
                ++at;
            } else if (lineStart && (c == ';' || (c == '/' && at + 1 < to && source_[at + 1] == '/'))) {
                while (at < to && !LineEnd(source_[at])) ++at;
            } else {
                lineStart = false;
                dirtyEnd = ++at;
            }
        }
        return dirtyEnd;
    }

    static bool Separates(std::string_view text, Context context) {
        for (char c : text)
            if (context == Context::Group ? c == ',' : Blank(c) || LineEnd(c)) return true;
        return false;
    }

    // The separator a new item needs before it, as the writer writes it.
    std::string NewSeparator(Context context, bool first, int depth) const {
        switch (context) {
        case Context::Group: return first ? std::string() : std::string(",");
        case Context::List: return " ";
        case Context::Block: break;
        }
        return std::string(eol_) + std::string(size_t(depth) * 4, ' ');
    }

    // Writes the gap [from, to) before a kept item: what stood there, without
    // removed nodes, with the separator its place needs when what stands
    // before it is new there (afterNew: the item before was written anew).
    void Gap(size_t from, size_t to, Context context, bool first, int depth, bool afterNew) {
        size_t keep = SeparatorFrom(from, to);
        if (keep == from && !afterNew) return; // as it stood
        if (context == Context::Group && first) {
            // The first item of a group follows "(" directly.
            const size_t comma = source_.substr(keep, to - keep).rfind(',');
            if (comma != std::string_view::npos) keep += comma + 1;
        }
        if (keep != from) {
            CopyTo(from);
            SkipTo(keep);
        }
        if (!(context == Context::Group && first) && !Separates(source_.substr(keep, to - keep), context)) {
            CopyTo(keep);
            out_.Append(NewSeparator(context, first, depth));
        }
    }

    // A container whose own fields are as read: its head and tail as they
    // stood, its children each kept, changed, added or gone. False (nothing
    // written) when its text does not have the expected shape.
    bool Container(const TTreeNodeT3D *node, const ReadRecord &record, int depth) {
        const size_t head = HeadEnd(node, record), tail = TailStart(node, record);
        if (head == std::string_view::npos || tail == std::string_view::npos || head > tail) return false;
        const Context context =
            node->Kind == nkBlock ? Context::Block : node->Kind == nkGroup ? Context::Group : Context::List;
        const int inner = node->Kind == nkBlock ? depth + 1 : depth;
        size_t last = head;
        bool first = true, afterNew = false;
        for (const TTreeNodeT3D *child = node->FirstChild; child != nullptr; child = child->Next) {
            const ReadRecord *kept = tree_.RecordOf(child);
            if (kept != nullptr && kept->Start >= last && kept->End <= tail) {
                Gap(last, kept->Start, context, first, inner, afterNew);
                afterNew = Node(child, *kept, context, inner);
                last = kept->End;
            } else {
                afterNew = true;
                // Added, or moved here from elsewhere: the writer's text after the previous item.
                Counted();
                CopyTo(last);
                out_.Append(NewSeparator(context, first, inner));
                out_.Append(Written(child, context, inner));
            }
            first = false;
        }
        const size_t keep = SeparatorFrom(last, tail);
        if (keep != last) {
            CopyTo(last);
            SkipTo(keep);
        }
        return true;
    }

    const ParseTree &tree_;
    std::string_view source_;
    std::string_view eol_;
    TextSink &out_;
    const ProgressFn *onProgress_;
    size_t copied_ = 0;
    size_t visited_ = 0;
    bool replacedSlots_ = false;
};

} // namespace

bool WriteKeptLayout(const ParseTree &tree, TextSink &out, const ProgressFn *onProgress) {
    if (tree.Source() == nullptr || tree.Root == nullptr) return false;
    return KeptLayout(tree, out, onProgress).Run();
}

} // namespace t3d
