#include "spare_core.h"

#include <charconv>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace corvane {

unsigned spareCoresIn(std::string_view loadavg, unsigned cores) {
    if (cores < 2) return 0;
    const unsigned allButOne = cores - 1;
    // "0.52 0.58 0.59 2/345 12345": the fourth field's first number.
    size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = loadavg.find(' ', at);
        if (at == std::string_view::npos) return allButOne;
        ++at;
    }
    unsigned running = 0;
    const char *first = loadavg.data() + at, *last = loadavg.data() + loadavg.size();
    const auto [end, ec] = std::from_chars(first, last, running);
    if (ec != std::errc() || end == last || *end != '/' || running == 0) return allButOne;
    return running < cores ? cores - running : 0;
}

unsigned spareCores() {
    const unsigned cores = std::thread::hardware_concurrency();
    char text[128];
    ssize_t n = -1;
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        n = ::read(fd, text, sizeof text);
        ::close(fd);
    }
    return spareCoresIn(n > 0 ? std::string_view(text, size_t(n)) : std::string_view(), cores);
}

} // namespace corvane
