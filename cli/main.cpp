// corvane: batch work on T3D documents and engine packages from the shell.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "command.h"

namespace cli {
namespace {

std::map<std::string, Command> &Commands() {
    static std::map<std::string, Command> commands;
    return commands;
}

void PrintHelp(std::FILE *out) {
    std::fprintf(out, "usage: corvane COMMAND ...\n\nCommands:\n");
    for (const auto &[name, command] : Commands()) std::fprintf(out, "  %-6s %s\n", name.c_str(), command.summary);
    std::fprintf(out, "\nRun 'corvane COMMAND --help' for the details of one command.\n");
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

} // namespace cli

int main(int argc, char **argv) {
    if (argc < 2) return cli::UsageError("no command given", "");
    std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        cli::PrintHelp(stdout);
        return cli::kExitOk;
    }
    auto found = cli::Commands().find(first);
    if (found == cli::Commands().end()) return cli::UsageError("unknown command '" + first + "'", "");
    cli::Args args(argv + 2, argv + argc);
    return found->second.run(args, argv[0]);
}
