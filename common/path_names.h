// The parts of a path as the rest of Corvane names them, by the last '/':
// the folder a file lies in and the file's own name.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// "Foo.utx" of "/maps/Foo.utx"; the whole path when it has no '/'.
std::string baseName(std::string_view path);

// "/maps" of "/maps/Foo.utx"; "/" for "/Foo.utx"; "" for a bare name.
std::string folderOf(std::string_view path);

} // namespace corvane
