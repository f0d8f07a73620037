#include "node_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace explorer {

std::string_view SlotText(const TParseTreeT3D &tree, int32_t slot) {
    if (slot < 0 || slot >= T3D_NAME_SLOTS) return {};
    const char *text = tree.Names[slot];
    return text != nullptr ? std::string_view(text) : std::string_view();
}

std::string FloatText(double value) {
    char buffer[64];
    if (!std::isfinite(value)) {
        // Never in a parsed document; written the way the standard library spells them.
        auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, done.ptr);
    }
    // 15 significant digits as d.dddddddddddddde[+-]x: the rounding is the
    // library's, the layout ours, so no locale can touch the point.
    auto done = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    if (done.ec != std::errc()) return "0.0";
    const std::string_view scientific(buffer, size_t(done.ptr - buffer));
    const size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view power = scientific.substr(e + 1);
    const bool negativePower = power.front() == '-';
    if (power.front() == '-' || power.front() == '+') power.remove_prefix(1);
    std::from_chars(power.data(), power.data() + power.size(), exponent);
    if (negativePower) exponent = -exponent;

    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (digits == "0") exponent = 0;

    std::string text = std::signbit(value) ? "-" : "";
    const int wholeDigits = exponent + 1; // digits left of the point
    if (wholeDigits <= 0) {
        text += "0.";
        text.append(size_t(-wholeDigits), '0');
        text += digits;
    } else if (size_t(wholeDigits) >= digits.size()) {
        text += digits;
        text.append(size_t(wholeDigits) - digits.size(), '0');
        text += ".0";
    } else {
        text.append(digits, 0, size_t(wholeDigits));
        text += '.';
        text.append(digits, size_t(wholeDigits));
    }
    return text;
}

std::string KindName(uint8_t kind) {
    switch (kind) {
    case nkBlock: return "Block";
    case nkGroup: return "Group";
    case nkList: return "Property list";
    case nkVector: return "Vector";
    case nkInteger: return "Integer";
    case nkBoolean: return "Boolean";
    case nkIdentifier: return "Identifier";
    case nkFloat: return "Float";
    case nkString: return "String";
    case nkQuotedIdentifier: return "Quoted identifier";
    default: return "Kind " + std::to_string(kind);
    }
}

namespace {

bool HasFloat(const TTreeNodeT3D *node) { return node->Value.Float != nullptr; }

// The writer's walk: a node's head, its children with the separator its kind
// asks for, its closing piece, then the terminator it was given.
class TTextWriter {
public:
    TTextWriter(const TParseTreeT3D &tree, size_t limit) : Tree(tree), Limit(limit) {}

    // False when the limit stopped the text before this node was complete.
    bool Node(const TTreeNodeT3D *node, std::string_view terminator, bool indented) {
        if (Cut) return false;
        if (indented) Indent();
        Head(node);
        if (node->Kind == nkBlock) ++Depth;
        for (const TTreeNodeT3D *child = node->FirstChild; child != nullptr && !Cut; child = child->Next) {
            if (node->Kind == nkGroup)
                Node(child, child->Next != nullptr ? "," : "", false);
            else if (node->Kind == nkList)
                Node(child, " ", false);
            else
                Node(child, "\r\n", true);
        }
        if (Cut) return false;
        if (node->Kind == nkBlock) {
            --Depth;
            Indent();
            Text += "End ";
            Text += SlotText(Tree, node->NameIndex);
        } else if (node->Kind == nkGroup) {
            Text += ')';
        }
        Text += terminator;
        if (Limit > 0 && Text.size() >= Limit) Cut = true;
        return true;
    }

    // The head without the name: what follows the name on the node's line.
    void HeadAfterName(const TTreeNodeT3D *node) {
        switch (node->Kind) {
        case nkGroup: Text += "=("; break;
        case nkList: Text += "   "; break;
        case nkVector:
            Text += "   ";
            if (node->Value.Vector != nullptr) {
                const double *v = node->Value.Vector;
                Text += FloatText(v[0]) + ',' + FloatText(v[1]) + ',' + FloatText(v[2]);
            }
            break;
        case nkInteger: Text += '='; Text += std::to_string(node->Value.Integer); break;
        case nkBoolean: Text += node->Value.Integer == T3D_BOOLEAN_TRUE ? "=true" : "=false"; break;
        case nkIdentifier:
        case nkString:
        case nkQuotedIdentifier: Text += '='; Text += SlotText(Tree, node->Value.Integer); break;
        case nkFloat: Text += '='; Text += HasFloat(node) ? FloatText(*node->Value.Float) : "0.0"; break;
        default: break;
        }
    }

