// corvane map render: draws a map package's scene (its compiled level,
// movers and actor marks, textured from the map's packages) in perspective
// from a given point, offscreen, with the Map View's 3D drawing (render3d),
// into a PNG. Needs no display: an OpenGL 3.3 context through EGL (Mesa's
// software renderer will do).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"

#include "atomic_file.h"
#include "drawing_entry.h"
#include "map_scene.h"
#include "png_writer.h"
#include "scene_picture.h"

namespace cli {
namespace {

// Printed whole on --help or -h, after options were parsed.
const char kHelp[] =
    "usage: corvane map render [--view 3d] [--from X,Y,Z] [--look YAW,PITCH] [--size WxH] [--game DIR]\n"
    "                          -o OUT.png [--] MAP\n"
    "\n"
    "Draws the map's level textured and in perspective, as the Map View's 3D view\n"
    "shows it, into a PNG. Needs no display (an OpenGL 3.3 context through EGL;\n"
    "Mesa's software renderer will do). Textures are looked up in the game folder,\n"
    "then in the map itself; those without pixels (missing, or stripped from a\n"
    "server's packages) are drawn as a checker of a colour of their own.\n"
    "\n"
    "  --view 3d          the textured perspective view (the only one; 'corvane t3d\n"
    "                     render' draws the 2D views)\n"
    "  --from X,Y,Z       where the camera stands, in world units (default: back from\n"
    "                     the map so that all of it is in view)\n"
    "  --look YAW,PITCH   where it looks, in degrees: yaw 0 along +X, 90 along +Y;\n"
    "                     pitch up is positive (default 0,0, or 45,-25 without --from)\n"
    "  --size WxH         the picture's size in pixels, 16 to 16384 each (default 1280x720)\n"
    "  --game DIR         the game folder (its Textures folder); by default the folder\n"
    "                     above the map's Maps folder\n"
    "  -o OUT.png         the picture, replaced only once completely written\n"
    "\n"
    "Prints the picture's size, what was drawn and what the centre pixel shows.\n";

// The entry gets raw arguments from runDrawing, so --help and -h are ordinary options here.
constexpr OptionSpec kOptions[] = {{"--help", nullptr}, {"-h", nullptr},     {"-o", "OUT.png"},
                                   {"--view", "VIEW"},  {"--from", "X,Y,Z"}, {"--look", "YAW,PITCH"},
                                   {"--size", "WxH"},   {"--game", "DIR"}};

// "1,2.5,-3" into exactly count finite numbers.
bool parseNumbers(const std::string &text, char separator, std::vector<double> &out, size_t count) {
    // Splits text at separator and reads each part as a finite double: "1,2.5,-3" with count 3
    // gives {1, 2.5, -3}, while "1,,2", "1,2," (an empty part), "1e400" (out of range), "inf" and
    // "1,2" for count 3 all fail.
    out.clear();
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const char *first = part.data(), *last = part.data() + part.size();
        // from_chars does not take a leading '+', so it is skipped; a part that is "+" alone is
        // left empty and fails.
        if (!part.empty() && *first == '+') ++first;
        double value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (part.empty() || ec != std::errc() || ptr != last || !std::isfinite(value)) return false;
        out.push_back(value);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The count is checked only at the end, so too many parts fail too.
    return out.size() == count;
}

int RenderMap(const Args &args) {
    ParsedOptions options;
    std::string error;
    if (!parseOptions(args, kOptions, options, error)) return UsageError(error, "map render");
    if (options.has("--help") || options.has("-h")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (options.operands.size() != 1) return UsageError("map render takes one MAP", "map render");
    const std::string &map = options.operands[0];
    const std::string *target = options.last("-o");
    if (target == nullptr || target->empty()) return UsageError("map render needs -o OUT.png", "map render");
    // Without --view the 3D view is drawn; any value but "3d" is a usage error.
    if (const std::string *view = options.last("--view"); view != nullptr && *view != "3d")
        return UsageError("map render draws --view 3d; 'corvane t3d render' draws top, front and side", "map render");
    std::vector<double> from, look, size;
    if (const std::string *text = options.last("--from"); text != nullptr && !parseNumbers(*text, ',', from, 3))
        return UsageError("--from takes X,Y,Z: three numbers in world units", "map render");
    if (const std::string *text = options.last("--look"); text != nullptr && !parseNumbers(*text, ',', look, 2))
        return UsageError("--look takes YAW,PITCH in degrees", "map render");
    int width = 1280, height = 720;
    if (const std::string *text = options.last("--size")) {
        // Both sizes must be whole numbers in 16 to 16384: "800x600" passes, "800.5x600" and
        // "8x600" fail, so the int conversions below cannot overflow.
        if (!parseNumbers(*text, 'x', size, 2) || size[0] != std::floor(size[0]) || size[1] != std::floor(size[1]) ||
            size[0] < 16 || size[1] < 16 || size[0] > 16384 || size[1] > 16384)
            return UsageError("--size takes WxH, each 16 to 16384 pixels", "map render");
        width = int(size[0]);
        height = int(size[1]);
    }

    scene::TextureSearch search;
    if (const std::string *game = options.last("--game")) search.gameFolder = *game;
    search.takeGameFolderOf(map);
    search.mipLevels = true;
    scene::Scene built;
    if (!scene::buildPackageScene(map, search, built, error)) {
        std::fprintf(stderr, "corvane: cannot render %s: %s\n", map.c_str(), error.c_str());
        return kExitFailed;
    }
    // Notes from building the scene go to standard error and do not stop the render.
    for (const std::string &note : built.notes) std::fprintf(stderr, "corvane: note: %s: %s\n", map.c_str(), note.c_str());

    render3d::PictureRequest request;
    request.width = width;
    request.height = height;
    // With --from the camera stands there and --look is applied only if given; without it
    // FlyCamera frames the scene's bounds from the angles 45,-25 unless --look says otherwise.
    if (!from.empty()) {
        request.from = {from[0], from[1], from[2]};
        // The comma operator sets both yaw and pitch under the one if.
        if (!look.empty()) request.yaw = look[0], request.pitch = look[1];
    } else {
        render3d::FlyCamera camera;
        camera.setAngles(look.empty() ? 45 : look[0], look.empty() ? -25 : look[1]);
        // The aspect is a double division: 1280x720 gives about 1.78, where integer division would
        // give 1.
        camera.frame(built.bounds, double(width) / height);
        request.from = camera.position();
        request.yaw = camera.yaw();
        request.pitch = camera.pitch();
    }
    render3d::ScenePicture picture;
    if (!render3d::renderScenePicture(built, request, picture, error)) {
        std::fprintf(stderr, "corvane: cannot render %s: %s\n", map.c_str(), error.c_str());
        return kExitFailed;
    }
    std::vector<const uint8_t *> rows;
    // Row y starts y*width*4 bytes into rgba, worked out in size_t; at 1280 wide, row 2 starts at
    // byte 10240.
    for (int y = 0; y < picture.height; ++y) rows.push_back(picture.rgba.data() + size_t(y) * size_t(picture.width) * 4);
    corvane::PngPicture png;
    png.width = uint32_t(picture.width);
    png.height = uint32_t(picture.height);
    png.pixels = corvane::PngPixels::Rgba8;
    png.rows = rows.data();
    // replaceFile hands the open file to the callback that writes the PNG; its own failure or the
    // writer's ends up in error.
    if (!corvane::replaceFile(*target, [&](std::FILE *file) { return corvane::writePng(png, file, error); }, error)) {
        std::fprintf(stderr, "corvane: %s\n", error.c_str());
        return kExitFailed;
    }
    // Decoded materials count as textures with pixels, Stripped and Missing ones as placeholders;
    // any other source is counted in neither.
    size_t decoded = 0, placeholders = 0;
    for (const scene::Material &m : built.materials) {
        if (m.source == scene::Material::Source::Decoded) ++decoded;
        if (m.source == scene::Material::Source::Stripped || m.source == scene::Material::Source::Missing) ++placeholders;
    }
    std::string centre = "nothing";
    // The centre pixel names its node, then its texture ("none" when the name is empty) if it has
    // a material, then its actor number if it has one.
    if (picture.centre.hit) {
        const scene::Node &node = built.nodes[size_t(picture.centre.node)];
        centre = node.name;
        if (picture.centre.material >= 0) {
            const scene::Material &m = built.materials[size_t(picture.centre.material)];
            centre += ", texture " + (m.texture.empty() ? std::string("none") : m.texture);
        }
        if (picture.centre.actor >= 0) centre += ", actor " + std::to_string(picture.centre.actor);
    }
    // The camera position is cut to whole world units by long: 12.7 prints 12 and -3.9 prints -3.
    const std::string line = *target + ": " + std::to_string(width) + "x" + std::to_string(height) + " from " +
                             std::to_string(long(request.from.x)) + "," + std::to_string(long(request.from.y)) + "," +
                             std::to_string(long(request.from.z)) + ", " + Count(decoded, "texture", "textures") +
                             " with pixels, " + Count(placeholders, "placeholder", "placeholders") + "; centre: " +
                             centre + "\n";
    // A failed write of the summary gives exit status 1 even though the picture was written.
    return printOut(line) ? kExitOk : kExitFailed;
}

} // namespace
} // namespace cli

// Exported as map_render; runDrawing finds it by adding kDrawingSymbolPrefix to that name.
CORVANE_DRAWING_ENTRY(map_render, cli::RenderMap)
