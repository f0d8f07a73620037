// Feeds arbitrary bytes to the reader. A check of it (no tree, read on several
// threads) counts and reports as the full parse. Every input that parses must survive
// both writers: the normalising writer's text reads back as the same tree
// (and writing it again gives the same text), the layout-keeping save of the
// unedited document gives the input back byte for byte, and after an edit
// (a value changed, a node removed or added, chosen from the input) its
// text reads back as the edited tree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_seeds.h"
#include "document.h"
#include "parser.h"
#include "t3d_test_util.h"
#include "writer.h"

namespace {

void Fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "round trip broken: %s %s\n", what, detail.c_str());
    std::abort();
}

// Parsers for the life of the process: building one costs more than a small parse.
t3d::TParser &Parsed(int which, std::string_view text) {
    static t3d::TParser *parsers[2] = {new t3d::TParser(), new t3d::TParser()};
    t3d::TParser &parser = *parsers[which];
    parser.LoadText(text);
    parser.Parse();
    return parser;
}

// The same text as a check reads it: no tree, no layout, and cut into
// stretches that other threads read ahead, however short the text.
const t3d::TParser &Checked(std::string_view text) {
    static t3d::TParser *parser = [] {
        auto *p = new t3d::TParser();
        p->KeepLayout = false;
        p->KeepTree = false;
        p->ReadAhead = {3, 1};
        return p;
    }();
    parser->LoadText(text);
    parser->Parse();
    return *parser;
}

void CheckReadsBack(const t3d::ParseTree &tree, const std::string &text, const char *writer) {
    t3d::TParser &again = Parsed(1, text);
    if (again.Tree.Root == nullptr) Fail(writer, "text does not parse: " + again.Stats.Messages + "\n" + text);
    const std::string difference = t3dtest::TreeDifference(tree, tree.Root, again.Tree, again.Tree.Root);
    if (!difference.empty()) Fail(writer, "trees differ: " + difference + "\n" + text);
}

// One edit, chosen from the input's bytes: a value changed, a node removed, or a pair added after it.
void Edit(t3d::ParseTree &tree, const uint8_t *data, size_t size) {
    std::vector<TTreeNodeT3D *> nodes;
    for (TTreeNodeT3D *n = tree.Root; n != nullptr;) {
        nodes.push_back(n);
        if (n->FirstChild != nullptr) {
            n = n->FirstChild;
            continue;
        }
        while (n != nullptr && n->Next == nullptr) n = n->Parent;
        if (n != nullptr) n = n->Next;
    }
    const uint32_t pick = size >= 4 ? uint32_t(data[size - 1] | data[size - 2] << 8) : uint32_t(size);
    TTreeNodeT3D *node = nodes[pick % nodes.size()];
    switch ((size >= 3 ? data[size - 3] : 0) % 3) {
    case 0:
        if (node->Kind == nkInteger || node->Kind == nkBoolean) t3d::SetInteger(node, node->Kind == nkBoolean ? 0 : 42);
        else if (node->Kind == nkFloat) *node->Value.Float = 0.25;
        else if (node->Kind == nkVector) node->Value.Vector[1] = -3.5;
        else node->NameIndex = tree.AddName("Edited");
        break;
    case 1:
        if (node->Parent != nullptr) {
            TTreeNodeT3D *parent = node->Parent, *before = nullptr;
            for (TTreeNodeT3D *c = parent->FirstChild; c != node; c = c->Next) before = c;
            (before != nullptr ? before->Next : parent->FirstChild) = node->Next;
            if (parent->LastChild == node) parent->LastChild = before;
        }
        break;
    default: {
        TTreeNodeT3D *added = tree.NewNode(nkInteger);
        added->NameIndex = tree.AddName("Added");
        t3d::SetInteger(added, 7);
        TTreeNodeT3D *parent = node->Kind == nkBlock ? node : node->Parent;
        if (parent == nullptr || parent->Kind == nkList) break;
        if (parent->LastChild != nullptr && parent->LastChild->Kind == nkList) {
            // A pair after a property list would be read as one of its pairs: no text says
            // otherwise, so the pair goes first.
            added->Parent = parent;
            added->Next = parent->FirstChild;
            parent->FirstChild = added;
        } else {
            t3d::AddChild(parent, added);
        }
    }
    }
}

} // namespace

// Real files start the fuzzing from real structure: the corpus's T3D folder,
// where it is present, is read besides the folders a fuzzing run names.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    corvane_fuzz::setArguments(
        argc, argv,
        corvane_fuzz::withCorpusSeeds(std::vector<std::string>(*argv, *argv + *argc), CORVANE_CORPUS_DIR "/t3d"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    t3d::TParser &first = Parsed(0, input);
    const t3d::TParser &checked = Checked(input);
    if ((checked.Tree.Root != nullptr) != (first.Tree.Root != nullptr) || checked.Stats.Nodes != first.Stats.Nodes ||
        checked.Stats.Messages != first.Stats.Messages)
        Fail("check read ahead:", "differs from the full parse: " + std::to_string(checked.Stats.Nodes) + " against " +
                                      std::to_string(first.Stats.Nodes) + " nodes\n" + checked.Stats.Messages +
                                      "\nagainst\n" + first.Stats.Messages);
    if (first.Tree.Root == nullptr) {
        if (first.Stats.Errors == 0) Fail("no document but no error", first.Stats.Messages);
        return 0;
    }
    // The normalising writer.
    t3d::SaveOptions normalised;
    normalised.Style = t3d::Layout::Normalised;
    const std::string written = t3d::SavedText(first.Tree, first.Tree.Root, normalised);
    CheckReadsBack(first.Tree, written, "normalising writer:");
    const t3d::TParser &second = Parsed(1, written);
    if (t3d::NodeText(second.Tree, second.Tree.Root).Text != written) Fail("normalising writer:", "second write differs");

    // The layout-keeping save: the input itself, then after one edit the edited tree.
    if (t3d::SavedText(first.Tree, first.Tree.Root) != input) Fail("kept layout:", "unedited save differs from the input");
    Edit(first.Tree, data, size);
    CheckReadsBack(first.Tree, t3d::SavedText(first.Tree, first.Tree.Root), "kept layout after an edit:");
    return 0;
}
