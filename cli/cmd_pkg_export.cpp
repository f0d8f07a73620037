// corvane pkg export: textures as image files and sound and music items as
// the files their packages embed, through one export plan per command
// (packages/export_plan.h).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cmd_pkg.h"
#include "command.h"
#include "image_formats.h"
#include "include_utpackage_utx.h"
#include "options.h"
#include "sound_export.h"
#include "text_bytes.h"
#include "texture_export.h"

namespace cli {
namespace {

constexpr char kTopic[] = "pkg export";

struct ExportOptions {
    pkg::ExportSettings Settings;
    bool Textures = true, Sounds = false;
    std::vector<std::string> TextureNames; // empty: all
    std::vector<std::string> SoundNames;   // empty: all
    std::string Directory;
    std::vector<std::string> Files;
};

int ReadExportOptions(const ParsedOptions &parsed, ExportOptions &options) {
    const bool soundsOnly = parsed.has("--sounds");
    if (soundsOnly && parsed.has("--all")) return UsageError("--all and --sounds cannot be combined", kTopic);
    options.Textures = !soundsOnly;
    options.Sounds = soundsOnly || parsed.has("--all");
    if (soundsOnly)
        for (const char *textureOption : {"--format", "--quality", "--texture"})
            if (parsed.has(textureOption)) return UsageError(std::string(textureOption) + " goes with textures, not --sounds", kTopic);
    if (!options.Sounds && parsed.has("--name")) return UsageError("--name goes with --sounds or --all", kTopic);
    if (const std::string *v = parsed.last("--format")) {
        const pkg::ImageFormat *format = pkg::imageFormatByName(*v);
        if (format == nullptr)
            return UsageError("unknown format '" + *v + "' (" + pkg::imageFormatNames() + ")", kTopic);
        options.Settings.format = format->code;
    }
    if (const std::string *v = parsed.last("--quality")) {
        char *end = nullptr;
        long q = std::strtol(v->c_str(), &end, 10);
        if (v->empty() || *end != '\0' || q < pkg::kJpegQualityMin || q > pkg::kJpegQualityMax)
            return UsageError("--quality must be " + std::to_string(pkg::kJpegQualityMin) + " to " +
                                  std::to_string(pkg::kJpegQualityMax), kTopic);
        options.Settings.quality = int(q);
    }
    options.TextureNames = parsed.all("--texture");
    options.SoundNames = parsed.all("--name");
    if (const std::string *v = parsed.last("-o")) options.Directory = *v;
    options.Files = parsed.operands;
    if (options.Directory.empty()) return UsageError("pkg export needs -o DIR", kTopic);
    if (options.Files.empty()) return UsageError("pkg export needs at least one FILE", kTopic);
    return kExitOk;
}

// A name as the user may type it: the engine compares names without case,
// and the shell gives UTF-8 where the package may hold Latin-1.
bool NameMatches(const std::string &name, const std::string &wanted) {
    return corvane::sameWithoutCase(name, wanted) || corvane::sameWithoutCase(corvane::bytesToUtf8(name), wanted);
}

// Picks the names asked for (all when none is asked), marking which were found.
bool Picked(const std::string &name, const std::vector<std::string> &wanted, std::vector<bool> &matched) {
    bool pick = wanted.empty();
    for (size_t k = 0; k < wanted.size(); ++k)
        if (NameMatches(name, wanted[k])) pick = matched[k] = true;
    return pick;
}

// One warning per package for the items a server install stripped.
void WarnStripped(const pkg::ExportPlan &plan, const std::map<size_t, size_t> &stripped, pkg::ExportNouns nouns) {
    for (const auto &[package, count] : stripped)
        std::fprintf(stderr, "corvane: warning: %s: %zu %s without data (stripped by a server install), not exported\n",
                     corvane::printableText(plan.packagePath(package)).c_str(), count,
                     count == 1 ? nouns.singular : nouns.plural);
}

// The listed sound items of the plan's packages, read through one package
// object each.
struct ListedSounds {
    std::vector<std::unique_ptr<pkg::TPackageUT>> Packages;
    std::vector<std::vector<pkg::SoundItem>> Items;
    std::vector<bool> Read;

