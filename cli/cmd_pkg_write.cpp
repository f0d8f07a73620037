// corvane pkg rewrite, create, add, remove, rename: packages written through
// the package writer (packages/package_file.h), each through the atomic
// replace so that an existing package is never left half-written.
#include <cstdio>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "cmd_pkg.h"
#include "command.h"
#include "options.h"
#include "package_file.h"
#include "text_bytes.h"

namespace cli {

namespace {

bool writePackage(const std::string &target, const pkg::PackageFile &package, std::string &error) {
    std::vector<uint8_t> bytes = pkg::writePackageFile(package);
    return corvane::replaceFile(target, bytes, error);
}

} // namespace

const char kRewriteHelp[] =
    "usage: corvane pkg rewrite -o OUT [--] PACKAGE\n"
    "\n"
    "Reads a first-generation package (version 61 to 69) whole into the package\n"
    "writer and writes it to OUT with no change: the written file is identical\n"
    "to the package read. Exit status 1 when the package cannot be read or OUT\n"
    "cannot be written.\n";

int RewritePackage(const ParsedOptions &options) {
    const std::string *out = options.last("-o");
    if (out == nullptr) return UsageError("pkg rewrite needs -o OUT", "pkg rewrite");
    if (options.operands.size() != 1) return UsageError("pkg rewrite takes one PACKAGE", "pkg rewrite");
    const std::string &file = options.operands[0];
    pkg::PackageFile package;
    std::string error;
    if (!pkg::loadPackageFile(file, package, error)) {
        printError("cannot read " + corvane::printableText(file) + ": " + error);
        return kExitFailed;
    }
    if (!writePackage(*out, package, error)) {
        printError(error);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace cli
