// Tagged property streams: the forms kept as properties, names of struct and
// array tags, forms stepped over, and streams that end badly.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "include_utpackage_property.h"
#include "include_utpackage_utx.h"
#include "test_support.h"

using namespace pkgtest;
using pkg::TPackageUTX;
using pkg::TPropUT;

namespace {

// One texture whose property stream is the given bytes (without "None"
// unless the bytes carry it), followed by a 2x1 level with pixels 7 and 9.
struct TPropertyPackage {
    TTempDir Dir;
    std::unique_ptr<TPackageUTX> Package;

    TPropertyPackage(const std::function<void(TPackageWriter &, TPropertyWriter &)> &build, bool addNone = true) {
        TPackageWriter w(69);
        TPropertyWriter props(w);
        build(w, props);
        Bytes data = addNone ? props.Finish() : props.Stream;
        Append(data, MipTable(69, {{2, 1, {7, 9}}}));
        w.AddExport(w.ClassRef("Texture"), "T", data);
        Package = std::make_unique<TPackageUTX>(Dir.Write(w, "props.utx"));
        EXPECT_TRUE(Package->List_Textures());
    }
    pkg::TObjectExUT &Entry() { return *Package->Textures.at(0); }
    std::vector<const TPropUT *> Chain() {
        std::vector<const TPropUT *> chain;
        for (const TPropUT *p = Entry().Properties.get(); p; p = p->Next.get()) chain.push_back(p);
        return chain;
    }
    // The payload was found right after the stream when level 0 decodes to 7, 9.
    bool PayloadFound() {
        pkg::TBitmap b;
        return Package->Texture_Decode(0, b) && b.Row(0)[0] == 7 && b.Row(0)[1] == 9;
    }
};

Bytes Index(TPackageWriter &w, const std::string &name) { return CompactIndex(w.Name(name)); }

} // namespace

TEST(Properties, OnlyNoneGivesAnEmptyChain) {
    TPropertyPackage p([](TPackageWriter &, TPropertyWriter &) {});
    EXPECT_TRUE(p.Entry().Properties == nullptr);
    EXPECT_TRUE(p.Entry().PropertiesComplete);
    EXPECT_TRUE(p.PayloadFound());
}

TEST(Properties, ChainRunsBackwardsThroughTheFile) {
    TPropertyPackage p([](TPackageWriter &, TPropertyWriter &props) {
        props.Byte("Bits", 8).Tag("Palette", 0x05, {3});
    });
    auto chain = p.Chain();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0]->Name, "Palette");
    EXPECT_EQ(chain[0]->Kind, pkg::pkObject);
    EXPECT_EQ(chain[0]->Value, 3);
    EXPECT_EQ(chain[1]->Name, "Bits");
    EXPECT_EQ(chain[1]->Kind, pkg::pkByte);
    EXPECT_EQ(chain[1]->Value, 8);
}

