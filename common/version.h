// The version of Corvane, as the build names it (the project's version in
// CMake): the tool, the host and its About box all show this one text.
#pragma once

namespace corvane {

const char *versionText();

} // namespace corvane
