// The corvane tool's subcommands register themselves here, one file each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

struct Command {
    const char *name;    // first word after "corvane"
    const char *summary; // one line for the tool's help
    int (*run)(const Args &args, const char *program);
};

// Adds a command to the tool; called from a static object in each command's file.
bool Register(const Command &command);

// Exit codes shared by every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// "1 texture", "2 textures": counts in messages.
inline std::string Count(size_t n, const char *singular, const char *plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// Prints "corvane: <message>" and a hint to standard error; answers kExitUsage.
int UsageError(const std::string &message, const std::string &helpTopic);

// Every write to standard output goes through here: false when the text
// could not be written (a full disk, a closed pipe); the tool then ends
// with exit status 1 and the system's reason on standard error, even when
// the command itself succeeded.
bool printOut(std::string_view text);

// "corvane: <message>" on standard error.
void printError(const std::string &message);

// Flushes standard output when the tool ends; false, with the reason on
// standard error, when anything written to it was lost.
bool finishOutput();

} // namespace cli
