#include "file_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "regular_file.h"

namespace pkg {

namespace {

constexpr size_t kStreamBufferSize = 64 * 1024;

} // namespace

bool TFileStreamUT::Open(const std::string &path, std::string &error) {
    Close();
    int fd = corvane::openRegularFile(path, error);
    if (fd < 0) return false;
    int64_t size = corvane::fileSize(fd);
    if (size < 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    Fd = fd;
    FileSize = uint64_t(size);
    End = FileSize;
    Pos = 0;
    BufferStart = 0;
    BufferLength = 0;
    return true;
}

void TFileStreamUT::OpenBytes(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    Close();
    Bytes = bytes ? std::move(bytes) : std::make_shared<const std::vector<uint8_t>>();
    FileSize = Bytes->size();
    End = FileSize;
}

void TFileStreamUT::Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
    Bytes.reset();
    FileSize = Pos = End = 0;
    BufferStart = 0;
    BufferLength = 0;
}

void TFileStreamUT::Seek(uint64_t position) {
    if (!IsOpen() || position > End) throw TReadErrorUT("seek past the end of the data");
    Pos = position;
}

void TFileStreamUT::Skip(uint64_t count) {
    if (count > Remaining()) throw TReadErrorUT("skip past the end of the data");
    Pos += count;
}

bool TFileStreamUT::ReadAt(uint64_t offset, void *target, size_t count) {
    auto *out = static_cast<uint8_t *>(target);
    if (Bytes) {
        if (offset > Bytes->size() || count > Bytes->size() - offset) return false;
        std::memcpy(out, Bytes->data() + offset, count);
        return true;
    }
    while (count > 0) {
        ssize_t n = ::pread(Fd, out, count, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += uint64_t(n);
        count -= size_t(n);
    }
    return true;
}

void TFileStreamUT::Fill() {
    if (Buffer.size() != kStreamBufferSize) Buffer.resize(kStreamBufferSize);
    BufferLength = 0;
    BufferStart = Pos;
    size_t want = size_t(std::min<uint64_t>(kStreamBufferSize, FileSize - Pos));
    if (!ReadAt(Pos, Buffer.data(), want)) throw TReadErrorUT("file shorter than expected");
    BufferLength = want;
}

void TFileStreamUT::Read(void *target, size_t count) {
    if (count == 0) return;
    if (!IsOpen() || count > Remaining()) throw TReadErrorUT("read past the end of the data");
    auto *out = static_cast<uint8_t *>(target);
    while (count > 0) {
        if (Pos >= BufferStart && Pos < BufferStart + BufferLength) {
            size_t offset = size_t(Pos - BufferStart);
            size_t n = std::min(count, BufferLength - offset);
            std::memcpy(out, Buffer.data() + offset, n);
            out += n;
            Pos += n;
            count -= n;
        } else if (count >= kStreamBufferSize) {
            // Large blocks (pixel data) go straight into the caller's memory.
            if (!ReadAt(Pos, out, count)) throw TReadErrorUT("file shorter than expected");
            Pos += count;
            return;
        } else {
            Fill();
            if (BufferLength == 0) throw TReadErrorUT("file shorter than expected");
        }
    }
}

uint8_t TFileStreamUT::Byte() {
    if (Pos >= BufferStart && Pos < BufferStart + BufferLength && Pos < End)
        return Buffer[size_t(Pos++ - BufferStart)];
    uint8_t b;
    Read(&b, 1);
    return b;
}

} // namespace pkg
