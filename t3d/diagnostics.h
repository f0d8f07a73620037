// The results of a parse: every diagnostic with its place in the text, the
// counts, and the texts the host's log and the command-line tool show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace t3d {

// Receives progress texts of a parse or a save ("16384 of 52000 bytes read",
// "1024 nodes processed").
using ProgressFn = std::function<void(const std::string &text)>;

struct TDiagnostic {
    uint8_t Severity = 0;   // svParseError ... svScanWarning
    uint8_t Warning = 0;    // what a warning is about (WarningCode); wcNone for errors
    std::string Message;    // the message alone, e.g. "\"Begin\" expected"
    std::string ScanString; // the text of the token read last
    int64_t Line = 0;       // as "in line N" counts: the first line is 0
    size_t Column = 1;      // byte column in that line, the first byte is column 1
    std::string SourceLine; // that line of the text (a window around the column when it is long)
    size_t CaretAt = 0;     // byte index in SourceLine that the column points at
    int64_t BeginLine = -1; // a block left unclosed: the line of its Begin
    std::string BeginType;  // ... and its type word
};

struct TParserStats {
    uint32_t LoadTime = 0;  // ms spent opening and reading the file
    uint32_t ParseTime = 0; // ms spent in Parse
    int32_t Warnings = 0;   // diagnostics of severity 1 and 3
    int32_t Errors = 0;     // diagnostics of severity 0 and 2
    size_t Nodes = 0;       // nodes of the document; 0 when it did not parse
    uint32_t StretchesTakenOver = 0; // stretches other threads read ahead that the parse took over
    std::string Messages;   // every diagnostic of the last parse, CR LF separated
    std::vector<TDiagnostic> Diagnostics; // the same diagnostics, one record each
};

// The two lines a diagnostic has in Messages: "Parse error: " + message +
// " in line N", then "scanString: " + token text, each ended by CR LF.
std::string MessageText(const TDiagnostic &diagnostic);

// The diagnostic as a compiler shows it: its two Messages lines, then where
// it is ("line N, column C", and for an unclosed block "to close Begin T at
// line B"), the source line and a caret under the column. CR LF line ends.
std::string FormatDiagnostic(const TDiagnostic &diagnostic);

// "Finished Parsing (N errors, M warnings)", the closing line of every report.
std::string FinishedParsingLine(const TParserStats &stats);

// What the host logs and `corvane t3d check` prints after a parse: a line
// break, every diagnostic formatted by FormatDiagnostic (a kind of warning
// that repeats is shown in full ten times, then summed up in one line), and
// the "Finished Parsing" line.
std::string ParseReport(const TParserStats &stats);

} // namespace t3d
