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
    if (!cli::finishOutput()) return status == cli::kExitOk ? cli::kExitFailed : status;
    return status;
}
