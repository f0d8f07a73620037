/*
 * Turns a map file into a scene, and a scene into a one-line count. A file with the package
 * signature goes to the package builder; any other is loaded and parsed as T3D text, whose tree
 * feeds the document builder.
 */
#include <memory>

#include "map_document.h"
#include "map_scene.h"
#include "parser.h"

namespace scene {

bool buildMapFileScene(const std::string &path, const TextureSearch &search, Scene &scene, std::string &error) {
    if (pkg::hasPackageSignature(path)) return buildPackageScene(path, search, scene, error);
    auto parser = std::make_unique<t3d::TParser>();
    if (!parser->Load(path)) {
        error = parser->LoadError;
        return false;
    }
    parser->Parse();
    // A null root means the text did not parse; the count reads "(1 error)" for one error and "(2
    // errors)" for two.
    if (parser->Tree.Root == nullptr) {
        error = "neither a map package nor T3D that parses (" + std::to_string(parser->Stats.Errors) +
                (parser->Stats.Errors == 1 ? " error)" : " errors)");
        return false;
    }
    // No mapPath is passed, so only the search's folders are looked in for textures.
    scene = buildDocumentScene(parser->Tree, search);
    return true;
}

std::string summaryText(const Scene &scene) {
    size_t levels = 0, movers = 0, brushes = 0, actors = 0, triangles = 0;
    for (const Node &node : scene.nodes) {
        levels += node.kind == NodeKind::Level;
        movers += node.kind == NodeKind::Mover;
        brushes += node.kind == NodeKind::Brush;
        actors += node.kind == NodeKind::Actor;
        // Integer division drops a trailing partial group of indices.
        for (const Primitive &p : node.primitives) triangles += p.indices.size() / 3;
    }
    size_t pixels = 0, placeholders = 0, missing = 0;
    for (const Material &m : scene.materials) {
        pixels += m.source == Material::Source::Decoded;
        placeholders += m.source == Material::Source::Stripped;
        // Untextured materials count only toward the total, in none of the bracketed figures.
        missing += m.source == Material::Source::Missing;
    }
    auto count = [](size_t n, const char *one, const char *many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string out;
    // Levels, movers and brushes appear only when nonzero; actors, triangles and materials always
    // appear, even at 0.
    if (levels) out += count(levels, "level", "levels") + ", ";
    if (movers) out += count(movers, "mover", "movers") + ", ";
    if (brushes) out += count(brushes, "brush", "brushes") + ", ";
    out += count(actors, "actor", "actors") + ", " + count(triangles, "triangle", "triangles") + ", " +
           count(scene.materials.size(), "material", "materials") + " (" + std::to_string(pixels) + " with pixels, " +
           count(placeholders, "placeholder", "placeholders") + ", " + std::to_string(missing) + " missing)";
    return out;
}

} // namespace scene