    pkg::SoundSource source() {
        return {[this](size_t package) { return Read[package] ? &Items[package] : nullptr; },
                [this](size_t package, const pkg::SoundItem &item, std::vector<uint8_t> &bytes, std::string &error) {
                    return pkg::extractSound(*Packages[package], item, bytes, error);
                }};
    }
};

pkg::ExportTally ExportSounds(pkg::ExportPlan &plan, const std::vector<std::string> &names, bool &failed) {
    ListedSounds listed;
    std::vector<pkg::ExportItem> items;
    std::vector<bool> matched(names.size(), false);
    for (size_t package = 0; package < plan.packageCount(); ++package) {
        listed.Packages.push_back(std::make_unique<pkg::TPackageUT>(plan.packagePath(package)));
        listed.Items.emplace_back();
        const bool read = pkg::listSounds(*listed.Packages.back(), listed.Items.back());
        listed.Read.push_back(read);
        if (!read) {
            reportUnreadable(plan.packagePath(package), *listed.Packages.back());
            failed = true;
            continue;
        }
        for (size_t k = 0; k < listed.Items.back().size(); ++k)
            if (Picked(listed.Items.back()[k].name, names, matched)) items.push_back({package, int32_t(k)});
    }
    for (size_t k = 0; k < names.size(); ++k)
        if (!matched[k]) {
            printError("no sound named " + corvane::printableText(names[k]));
            failed = true;
        }
    std::map<size_t, size_t> stripped;
    pkg::ExportTally tally = pkg::exportSounds(
        plan, items, listed.source(), [&](const pkg::ExportItem &item, const pkg::ExportResult &result) {
            if (result.status == pkg::ExportStatus::Stripped) ++stripped[item.package];
            else if (!result.written() && result.status != pkg::ExportStatus::Skipped)
                printError(corvane::printableText(plan.packagePath(item.package)) + ": " +
                           corvane::printableText(result.name) + ": " + result.reason);
        });
    WarnStripped(plan, stripped, pkg::kSoundNouns);
    tally.packagesRead = size_t(std::count(listed.Read.begin(), listed.Read.end(), true));
    if (tally.failed() > 0 || tally.skipped > 0) failed = true;
    return tally;
}

} // namespace

int ExportPackages(const ParsedOptions &parsed) {
    ExportOptions options;
    if (int usage = ReadExportOptions(parsed, options); usage != kExitOk) return usage;

    if (!options.Textures) {
        // Sounds alone: every package given is in the plan.
        pkg::ExportPlan plan(options.Directory, options.Settings, options.Files);
        bool failed = false;
        const pkg::ExportTally sounds = ExportSounds(plan, options.SoundNames, failed);
        printOut(pkg::exportSummary(sounds, pkg::kSoundNouns, options.Directory) + "\n");
        return failed ? kExitFailed : kExitOk;
    }

    // Read every package first: the plan gives each its folder knowing all of them.
    bool failed = false;
    std::vector<std::string> readable;
    std::vector<std::vector<int32_t>> textures;
    std::vector<bool> matched(options.TextureNames.size(), false);
    for (const std::string &file : options.Files) {
        pkg::TPackageUTX p(file);
        if (!(p.Load_Header() && p.Load_Tables() && p.List_Textures() && p.List_Palettes())) {
            reportUnreadable(file, p);
            failed = true;
            continue;
        }
        std::vector<int32_t> wanted;
        for (int32_t i = 0; i < p.TextureCount; ++i)
            if (Picked(p.Texture_Caption(i), options.TextureNames, matched)) wanted.push_back(i);
        readable.push_back(file);
        textures.push_back(std::move(wanted));
    }
    for (size_t k = 0; k < options.TextureNames.size(); ++k)
        if (!matched[k]) {
            printError("no texture named " + corvane::printableText(options.TextureNames[k]));
            failed = true;
        }

    pkg::ExportPlan plan(options.Directory, options.Settings, readable);
    std::vector<pkg::ExportItem> items;
    for (size_t p = 0; p < textures.size(); ++p)
        for (int32_t t : textures[p]) items.push_back({p, t});
    // Failures are printed as they happen, progress at most once a second.
    std::map<size_t, size_t> stripped;
    size_t done = 0;
    auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    pkg::ExportTally tally = pkg::exportTexturesInParallel(
        plan, items,
        [&plan](size_t package) {
            auto reader = std::make_unique<pkg::TPackageUTX>(plan.packagePath(package));
            reader->List_Textures();
            reader->List_Palettes();
            return std::unique_ptr<pkg::TPackageUT>(std::move(reader));
        },
        [&](const pkg::ExportItem &item, const pkg::ExportResult &result) {
            if (result.status == pkg::ExportStatus::Stripped) ++stripped[item.package];
            else if (!result.written() && result.status != pkg::ExportStatus::Skipped)
                printError(corvane::printableText(plan.packagePath(item.package)) + ": " +
                           corvane::printableText(result.name) + ": " + result.reason);
            ++done;
            if (const auto now = std::chrono::steady_clock::now(); now >= next) {
                next = now + std::chrono::seconds(1);
                std::fprintf(stderr, "corvane: exported %zu/%zu textures\n", done, items.size());
            }
        });
    WarnStripped(plan, stripped, pkg::kTextureNouns);
    tally.packagesGiven = options.Files.size();
    tally.packagesRead = readable.size();
    if (tally.failed() > 0 || tally.skipped > 0) failed = true;

    std::string summary = pkg::exportSummary(tally, pkg::kTextureNouns, options.Directory);
    // --all: the sounds go through the same plan, so into the same folders.
    if (options.Sounds) summary += "; " + pkg::exportCounts(ExportSounds(plan, options.SoundNames, failed), pkg::kSoundNouns);
    printOut(summary + "\n");
    return failed ? kExitFailed : kExitOk;
}

} // namespace cli
