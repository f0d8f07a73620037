// Scopes the browser's commands run in: status and progress texts in the
// host, the wait cursor, and the error that ends a command.
#ifndef CORVANE_BROWSER_COMMAND_SCOPES_H
#define CORVANE_BROWSER_COMMAND_SCOPES_H

#include "plugin_channel.h"

#include <QApplication>

#include <stdexcept>
#include <string>

// Status and progress texts in the host while long work runs; cleared at
// the end however the work ends.
class TProgressScope {
public:
    explicit TProgressScope(const std::string &status) { corvane::plugin::status(status); }
    ~TProgressScope() {
        corvane::plugin::progress("");
        corvane::plugin::status("");
    }
    TProgressScope(const TProgressScope &) = delete;
    TProgressScope &operator=(const TProgressScope &) = delete;
    void Step(const char *verb, int done, int total) {
        corvane::plugin::progress(std::string(verb) + " " + std::to_string(done) + " of " + std::to_string(total));
    }
};

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Raised inside a command to end it; the command's runner logs it.
class TCommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

#endif
