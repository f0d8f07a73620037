// corvane pkg rewrite, create, add, remove, rename: packages written through
// the package writer (packages/package_file.h), each through the atomic
// replace so that an existing package is never left half-written. Every
// input is read and checked before anything is written.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "cmd_pkg.h"
#include "command.h"
#include "image_input.h"
#include "options.h"
#include "package_file.h"
#include "text_bytes.h"
#include "texture_import.h"
#include "texture_package.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

bool writePackage(const std::string &target, const pkg::PackageFile &package, std::string &error) {
    std::vector<uint8_t> bytes = pkg::writePackageFile(package);
    return corvane::replaceFile(target, bytes, error);
}

bool loadForEdit(const std::string &file, pkg::PackageFile &package) {
    std::string error;
    if (!pkg::loadPackageFile(file, package, error)) {
        printError("cannot read " + corvane::printableText(file) + ": " + error);
        return false;
    }
    std::string problem = pkg::texturePackageProblem(package);
    if (!problem.empty()) {
        printError(corvane::printableText(file) + ": " + problem);
        return false;
    }
    return true;
}

int save(const std::string &target, pkg::PackageFile &package) {
    pkg::markChanged(package);
    std::string error;
    if (!writePackage(target, package, error)) {
        printError(error);
        return kExitFailed;
    }
    return kExitOk;
}

// One picture to add: its file, texture name and group.
struct ImageInput {
    std::string file, name, group;
};

// The operands as pictures: a file as it is, a folder's pictures (below it,
// sorted), those in a subfolder in the group the subfolder names.
bool collectInputs(const Args &operands, const std::string &group, std::vector<ImageInput> &inputs) {
    for (const std::string &operand : operands) {
        std::error_code ec;
        if (!fs::is_directory(operand, ec)) {
            inputs.push_back({operand, pkg::textureNameOfFile(operand), group});
            continue;
        }
        std::vector<ImageInput> found;
        for (auto it = fs::recursive_directory_iterator(operand, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec) || !pkg::hasImageEnding(it->path().string())) continue;
            const fs::path relative = it->path().lexically_relative(operand);
            const std::string subfolder = relative.has_parent_path() ? relative.begin()->string() : group;
            found.push_back({it->path().string(), it->path().stem().string(), subfolder});
        }
        if (ec) {
            printError("cannot read the folder " + corvane::printableText(operand) + ": " + ec.message());
            return false;
        }
        if (found.empty()) {
            printError(corvane::printableText(operand) + ": no pictures in this folder");
            return false;
        }
        std::sort(found.begin(), found.end(), [](const ImageInput &a, const ImageInput &b) { return a.file < b.file; });
        inputs.insert(inputs.end(), found.begin(), found.end());
    }
    return true;
}

int readImportSettings(const ParsedOptions &parsed, const std::string &topic, pkg::ImportSettings &settings) {
    settings.options.dither = parsed.has("--dither");
    settings.resizeHint = " (--resize makes it one)";
    if (const std::string *mode = parsed.last("--resize")) {
        if (*mode == "down")
            settings.resize = pkg::ResizeMode::Down;
        else if (*mode == "up")
            settings.resize = pkg::ResizeMode::Up;
        else if (*mode == "nearest")
            settings.resize = pkg::ResizeMode::Nearest;
        else
            return UsageError("--resize takes down, up or nearest, not " + *mode, topic);
    }
    if (const std::string *side = parsed.last("--max-size")) {
        char *end = nullptr;
        unsigned long value = std::strtoul(side->c_str(), &end, 10);
        if (side->empty() || *end != '\0' || value == 0 || value > pkg::kMaxBitmapSide ||
            !pkg::isPowerOfTwo(uint32_t(value)))
            return UsageError("--max-size takes a power of two up to " + std::to_string(pkg::kMaxBitmapSide), topic);
        settings.maxSide = uint32_t(value);
    }
    return kExitOk;
}

// Reads, checks and adds every picture; false (the package then half-built,
// never written) at the first that fails, named with its reason.
bool addPictures(pkg::PackageFile &package, const std::vector<ImageInput> &inputs, const pkg::ImportSettings &settings) {
    for (const ImageInput &input : inputs) {
        std::string error;
        if (!pkg::importTexture(package, input.file, input.name, input.group, settings, error)) {
            printError(error);
            return false;
        }
    }
    return true;
}

const std::string &targetOf(const ParsedOptions &options, const std::string &package) {
    const std::string *out = options.last("-o");
    return out != nullptr ? *out : package;
}

} // namespace

const char kRewriteHelp[] =
    "usage: corvane pkg rewrite -o OUT [--] PACKAGE\n"
    "\n"
    "Reads a first-generation package (version 61 to 69) whole into the package\n"
    "writer and writes it to OUT with no change: the written file is identical\n"
    "to the package read. Exit status 1 when the package cannot be read or OUT\n"
    "cannot be written.\n";

const char kCreateHelp[] =
    "usage: corvane pkg create [--group NAME] [--version N] [--dither]\n"
    "                          [--resize down|up|nearest] [--max-size N] [--] OUT IMAGE...\n"
    "\n"
    "Makes the texture package OUT from pictures (PNG, BMP, PCX, JPEG, TGA) or\n"
    "folders of them: each picture becomes a P8 texture named after its file\n"
    "without the ending, with a palette of its own and mip levels down to 1x1.\n"
    "A picture in a subfolder of a given folder goes into the group the\n"
    "subfolder names; the others into --group (default: none).\n"
    "\n"
    "  --version N    package version, 61 to 69 (default 69)\n"
    "  --dither       dither true-colour pictures reduced to 256 colours\n"
    "  --resize MODE  scale a side that is not a power of two to the one below\n"
    "                 (down), above (up) or nearest; without it such a picture\n"
    "                 is refused\n"
    "  --max-size N   largest side (default 1024, what the engine draws)\n"
    "\n"
    "A paletted picture keeps its palette and pixels exactly; a transparent\n"
    "colour (or alpha) makes a masked texture, palette entry 0 transparent.\n"
    "True-colour pictures with more than 256 colours are reduced with\n"
    "libimagequant. Nothing is written when any picture fails; an existing\n"
    "OUT is replaced safely (never left half-written).\n";