    const TParseTreeT3D &Tree;
    size_t Limit;
    std::string Text;
    int Depth = 0;
    bool Cut = false;

private:
    void Indent() { Text.append(size_t(Depth) * 4, ' '); }

    void Head(const TTreeNodeT3D *node) {
        if (node->Kind == nkBlock) {
            Text += "Begin ";
            Text += SlotText(Tree, node->NameIndex);
            Text += "\r\n";
            return;
        }
        if (node->Kind > nkQuotedIdentifier) return; // the writer has no head for unknown kinds
        Text += SlotText(Tree, node->NameIndex);
        HeadAfterName(node);
    }
};

void DropTrailingSpaces(std::string &text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

} // namespace

TWrittenText WrittenText(const TParseTreeT3D &tree, const TTreeNodeT3D *node, size_t limit) {
    TWrittenText result;
    if (node == nullptr) return result;
    TTextWriter writer(tree, limit);
    result.Cut = !writer.Node(node, "\r\n", true);
    result.Text = std::move(writer.Text);
    return result;
}

std::string PairValueText(const TParseTreeT3D &tree, const TTreeNodeT3D *node) {
    if (node == nullptr || node->Kind == nkBlock || node->Kind > nkQuotedIdentifier) return {};
    TTextWriter writer(tree, 0);
    writer.HeadAfterName(node);
    for (const TTreeNodeT3D *child = node->FirstChild; child != nullptr; child = child->Next) {
        if (node->Kind == nkGroup)
            writer.Node(child, child->Next != nullptr ? "," : "", false);
        else if (node->Kind == nkList)
            writer.Node(child, " ", false);
    }
    if (node->Kind == nkGroup) writer.Text += ')';
    DropTrailingSpaces(writer.Text);
    return writer.Text;
}

std::string PairText(const TParseTreeT3D &tree, const TTreeNodeT3D *node) {
    if (node == nullptr || node->Kind == nkBlock) return {};
    if (node->Kind > nkQuotedIdentifier) return std::string(SlotText(tree, node->NameIndex));
    std::string text(SlotText(tree, node->NameIndex));
    text += PairValueText(tree, node);
    DropTrailingSpaces(text);
    return text;
}

std::string ValueText(const TParseTreeT3D &tree, const TTreeNodeT3D *node) {
    if (node == nullptr) return {};
    switch (node->Kind) {
    case nkGroup:
    case nkInteger:
    case nkBoolean:
    case nkIdentifier:
    case nkString:
    case nkQuotedIdentifier:
    case nkFloat: return PairValueText(tree, node).substr(1); // after "="
    case nkList: return PairValueText(tree, node).substr(3);  // after the three spaces
    case nkVector: {
        if (node->Value.Vector == nullptr) return {};
        const double *v = node->Value.Vector;
        return FloatText(v[0]) + ", " + FloatText(v[1]) + ", " + FloatText(v[2]);
    }
    default: return {};
    }
}

const TTreeNodeT3D *ChildNamed(const TParseTreeT3D &tree, const TTreeNodeT3D *block, std::string_view name) {
    if (block == nullptr) return nullptr;
    for (const TTreeNodeT3D *child = block->FirstChild; child != nullptr; child = child->Next) {
        if (child->Kind != nkBlock && SlotText(tree, child->NameIndex) == name) return child;
    }
    return nullptr;
}

std::string BlockSummary(const TParseTreeT3D &tree, const TTreeNodeT3D *node) {
    if (node == nullptr || node->Kind != nkBlock) return {};
    std::string summary;
    for (const char *name : {"Class", "Name"}) {
        const TTreeNodeT3D *pair = ChildNamed(tree, node, name);
        if (pair == nullptr) continue;
        if (!summary.empty()) summary += ' ';
        summary += PairText(tree, pair);
    }
    return summary;
}

std::string RowText(const TParseTreeT3D &tree, const TTreeNodeT3D *node) {
    if (node == nullptr) return {};
    if (node->Kind != nkBlock) return PairText(tree, node);
    std::string text(SlotText(tree, node->NameIndex));
    const std::string summary = BlockSummary(tree, node);
    if (!summary.empty()) text += "  " + summary;
    return text;
}

} // namespace explorer
