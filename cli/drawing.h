// Commands that draw run in a drawing module, a library beside the tool that
// brings one of the map view's drawings and its libraries:
//   corvane_drawing.so    the 2D views (mapdraw, Qt Gui): `t3d render`
//   corvane_drawing3d.so  the 3D view (render3d, OpenGL through EGL, no Qt):
//                         `map render`
// Every other command runs without loading one, so the tool starts with the
// C and C++ runtimes and the few libraries its file formats need; and each
// drawing waits only for its own libraries to load.
//
// A drawing command is one entry of a command's subcommand table:
//
//     {"render", {}, nullptr, nullptr, drawing<kDrawing3dModule, "map_render">},
//
// and one function in the module, exported with CORVANE_DRAWING_ENTRY
// (drawing/drawing_entry.h) under the same name. The module's function
// reads the subcommand's arguments (those after "render") and prints its
// own help and usage errors, as any other command does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "command.h"

namespace cli {

// The modules' file names and the prefix of their exported functions.
inline constexpr char kDrawingModule[] = "corvane_drawing.so";
inline constexpr char kDrawing3dModule[] = "corvane_drawing3d.so";
inline constexpr char kDrawingSymbolPrefix[] = "corvane_drawing_";

// Loads module (once) and runs its entry `name` with args. Without the
// module the command fails (exit status 1) with the places looked in and
// the loader's reason.
int runDrawing(const char *module, const char *name, const Args &args);

// Loads module (once) and answers its exported function `name` (without the
// prefix), or null with the whole message for standard error in error: the
// places looked in and the loader's reason, or the missing entry. For a
// command that does its own part in the tool.
void *drawingFunction(const char *module, const char *name, std::string &error);

// A name as a template argument, so a table entry needs no function of its own.
template <std::size_t N>
struct EntryName {
    char text[N];
    constexpr EntryName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

template <const char *module, EntryName name>
int drawing(const Args &args) {
    return runDrawing(module, name.text, args);
}

} // namespace cli
