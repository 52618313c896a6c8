// Compilers of #translate/#command family definitions.
#pragma once
#include <cstdint>

namespace qvpp {

struct SourceFile;
struct PatternList;
struct Marker;

// Handler of #translate, #xtranslate, #command, #xcommand (kinds 1, 0, 4, 2).
// Reads the rest of the definition, stores the rule, writes one newline plus
// one per continuation line. 0 for an empty match pattern.
int DefineRule(SourceFile* source, uint16_t kind);
PatternList* CompileMatch(SourceFile* source, uint16_t kind);
Marker* ReadMatchMarker(SourceFile* source);
PatternList* CompileResult(SourceFile* source, PatternList* match, uint16_t kind);
Marker* ReadResultMarker(SourceFile* source);
// Comma list of identifier-mode tokens: "," as PAT_CHAR, others as PAT_PARAM;
// ends before ")", ">" or the end of the line (left unread), or at the end
// of the text. It never reads past its own line, so a missing closer is
// noticed there.
void ReadCommaList(SourceFile* source, PatternList* list);

}  // namespace qvpp
