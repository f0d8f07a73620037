// Running the corvane tool as the user runs it, from a shell command line.
#pragma once

#include <string>
#include <vector>

#include "image_readers.h"
#include "test_support.h"
#include "tool_run.h"

namespace pkgtest {

using TRun = testtools::ToolRun;
using testtools::Quote;

// arguments go to the tool as a shell would split them; a redirection of
// standard output may follow them.
inline TRun Corvane(const std::string &arguments) { return testtools::RunTool(CORVANE_TOOL, arguments); }

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

} // namespace pkgtest
