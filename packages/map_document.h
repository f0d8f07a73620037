// A map package opened as a T3D document: the one entry point the host, the
// command-line tool and the tests share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "parser.h"

namespace pkg {

// True when the bytes (or the file's first four bytes) are the package
// signature: a package, not T3D text. Cheap; never blocks on special files.
bool hasPackageSignature(const uint8_t *bytes, size_t size);
bool hasPackageSignature(const std::string &path);

struct MapDocumentSummary {
    bool NoLevel = false; // the package read but holds no level
    std::string Error;    // why nothing was loaded ("" when the document loaded)
    int Actors = 0, Brushes = 0, Polygons = 0;
    std::vector<std::string> Warnings; // what the map reader left out, and why
    // "744 actors, 185 brushes, 1312 polygons, 1 warning": for the title, status and log.
    std::string countsText() const;
};

// Reads the map package at path, writes its level as the editor's T3D and
// parses that into parser (its Tree and Stats as for a T3D file; the parse's
// own warnings are in parser.Stats). False with summary.Error set when the
// file is not a readable package, holds no level (NoLevel), or its T3D does
// not parse; the parser then holds no document.
bool loadMapDocument(const std::string &path, t3d::TParser &parser, MapDocumentSummary &summary);

// The T3D text alone (what `corvane map t3d` writes). False with error set.
bool mapToT3D(const std::string &path, std::string &text, MapDocumentSummary &summary);

} // namespace pkg
