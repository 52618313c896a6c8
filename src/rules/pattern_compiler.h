// Compilers of #translate/#command family definitions.
#pragma once
#include <cstdint>

namespace qvpp {

struct SourceFile;
struct PatternList;
struct Marker;

// Handler of #translate, #xtranslate, #command, #xcommand (kinds 1, 0, 4, 2).
int DefineRule(SourceFile* source, uint16_t kind);
PatternList* CompileMatch(SourceFile* source, uint16_t kind);
Marker* ReadMatchMarker(SourceFile* source);
PatternList* CompileResult(SourceFile* source, PatternList* match, uint16_t kind);
Marker* ReadResultMarker(SourceFile* source);
// Comma list of identifier-mode tokens: "," as PAT_CHAR, others as PAT_PARAM;
// ends before ")" or ">" (left unread) or at the end of the text.
void ReadCommaList(SourceFile* source, PatternList* list);

}  // namespace qvpp
