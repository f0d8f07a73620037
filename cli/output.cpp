// Standard output and the usage message, shared by the tool and its drawing
// module.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"

namespace cli {
namespace {
// The first failed write to standard output, as errno said it.
int OutputError = 0;
} // namespace

int UsageError(const std::string &message, const std::string &helpTopic) {
    std::string hint = helpTopic.empty() ? "corvane --help" : "corvane " + helpTopic + " --help";
    std::fprintf(stderr, "corvane: %s (see '%s')\n", message.c_str(), hint.c_str());
    return kExitUsage;
}

bool printOut(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
    if (OutputError == 0) OutputError = errno != 0 ? errno : EIO;
    return false;
}

void printError(const std::string &message) { std::fprintf(stderr, "corvane: %s\n", message.c_str()); }

bool finishOutput() {
    if (std::fflush(stdout) != 0 && OutputError == 0) OutputError = errno != 0 ? errno : EIO;
    if (std::ferror(stdout) && OutputError == 0) OutputError = EIO;
    if (OutputError == 0) return true;
    std::fprintf(stderr, "corvane: cannot write standard output: %s\n", std::strerror(OutputError));
    return false;
}

} // namespace cli
