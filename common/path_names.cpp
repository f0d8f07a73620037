#include "path_names.h"

namespace corvane {

std::string baseName(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return std::string();
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

} // namespace corvane
