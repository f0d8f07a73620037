// corvane pkg: what its subcommands share (cmd_pkg.cpp lists, cmd_pkg_export.cpp writes).
#pragma once

#include <string>

#include "options.h"

namespace pkg {
class TPackageUT;
}

namespace cli {

// "corvane: cannot read FILE: REASON": the one wording for a package that
// cannot be read, in every pkg subcommand.
void reportUnreadable(const std::string &file, const pkg::TPackageUT &package);
std::string unreadableReason(const pkg::TPackageUT &package);

// pkg export: textures, sounds (--sounds) or both (--all).
int ExportPackages(const ParsedOptions &options);

// pkg rewrite, create, add, remove, rename (cmd_pkg_write.cpp).
extern const char kRewriteHelp[], kCreateHelp[], kAddHelp[], kRemoveHelp[], kRenameHelp[];
int RewritePackage(const ParsedOptions &options);
int CreatePackage(const ParsedOptions &options);
int AddToPackage(const ParsedOptions &options);
int RemoveFromPackage(const ParsedOptions &options);
int RenameInPackage(const ParsedOptions &options);

} // namespace cli
