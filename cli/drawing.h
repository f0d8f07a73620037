// Commands that draw run in the drawing module (corvane_drawing.so), a
// library beside the tool that brings Qt Gui and the map view's drawing.
// Every other command runs without loading it, so the tool starts with the
// C and C++ runtimes and the few libraries its file formats need.
//
// A drawing command is one entry of a command's subcommand table:
//
//     {"render", {}, nullptr, nullptr, drawing<"map_render">},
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

// The file name of the module and the prefix of its exported functions.
inline constexpr char kDrawingModule[] = "corvane_drawing.so";
inline constexpr char kDrawingSymbolPrefix[] = "corvane_drawing_";

// Loads the drawing module (once) and runs its entry `name` with args.
// Without the module the command fails (exit status 1) with the places
// looked in and the loader's reason.
int runDrawing(const char *name, const Args &args);

// Loads the drawing module (once) and answers its exported function `name`
// (without the prefix), or null with the whole message for standard error
// in error: the places looked in and the loader's reason, or the missing
// entry. For a command that does its own part in the tool.
void *drawingFunction(const char *name, std::string &error);

// A name as a template argument, so a table entry needs no function of its own.
template <std::size_t N>
struct EntryName {
    char text[N];
    constexpr EntryName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

template <EntryName name>
int drawing(const Args &args) {
    return runDrawing(name.text, args);
}

} // namespace cli
