#include "version.h"

#ifndef CORVANE_VERSION
#error "CORVANE_VERSION comes from the project's version in CMake"
#endif

namespace corvane {

const char *versionText() { return CORVANE_VERSION; }

} // namespace corvane
