// Statement forms handled by the driver itself: SET PATH/DEFAULT TO, TEXT blocks.
#pragma once
#include <cstdint>

namespace qvpp {

struct SourceFile;

// Sizes of the three "text literal" fields (variable, appended expression,
// option); FindTextMarker expects buffers of at least these sizes and cuts
// longer fields to fit.
constexpr uint32_t TEXT_FIELD1_SIZE = 256;
constexpr uint32_t TEXT_FIELD2_SIZE = 32;
constexpr uint32_t TEXT_FIELD3_SIZE = 16;

// "NOTE" in any case, not continued by a letter or digit: a comment statement.
int IsNoteStatement(const char* text);
void QuoteSetPath(char* line, SourceFile* source);
// Does the text begin with a statement QuoteSetPath looks at?
int StartsWithSetPath(const char* text);
int FindTextMarker(const char* text, const char** markerPos, char* field1, char* field2, char* field3);
uint32_t CopyField(char* dest, const char* src, int delimiter, uint32_t capacity);
void TranslateTextBlock(SourceFile* source, const char* markerPos, const char* field1, const char* field2,
                        const char* field3);

}  // namespace qvpp
