#include "map_document.h"

#include "file_stream.h"
#include "include_utpackage.h"
#include "map_level.h"
#include "map_t3d.h"

namespace pkg {

bool hasPackageSignature(const uint8_t *bytes, size_t size) {
    if (size < 4) return false;
    uint32_t word = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                    (uint32_t(bytes[3]) << 24);
    return word == kPackageSignature;
}

bool hasPackageSignature(const std::string &path) {
    TFileStreamUT stream;
    std::string error;
    if (!stream.Open(path, error) || stream.Size() < 4) return false;
    uint8_t head[4];
    try {
        stream.Read(head, sizeof head);
    } catch (const TReadErrorUT &) {
        return false;
    }
    return hasPackageSignature(head, sizeof head);
}

std::string MapDocumentSummary::countsText() const {
    auto count = [](int n, const char *one, const char *many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(Actors, "actor", "actors") + ", " + count(Brushes, "brush", "brushes") + ", " +
           count(Polygons, "polygon", "polygons") + ", " + count(int(Warnings.size()), "warning", "warnings");
}

bool mapToT3D(const std::string &path, std::string &text, MapDocumentSummary &summary) {
    summary = MapDocumentSummary();
    TPackageUT package(path);
    MapLevel level;
    if (!readMapLevel(package, level, summary.Error)) {
        summary.NoLevel = package.TablesLoaded && level.LevelName.empty() &&
                          summary.Error.find("holds no level") != std::string::npos;
        return false;
    }
    MapCounts counts = countMapLevel(level);
    summary.Actors = counts.Actors;
    summary.Brushes = counts.Brushes;
    summary.Polygons = counts.Polygons;
    summary.Warnings = std::move(level.Warnings);
    text.reserve(text.size() + size_t(summary.Polygons) * 600 + size_t(summary.Actors) * 400);
    writeMapT3D(level, text);
    return true;
}

bool loadMapDocument(const std::string &path, t3d::TParser &parser, MapDocumentSummary &summary) {
    std::string text;
    parser.Tree.Clear();
    if (!mapToT3D(path, text, summary)) return false;
    size_t slash = path.find_last_of('/');
    if (!parser.LoadText(text, slash == std::string::npos ? path : path.substr(slash + 1))) {
        summary.Error = "the document is busy";
        return false;
    }
    parser.Parse();
    if (parser.Tree.Root == nullptr) {
        summary.Error = "the map's T3D does not parse (" + std::to_string(parser.Stats.Errors) + " errors)";
        return false;
    }
    return true;
}

} // namespace pkg
