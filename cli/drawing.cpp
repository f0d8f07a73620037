// Finding and loading the drawing module for the commands that draw.
#include "drawing.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "text_bytes.h"

namespace cli {
namespace {

using Entry = int (*)(int argc, const char *const *argv);

// The folder of the running tool, from the kernel (symbolic links resolved),
// so the module is found wherever the tool is started from.
std::string toolFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string exe(path, size_t(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Beside the tool (the build tree), then where an install puts it
// (PREFIX/bin/corvane and PREFIX/lib/corvane/drawing/).
std::vector<std::string> modulePlaces(const std::string &module) {
    const std::string folder = toolFolder();
    if (folder.empty()) return {};
    return {folder + "/" + module, folder + "/../" CORVANE_DRAWING_INSTALL_DIR "/" + module};
}

void *loadModule(const std::string &module, std::string &why) {
    struct Loaded {
        void *handle = nullptr;
        std::string failure;
    };
    static std::map<std::string, Loaded> loaded;
    Loaded &it = loaded[module];
    if (it.handle != nullptr || !it.failure.empty()) {
        why = it.failure;
        return it.handle;
    }
    for (const std::string &place : modulePlaces(module)) {
        if (::access(place.c_str(), F_OK) != 0) {
            it.failure += "\n  " + corvane::printableText(place) + ": not there";
            continue;
        }
        // Local: the module's symbols (Qt's among them) stay its own.
        it.handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (it.handle != nullptr) return it.handle;
        const char *reason = ::dlerror();
        it.failure += "\n  " + corvane::printableText(place) + ": " + (reason != nullptr ? reason : "cannot be loaded");
    }
    if (it.failure.empty()) it.failure = "\n  the tool's own folder is unknown";
    why = it.failure;
    return nullptr;
}

} // namespace

void *drawingFunction(const char *module, const char *name, std::string &error) {
    std::string why;
    void *handle = loadModule(module, why);
    if (handle == nullptr) {
        error = std::string("corvane: cannot draw: the drawing module ") + module + " was not loaded:" + why;
        return nullptr;
    }
    const std::string symbol = std::string(kDrawingSymbolPrefix) + name;
    void *function = ::dlsym(handle, symbol.c_str());
    if (function == nullptr)
        error = "corvane: cannot draw: the drawing module has no " + symbol + " (built from other sources?)";
    return function;
}

int runDrawing(const char *module, const char *name, const Args &args) {
    std::string error;
    auto entry = reinterpret_cast<Entry>(drawingFunction(module, name, error));
    if (entry == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitFailed;
    }
    std::vector<const char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return entry(int(args.size()), argv.data());
}

} // namespace cli
