#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "document.h"
#include "parser.h"
#include "writer.h"

namespace t3dtest {

// A small map with every kind of node (written with "\n"; see Crlf).
inline const char kExample[] = "Begin Map\n"
                        "Begin Actor Class=Light Name=Light3\n"
                        "    Location=(X=16.5,Y=-8.0,Z=128.25)\n"
                        "    LightBrightness=64\n"
                        "    Tag=\"Lamp\"\n"
                        "    Skin=Texture'Pkg.Wall'\n"
                        "    bHidden=true\n"
                        "End Actor\n"
                        "Begin Brush\n"
                        "Begin Polygon Flags=4\n"
                        "Origin   +00128.000000,+00128.000000,-00128.000000\n"
                        "Pan      U=0 V=0\n"
                        "End Polygon\n"
                        "End Brush\n"
                        "End Map\n";

// CR LF line ends from a readable "\n" text.
inline std::string Crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A 6-byte text whose ELF hash lands on the given slot: bytes 0x10..0x1F keep
// the hash below 2^28, so no folding happens and each byte adds one nibble.
inline std::string TextForSlot(uint32_t slot) {
    const uint32_t base = 0x1111110; // the contribution of the 0x10 in every byte
    uint32_t nibbles = (slot - base) & 0xFFFFFF;
    std::string text(6, '\0');
    for (int i = 0; i < 6; ++i) text[size_t(i)] = char(0x10 + ((nibbles >> (4 * (5 - i))) & 0xF));
    return text;
}

// text read through the document boundary.
inline std::unique_ptr<t3d::Document> ParseText(std::string_view text, bool strict = false) {
    t3d::LoadOptions options;
    options.Strict = strict;
    return t3d::LoadText(text, options);
}

// text read by the host's parser object, for what belongs to it alone (busy, file name).
inline std::unique_ptr<t3d::TParser> ParserFor(std::string_view text) {
    auto parser = std::make_unique<t3d::TParser>();
    parser->LoadText(text, "memory.t3d");
    parser->Parse();
    return parser;
}

// The whole document as the normalising writer writes it.
inline std::string Normalised(const t3d::Document &document) {
    return t3d::NodeText(document.Tree, document.Tree.Root).Text;
}

// The same double, bit for bit: -0.0 is not 0.0, and a NaN equals a NaN of the same sign.
inline bool SameDouble(double x, double y) {
    if (std::isnan(x) && std::isnan(y)) return std::signbit(x) == std::signbit(y);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Where two subtrees differ in kinds, names, values or shape; empty when they
// are the same. Floats are compared as the doubles themselves.
inline std::string TreeDifference(const t3d::ParseTree &a, const TTreeNodeT3D *x, const t3d::ParseTree &b,
                                  const TTreeNodeT3D *y) {
    using t3d::AsFloat;
    using t3d::AsInteger;
    using t3d::AsVector;
    for (; x != nullptr && y != nullptr; x = x->Next, y = y->Next) {
        const std::string name(a.Name(x->NameIndex));
        if (x->Kind != y->Kind) return "kind of " + name;
        if (a.Name(x->NameIndex) != b.Name(y->NameIndex)) return "name " + name;
        bool same = true;
        switch (x->Kind) {
        case nkInteger:
        case nkBoolean: same = AsInteger(x) == AsInteger(y); break;
        case nkIdentifier:
        case nkString:
        case nkQuotedIdentifier: same = a.Name(x->Value.Integer) == b.Name(y->Value.Integer); break;
        case nkFloat: same = SameDouble(AsFloat(x), AsFloat(y)); break;
        case nkVector:
            for (int i = 0; i < 3; ++i) same = same && SameDouble(AsVector(x)[i], AsVector(y)[i]);
            break;
        default: break;
        }
        if (!same) return "value of " + name;
        std::string inner = TreeDifference(a, x->FirstChild, b, y->FirstChild);
        if (!inner.empty()) return name + "/" + inner;
        if (x->Parent == nullptr) return {}; // a root has no siblings
    }
    if ((x == nullptr) != (y == nullptr)) return "number of children";
    return {};
}

} // namespace t3dtest
