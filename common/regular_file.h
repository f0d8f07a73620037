// Opening a file for reading without ever blocking on a special file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// Opens path for reading and answers its descriptor, or -1 with error set to
// the system's reason ("No such file or directory", ...) or to
// "not a regular file" for folders, named pipes, devices and sockets. The
// file is opened without blocking and checked before anything is read, so a
// named pipe nobody writes to is refused at once instead of hanging the
// caller. The descriptor is blocking again when answered; the caller closes it.
int openRegularFile(const std::string &path, std::string &error);

// The same check for a path that is only to be examined: true for an
// existing regular file (a symbolic link to one counts), never opening it.
bool isRegularFile(const std::string &path);

// The size of an open file, or -1.
int64_t fileSize(int fd);

// The whole of a regular file, opened as openRegularFile opens it: false with
// error set to the system's reason (or "not a regular file") otherwise.
bool readRegularFile(const std::string &path, std::vector<uint8_t> &bytes, std::string &error);

} // namespace corvane