TEST(Properties, EveryKeptFormGivesItsKindValueAndName) {
    TPropertyPackage p([](TPackageWriter &w, TPropertyWriter &props) {
        props.Tag("Size", 0xA2, {2, 0x10, 0x20, 0x30, 0x40});         // int, array element 2
        props.Tag("On", 0xD3, {0}).Tag("Off", 0x53, {0});               // bools with a size byte
        props.Tag("Plain", 0x83, {}).Tag("Cleared", 0x03, {});         // bools without one
        props.Tag("Ref", 0x15, CompactIndex(300));                       // two-byte reference
        props.Tag("Tag", 0x06, Index(w, "Bits"));                        // name
        props.Tag("Drop", 0x08, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});   // the 6-byte form
        props.Tag("Idx", 0x0D, CompactIndex(-5));
        props.Tag("Ratio", 0x24, {0x00, 0x00, 0x80, 0x3F});              // 1.0f
        props.Tag("Text", 0x4D, {'h', 'i', 0});
        props.Tag("Sized", 0x55, {9, 0xBF});                             // size byte, then reference -63
        props.Tag("Long", 0xDD, {12, 4, 3, 'a', 'b', 0});                // size byte, index 4, length, text
        props.Tag("Big", 0xA2, {0x81, 0x2C, 1, 0, 0, 0});                // two-byte index 300
        Bytes tint = Index(w, "Color");
        Append(tint, {10, 20, 30, 40});
        props.Tag("Tint", 0x2A, tint);
        Bytes where = Index(w, "Vector");
        Append(where, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
        props.Tag("Where", 0x3A, where);
    });
    std::map<std::string, const TPropUT *> byName;
    for (const TPropUT *prop : p.Chain()) byName[prop->Name] = prop;
    auto kindValue = [&](const std::string &name) {
        const TPropUT *prop = byName.count(name) ? byName[name] : nullptr;
        return prop ? std::make_pair(int(prop->Kind), prop->Value) : std::make_pair(-1, 0);
    };
    EXPECT_EQ(kindValue("Size(2)"), std::make_pair(int(pkg::pkInt), 0x40302010));
    EXPECT_EQ(kindValue("On"), std::make_pair(int(pkg::pkBool), 1));
    EXPECT_EQ(kindValue("Off"), std::make_pair(int(pkg::pkBool), 0));
    EXPECT_EQ(kindValue("Plain"), std::make_pair(int(pkg::pkBool), 1));
    EXPECT_EQ(kindValue("Cleared"), std::make_pair(int(pkg::pkBool), 0));
    EXPECT_EQ(kindValue("Ref"), std::make_pair(int(pkg::pkObject), 300));
    ASSERT_TRUE(byName.count("Tag"));
    EXPECT_EQ(byName["Tag"]->Kind, pkg::pkName);
    EXPECT_EQ(p.Package->Name_Get(byName["Tag"]->Value), "Bits");
    EXPECT_EQ(kindValue("Idx"), std::make_pair(int(pkg::pkIndex), -5));
    EXPECT_EQ(kindValue("Ratio"), std::make_pair(int(pkg::pkFloat), 0x3F800000));
    EXPECT_EQ(kindValue("Sized"), std::make_pair(int(pkg::pkObjectSized), -63));
    EXPECT_EQ(kindValue("Big(300)"), std::make_pair(int(pkg::pkInt), 1));
    ASSERT_TRUE(byName.count("Drop"));
    auto drop = std::get<pkg::TPropValDropUT>(byName["Drop"]->Struct);
    EXPECT_EQ(drop.Word1, 0x0201);
    EXPECT_EQ(drop.Byte1, 3);
    EXPECT_EQ(drop.Byte2, 4);
    EXPECT_EQ(drop.Word2, 0x0605);
    ASSERT_TRUE(byName.count("Text"));
    EXPECT_EQ(byName["Text"]->Kind, pkg::pkString);
    EXPECT_EQ(byName["Text"]->Text, "hi");
    ASSERT_TRUE(byName.count("Long(4)"));
    EXPECT_EQ(byName["Long(4)"]->Text, "ab");
    ASSERT_TRUE(byName.count("Tint.Color"));
    auto tint = std::get<pkg::TPropValColorUT>(byName["Tint.Color"]->Struct);
    EXPECT_EQ(byName["Tint.Color"]->Kind, pkg::pkColor);
    EXPECT_EQ(std::vector<int>({tint.R, tint.G, tint.B, tint.A}), std::vector<int>({10, 20, 30, 40}));
    ASSERT_TRUE(byName.count("Where.Vector"));
    EXPECT_EQ(std::get<pkg::TPropValVectorUT>(byName["Where.Vector"]->Struct).Z, 3u);
    EXPECT_TRUE(p.PayloadFound());
}

TEST(Properties, FormsKeptNowhereAreSteppedOverSoThePayloadIsStillFound) {
    // Each of these ended the list in the old reading, leaving the payload
    // to be read from the middle of the property stream.
    TPropertyPackage p([](TPackageWriter &w, TPropertyWriter &props) {
        props.Tag("Small", 0x02, {5});                          // int of size 1
        Bytes plane = Index(w, "Plane");
        Append(plane, {16});
        Append(plane, Bytes(16, 0xEE));
        props.Tag("Surface", 0x5A, plane);                      // struct with a size byte
        Bytes region = Index(w, "Plane");
        Append(region, Bytes(16, 0xCD));
        props.Tag("Flat", 0x4A, region);                        // 16-byte struct
        Bytes other = Index(w, "Box");
        Append(other, {1, 2, 3, 4});
        props.Tag("Bounds", 0x2A, other);                       // 4-byte struct of another name
        Bytes arrayColor = Index(w, "Color");
        Append(arrayColor, {1, 9, 8, 7, 6});                    // index 1, then the colour
        props.Tag("Tints", 0xAA, arrayColor);
        props.Tag("List", 0x59, {3, 0xAA, 0xBB, 0xCC});         // dynamic array, size byte 3
        props.Tag("Scale", 0x24, {0, 0, 0, 0x40});              // a float called Scale
        props.Byte("Last", 42);
    });
    auto chain = p.Chain();
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0]->Name, "Last");
    EXPECT_EQ(chain[0]->Value, 42);
    const TPropUT *tints = p.Entry().Property_Find("Tints.Color(1)");
    ASSERT_NE(tints, nullptr);
    EXPECT_EQ(std::get<pkg::TPropValColorUT>(tints->Struct).R, 9);
    const TPropUT *scale = p.Entry().Property_Find("Scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->Kind, pkg::pkFloat);
    EXPECT_EQ(scale->Value, 0x40000000);
    EXPECT_EQ(p.Entry().Property_Find("Surface.Plane"), nullptr);
    EXPECT_TRUE(p.PayloadFound());
}

