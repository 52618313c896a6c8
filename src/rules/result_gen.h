// Writing a rule's result pattern from the captures of its match pattern.
#pragma once
#include <cstdint>

namespace qvpp {

struct PatternList;
struct PatternNode;
struct Marker;

// Appends the result to out (NUL-terminated) against *room. 1 on success;
// 0 on failure, with out and *room as they were.
int GenerateResult(PatternList* result, char* out, uint32_t* room);
// GenerateResult for a caller that keeps out's terminator at hand: *end
// points at it and is moved to the new terminator on success.
int GenerateResultAt(PatternList* result, char* out, char** end, uint32_t* room);
// An optional result clause, once per item captured by its markers; 0 when a
// marker of the clause names no match marker (nothing written then).
int GenerateOption(PatternList* clause, char* out, uint32_t* room);
// A result marker outside optional clauses: the first captured item; 0 when
// the marker names no match marker or a regular marker's text is empty.
int EmitMarker(Marker* marker, PatternNode* node, char* out, uint32_t* room);
// Item number index (from 0) of a result marker inside an optional clause.
int EmitMarkerItem(Marker* marker, PatternNode* node, int index, char* out, uint32_t* room);
// A #define parameter reference: the argument captured for the parameter.
int EmitParameter(PatternNode* node, char* out, uint32_t* room);
// Items of a capture list: plain values, and groups that hold an element.
int CountItems(PatternList* captures);
// The node that starts item number index (an empty group counts here); past
// the end, the list's last node.
PatternNode* ItemAt(PatternList* captures, int index);

}  // namespace qvpp
