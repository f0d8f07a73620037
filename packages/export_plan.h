// One export command: the folder each package writes into, the file names of
// its items, the files written, and the tally with its one summary line.
// Textures (texture_export.h) and sounds (sound_export.h) are written through
// the same plan, by the browser's commands and by `corvane pkg export` alike.
//
//   std::vector<std::string> paths = {"/maps/Foo.utx", "/other/Foo.utx"};
//   pkg::ExportPlan plan("/export", {pkg::efPng, 75}, paths);
//   std::vector<pkg::ExportItem> items = {{0, 3}, {1, 0}}; // package 0's texture 3, ...
//   pkg::ExportTally tally = pkg::exportTextures(plan, items, readerOf, progress);
//   puts(pkg::exportSummary(tally, pkg::kTextureNouns, plan.directory()).c_str());
//
// A plan may be shared between threads that each read through their own
// package objects; everything it keeps is guarded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "image_formats.h"

namespace pkg {

enum class FolderRule : uint8_t {
    // Each package writes into its own folder inside the export folder,
    // named after the package; two packages never share one
    // (packageFolderNames).
    OnePerPackage,
    // Every file goes straight into the export folder; a file name that
    // another package of the command already wrote gets "_2", "_3"...
    ExportFolder,
};

struct ExportSettings {
    uint8_t format = efBmp;              // a code of the format table (image_formats.h)
    int quality = kJpegQualityDefault;   // JPEG quality; clamped to the range of image_formats.h
    FolderRule folders = FolderRule::OnePerPackage;
};

enum class ExportStatus : uint8_t {
    Written,       // the file is complete on the disk
    Stripped,      // the item has no data (a server install stripped it): passed by, not a failure
    DoesNotDecode, // no such item, or its data cannot be read or decoded: nothing written
    CannotWrite,   // the format cannot hold it, or the folder or file cannot be written
    Skipped,       // not tried: the command was cancelled or ended at an earlier write failure
};

struct ExportResult {
    ExportStatus status = ExportStatus::Skipped;
    std::string name;   // the item's object name as stored (8-bit); empty for no such item
    std::string file;   // full path of the file written, or that was to be written
    std::string reason; // why not written; empty when written
    bool written() const { return status == ExportStatus::Written; }
};

struct ExportItem {
    size_t package = 0; // position in the plan's package list
    int32_t index = 0;  // the item in that package: texture number, or position in its sound list
};

// What one export command did, counted the same way for textures and sounds.
struct ExportTally {
    size_t planned = 0; // items the command covers
    size_t written = 0, stripped = 0, doNotDecode = 0, cannotWrite = 0;
    size_t skipped = 0; // not tried
    size_t packagesGiven = 0, packagesRead = 0;

    size_t failed() const { return doNotDecode + cannotWrite; }
    void count(ExportStatus status);
    ExportTally &operator+=(const ExportTally &other);
};

struct ExportNouns {
    const char *singular, *plural;
};
inline constexpr ExportNouns kTextureNouns{"texture", "textures"};
inline constexpr ExportNouns kSoundNouns{"sound", "sounds"};

// "exported 3 of 4 textures, 1 stripped, 1 failed, 2 not tried": the counts
// of a tally, without where from and where to.
std::string exportCounts(const ExportTally &tally, ExportNouns nouns);

// The one summary line of an export command, for the tool and the browser:
// "exported 3 of 4 textures from 1 of 2 packages to DIR, 1 failed; 1 could not be read".
std::string exportSummary(const ExportTally &tally, ExportNouns nouns, const std::string &directory);

// Called after each item, on the thread that wrote it.
using ExportProgress = std::function<void(const ExportItem &item, const ExportResult &result)>;

// The folder name (not a path) each package writes into under
// FolderRule::OnePerPackage, for the package files of one command. Packages
// that are the same file (the same absolute path) share a name; distinct ones
// never do, compared without case. A package gets its file name without the
// extension ("Foo"); where several share that, each gets its whole file name
// ("Foo.utx", "Foo.u"); where that is still shared (the same name in
// different folders), a suffix made from its absolute path ("Foo.utx-3f9a0c12"),
// so the name does not depend on what else is exported.
std::vector<std::string> packageFolderNames(std::span<const std::string> packagePaths);

// The one rule for the file stems of a package's items (8-bit names): each
// name made safe as a file name (safeFileName), with "_2", "_3"... appended
// where an earlier name already has that stem, compared without case. Decided
// for a package's whole list, so an item gets the same name exported alone
// or with the rest.
std::vector<std::string> uniqueFileStems(std::span<const std::string> names);

// What a package's items are, for their file stems: textures and sounds are
// named apart (their endings differ).
enum class ItemKind : uint8_t { Texture, Sound };

class ExportPlan {
public:
    // An unknown format code is accepted here; every texture write then
    // answers CannotWrite with the reason.
    ExportPlan(std::string directory, ExportSettings settings, std::vector<std::string> packagePaths);
    // Files are renamed into place without a flush each; the plan flushes
    // them to the disk together when it ends.
    ~ExportPlan();
    ExportPlan(const ExportPlan &) = delete;
    ExportPlan &operator=(const ExportPlan &) = delete;

    const std::string &directory() const { return Directory; }
    const ExportSettings &settings() const { return Settings; }
    size_t packageCount() const { return PackagePaths.size(); }
    const std::string &packagePath(size_t package) const { return PackagePaths.at(package); }
    // Full path of the folder package i writes into (created at its first write).
    const std::string &folderOf(size_t package) const { return Folders.at(package); }

    // The file stem of item `index` of a package: names() gives the names of
    // the package's whole list of that kind (asked once per package and
    // kind), uniqueFileStems makes the stems. Empty for an index past the list.
    std::string fileStem(size_t package, ItemKind kind, size_t index,
                         const std::function<std::vector<std::string>()> &names);

    // Writes bytes as <folder of package i>/<stem><ending>, replacing an
    // existing file only when it may be written (common/atomic_file.h); stem
    // comes from fileStem. A folder or file that cannot be written ends the
    // command (cancel) and gives the reason once.
    ExportResult writeFile(size_t package, const std::string &stem, const std::string &ending,
                           std::span<const uint8_t> bytes);

    // Ends the command: later writes answer Skipped. Safe from any thread and
    // from inside a progress callback.
    void cancel() { Cancelled = true; }
    // Ends the command for a reason (the first one is kept).
    void stop(const std::string &reason);
    bool cancelled() const { return Cancelled; }
    // Why the command ended early (the write failure), or empty.
    std::string stopReason() const;

private:
    bool makeFolder(const std::string &folder, std::string &reason);
    std::string claimFileName(size_t package, const std::string &folder, const std::string &stem,
                              const std::string &ending);

    std::string Directory;
    ExportSettings Settings;
    std::vector<std::string> PackagePaths;
    std::vector<std::string> Folders;
    std::atomic<bool> Cancelled{false};

    mutable std::mutex Lock; // guards everything below
    std::string StopReason;
    std::vector<std::string> MadeFolders;
    std::map<std::pair<size_t, ItemKind>, std::vector<std::string>> Stems;
    std::map<std::string, size_t> Claimed; // lower-cased file path -> package that wrote it
};

// The loop both exports share: runs write(item) for each item in order,
// counting each result, and stops when the plan is cancelled (a write
// failure cancels it); the items not tried count as skipped.
ExportTally exportItems(ExportPlan &plan, std::span<const ExportItem> items,
                        const std::function<ExportResult(const ExportItem &item)> &write,
                        const ExportProgress &progress);

} // namespace pkg
