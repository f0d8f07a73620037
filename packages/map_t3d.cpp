/*
 * Builds a level's T3D text by appending to one string. writeMapT3D wraps the actors, and
 * writeActor writes each property in stored order. An actor's brush block goes just before its
 * Brush property, or after all properties if none is named Brush, and Name comes last. Each line
 * ends in CR LF, and each nesting level indents four spaces, so depth 5 means 20 spaces.
 */
#include "map_t3d.h"

#include "map_objects.h"

namespace pkg {

namespace {

using mapread::appendFloatText;

constexpr const char *kEol = "\r\n";

void indent(std::string &out, int depth) { out.append(size_t(depth) * 4, ' '); }

void vectorLine(std::string &out, int depth, const char *name, const MapVector &v) {
    indent(out, depth);
    out += name;
    // Three spaces separate the label from the comma-joined components.
    out += "   ";
    appendFloatText(out, v.X);
    out += ',';
    appendFloatText(out, v.Y);
    out += ',';
    appendFloatText(out, v.Z);
    out += kEol;
}

void writePolygon(std::string &out, const MapPolygon &poly) {
    indent(out, 4);
    out += "Begin Polygon";
    // An item named "None" is left out, as are a zero Flags and a Link of -1, which means no link.
    if (!poly.ItemName.empty() && poly.ItemName != "None") out += " Item=" + poly.ItemName;
    if (!poly.TextureName.empty()) out += " Texture=" + poly.TextureName;
    if (poly.Flags != 0) out += " Flags=" + std::to_string(poly.Flags);
    if (poly.Link != -1) out += " Link=" + std::to_string(poly.Link);
    out += kEol;
    vectorLine(out, 5, "Origin", poly.Base);
    vectorLine(out, 5, "Normal", poly.Normal);
    if (poly.PanU != 0 || poly.PanV != 0) {
        indent(out, 5);
        // The blank before the line end is part of the layout.
        out += "Pan   U=" + std::to_string(poly.PanU) + " V=" + std::to_string(poly.PanV) + " " + kEol;
    }
    vectorLine(out, 5, "TextureU", poly.TextureU);
    vectorLine(out, 5, "TextureV", poly.TextureV);
    for (const MapVector &v : poly.Vertices) vectorLine(out, 5, "Vertex", v);
    indent(out, 4);
    out += "End Polygon";
    out += kEol;
}

void writeBrush(std::string &out, const MapModel &model) {
    indent(out, 2);
    out += "Begin Brush Name=" + model.Name + kEol;
    indent(out, 3);
    out += "Begin PolyList";
    out += kEol;
    for (const MapPolygon &poly : model.Polygons) writePolygon(out, poly);
    indent(out, 3);
    out += "End PolyList";
    out += kEol;
    indent(out, 2);
    out += "End Brush";
    out += kEol;
}

void writeActor(std::string &out, const MapLevel &level, const MapActor &actor) {
    indent(out, 1);
    out += "Begin Actor Class=" + actor.ClassName + " Name=" + actor.Name + kEol;
    // Brush is an index into level.Brushes and must be in range when it is not negative; a
    // negative value means no brush.
    const MapModel *brush = actor.Brush >= 0 ? &level.Brushes[size_t(actor.Brush)] : nullptr;
    for (const MapProperty &prop : actor.Properties) {
        if (brush && prop.Name == "Brush") {
            writeBrush(out, *brush);
            // Clearing the pointer writes the brush only once, and it stops the fallback after the
            // loop.
            brush = nullptr;
        }
        indent(out, 2);
        out += prop.Name;
        // An Index of -1 writes the plain name; 0 and above write the Name(0) form.
        if (prop.Index >= 0) out += "(" + std::to_string(prop.Index) + ")";
        out += '=';
        out += prop.Value;
        out += kEol;
    }
    if (brush) writeBrush(out, *brush);
    indent(out, 2);
    // The actor's Name is repeated as the last line of the block, after its properties.
    out += "Name=" + actor.Name + kEol;
    indent(out, 1);
    out += "End Actor";
    out += kEol;
}

} // namespace

void writeMapT3D(const MapLevel &level, std::string &out) {
    out += "Begin Map";
    out += kEol;
    for (const MapActor &actor : level.Actors) writeActor(out, level, actor);
    out += "End Map";
    out += kEol;
}

} // namespace pkg
