// Statements that no stage of the translation can change, recognised in the
// source text itself, so that runs of them are written without the stages.
#pragma once
#include <cstdint>

namespace qvpp {

struct Context;

// text is a statement's first character, after its indentation, in a source
// text that ends at end. When no stage can change the statement, returns the
// line feed that ends it and, beyond it, the furthest line feed up to which
// the following whole lines are given back by the main loop as they stand
// (empty lines, and such statements behind an indentation of blanks and tabs
// that the indentation record holds whole), the run ending with the line that
// reaches 32 KiB; *lines counts the line feeds in between. Returns null otherwise.
//
// Such a statement runs to the end of its physical line and is short enough
// for every token buffer; it holds only characters the statement reader
// stores as they come (no string, comment, separator, or "[" that opens a
// bracket string), no byte that could begin a define or translate candidate,
// no command key at its start, and it is no NOTE, SET PATH or TEXT form.
// Every step of the full path leaves it as it is.
const char* InertRunEnd(const Context& ctx, const char* text, const char* end, int32_t* lines);

}  // namespace qvpp
