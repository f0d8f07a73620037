#include "options.h"

#include <cstring>

namespace cli {

bool ParsedOptions::has(const std::string &name) const { return last(name) != nullptr; }

const std::string *ParsedOptions::last(const std::string &name) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->name == name) return &it->value;
    return nullptr;
}

std::vector<std::string> ParsedOptions::all(const std::string &name) const {
    std::vector<std::string> values;
    for (const Entry &e : options)
        if (e.name == name) values.push_back(e.value);
    return values;
}

namespace {

constexpr OptionSpec kHelpOptions[] = {{"--help", nullptr}, {"-h", nullptr}};

const OptionSpec *findSpec(std::span<const OptionSpec> specs, const std::string &name) {
    for (const OptionSpec &spec : specs)
        if (name == spec.name) return &spec;
    for (const OptionSpec &spec : kHelpOptions)
        if (name == spec.name) return &spec;
    return nullptr;
}

bool wantsHelp(const ParsedOptions &options) { return options.has("--help") || options.has("-h"); }

} // namespace

// args    := { option | operand } [ "--" { operand } ]
// option  := flag | valued VALUE | "--" long-name "=" VALUE
// operand := any argument not starting with "-"
bool parseOptions(const Args &args, std::span<const OptionSpec> specs, ParsedOptions &out, std::string &error,
                  bool stopAtOperand) {
    out = ParsedOptions();
    out.firstOperand = args.size();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--") {
            if (stopAtOperand) {
                out.firstOperand = i + 1;
                return true;
            }
            out.operands.insert(out.operands.end(), args.begin() + long(i) + 1, args.end());
            return true;
        }
        if (a == "-") {
            error = "'-' is not accepted: corvane reads no standard input, name a file";
            return false;
        }
        if (a[0] != '-') {
            if (stopAtOperand) {
                out.firstOperand = i;
                return true;
            }
            out.operands.push_back(a);
            continue;
        }
        std::string name = a, value;
        bool inlineValue = false;
        if (a.rfind("--", 0) == 0) {
            size_t equals = a.find('=');
            if (equals != std::string::npos) {
                name = a.substr(0, equals);
                value = a.substr(equals + 1);
                inlineValue = true;
            }
        }
        const OptionSpec *spec = findSpec(specs, name);
        if (spec == nullptr) {
            error = "unknown option '" + name + "'";
            return false;
        }
        if (spec->valueName == nullptr) {
            if (inlineValue) {
                error = name + " takes no value";
                return false;
            }
        } else if (!inlineValue) {
            if (i + 1 == args.size()) {
                error = name + " needs a value (" + spec->valueName + ")";
                return false;
            }
            value = args[++i];
        }
        out.options.push_back({name, value});
    }
    return true;
}

int runSubcommands(const Args &args, const std::string &topic, const char *help,
                   std::span<const Subcommand> subcommands) {
    ParsedOptions parsed;
    std::string error;
    if (!parseOptions(args, {}, parsed, error, true)) return UsageError(error, topic);
    if (wantsHelp(parsed)) return printOut(help) ? kExitOk : kExitFailed;
    if (parsed.firstOperand >= args.size()) return UsageError(topic + " needs a subcommand", topic);
    const std::string &verb = args[parsed.firstOperand];
    const Args rest(args.begin() + long(parsed.firstOperand) + 1, args.end());
    for (const Subcommand &sub : subcommands) {
        if (verb != sub.name) continue;
        if (sub.runArgs != nullptr) return sub.runArgs(rest);
        const std::string subTopic = topic + " " + sub.name;
        if (!parseOptions(rest, sub.options, parsed, error)) return UsageError(error, subTopic);
        if (wantsHelp(parsed)) return printOut(sub.help) ? kExitOk : kExitFailed;
        return sub.run(parsed);
    }
    return UsageError("unknown " + topic + " subcommand '" + verb + "'", topic);
}

} // namespace cli
