// The texts of game files are 8-bit bytes with no recorded encoding: names in
// packages, values in T3D files, lines in the log. Newer tools wrote UTF-8,
// the engine's own tools Latin-1 (the 0xB4 of "Couldn´t"). One rule turns
// them into readable text everywhere: UTF-8 where the bytes are valid UTF-8,
// Latin-1 otherwise.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). Plain ASCII is valid.
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text by the rule above: for the screen, for file names
// and for JSON alike.
std::string bytesToUtf8(std::string_view bytes);

// Text from a file for a terminal, by the rule above, with every control
// character but line ends and tabs written as "\x1b" (C1 controls as
// "\u009b"): a file's text cannot retitle or clear the terminal.
std::string printableText(std::string_view bytes);

// Case folding of names (packages, textures, options, file endings): the
// engine and its file systems compare names without regard to ASCII case;
// bytes outside A-Z are kept as they are.
char lowerAscii(char c);
std::string lowerAscii(std::string_view text);
bool sameWithoutCase(std::string_view a, std::string_view b);

} // namespace corvane
