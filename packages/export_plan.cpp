/*
 * Turns one export command into file paths, writes the files and counts what happened. The
 * constructor fixes each package's folder: either its own, named by packageFolderNames, or the
 * export folder. writeFile then creates that folder on its first use, claims a file name that no
 * other package holds and replaces the file. The stop reason, the folders made, the stem lists and
 * the claimed names are guarded by one mutex, while Cancelled is atomic so that writers and the
 * item loop read it without the lock. A write failure stops the plan, and exportItems counts every
 * item after that point as skipped.
 */
#include "export_plan.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "atomic_file.h"
#include "file_names.h"
#include "text_bytes.h"

namespace pkg {

namespace {

// The folder a package file gets on its own: its name without the extension.
// The name already is one of this file system, so it is only kept from
// leaving the export folder or being empty.
// A folder name cut to the stem limit, never inside a UTF-8 character, so
// that a path suffix and a number still fit the file system's name limit.
std::string cutName(std::string name) {
    if (name.size() <= kMaxFileStemBytes) return name;
    size_t end = kMaxFileStemBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
    return name;
}

std::string folderNameOf(const std::string &fileName) {
    size_t dot = fileName.find_last_of('.');
    // Only the last dot counts: "Foo.bar.utx" gives "Foo.bar", a name without a dot is kept whole,
    // and ".utx" gives an empty stem, which goes to safeFileName.
    std::string folder = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos)
        folder = safeFileName(folder);
    return cutName(folder);
}

std::string wholeFileName(const std::string &fileName) {
    // The same checks as folderNameOf, applied to the whole name; this is the fallback when stems
    // collide.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos)
        return safeFileName(fileName);
    return cutName(fileName);
}

std::string absolutePath(const std::string &path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // lexically_normal folds "a/./b" and "a/x/../b" into one key; when absolute fails, the path as
    // given is normalised instead.
    return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// 32-bit FNV-1a: a short text that depends on the path alone.
std::string pathSuffix(const std::string &path) {
    // The FNV offset basis and prime; "%08x" always gives eight hex digits, which fit the 9-byte
    // buffer with its terminator.
    uint32_t hash = 2166136261u;
    for (unsigned char c : path) hash = (hash ^ c) * 16777619u;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", hash);
    return text;
}

} // namespace

void ExportTally::count(ExportStatus status) {
    // Each status adds to exactly one counter; planned and the package counts are set elsewhere.
    switch (status) {
    case ExportStatus::Written: ++written; break;
    case ExportStatus::Stripped: ++stripped; break;
    case ExportStatus::DoesNotDecode: ++doNotDecode; break;
    case ExportStatus::CannotWrite: ++cannotWrite; break;
    case ExportStatus::Skipped: ++skipped; break;
    }
}

ExportTally &ExportTally::operator+=(const ExportTally &other) {
    // Every field is summed, the package counts included.
    planned += other.planned;
    written += other.written;
    stripped += other.stripped;
    doNotDecode += other.doNotDecode;
    cannotWrite += other.cannotWrite;
    skipped += other.skipped;
    return *this;
}

namespace {

std::string counted(size_t n, ExportNouns nouns) { return std::to_string(n) + " " + (n == 1 ? nouns.singular : nouns.plural); }

std::string packagesText(const ExportTally &tally) {
    const ExportNouns packages{"package", "packages"};
    // "2 packages" when all were read, otherwise "1 of 2 packages".
    if (tally.packagesRead == tally.packagesGiven) return counted(tally.packagesRead, packages);
    return std::to_string(tally.packagesRead) + " of " + counted(tally.packagesGiven, packages);
}

} // namespace

std::string exportCounts(const ExportTally &tally, ExportNouns nouns) {
    // The noun follows planned, so one planned item reads "exported 0 of 1 texture".
    std::string text = "exported " + std::to_string(tally.written) + " of " + counted(tally.planned, nouns);
    if (tally.stripped > 0) text += ", " + std::to_string(tally.stripped) + " stripped";
    // failed() adds doNotDecode and cannotWrite; stripped and skipped items are reported apart and
    // never count as failures.
    if (tally.failed() > 0) text += ", " + std::to_string(tally.failed()) + " failed";
    if (tally.skipped > 0) text += ", " + std::to_string(tally.skipped) + " not tried";
    return text;
}

std::string exportSummary(const ExportTally &tally, ExportNouns nouns, const std::string &directory) {
    std::string counts = exportCounts(tally, nouns);
    // "exported 3 of 4 textures" + " from 2 packages to DIR" + ", 1 failed"
    const size_t head = counts.find(',');
    std::string text = counts.substr(0, head) + " from " + packagesText(tally) + " to " + corvane::bytesToUtf8(directory);
    if (head != std::string::npos) text += counts.substr(head);
    // Reported after the counts, set apart by a semicolon.
    if (tally.packagesRead < tally.packagesGiven)
        text += "; " + std::to_string(tally.packagesGiven - tally.packagesRead) + " could not be read";
    return text;
}

std::vector<std::string> packageFolderNames(std::span<const std::string> packagePaths) {
    // The same file named twice is one package.
    std::vector<std::string> keys;
    // Each input position points at its distinct key, so duplicates share one name and the result
    // keeps the input's order and length.
    std::vector<size_t> packageOf; // input position -> distinct package
    std::unordered_map<std::string, size_t> seen;
    for (const std::string &path : packagePaths) {
        std::string key = absolutePath(path);
        auto [it, added] = seen.emplace(key, keys.size());
        if (added) keys.push_back(key);
        packageOf.push_back(it->second);
    }

    std::vector<std::string> names(keys.size());
    std::unordered_map<std::string, size_t> stemUse;
    for (size_t i = 0; i < keys.size(); ++i) {
        names[i] = folderNameOf(std::filesystem::path(keys[i]).filename().string());
        // Counted lower-cased, so "Foo" and "foo" collide.
        ++stemUse[corvane::lowerAscii(names[i])];
    }
    for (size_t i = 0; i < keys.size(); ++i)
        if (stemUse[corvane::lowerAscii(names[i])] > 1) names[i] = wholeFileName(std::filesystem::path(keys[i]).filename().string());
    std::unordered_map<std::string, size_t> nameUse;
    // Counted again, because a whole file name can now equal a name from the first step.
    for (const std::string &name : names) ++nameUse[corvane::lowerAscii(name)];
    for (size_t i = 0; i < keys.size(); ++i)
        if (nameUse[corvane::lowerAscii(names[i])] > 1) names[i] += "-" + pathSuffix(keys[i]);
    // Two paths whose suffixes collide as well: numbered, in the given order.
    std::unordered_set<std::string> taken;
    for (std::string &name : names) {
        std::string base = name;
        // The first holder keeps the name and later ones get _2, _3; base is kept so the numbers
        // replace each other instead of piling up.
        for (int n = 2; !taken.insert(corvane::lowerAscii(name)).second; ++n) name = base + "_" + std::to_string(n);
    }

    std::vector<std::string> result;
    result.reserve(packagePaths.size());
    // Spreads the distinct names back over the input positions.
    for (size_t p : packageOf) result.push_back(names[p]);
    return result;
}

std::vector<std::string> uniqueFileStems(std::span<const std::string> names) {
    // Compared without case: exports often end up on such file systems.
    std::vector<std::string> stems;
    stems.reserve(names.size());
    std::unordered_set<std::string> taken;
    for (const std::string &name : names) {
        std::string base = safeFileName(name);
        std::string stem = base;
        // ["Wall", "wall", "Wall"] gives "Wall", "wall_2", "Wall_3" when safeFileName leaves them
        // unchanged.
        for (int n = 2; !taken.insert(corvane::lowerAscii(stem)).second; ++n) stem = base + "_" + std::to_string(n);
        stems.push_back(std::move(stem));
    }
    return stems;
}

// ---------------------------------------------------------------------------
// ExportPlan

ExportPlan::ExportPlan(std::string directory, ExportSettings settings, std::vector<std::string> packagePaths)
    : Directory(std::move(directory)), Settings(settings), PackagePaths(std::move(packagePaths)) {
    // Clamped once here, so writers can read the quality without checking it.
    Settings.quality = clampJpegQuality(Settings.quality);
    std::vector<std::string> names;
    if (Settings.folders == FolderRule::OnePerPackage) names = packageFolderNames(PackagePaths);
    for (size_t i = 0; i < PackagePaths.size(); ++i)
        Folders.push_back(names.empty() ? Directory : (std::filesystem::path(Directory) / names[i]).string());
}

ExportPlan::~ExportPlan() {
    // With no folder made, no file was written, so nothing needs flushing.
    if (!MadeFolders.empty()) corvane::flushFileSystem(MadeFolders.front());
}

std::string ExportPlan::stopReason() const {
    std::lock_guard<std::mutex> guard(Lock);
    return StopReason;
}

void ExportPlan::stop(const std::string &reason) {
    std::lock_guard<std::mutex> guard(Lock);
    // Later failures still cancel the plan but keep the first reason.
    if (StopReason.empty()) StopReason = reason;
    Cancelled = true;
}

std::string ExportPlan::fileStem(size_t package, ItemKind kind, size_t index,
                                 const std::function<std::vector<std::string>()> &names) {
    std::lock_guard<std::mutex> guard(Lock);
    auto found = Stems.find({package, kind});
    // names() runs only on the first request for a package and kind, under the lock; later calls
    // ignore their callback and reuse the stored list.
    if (found == Stems.end()) found = Stems.emplace(std::pair{package, kind}, uniqueFileStems(names())).first;
    return index < found->second.size() ? found->second[index] : std::string();
}

bool ExportPlan::makeFolder(const std::string &folder, std::string &reason) {
    std::lock_guard<std::mutex> guard(Lock);
    for (const std::string &made : MadeFolders)
        if (made == folder) return true;
    // Returns false with reason left empty, which writeFile reads as an ended export rather than a
    // new failure.
    if (Cancelled) return false; // a failed folder is reported once, by its first writer
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A file standing at the path becomes an error here, so no write is aimed into it.
    if (!ec && !std::filesystem::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        reason = "cannot create folder " + folder + ": " + ec.message();
        return false;
    }
    // Files an interrupted earlier export left half-written go first.
    corvane::removeStaleTemporaries(folder);
    MadeFolders.push_back(folder);
    return true;
}

std::string ExportPlan::claimFileName(size_t package, const std::string &folder, const std::string &stem,
                                      const std::string &ending) {
    std::lock_guard<std::mutex> guard(Lock);
    std::string name = stem;
    for (int n = 2;; ++n) {
        std::string path = (std::filesystem::path(folder) / (name + ending)).string();
        auto [it, added] = Claimed.emplace(corvane::lowerAscii(path), package);
        // The key is the lower-cased path; the package that holds it gets it back, so rewriting an
        // item replaces its own file. If package 0 holds /out/Wall.png, package 1's Wall gets
        // /out/Wall_2.png.
        if (added || it->second == package) return path;
        name = stem + "_" + std::to_string(n);
    }
}

ExportResult ExportPlan::writeFile(size_t package, const std::string &stem, const std::string &ending,
                                   std::span<const uint8_t> bytes) {
    ExportResult result;
    // Checked before any work; the status stays Skipped.
    if (Cancelled) {
        result.reason = "the export ended before this file";
        return result;
    }
    const std::string &folder = Folders.at(package);
    std::string reason;
    if (!makeFolder(folder, reason)) {
        // An empty reason means makeFolder refused because the plan was already cancelled.
        if (reason.empty()) {
            result.reason = "the export ended before this file";
            return result;
        }
        // Cancels the plan, so exportItems stops before the next item.
        stop(reason);
        result.status = ExportStatus::CannotWrite;
        result.reason = reason;
        return result;
    }
    result.file = claimFileName(package, folder, stem, ending);
    // Flush::Later leaves the flush to the destructor.
    if (!corvane::replaceFile(result.file, bytes, reason, corvane::Flush::Later, corvane::Sweep::None)) {
        stop(reason);
        result.status = ExportStatus::CannotWrite;
        result.reason = reason;
        return result;
    }
    result.status = ExportStatus::Written;
    return result;
}

ExportTally exportItems(ExportPlan &plan, std::span<const ExportItem> items,
                        const std::function<ExportResult(const ExportItem &item)> &write,
                        const ExportProgress &progress) {
    ExportTally tally;
    tally.planned = items.size();
    // packagesRead starts equal to packagesGiven, and nothing here lowers it.
    tally.packagesGiven = tally.packagesRead = plan.packageCount();
    for (size_t k = 0; k < items.size(); ++k) {
        // Checked before each item, so a cancel from a write or a progress callback stops the
        // loop: with 10 items and a cancel during the 4th, 6 are skipped.
        if (plan.cancelled()) {
            tally.skipped += items.size() - k;
            break;
        }
        const ExportResult result = write(items[k]);
        tally.count(result.status);
        // The progress callback is optional.
        if (progress) progress(items[k], result);
    }
    return tally;
}

} // namespace pkg
