// Writing a rule's result pattern from the captures of its match pattern.
#pragma once
#include <cstdint>

namespace qvpp {

struct PatternList;
struct PatternNode;

// Appends the result to out (NUL-terminated) against *room. 1 on success;
// 0 on failure, with out and *room as they were.
int GenerateResult(PatternList* result, char* out, uint32_t* room);
int CountItems(PatternList* captures);
PatternNode* ItemAt(PatternList* captures, int index);

}  // namespace qvpp
