// Replacing a file so that nobody ever sees a half-written one and nothing the
// user has is lost: the text goes to a temporary file beside the target,
// which is flushed to the disk and renamed over the target only when complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

namespace corvane {

// How far a replaced file is on the disk when replaceFile answers.
enum class Flush {
    // Flushed to the disk before it is renamed over the target: a crash
    // leaves the old file or the new one. For documents.
    EachFile,
    // Renamed without waiting for the disk; the caller flushes the whole
    // batch once with flushFileSystem when it is done. For exports that
    // write hundreds of files a command, which a flush each would slow to
    // the disk's pace.
    Later,
};

// Whether replaceFile first removes the stale temporary files of earlier
// writes that were interrupted (see removeStaleTemporaries).
enum class Sweep {
    Folder, // sweep the target's folder first
    None,   // the caller swept the folder already (an export sweeps each folder once)
};

// Writes the target through write(), which answers false when it failed.
// - A symbolic link is followed: the file it points to is replaced, the link stays.
// - An existing target keeps its permission bits; a new one gets 0666 less the umask.
// - An existing target the user may not write (read-only, or a folder) is
//   refused and left untouched (for the superuser too, when no write bit is
//   set), as is anything that is not a regular file.
// - On failure nothing is left behind and error holds the reason, naming the file.
// - The temporary file is ".<name>.corvane-XXXXXX" beside the target, locked
//   while it is written; an interrupt (removeTemporariesOnSignals) or a
//   later write into the same folder removes it when its writer is gone.
bool replaceFile(const std::string &target, const std::function<bool(std::FILE *)> &write, std::string &error,
                 Flush flush = Flush::EachFile, Sweep sweep = Sweep::Folder);

// The same for bytes already in memory.
bool replaceFile(const std::string &target, std::span<const uint8_t> bytes, std::string &error,
                 Flush flush = Flush::EachFile, Sweep sweep = Sweep::Folder);

// Removes the temporary files replaceFile left in folder when a write was
// ended from outside (a kill, a power cut): those of its own pattern that no
// living writer holds locked. Nothing else is touched.
void removeStaleTemporaries(const std::string &folder);

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the
// temporary files being written at that moment, then end the process as the
// signal would have. For programs (the corvane tool); call once at start.
void removeTemporariesOnSignals();

// Flushes everything written to the file system that holds path to the disk.
void flushFileSystem(const std::string &path);

} // namespace corvane
