// Running the corvane tool as the user runs it, from a shell command line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "image_readers.h"
#include "test_support.h"

namespace pkgtest {

struct TRun {
    int Status = -1; // exit status; -1 when the tool did not exit (a signal)
    std::string Out, Err;
};

inline std::string Quote(const std::string &s) { return "'" + s + "'"; }

// arguments go to the tool as a shell would split them; a redirection of
// standard output may follow them.
inline TRun Corvane(const std::string &arguments) {
    TTempDir scratch;
    // A tool that hangs (on a named pipe, say) is ended rather than the test.
    std::string command = "timeout -s KILL 60 " + Quote(CORVANE_TOOL) + " " + arguments + " 2>" + Quote(scratch.File("err"));
    TRun run;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Out.append(buffer, n);
    int status = pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes err = ReadFileBytes(scratch.File("err"));
    run.Err.assign(err.begin(), err.end());
    return run;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

} // namespace pkgtest
