#include "texture_import.h"

#include <filesystem>

#include "image_input.h"
#include "text_bytes.h"
#include "texture_package.h"

namespace pkg {

std::string textureNameOfFile(const std::string &path) { return std::filesystem::path(path).stem().string(); }

bool importTexture(PackageFile &package, const std::string &file, const std::string &name, const std::string &group,
                   const ImportSettings &settings, std::string &error) {
    const std::string shown = corvane::printableText(file);
    TBitmap bitmap;
    std::string reason;
    if (!readImageFile(file, bitmap, reason)) {
        error = "cannot read " + shown + ": " + reason;
        return false;
    }
    bitmap = resizeToPowerOfTwo(bitmap, settings.resize);
    reason = textureSizeProblem(bitmap.Width(), bitmap.Height(), settings.maxSide);
    const uint32_t width = bitmap.Width(), height = bitmap.Height();
    if (width != 0 && height != 0 && !(isPowerOfTwo(width) && isPowerOfTwo(height))) reason += settings.resizeHint;
    TexturePicture picture;
    if (reason.empty() && makeTexturePicture(bitmap, settings.options, picture, reason) &&
        addTexture(package, name, group, picture, reason))
        return true;
    error = shown + ": " + reason;
    return false;
}

} // namespace pkg
