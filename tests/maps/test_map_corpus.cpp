// The corpus maps: DM-Deck16][ measured against the editor's own T3D export
// of the same map, and both maps read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "map_document.h"
#include "map_level.h"
#include "map_test_support.h"
#include "parser.h"
#include "writer.h"

using namespace maptest;

namespace {

#define SKIP_WITHOUT(path)                                                                                     \
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file " << (path) << " is absent"

using Vertex = std::array<double, 3>;

// One actor of a parsed document, as the comparison needs it.
struct ActorView {
    std::string Class;
    Vertex Location{};
    std::vector<std::vector<Vertex>> Polygons;
    std::map<std::string, const TTreeNodeT3D *> Properties; // by name as written, Name(i) included
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

double Number(const TTreeNodeT3D *n) {
    if (n->Kind == nkFloat) return t3d::AsFloat(n);
    if (n->Kind == nkInteger) return t3d::AsInteger(n);
    return NAN;
}

std::map<std::string, ActorView> Actors(const TParseTreeT3D &tree) {
    std::map<std::string, ActorView> out;
    for (const TTreeNodeT3D *a = tree.Root ? tree.Root->FirstChild : nullptr; a; a = a->Next) {
        if (a->Kind != nkBlock || t3d::AsParseTree(tree).Name(a->NameIndex) != "Actor") continue;
        ActorView view;
        std::string name;
        for (const TTreeNodeT3D *p = a->FirstChild; p; p = p->Next) {
            const std::string key(t3d::AsParseTree(tree).Name(p->NameIndex));
            if (p->Kind == nkBlock && key == "Brush") {
                for (const TTreeNodeT3D *list = p->FirstChild; list; list = list->Next)
                    for (const TTreeNodeT3D *poly = list->FirstChild; poly; poly = poly->Next) {
                        if (poly->Kind != nkBlock) continue;
                        std::vector<Vertex> vertices;
                        for (const TTreeNodeT3D *v = poly->FirstChild; v; v = v->Next)
                            if (v->Kind == nkVector && t3d::AsParseTree(tree).Name(v->NameIndex) == "Vertex")
                                vertices.push_back({t3d::AsVector(v)[0], t3d::AsVector(v)[1], t3d::AsVector(v)[2]});
                        view.Polygons.push_back(std::move(vertices));
                    }
                continue;
            }
            if (p->Kind == nkIdentifier && key == "Class" && view.Class.empty()) {
                view.Class = std::string(t3d::AsParseTree(tree).Name(p->Value.Integer));
                continue;
            }
            if (p->Kind == nkIdentifier && key == "Name" && name.empty()) {
                name = std::string(t3d::AsParseTree(tree).Name(p->Value.Integer));
                continue; // the Begin line's Name; the body's Name= is a property like the others
            }
            if (key == "Location" && p->Kind == nkGroup)
                for (const TTreeNodeT3D *c = p->FirstChild; c; c = c->Next) {
                    std::string axis(t3d::AsParseTree(tree).Name(c->NameIndex));
                    if (axis.size() == 1 && axis[0] >= 'X' && axis[0] <= 'Z') view.Location[size_t(axis[0] - 'X')] = Number(c);
                }
            view.Properties[key] = p;
        }
        out[name] = std::move(view);
    }
    return out;
}

// Two values the same, without regard to letter case (names are not case
// sensitive in the engine), struct fields left out counting as zero.
bool SameValue(const TParseTreeT3D &a, const TTreeNodeT3D *x, const TParseTreeT3D &b, const TTreeNodeT3D *y) {
    if (x->Kind == nkGroup && y->Kind == nkGroup) {
        std::map<std::string, std::pair<const TTreeNodeT3D *, const TTreeNodeT3D *>> fields;
        for (const TTreeNodeT3D *c = x->FirstChild; c; c = c->Next) fields[std::string(t3d::AsParseTree(a).Name(c->NameIndex))].first = c;
        for (const TTreeNodeT3D *c = y->FirstChild; c; c = c->Next) fields[std::string(t3d::AsParseTree(b).Name(c->NameIndex))].second = c;
        for (const auto &[name, pair] : fields) {
            if (pair.first && pair.second) {
                if (!SameValue(a, pair.first, b, pair.second)) return false;
            } else if (Number(pair.first ? pair.first : pair.second) != 0) {
                return false;
            }
        }
        return true;
    }
    if ((x->Kind == nkFloat || x->Kind == nkInteger) && (y->Kind == nkFloat || y->Kind == nkInteger))
        return std::fabs(Number(x) - Number(y)) < 0.01;
    return Lower(t3d::PairValueText(a, x)) == Lower(t3d::PairValueText(b, y));
}

struct Pair {
    std::unique_ptr<t3d::TParser> Editor = std::make_unique<t3d::TParser>();
    std::unique_ptr<t3d::TParser> Ours = std::make_unique<t3d::TParser>();
    pkg::MapDocumentSummary Summary;
    bool Load() {
        if (!Editor->Load(Deck16T3d())) return false;
        Editor->Parse();
        return Editor->Tree.Root && pkg::loadMapDocument(Deck16Map(), *Ours, Summary);
    }
};

} // namespace

TEST(MapCorpus, Deck16HoldsEveryActorBrushAndLocationOfTheEditorsExport) {
    SKIP_WITHOUT(Deck16Map());
    SKIP_WITHOUT(Deck16T3d());
    Pair pair;
    ASSERT_TRUE(pair.Load()) << pair.Summary.Error;
    EXPECT_EQ(pair.Summary.countsText(), "744 actors, 187 brushes, 1312 polygons, 0 warnings");
    const auto editor = Actors(pair.Editor->Tree);
    const auto ours = Actors(pair.Ours->Tree);
    ASSERT_EQ(editor.size(), 744u);
    EXPECT_EQ(ours.size(), editor.size());
    int actors = 0, polygons = 0, vertices = 0;
    for (const auto &[name, e] : editor) {
        SCOPED_TRACE(name);
        auto found = ours.find(name);
        ASSERT_NE(found, ours.end()) << "missing actor";
        const ActorView &o = found->second;
        EXPECT_EQ(Lower(o.Class), Lower(e.Class));
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(o.Location[i], e.Location[i], 0.01);
        ASSERT_EQ(o.Polygons.size(), e.Polygons.size());
        for (size_t p = 0; p < e.Polygons.size(); ++p) {
            ASSERT_EQ(o.Polygons[p].size(), e.Polygons[p].size()) << "polygon " << p;
            for (size_t v = 0; v < e.Polygons[p].size(); ++v)
                for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(o.Polygons[p][v][i], e.Polygons[p][v][i], 0.01);
            vertices += int(e.Polygons[p].size());
        }
        polygons += int(e.Polygons.size());
        ++actors;
    }
    EXPECT_EQ(actors, 744);
    EXPECT_EQ(polygons, 1312);
    EXPECT_GT(vertices, 4 * 1312 - 1312);
}

// Every property the editor writes is written, with the same value. The
// package is a later save than the export: the level's play time and its
// AI profile differ, and nothing else.
TEST(MapCorpus, Deck16WritesEveryPropertyTheEditorWrites) {
    SKIP_WITHOUT(Deck16Map());
    SKIP_WITHOUT(Deck16T3d());
    Pair pair;
    ASSERT_TRUE(pair.Load()) << pair.Summary.Error;
    const auto editor = Actors(pair.Editor->Tree);
    const auto ours = Actors(pair.Ours->Tree);
    std::set<std::string> notWritten, extra, differing;
    for (const auto &[name, e] : editor) {
        auto found = ours.find(name);
        if (found == ours.end()) continue;
        for (const auto &[prop, node] : e.Properties) {
            auto mine = found->second.Properties.find(prop);
            if (mine == found->second.Properties.end())
                notWritten.insert(prop);
            else if (!SameValue(pair.Editor->Tree, node, pair.Ours->Tree, mine->second))
                differing.insert(name + "." + prop);
        }
        for (const auto &[prop, node] : found->second.Properties)
            if (!e.Properties.count(prop)) extra.insert(prop);
    }
    auto list = [](const std::set<std::string> &s) {
        std::string text;
        for (const auto &x : s) text += " " + x;
        return text;
    };
    EXPECT_TRUE(notWritten.empty()) << "the editor writes, we do not:" << list(notWritten);
    EXPECT_TRUE(extra.empty()) << "we write, the editor does not:" << list(extra);
    EXPECT_EQ(list(differing), " LevelInfo0.AIProfile(0) LevelInfo0.TimeSeconds");
}

// Both corpus maps: the text is what the writer writes of the tree it
// parses to, and the level's compiled geometry reads.
TEST(MapCorpus, MapsReadWholeAndTheirTextIsTheTreesText) {
    for (const std::string &path : {Deck16Map(), TestBoxMap()}) {
        SCOPED_TRACE(path);
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file " << path << " is absent";
        std::string text;
        pkg::MapDocumentSummary summary;
        ASSERT_TRUE(pkg::mapToT3D(path, text, summary)) << summary.Error;
        EXPECT_TRUE(summary.Warnings.empty()) << summary.Warnings.front();
        auto parser = std::make_unique<t3d::TParser>();
        ASSERT_TRUE(parser->LoadText(text));
        parser->Parse();
        ASSERT_NE(parser->Tree.Root, nullptr);
        EXPECT_EQ(t3d::NodeText(parser->Tree, parser->Tree.Root).Text, text);

        pkg::TPackageUT package(path);
        pkg::MapLevel level;
        std::string error;
        ASSERT_TRUE(pkg::readMapLevel(package, level, error)) << error;
        ASSERT_TRUE(level.HasGeometry);
        const pkg::MapModel &g = level.Geometry;
        EXPECT_FALSE(g.Nodes.empty());
        EXPECT_FALSE(g.Surfaces.empty());
        EXPECT_FALSE(g.Zones.empty());
        // Each node's polygon lies in the node's plane: the nodes, the vertex
        // list and the points were read in step.
        int checked = 0;
        for (const pkg::MapBspNode &n : g.Nodes)
            for (int k = 0; k < n.VertexCount; ++k) {
                const pkg::MapVector &p = g.Points[size_t(g.Verts[size_t(n.VertPool + k)].Point)];
                double d = n.Plane[0] * p.X + n.Plane[1] * p.Y + n.Plane[2] * p.Z - n.Plane[3];
                ASSERT_NEAR(d, 0.0, 0.5);
                ++checked;
            }
        EXPECT_GT(checked, 1000);
    }
}

TEST(MapCorpus, Deck16CountsAndPackages) {
    SKIP_WITHOUT(Deck16Map());
    pkg::TPackageUT package(Deck16Map());
    pkg::MapLevel level;
    std::string error;
    ASSERT_TRUE(pkg::readMapLevel(package, level, error)) << error;
    pkg::MapCounts c = pkg::countMapLevel(level);
    EXPECT_EQ(c.Actors, 744);
    EXPECT_EQ(c.ActorsByClass["Light"], 231);
    EXPECT_EQ(c.ActorsByClass["Mover"], 2);
    EXPECT_EQ(c.Brushes, 187);
    EXPECT_EQ(c.Polygons, 1312);
    EXPECT_EQ(c.Surfaces, 830);
    EXPECT_EQ(c.Zones, 6);
    // Counting alone gives the same counts.
    pkg::TPackageUT again(Deck16Map());
    pkg::MapLevel counted;
    ASSERT_TRUE(pkg::readMapLevel(again, counted, error, pkg::MapRead::Counts)) << error;
    pkg::MapCounts d = pkg::countMapLevel(counted);
    EXPECT_EQ(d.ActorsByClass, c.ActorsByClass);
    EXPECT_EQ(std::vector<int>({d.Actors, d.Brushes, d.Polygons, d.Surfaces, d.Zones}),
              std::vector<int>({c.Actors, c.Brushes, c.Polygons, c.Surfaces, c.Zones}));
    EXPECT_TRUE(counted.Actors.front().Properties.empty());
    const std::vector<std::string> textures = {"UTtech2", "DecayedS", "GenFX", "Mine", "UTtech3", "hubeffects", "SpaceFX"};
    for (const std::string &t : textures)
        EXPECT_NE(std::find(level.Imports.begin(), level.Imports.end(), t), level.Imports.end()) << t;
}
