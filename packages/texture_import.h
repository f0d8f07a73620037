// One picture file made into a texture of a package held in memory: read,
// sized, reduced to its palette and levels, and added. The corvane tool's
// pkg create/add and the browser's import both go through here, so both
// refuse the same files with the same reasons.
#pragma once

#include <cstdint>
#include <string>

#include "package_file.h"
#include "texture_package.h"
#include "texture_picture.h"

namespace pkg {

struct ImportSettings {
    PictureOptions options;
    ResizeMode resize = ResizeMode::Refuse;
    uint32_t maxSide = kMaxTextureSide;
    // Added to the refusal of a side that is not a power of two: how the
    // caller's user has it resized (" (--resize makes it one)" for the tool).
    std::string resizeHint;
};

// The texture name a picture file gives: its name without folder and ending.
std::string textureNameOfFile(const std::string &path);

// Reads file and adds it as the texture name in group. False, the package
// unchanged, with the reason naming the file ("cannot read FILE: ..." for a
// file that does not read as a picture, "FILE: ..." for a size, name or
// palette the package cannot take).
bool importTexture(PackageFile &package, const std::string &file, const std::string &name, const std::string &group,
                   const ImportSettings &settings, std::string &error);

} // namespace pkg