const char kAddHelp[] =
    "usage: corvane pkg add [--group NAME] [--dither] [--resize MODE] [--max-size N]\n"
    "                       [-o OUT] [--] PACKAGE IMAGE...\n"
    "\n"
    "Adds textures to a texture package as pkg create makes them (see its\n"
    "help). The package is replaced safely, or OUT written instead. Names that\n"
    "exist in the package already are refused; nothing is written then.\n";

const char kRemoveHelp[] =
    "usage: corvane pkg remove [-o OUT] [--] PACKAGE NAME...\n"
    "\n"
    "Removes the named textures (without regard to case) from a texture\n"
    "package, with their palettes where no other texture uses them.\n";

const char kRenameHelp[] =
    "usage: corvane pkg rename [--group GROUP] [-o OUT] [--] PACKAGE OLD NEW\n"
    "\n"
    "Gives a texture a new name, and with --group moves it into GROUP (created\n"
    "when missing; \"\" for none).\n";

int RewritePackage(const ParsedOptions &options) {
    const std::string *out = options.last("-o");
    if (out == nullptr) return UsageError("pkg rewrite needs -o OUT", "pkg rewrite");
    if (options.operands.size() != 1) return UsageError("pkg rewrite takes one PACKAGE", "pkg rewrite");
    const std::string &file = options.operands[0];
    pkg::PackageFile package;
    std::string error;
    if (!pkg::loadPackageFile(file, package, error)) {
        printError("cannot read " + corvane::printableText(file) + ": " + error);
        return kExitFailed;
    }
    if (!writePackage(*out, package, error)) {
        printError(error);
        return kExitFailed;
    }
    return kExitOk;
}

int CreatePackage(const ParsedOptions &options) {
    constexpr char kTopic[] = "pkg create";
    if (options.operands.size() < 2) return UsageError("pkg create needs OUT and at least one IMAGE", kTopic);
    pkg::ImportSettings settings;
    if (int status = readImportSettings(options, kTopic, settings); status != kExitOk) return status;
    uint32_t version = pkg::kDefaultWriteVersion;
    if (const std::string *text = options.last("--version")) {
        char *end = nullptr;
        unsigned long value = std::strtoul(text->c_str(), &end, 10);
        if (text->empty() || *end != '\0' || value < pkg::kWritableMinVersion || value > pkg::kWritableMaxVersion)
            return UsageError("--version takes " + std::to_string(pkg::kWritableMinVersion) + " to " +
                                  std::to_string(pkg::kWritableMaxVersion),
                              kTopic);
        version = uint32_t(value);
    }
    const std::string *group = options.last("--group");
    std::vector<ImageInput> inputs;
    if (!collectInputs(Args(options.operands.begin() + 1, options.operands.end()), group ? *group : "", inputs))
        return kExitFailed;
    pkg::PackageFile package = pkg::newTexturePackage(version);
    if (!addPictures(package, inputs, settings)) return kExitFailed;
    return save(options.operands[0], package);
}

int AddToPackage(const ParsedOptions &options) {
    constexpr char kTopic[] = "pkg add";
    if (options.operands.size() < 2) return UsageError("pkg add needs PACKAGE and at least one IMAGE", kTopic);
    pkg::ImportSettings settings;
    if (int status = readImportSettings(options, kTopic, settings); status != kExitOk) return status;
    const std::string &file = options.operands[0];
    const std::string *group = options.last("--group");
    std::vector<ImageInput> inputs;
    pkg::PackageFile package;
    if (!collectInputs(Args(options.operands.begin() + 1, options.operands.end()), group ? *group : "", inputs) ||
        !loadForEdit(file, package) || !addPictures(package, inputs, settings))
        return kExitFailed;
    return save(targetOf(options, file), package);
}

int RemoveFromPackage(const ParsedOptions &options) {
    if (options.operands.size() < 2) return UsageError("pkg remove needs PACKAGE and at least one NAME", "pkg remove");
    const std::string &file = options.operands[0];
    pkg::PackageFile package;
    if (!loadForEdit(file, package)) return kExitFailed;
    for (size_t i = 1; i < options.operands.size(); ++i) {
        std::string error;
        if (!pkg::removeTexture(package, options.operands[i], error)) {
            printError(corvane::printableText(file) + ": " + corvane::printableText(error));
            return kExitFailed;
        }
    }
    return save(targetOf(options, file), package);
}

int RenameInPackage(const ParsedOptions &options) {
    if (options.operands.size() != 3) return UsageError("pkg rename takes PACKAGE OLD NEW", "pkg rename");
    const std::string &file = options.operands[0];
    pkg::PackageFile package;
    if (!loadForEdit(file, package)) return kExitFailed;
    std::string error;
    if (!pkg::renameTexture(package, options.operands[1], options.operands[2], options.last("--group"), error)) {
        printError(corvane::printableText(file) + ": " + corvane::printableText(error));
        return kExitFailed;
    }
    return save(targetOf(options, file), package);
}

} // namespace cli
