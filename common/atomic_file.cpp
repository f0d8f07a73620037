#include "atomic_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_names.h"

namespace corvane {
namespace {

// Where the bytes really go: through a symbolic link to the file it names.
std::string resolveTarget(const std::string &path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    }
    return path;
}

mode_t modeForNewFile() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string reason(const std::string &what, const std::string &path, int code) {
    return what + " " + path + ": " + std::strerror(code);
}

// The temporary files: ".<name>" + kTempMark + six characters of mkstemp.
constexpr char kTempMark[] = ".corvane-";
constexpr size_t kTempMarkLength = sizeof kTempMark - 1;
// Room for the mark and a long name within the usual 255-byte limit.
constexpr size_t kTempNameBytes = 200;

bool isTemporaryName(const char *name) {
    const size_t length = std::strlen(name);
    if (length < 1 + kTempMarkLength + 6 || name[0] != '.') return false;
    const char *mark = name + length - 6 - kTempMarkLength;
    if (std::memcmp(mark, kTempMark, kTempMarkLength) != 0) return false;
    for (const char *c = name + length - 6; *c != '\0'; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))) return false;
    return true;
}

// The temporary files being written now, for the signal handler: fixed
// slots it may read without locks or allocation. A slot is free (0), being
// filled (1) or names a file (2).
constexpr int kSlots = 64;
char SlotPath[kSlots][PATH_MAX];
std::atomic<int> SlotState[kSlots];

int claimSlot(const std::string &path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int free = 0;
        if (!SlotState[i].compare_exchange_strong(free, 1)) continue;
        std::memcpy(SlotPath[i], path.c_str(), path.size() + 1);
        SlotState[i].store(2);
        return i;
    }
    return -1; // more writers than slots: a later sweep removes what an interrupt leaves
}

void releaseSlot(int slot) {
    if (slot >= 0) SlotState[slot].store(0);
}

// Only async-signal-safe calls from here on.
void onTerminatingSignal(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (SlotState[i].load() == 2) ::unlink(SlotPath[i]);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// The temporary file of one write: created locked, registered for the
// signal handler, removed unless renamed into place.
class Temporary {
public:
    explicit Temporary(const std::string &target) {
        const std::string folder = folderOf(target);
        std::string name = baseName(target);
        if (name.size() > kTempNameBytes) name.resize(kTempNameBytes);
        Path = (folder.empty() ? std::string("./") : folder == "/" ? folder : folder + "/") + "." + name + kTempMark + "XXXXXX";
        Fd = ::mkstemp(Path.data());
        if (Fd < 0) return;
        ::flock(Fd, LOCK_EX); // a new file: nobody else holds it
        Slot = claimSlot(Path);
    }
    ~Temporary() {
        if (Fd >= 0 && !Renamed) ::unlink(Path.c_str());
        releaseSlot(Slot);
        if (Fd >= 0) ::close(Fd); // the lock goes with the last descriptor
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    int fd() const { return Fd; }
    const std::string &path() const { return Path; }
    void renamed() { Renamed = true; }

private:
    std::string Path;
    int Fd = -1;
    int Slot = -1;
    bool Renamed = false;
};

} // namespace

bool replaceFile(const std::string &targetName, const std::function<bool(std::FILE *)> &write, std::string &error,
                 Flush flush, Sweep sweep) {
    const std::string target = resolveTarget(targetName);

    mode_t mode = modeForNewFile();
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            error = "cannot replace " + target + ": not a regular file";
            return false;
        }
        // The rename below would replace a file the user made read-only;
        // ask first what a plain write would be told. The superuser may
        // write anything, yet a file without any write bit was made
        // read-only on purpose, and is kept for root too.
        const bool writable = ::geteuid() == 0 ? (st.st_mode & 0222) != 0 : ::access(target.c_str(), W_OK) == 0;
        if (!writable) {
            error = reason("cannot write", target, EACCES);
            return false;
        }
        mode = st.st_mode & 07777;
    }

    if (sweep == Sweep::Folder) removeStaleTemporaries(folderOf(target).empty() ? "." : folderOf(target));
    Temporary temp(target);
    if (temp.fd() < 0) {
        error = reason("cannot create a file beside", target, errno);
        return false;
    }
    ::fchmod(temp.fd(), mode);
    // The stream gets a descriptor of its own: closing it keeps the lock.
    const int streamFd = ::dup(temp.fd());
    std::FILE *file = streamFd < 0 ? nullptr : ::fdopen(streamFd, "wb");
    if (file == nullptr) {
        error = reason("cannot write", target, errno);
        if (streamFd >= 0) ::close(streamFd);
        return false;
    }
    errno = 0;
    bool ok = write(file);
    int code = errno;
    if (ok && (std::fflush(file) != 0 || (flush == Flush::EachFile && ::fsync(::fileno(file)) != 0))) {
        ok = false;
        code = errno;
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        error = reason("cannot write", target, code != 0 ? code : EIO);
        return false;
    }
    if (std::rename(temp.path().c_str(), target.c_str()) != 0) {
        error = reason("cannot replace", target, errno);
        return false;
    }
    temp.renamed();
    return true;
}

bool replaceFile(const std::string &target, std::span<const uint8_t> bytes, std::string &error, Flush flush,
                 Sweep sweep) {
    return replaceFile(
        target, [&](std::FILE *file) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); }, error,
        flush, sweep);
}

void removeStaleTemporaries(const std::string &folder) {
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const struct dirent *entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // A writer that still lives holds its lock; only a regular file of ours is removed.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

void removeTemporariesOnSignals() {
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    ::sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void flushFileSystem(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

} // namespace corvane
