// Runs one of the project's programs as a user runs it from a shell, and
// keeps what it wrote to standard output and standard error apart.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testtools {

struct ToolRun {
    int Status = -1; // exit status; -1 when the program did not exit (a signal, or the time limit)
    std::string Out, Err;
};

// One word for the shell, whatever characters it holds.
inline std::string Quote(const std::string &s) {
    std::string quoted = "'";
    for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// arguments go to the program as the shell splits them; a redirection of
// standard output may follow them. environment holds assignments put before
// the command ("NAME=value "). A program that hangs (on a named pipe, say) is
// killed after a minute rather than hanging the test.
inline ToolRun RunTool(const std::string &program, const std::string &arguments, const std::string &environment = {}) {
    ToolRun run;
    char errPath[] = "/tmp/corvane_tool_err_XXXXXX";
    const int errFile = mkstemp(errPath);
    if (errFile < 0) return run;
    close(errFile);
    const std::string command =
        environment + "timeout -s KILL 60 " + Quote(program) + " " + arguments + " 2>" + Quote(errPath);
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Out.append(buffer, n);
        const int status = pclose(pipe);
        run.Status = WIFEXITED(status) && WEXITSTATUS(status) != 137 ? WEXITSTATUS(status) : -1;
    }
    std::ifstream err(errPath, std::ios::binary);
    run.Err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(errPath);
    return run;
}

} // namespace testtools
