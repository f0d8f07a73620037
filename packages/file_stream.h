// The read-only file a package is read through: its own buffer, reads and
// seeks checked against the end of the data, and an open that never blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pkg {

// Thrown by the stream when a read would pass the end of the file or the
// current read limit; the package's stages catch it and answer false.
class TReadErrorUT : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read-only file with its own buffer. Reads and seeks past Limit() (the file
// size unless narrowed) throw TReadErrorUT and move nothing.
class TFileStreamUT {
public:
    TFileStreamUT() = default;
    TFileStreamUT(const TFileStreamUT &) = delete;
    TFileStreamUT &operator=(const TFileStreamUT &) = delete;
    ~TFileStreamUT() { Close(); }

    // Opens a regular file; anything else (a folder, a named pipe, a device)
    // is refused at once without blocking. False with error set to the
    // system's reason, or "not a regular file".
    bool Open(const std::string &path, std::string &error);
    // Reads bytes held in memory instead of a file (a package being edited);
    // the stream shares them, so they stay while it is open.
    void OpenBytes(std::shared_ptr<const std::vector<uint8_t>> bytes);
    void Close();
    bool IsOpen() const { return Fd >= 0 || Bytes != nullptr; }

    uint64_t Size() const { return FileSize; }
    uint64_t Position() const { return Pos; }
    uint64_t Limit() const { return End; }
    uint64_t Remaining() const { return End - Pos; }
    // Narrows reading to [.., limit) (never past the file's end); ClearLimit widens it again.
    void SetLimit(uint64_t limit) { End = limit < FileSize ? limit : FileSize; }
    void ClearLimit() { End = FileSize; }

    void Seek(uint64_t position);
    void Skip(uint64_t count);
    void Read(void *target, size_t count);
    uint8_t Byte();

private:
    void Fill();
    // Reads exactly count bytes at offset; false at an early end of the file.
    bool ReadAt(uint64_t offset, void *target, size_t count);

    int Fd = -1;
    std::shared_ptr<const std::vector<uint8_t>> Bytes; // set instead of Fd for OpenBytes
    uint64_t FileSize = 0;
    uint64_t Pos = 0;
    uint64_t End = 0;
    std::vector<uint8_t> Buffer;
    uint64_t BufferStart = 0;
    size_t BufferLength = 0;
};

} // namespace pkg
