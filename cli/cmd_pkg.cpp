// corvane pkg: header facts, texture and sound lists of engine packages; the
// export is in cmd_pkg_export.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "cmd_pkg.h"
#include "command.h"
#include "image_formats.h"
#include "include_utpackage_data_textures.h"
#include "include_utpackage_property.h"
#include "include_utpackage_utx.h"
#include "json.h"
#include "options.h"
#include "sounds.h"

namespace cli {

std::string unreadableReason(const pkg::TPackageUT &p) {
    if (!p.ErrorText.empty()) return p.ErrorText;
    if (p.Header.Signature != pkg::kPackageSignature) return "not a package file (wrong signature)";
    return "unreadable package";
}

void reportUnreadable(const std::string &file, const pkg::TPackageUT &p) {
    printError("cannot read " + corvane::printableText(file) + ": " + unreadableReason(p));
}

namespace {

const char kPkgHelp[] =
    "usage: corvane pkg info FILE...\n"
    "       corvane pkg list [--sounds] FILE...\n"
    "       corvane pkg export [--all | --sounds] [--format FORMAT] [--quality 1-100]\n"
    "                          [--texture NAME]... [--name NAME]... -o DIR FILE...\n"
    "       corvane pkg create [--group NAME] [--version N] [--dither] [--resize MODE]\n"
    "                          OUT IMAGE...\n"
    "       corvane pkg add [--group NAME] [-o OUT] PACKAGE IMAGE...\n"
    "       corvane pkg remove [-o OUT] PACKAGE NAME...\n"
    "       corvane pkg rename [--group GROUP] [-o OUT] PACKAGE OLD NEW\n"
    "       corvane pkg rewrite -o OUT PACKAGE\n"
    "\n"
    "info    one JSON object per package: version, licensee, the header's counts\n"
    "        and offsets, or the error\n"
    "list    one JSON object per texture, in package order; with --sounds one per\n"
    "        sound or music item\n"
    "export  write textures as image files, one folder per package; with --sounds\n"
    "        the sound and music items instead, with --all both\n"
    "create  make a texture package from pictures\n"
    "add, remove, rename\n"
    "        edit the textures of a texture package\n"
    "rewrite read a package into the package writer and write it back unchanged\n"
    "\n"
    "Run 'corvane pkg SUBCOMMAND --help' for the details of one.\n"
    "Exit status: 0 when everything worked, 1 when a file or texture failed,\n"
    "2 for usage errors. Errors go to standard error, naming the file and why.\n";

const char kInfoHelp[] =
    "usage: corvane pkg info [--] FILE...\n"
    "\n"
    "Prints one JSON object per package file: file, version, licensee,\n"
    "packageFlags, the name, export and import counts and offsets, and the\n"
    "heritage (before version 68) or generation fields. A file that cannot be\n"
    "read gets {\"file\":...,\"error\":REASON} and a message on standard error.\n"
    "Exit status 1 when any file could not be read.\n";

const char kListHelp[] =
    "usage: corvane pkg list [--sounds] [--] FILE...\n"
    "\n"
    "Prints one JSON object per texture, in package order: package, index,\n"
    "name, width, height, format (as decoded: P8, DXT1, ...), palette, mips,\n"
    "masked; \"stripped\":true for a texture without pixel data (a server\n"
    "install keeps only its properties); \"error\" when the texture's data\n"
    "cannot be read.\n"
    "\n"
    "  --sounds   one object per sound or music item instead: package, name,\n"
    "             group, type, bytes (and rate, channels, bits, seconds for WAV);\n"
    "             \"error\" when the item's data cannot be read\n"
    "\n"
    "Names are shown as the browser shows them: UTF-8 where the bytes are valid\n"
    "UTF-8, else Latin-1. Exit status 1 when any file could not be read.\n";

const std::string kExportHelp =
    "usage: corvane pkg export [--all | --sounds] [--format FORMAT] [--quality 1-100]\n"
    "                          [--texture NAME]... [--name NAME]... -o DIR [--] FILE...\n"
    "\n"
    "Writes textures as image files into DIR/<package>/<texture><ending>.\n"
    "\n"
    "  --format FORMAT   " + pkg::imageFormatNames() + " (default bmp)\n"
    "  --quality N       JPEG quality " + std::to_string(pkg::kJpegQualityMin) + " to " +
    std::to_string(pkg::kJpegQualityMax) + " (default " + std::to_string(pkg::kJpegQualityDefault) + ")\n"
    "  --texture NAME    export only textures of this name, without regard to\n"
    "                    case; may be given more than once (default: all)\n"
    "  --sounds          write the sound and music items instead, each as the\n"
    "                    file its package embeds (<name>.<type>), byte for byte\n"
    "  --name NAME       with --sounds: only items of this name, without regard\n"
    "                    to case; may be given more than once (default: all)\n"
    "  --all             textures and every sound and music item, into the same\n"
    "                    folders (not with --sounds)\n"
    "  -o DIR            the export folder, created when missing\n"
    "\n"
    "Each package gets its own folder, named after the file without its\n"
    "extension; packages that share that name get their whole file name\n"
    "(Foo.utx, Foo.u), and same-named files from different folders a suffix\n"
    "made from their path. Names shared within a package get _2, _3...\n"
    "Existing files are replaced, read-only ones never. A folder or file that\n"
    "cannot be written ends the export. Textures and items without data (a\n"
    "server install strips them) are passed by with one warning per package.\n"
    "\n"
    "Prints one summary line: \"exported W of T textures from P packages to DIR\",\n"
    "with the items stripped, failed and not tried and the packages that could\n"
    "not be read; with --all followed by \"; exported W of S sounds\".\n";

constexpr OptionSpec kRewriteOptions[] = {{"-o", "OUT"}};
constexpr OptionSpec kCreateOptions[] = {{"--group", "NAME"},   {"--version", "N"},  {"--dither", nullptr},
                                         {"--resize", "MODE"}, {"--max-size", "N"}};
constexpr OptionSpec kAddOptions[] = {{"--group", "NAME"},   {"--dither", nullptr}, {"--resize", "MODE"},
                                      {"--max-size", "N"}, {"-o", "OUT"}};
constexpr OptionSpec kRenameOptions[] = {{"--group", "GROUP"}, {"-o", "OUT"}};
constexpr OptionSpec kListOptions[] = {{"--sounds", nullptr}};
constexpr OptionSpec kExportOptions[] = {{"--format", "FORMAT"}, {"--quality", "1-100"}, {"--texture", "NAME"},
                                         {"--name", "NAME"},     {"-o", "DIR"},          {"--all", nullptr},
                                         {"--sounds", nullptr}};

void AppendField(std::string &out, const char *key, int64_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
}

int Info(const ParsedOptions &options) {
    const Args &files = options.operands;
    if (files.empty()) return UsageError("pkg info needs at least one FILE", "pkg info");
    bool allOk = true;
    for (const std::string &file : files) {
        pkg::TPackageUTX p(file);
        std::string out = "{\"file\":";
        AppendJsonString(out, file);
        if (!p.Load_Header()) {
            out += ",\"error\":";
            AppendJsonString(out, unreadableReason(p));
            reportUnreadable(file, p);
            allOk = false;
        } else {
            const pkg::TGlobalHeaderUT &h = p.Header;
            AppendField(out, "version", h.VersionNumber());
            AppendField(out, "licensee", h.Licensee());
            AppendField(out, "packageFlags", h.PackageFlags);
            AppendField(out, "nameCount", h.NameCount);
            AppendField(out, "nameOffset", h.NameOffset);
            AppendField(out, "exportCount", h.ExportCount);
            AppendField(out, "exportOffset", h.ExportOffset);
            AppendField(out, "importCount", h.ImportCount);
            AppendField(out, "importOffset", h.ImportOffset);
            if (h.Version < 68) {
                AppendField(out, "heritageCount", h.HeritageCount);
                AppendField(out, "heritageOffset", h.HeritageOffset);
            } else {
                AppendField(out, "generationCount", h.GenerationCount);
                AppendField(out, "genExportCount", h.GenExportCount);
                AppendField(out, "genNameCount", h.GenNameCount);
            }
        }
        out += "}\n";
        printOut(out);
    }
    return allOk ? kExitOk : kExitFailed;
}

// The name of the palette texture i refers to, or empty for none.
std::string PaletteName(const pkg::TPackageUTX &p, int i) {
    const pkg::TPropUT *prop = p.Textures[size_t(i)]->Property_Find("Palette");
    if (prop == nullptr || (prop->Kind != pkg::pkObject && prop->Kind != pkg::pkObjectSized) || prop->Value == 0)
        return std::string();
    return p.Name_OfObjectRef(prop->Value);
}

bool ListTextures(const std::string &file, std::string &out) {
    pkg::TPackageUTX p(file);
    if (!(p.Load_Header() && p.Load_Tables() && p.List_Textures() && p.List_Palettes())) {
        reportUnreadable(file, p);
        return false;
    }
    for (int i = 0; i < p.TextureCount; ++i) {
        pkg::TTextureInfoUT info;
        bool readable = p.Texture_Info(i, info);
        out += "{\"package\":";
        AppendJsonString(out, p.FileName);
        AppendField(out, "index", i);
        out += ",\"name\":";
        AppendJsonString(out, p.Texture_Caption(i));
        AppendField(out, "width", info.Width);
        AppendField(out, "height", info.Height);
        out += ",\"format\":";
        if (readable)
            AppendJsonString(out, info.FormatName);
        else
            out += "null";
        out += ",\"palette\":";
        std::string palette = PaletteName(p, i);
        if (palette.empty())
            out += "null";
        else
            AppendJsonString(out, palette);
        AppendField(out, "mips", info.MipCount);
        out += info.Masked ? ",\"masked\":true" : ",\"masked\":false";
        if (readable && info.Stripped) out += ",\"stripped\":true";
        if (!readable) out += ",\"error\":\"texture data unreadable\"";
        out += "}\n";
    }
    return true;
}

// {"package","name","group","type","bytes"[,"rate","channels","bits","seconds"][,"error"]}
bool ListSounds(const std::string &file, std::string &out) {
    pkg::TPackageUT p(file);
    std::vector<pkg::SoundItem> items;
    if (!pkg::listSounds(p, items)) {
        reportUnreadable(file, p);
        return false;
    }
    bool allOk = true;
    for (const pkg::SoundItem &item : items) {
        out += "{\"package\":";
        AppendJsonString(out, p.FileName);
        out += ",\"name\":";
        AppendJsonString(out, item.name);
        out += ",\"group\":";
        AppendJsonString(out, item.group);
        out += ",\"type\":";
        if (item.type.empty())
            out += "null";
        else
            AppendJsonString(out, item.type);
        AppendField(out, "bytes", int64_t(item.size));
        if (item.wav) {
            AppendField(out, "rate", item.wav->sampleRate);
            AppendField(out, "channels", item.wav->channels);
            AppendField(out, "bits", item.wav->bitsPerSample);
            out += ",\"seconds\":";
            AppendJsonNumber(out, item.wav->seconds);
        }
        if (!item.readable) {
            out += ",\"error\":";
            AppendJsonString(out, item.error);
            allOk = false;
        }
        out += "}\n";
    }
    return allOk;
}

int List(const ParsedOptions &options) {
    const Args &files = options.operands;
    if (files.empty()) return UsageError("pkg list needs at least one FILE", "pkg list");
    const bool sounds = options.has("--sounds");
    bool allOk = true;
    for (const std::string &file : files) {
        std::string out;
        if (!(sounds ? ListSounds(file, out) : ListTextures(file, out))) allOk = false;
        printOut(out);
    }
    return allOk ? kExitOk : kExitFailed;
}

const Subcommand kSubcommands[] = {
    {"info", {}, kInfoHelp, Info},
    {"list", kListOptions, kListHelp, List},
    {"export", kExportOptions, kExportHelp.c_str(), ExportPackages},
    {"rewrite", kRewriteOptions, kRewriteHelp, RewritePackage},
    {"create", kCreateOptions, kCreateHelp, CreatePackage},
    {"add", kAddOptions, kAddHelp, AddToPackage},
    {"remove", kRewriteOptions, kRemoveHelp, RemoveFromPackage},
    {"rename", kRenameOptions, kRenameHelp, RenameInPackage},
};

int RunPkg(const Args &args, const char *) { return runSubcommands(args, "pkg", kPkgHelp, kSubcommands); }

const bool registered = Register({"pkg", "list and export the textures, sounds and music of engine packages; make and edit texture packages", RunPkg});

} // namespace
} // namespace cli