TEST(Properties, SizedScaleAndPointRegionStructsTakeTheSizeByteAsLead) {
    TPropertyPackage p([](TPackageWriter &w, TPropertyWriter &props) {
        Bytes scale = Index(w, "Scale");
        Append(scale, {17});
        Append(scale, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5});
        props.Tag("DrawScale3D", 0x5A, scale);
        Bytes region = Index(w, "PointRegion");
        Append(region, {6, 0x02, 0x10, 0, 0, 0, 7});
        props.Tag("Region", 0x5A, region);
    });
    const TPropUT *scale = p.Entry().Property_Find("DrawScale3D.Scale");
    ASSERT_NE(scale, nullptr);
    auto s = std::get<pkg::TPropValScaleUT>(scale->Struct);
    EXPECT_EQ(s.Lead, 17);
    EXPECT_EQ(s.X, 1u);
    EXPECT_EQ(s.Rate, 4u);
    EXPECT_EQ(s.Axis, 5);
    const TPropUT *region = p.Entry().Property_Find("Region.PointRegion");
    ASSERT_NE(region, nullptr);
    auto r = std::get<pkg::TPropValPointRegionUT>(region->Struct);
    EXPECT_EQ(r.Lead, 6);
    EXPECT_EQ(r.ZoneRef, 2);
    EXPECT_EQ(r.LeafIndex, 16);
    EXPECT_EQ(r.ZoneNumber, 7);
    EXPECT_TRUE(p.PayloadFound());
}

TEST(Properties, ANameTwiceIsFoundAtItsLaterPlace) {
    TPropertyPackage p([](TPackageWriter &, TPropertyWriter &props) { props.Byte("Format", 1).Byte("Format", 2); });
    ASSERT_NE(p.Entry().Property_Find("Format"), nullptr);
    EXPECT_EQ(p.Entry().Property_Find("Format")->Value, 2);
    EXPECT_EQ(p.Entry().Property_Find("format"), nullptr);
}

TEST(Properties, BadStreamsKeepWhatWasReadAndLeaveNoPayload) {
    struct Case {
        const char *what;
        std::function<void(TPackageWriter &, TPropertyWriter &)> build;
        size_t kept;
    } cases[] = {
        {"name index outside the table", [](TPackageWriter &, TPropertyWriter &props) { props.Byte("A", 1).Raw(CompactIndex(5000)); }, 1},
        {"type 0", [](TPackageWriter &, TPropertyWriter &props) { props.Byte("A", 1).Tag("B", 0x00, {}); }, 1},
        {"size past the object", [](TPackageWriter &, TPropertyWriter &props) { props.Tag("A", 0x79, {0xFF, 0xFF, 0xFF, 0x7F}); }, 0},
        {"no None before the end", [](TPackageWriter &, TPropertyWriter &props) { props.Byte("A", 1).Byte("B", 2); }, 2},
        {"more tags than an object may have",
         [](TPackageWriter &, TPropertyWriter &props) {
             for (int i = 0; i < pkg::kMaxPropertiesPerObject + 1; ++i) props.Byte("A", 1);
         },
         size_t(pkg::kMaxPropertiesPerObject)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool none = std::string(c.what) != "no None before the end";
        TPropertyPackage p(c.build, none);
        EXPECT_FALSE(p.Entry().PropertiesComplete);
        EXPECT_EQ(p.Chain().size(), c.kept);
        EXPECT_EQ(p.Entry().Data, nullptr);
        EXPECT_EQ(p.Package->TextureCount, 1); // still listed, just not decodable
        pkg::TBitmap b;
        EXPECT_FALSE(p.Package->Texture_Decode(0, b));
    }
}
