// corvane: batch work on T3D documents and engine packages from the shell.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "atomic_file.h"
#include "command.h"
#include "options.h"
#include "version.h"

namespace cli {
namespace {

std::map<std::string, Command> &Commands() {
    static std::map<std::string, Command> commands;
    return commands;
}

bool PrintHelp() {
    std::string text = "usage: corvane [--help | --version] COMMAND ...\n\nCommands:\n";
    for (const auto &[name, command] : Commands()) {
        char line[256];
        std::snprintf(line, sizeof line, "  %-6s %s\n", name.c_str(), command.summary);
        text += line;
    }
    text += "\nRun 'corvane COMMAND --help' for the details of one command.\n";
    return printOut(text);
}

constexpr OptionSpec kToolOptions[] = {{"--version", nullptr}};

// The first failed write to standard output, as errno said it.
int OutputError = 0;

// Flushes standard output; false, with the reason on standard error, when
// anything written to it was lost.
bool FinishOutput() {
    if (std::fflush(stdout) != 0 && OutputError == 0) OutputError = errno != 0 ? errno : EIO;
    if (std::ferror(stdout) && OutputError == 0) OutputError = EIO;
    if (OutputError == 0) return true;
    std::fprintf(stderr, "corvane: cannot write standard output: %s\n", std::strerror(OutputError));
    return false;
}

int Run(int argc, char **argv) {
    Args args(argv + 1, argv + argc);
    ParsedOptions options;
    std::string error;
    if (!parseOptions(args, kToolOptions, options, error, true)) return UsageError(error, "");
    if (options.has("--version")) return printOut(std::string("corvane ") + corvane::versionText() + "\n") ? kExitOk : kExitFailed;
    if (options.has("--help") || options.has("-h") || (options.firstOperand < args.size() && args[options.firstOperand] == "help"))
        return PrintHelp() ? kExitOk : kExitFailed;
    if (options.firstOperand >= args.size()) return UsageError("no command given", "");
    const std::string &name = args[options.firstOperand];
    auto found = Commands().find(name);
    if (found == Commands().end()) return UsageError("unknown command '" + name + "'", "");
    Args rest(args.begin() + long(options.firstOperand) + 1, args.end());
    return found->second.run(rest, argv[0]);
}

} // namespace

bool Register(const Command &command) {
    Commands()[command.name] = command;
    return true;
}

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

} // namespace cli

int main(int argc, char **argv) {
    // A standard stream the caller closed stays taken, by /dev/null opened
    // for reading: writes to it fail (and are reported), and no file the
    // tool opens can take its number and receive its output.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (taken >= 0 && taken != fd) {
                ::dup2(taken, fd);
                ::close(taken);
            }
        }
    // Files being written when an interrupt ends the tool are removed
    // (common/atomic_file.h).
    corvane::removeTemporariesOnSignals();
    const int status = cli::Run(argc, argv);
    if (!cli::FinishOutput()) return status == cli::kExitOk ? cli::kExitFailed : status;
    return status;
}
