// Commands that draw run in a drawing module, a library beside the tool that
// brings one of the map view's drawings and its libraries:
//   corvane_drawing.so    the 2D views (mapdraw, Qt Gui): `t3d render`
//   corvane_drawing3d.so  the 3D view (render3d, OpenGL through EGL, no Qt):
//                         `map render`
// Every other command runs without loading one, so the tool starts with the
// C and C++ runtimes and the few libraries its file formats need; and each
// drawing waits only for its own libraries to load.
//
// A command drawn wholly in a module is one call in the tool,
//
//     if (verb == "render") return runDrawing(kDrawing3dModule, "map_render", rest);
//
// and one function in the module, exported with CORVANE_DRAWING_ENTRY
// (drawing/drawing_entry.h) under the same name, which reads the
// subcommand's arguments (those after "render") and prints its own help and
// usage errors, as any other command does. A command that does part of its
// work in the tool (`t3d render`, map_picture.h) asks drawingFunction for
// the module's function and calls it with its own request.
#pragma once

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

} // namespace cli
