// The one option parser of the corvane tool: every command reads its
// arguments through it, so all of them treat options alike.
//
// - An option is one of the names the command lists ("-o", "--format"); one
//   that takes a value takes the next argument, or for a long option also
//   "--name=value".
// - Any other argument that starts with "-" is an unknown option, and a lone
//   "-" is refused too (the tool reads no standard input): both are usage
//   errors.
// - "--" ends the options: every argument after it is an operand.
// - "--help" and "-h" are options of every command and subcommand: with
//   them the command prints its help, whatever else was given.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "command.h"

namespace cli {

struct OptionSpec {
    const char *name;      // "-o", "--format"
    const char *valueName; // "DIR" when the option takes a value, null for a flag
};

struct ParsedOptions {
    struct Entry {
        std::string name;
        std::string value; // empty for a flag
    };
    std::vector<Entry> options;        // in the order given
    std::vector<std::string> operands; // arguments that are not options, in order
    size_t firstOperand = 0; // with stopAtOperand: index in args of the first operand

    bool has(const std::string &name) const;
    // The value of the last occurrence, or null when the option was not given.
    const std::string *last(const std::string &name) const;
    // The values of every occurrence, in order.
    std::vector<std::string> all(const std::string &name) const;
};

// Parses args against the options a command accepts. With stopAtOperand the
// parse ends at the first operand (a command word): the rest of args is left
// for that command. False with a one-line message in error on a usage error.
bool parseOptions(const Args &args, std::span<const OptionSpec> specs, ParsedOptions &out, std::string &error,
                  bool stopAtOperand = false);

// One subcommand of a command ("t3d check", "pkg export"): its options (the
// help options are added), its help text and its work. A subcommand that
// reads its own arguments gives runArgs instead of options and run.
struct Subcommand {
    const char *name;
    std::span<const OptionSpec> options;
    const char *help;
    int (*run)(const ParsedOptions &options);
    int (*runArgs)(const Args &args) = nullptr;
};

// The one dispatcher of the commands that have subcommands: the command's
// help (topic, help), then the subcommand named by the first operand, its
// options parsed, its help on --help, else its work.
int runSubcommands(const Args &args, const std::string &topic, const char *help,
                   std::span<const Subcommand> subcommands);

} // namespace cli
