// Texture packages made and edited in memory (see package_file.h for the
// file): a new package, textures added from prepared pictures, removed and
// renamed. Every operation checks everything first and changes nothing when
// it answers false with its reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package_file.h"
#include "texture_picture.h"

namespace pkg {

// Longest object name: the engine keeps 64 bytes with the final zero, and a
// length of 64 or more would take a second byte in the name table.
constexpr size_t kMaxObjectNameLength = 62;
// Largest texture side the first engine generation draws.
constexpr uint32_t kMaxTextureSide = 1024;

// Why the engine cannot hold name as an object name ("" when it can): empty,
// too long, not ASCII, or holding a space, a control character or one of
// the characters its text formats treat specially (" ' , . / \ and the like).
std::string objectNameProblem(const std::string &name);

// Why a picture cannot become a texture ("" when it can): sides that are 0,
// not powers of two or above maxSide.
std::string textureSizeProblem(uint32_t width, uint32_t height, uint32_t maxSide = kMaxTextureSide);

// An empty package of the given version (61 to 69) with a fresh GUID.
PackageFile newTexturePackage(uint32_t version = kDefaultWriteVersion);

// Why the package cannot be edited as a texture package ("" when it can):
// it holds objects other than textures, palettes and groups, or a texture
// whose data does not read.
std::string texturePackageProblem(const PackageFile &package);

// Indices (into exports) of the textures named name, without regard to case.
std::vector<size_t> findTextures(const PackageFile &package, const std::string &name);

// Adds a texture and its own palette (named "Palette" and a number no other
// object uses) in group (none when empty; created when missing). Refused
// when the name is not one the engine holds or an object of that name
// exists already (without regard to case, as the engine compares names).
bool addTexture(PackageFile &package, const std::string &name, const std::string &group,
                const TexturePicture &picture, std::string &error);

// Removes the texture, and its palette when no other texture uses it.
bool removeTexture(PackageFile &package, const std::string &name, std::string &error);

// Gives the texture a new name and, when group is not null, moves it (and a
// palette only it uses) into that group ("" for none).
bool renameTexture(PackageFile &package, const std::string &oldName, const std::string &newName,
                   const std::string *group, std::string &error);

} // namespace pkg
