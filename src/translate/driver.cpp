// The translation driver: one ordinary statement line through the define,
// translate and command stages until it stops changing, then to the output.
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "api/context.h"
#include "api/entry.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/condition_stack.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "output/mem_buffer.h"
#include "output/output_file.h"
#include "rules/keyword.h"
#include "rules/match_markers.h"
#include "rules/matcher.h"
#include "rules/result_gen.h"
#include "rules/rule_model.h"
#include "rules/rule_table.h"
#include "text/appends.h"
#include "text/char_class.h"
#include "text/rule_tokens.h"
#include "text/text_tests.h"
#include "translate/builtins.h"
#include "translate/inert_lines.h"
#include "translate/line_cache.h"

namespace qvpp {

namespace {

constexpr uint32_t RULE_TOKEN_SIZE = 4096;
// Characters after a token that telling where it ends may read: a dot looks
// four ahead for .and.
constexpr uint32_t TOKEN_READS_BEYOND = 4;

void ReadNextStatement(SourceFile* source, char* line) {
  if (!ReadStatement(source, line, LINE_BUFFER_SIZE)) line[0] = '\0';
}

// Copies text over line, cut to what a line buffer holds; text may lie inside line.
void ReplaceLine(char* line, const char* text) {
  size_t n = strnlen(text, LINE_BUFFER_SIZE - 1);
  memmove(line, text, n);
  line[n] = '\0';
}

void CopyLine(char* dest, const char* src) { memcpy(dest, src, strlen(src) + 1); }

// Offers the line to the plug-in hook. Returns true when the hook wrote the
// line itself and nothing more is to be done with it.
bool OfferToHook(char* line) {
  LineHookFn hook = Ctx().lineHook;
  if (!hook) return false;
  const char* text = nullptr;
  const int answer = hook(line, &text);
  if (answer == 1) {
    // A hook that answers 1 without a text leaves the line as it was.
    if (text) ReplaceLine(line, text);
  } else if (answer == 2) {
    WriteIndentation();
    if (text) OutPutText(text);
    return true;
  }
  return false;
}

uint32_t OutputLength(const OutputFile* out) { return (out && out->text) ? out->text->length : 0; }

// Runs the directive of D as if it were a source line of its own.
void ProcessPendingDirective(const SourceFile* source) {
  char* pending = Ctx().lineD;
  SourceHolder text(SourceFromText(pending, source->line));
  pending[0] = '\0';
  ConditionHolder stack(ConditionCreate());
  OutputFile* out = Ctx().currentOutput;
  const uint32_t before = OutputLength(out);
  DispatchDirective(text.get(), stack.get());
  // The directive text lies inside one source line and consumed no line end,
  // so a lone line feed written for "its" line (by #define, the rule
  // definitions, #stdout) would add an output line and shift every later
  // line against the source; it is taken back.
  if (out == Ctx().currentOutput && OutputLength(out) == before + 1 && out->text->data[before] == '\n')
    out->text->length = before;
  if (!ConditionIsEmpty(stack.get())) Report(MSG_CONDITIONAL_OPEN, text.get()->line, text.get()->name);
}

bool AtStatementEnd(const char* p) {
  while (IsBlank(UChar(*p))) ++p;
  return *p == '\0' || *p == ';';
}

// The text a walk tries rules on, with what it held for each rule: how often
// the rule's demand character occurs from a place to the end, carried forward
// while the places asked about move right, as the candidates of a walk do,
// and where its demand word occurs from a place on. What a rule was told is
// kept in the rule, under the number of the text (Context::textsCounted), so
// any number of rules keep theirs and none costs a search per token.
struct CharCounter {
  const char* end;  // the terminator of the text
  uint64_t id;      // this text's number
  // The last searches for the words rules demand, by word.
  struct WordSearch {
    const char* word;
    uint32_t length;
    const char* from;
    const char* at;
  };
  static constexpr uint32_t WORD_SEARCHES = 8;
  WordSearch searches[WORD_SEARCHES] = {};
  uint32_t nextSearch = 0;
  // The last counts of the words rules need many times, by word: word occurs
  // count times from from to the end.
  struct WordCount {
    const char* word;
    uint32_t length;
    const char* from;
    uint32_t count;
  };
  static constexpr uint32_t WORD_COUNTS = 4;
  WordCount counts[WORD_COUNTS] = {};
  uint32_t nextCount = 0;

  explicit CharCounter(const char* textEnd) : end(textEnd), id(++Ctx().textsCounted) {}

  TextMemo& MemoOf(Rule* rule) const {
    TextMemo& memo = rule->memo;
    if (memo.text != id) memo = TextMemo{id, nullptr, 0, nullptr, nullptr, {}, {}};
    return memo;
  }

  // The first place from pos on where the rule's demand word occurs, or
  // null. The search stops where it found the word, which answers for later
  // places up to it, for every rule that looks for the same word (a table
  // often holds many rules of one kind).
  const char* WordFrom(Rule* rule, const char* pos) {
    TextMemo& memo = MemoOf(rule);
    if (Known(memo.wordFrom, memo.wordAt, pos)) return memo.wordAt;
    const uint32_t length = rule->demandWordLength;
    WordSearch* search = nullptr;
    for (WordSearch& w : searches) {
      if (w.word && w.length == length && std::memcmp(w.word, rule->demandWord, length) == 0) {
        search = &w;
        break;
      }
    }
    if (!search) {
      search = &searches[nextSearch++ % WORD_SEARCHES];
      *search = WordSearch{rule->demandWord, length, nullptr, nullptr};
    }
    if (!Known(search->from, search->at, pos)) {
      ++Ctx().wordSearches;
      search->from = pos;
      search->at = FindFolded(pos, end, rule->demandWord, length);
    }
    memo.wordFrom = search->from;
    memo.wordAt = search->at;
    return memo.wordAt;
  }

  // The same for the rule's needed character i.
  const char* NeedFrom(Rule* rule, uint32_t i, const char* pos) {
    TextMemo& memo = MemoOf(rule);
    if (Known(memo.needFrom[i], memo.needAt[i], pos)) return memo.needAt[i];
    memo.needFrom[i] = pos;
    memo.needAt[i] = static_cast<const char*>(memchr(pos, rule->needs[i], static_cast<size_t>(end - pos)));
    return memo.needAt[i];
  }

  // Does a search from from, which found at (null: nothing), answer for pos?
  static bool Known(const char* from, const char* at, const char* pos) {
    return from && pos >= from && (!at || at >= pos);
  }

  static uint32_t Count(const char* p, const char* stop, uint8_t c) {
    uint32_t n = 0;
    for (; p < stop; ++p) n += UChar(*p) == c ? 1u : 0u;
    return n;
  }

  // How often the rule's demand character occurs from pos to the end.
  uint32_t CountFrom(Rule* rule, const char* pos) {
    TextMemo& memo = MemoOf(rule);
    if (!memo.countFrom || pos < memo.countFrom)
      memo.count = Count(pos, end, rule->demandChar);
    else
      memo.count -= Count(memo.countFrom, pos, rule->demandChar);
    memo.countFrom = pos;
    return memo.count;
  }

  // How many places of [p, stop) begin the word (length characters,
  // compared without regard to case) that ends there too; places may overlap.
  static uint32_t CountWord(const char* p, const char* stop, const char* word, uint32_t length) {
    uint32_t n = 0;
    for (const char* at; (at = FindFolded(p, stop, word, length)) != nullptr; p = at + 1) ++n;
    return n;
  }

  // How often the rule's counted word begins from pos to the end. The count
  // is carried forward as the places asked about move right, for every rule
  // that counts the same word: those that begin before the later place are
  // taken off.
  uint32_t WordCountFrom(const Rule* rule, const char* pos) {
    const char* const word = rule->countedWord;
    const uint32_t length = rule->countedWordLength;
    WordCount* kept = nullptr;
    for (WordCount& w : counts) {
      if (w.word && w.length == length && std::memcmp(w.word, word, length) == 0) {
        kept = &w;
        break;
      }
    }
    if (!kept) {
      kept = &counts[nextCount++ % WORD_COUNTS];
      *kept = WordCount{word, length, nullptr, 0};
    }
    if (!kept->from || pos < kept->from) {
      kept->count = CountWord(pos, end, word, length);
    } else if (pos > kept->from) {
      const char* stop = static_cast<size_t>(end - pos) > length - 1 ? pos + (length - 1) : end;
      kept->count -= CountWord(kept->from, stop, word, length);
    }
    kept->from = pos;
    return kept->count;
  }
};

// A character or word the pattern needs fewer times than this is not
// counted: such a rule fails soon enough when tried.
constexpr uint32_t COUNTED_DEMAND = 8;

// What the rules tried on one token needed of the rest of the line and did
// not find there. Kept in the stage's log, when it has room, instead of
// counting the attempt as one that read the whole line: the token fails as
// long as the text that changes brings in none of it.
struct AbsenceNote {
  TriedLog* log = nullptr;  // where the absences are kept; null: they are not
  uint32_t relied = 0;      // those some rule of the token failed for want of (bit i: absences[i])
  bool again = false;       // the token was tried in vain on an earlier walk (its attempts are noted)

  // Is the absence kept that of this word (the same characters, of any
  // node) or character?
  static bool Same(const TriedAbsence& a, const char* word, uint32_t length, uint8_t ch) {
    if (!a.word || !word) return a.word == word && a.ch == ch;
    return a.length == length && (a.word == word || std::memcmp(a.word, word, length) == 0);
  }

  // Notes the absence of word (length characters; null: of the character
  // ch), of which more were needed; false when it cannot be kept. Tokens
  // that need many more share an absence only with those that need about as
  // many (from half of it up), so that a change that brings in as many as the
  // neediest want sends back those, not every token that lacks the word: as
  // the changes go on, a token is tried again a few times, not at each. Once
  // the log is half full, the first absence of the same word takes the
  // token, lowered to what it needs, and the room is left to other words.
  bool Note(const char* word, uint32_t length, uint8_t ch, uint32_t more = 1) {
    if (!log) return false;
    uint32_t same = TRIED_ABSENCES_KEPT;  // the first absence of the same word
    uint32_t i = 0;
    for (; i < log->absenceCount; ++i) {
      const TriedAbsence& a = log->absences[i];
      if (!Same(a, word, length, ch)) continue;
      if (a.more <= more && more / 2 < a.more) break;
      if (same == TRIED_ABSENCES_KEPT) same = i;
    }
    if (i == log->absenceCount) {
      if (same != TRIED_ABSENCES_KEPT && log->absenceCount >= TRIED_ABSENCES_KEPT / 2) {
        i = same;
        if (more < log->absences[i].more) log->absences[i].more = more;
      } else {
        if (i == TRIED_ABSENCES_KEPT) return false;
        log->absences[log->absenceCount++] = TriedAbsence{word, length, ch, more};
      }
    }
    relied |= 1u << i;
    return true;
  }
};

// Notes what a rule failed for want of (of a character, more of it): as an
// absence when it can be kept, else as an attempt that read the whole line.
void NoteWant(MatchReach* reach, AbsenceNote* absences, const char* word, uint32_t length, uint8_t ch,
              uint32_t more = 1) {
  if (reach && !(absences && absences->Note(word, length, ch, more))) reach->ReadAll();
}

// Keeps what the attempts on a token found nowhere up to the end of the line
// as absences, or when that cannot be, counts them as having read the whole line.
void NoteLacks(MatchReach* reach, AbsenceNote* absences) {
  for (uint32_t i = 0; i < reach->lackCount; ++i)
    if (!absences->Note(nullptr, 0, reach->lacks[i])) reach->ReadAll();
  reach->lackCount = 0;
  for (uint32_t i = 0; i < reach->lackWordCount; ++i)
    if (!absences->Note(reach->lackWords[i], reach->lackWordLengths[i], 0)) reach->ReadAll();
  reach->lackWordCount = 0;
}

// Patterns with more parameters than this are probed before they capture
// (FindMatchingRule).
constexpr uint32_t PROBED_PARAMETERS = 8;

// Can the text from pos on (counted by text) hold what the rule needs? When
// not, trying the rule would only fail. What a "no" depended on goes to
// reach and absences, when given; a "yes" depends on nothing: the attempt
// that follows fails on what it reads, whatever the rest of the text holds.
bool MayMatchFrom(Rule* rule, const char* pos, CharCounter* text, MatchReach* reach, AbsenceNote* absences) {
  if (!rule->demandKnown) {
    MatchDemandOf(rule->match->first, &rule->leastText, &rule->demandChar, &rule->demandCount);
    MatchDemandWordOf(rule->match->first, &rule->demandWord, &rule->demandWordLength);
    rule->needCount = MatchNeedsOf(rule->match->first, rule->needs, RULE_NEEDS);
    uint32_t countedLength = 0;
    MatchDemandWordCountOf(rule->match->first, &rule->countedWord, &countedLength, &rule->countedTimes);
    rule->countedWordLength = static_cast<uint16_t>(countedLength);  // no more than a node's 16-bit minLength
    uint32_t parameters = 0;
    bool clauses = false;
    for (const PatternNode* n = rule->match->first; n; n = n->next) {
      if (NodeKind(n) == PAT_PARAM) ++parameters;
      if (NodeKind(n) == OPTION) clauses = true;
    }
    rule->probed = parameters > PROBED_PARAMETERS || clauses;
    rule->demandKnown = true;
  }
  if (rule->leastText > static_cast<size_t>(text->end - pos)) {
    if (reach) reach->EndsBy(pos, rule->leastText - 1);
    return false;
  }
  if (rule->demandCount >= COUNTED_DEMAND) {
    const uint32_t count = text->CountFrom(rule, pos);
    if (count < rule->demandCount) {
      NoteWant(reach, absences, nullptr, 0, rule->demandChar, rule->demandCount - count);
      return false;
    }
  }
  // A word is counted alike: a pattern of many nodes of one word fails on a
  // text with fewer of them without reading them one by one.
  if (rule->countedTimes >= COUNTED_DEMAND) {
    const uint32_t count = text->WordCountFrom(rule, pos);
    if (count < rule->countedTimes) {
      NoteWant(reach, absences, rule->countedWord, rule->countedWordLength, 0, rule->countedTimes - count);
      return false;
    }
  }
  return true;
}

// Does the text from pos on hold the word the rule needs after its leading
// characters? Asked once those matched: looking for it costs more than they do.
bool HoldsDemandWord(Rule* rule, const char* pos, CharCounter* text, MatchReach* reach, AbsenceNote* absences) {
  if (rule->demandWordLength == 0 || text->WordFrom(rule, pos)) return true;
  NoteWant(reach, absences, rule->demandWord, rule->demandWordLength, 0);
  return false;
}

// Does the text from pos on hold every character the rule needs past the
// element it measures first? Asked once its leading characters matched, as
// the word is: a rule that lacks one fails without measuring.
bool HoldsNeeds(Rule* rule, const char* pos, CharCounter* text, MatchReach* reach, AbsenceNote* absences) {
  for (uint32_t i = 0; i < rule->needCount; ++i) {
    if (text->NeedFrom(rule, i, pos)) continue;
    NoteWant(reach, absences, nullptr, 0, rule->needs[i]);
    return false;
  }
  return true;
}

// The slot of the attempt of rule on the token at offset at: of the two
// slots of its pair, the one that holds it, else the one used less lately.
TriedAttempt& AttemptSlot(TriedLog* log, uint32_t at, const Rule* rule) {
  uint64_t key = (static_cast<uint64_t>(at) * 0x9E3779B97F4A7C15ull) ^ reinterpret_cast<uintptr_t>(rule);
  key *= 0xC2B2AE3D27D4EB4Full;
  TriedAttempt* pair = &log->attempts[((key >> 32) % TRIED_ATTEMPTS) & ~1u];
  for (uint32_t i = 0; i < 2; ++i)
    if (pair[i].rule == rule && pair[i].at == at) return pair[i];
  return pair[0].walk <= pair[1].walk ? pair[0] : pair[1];
}

// Does the line, from its unchanged start on (a word: one that may begin
// there), hold the character c or the word (length > 0)? Asked once a walk.
bool TailHas(TriedLog* log, const char* line, const char* end, const char* word, uint32_t length, uint8_t c) {
  TailHolds& t = log->tail;
  const auto lineLength = static_cast<uint32_t>(end - line);
  const uint32_t from = log->unchangedBefore < lineLength ? log->unchangedBefore : lineLength;
  if (!word) {
    const uint8_t bit = static_cast<uint8_t>(1u << (c & 7));
    if (!(t.asked[c >> 3] & bit)) {
      t.asked[c >> 3] |= bit;
      if (memchr(line + from, c, lineLength - from)) t.held[c >> 3] |= bit;
    }
    return (t.held[c >> 3] & bit) != 0;
  }
  for (uint32_t i = 0; i < t.wordCount; ++i)
    if (t.wordLengths[i] == length && (t.words[i] == word || memcmp(t.words[i], word, length) == 0))
      return t.wordHeld[i];
  const uint32_t start = from >= length - 1 ? from - (length - 1) : 0;
  const bool held = FindFolded(line + start, end, word, length) != nullptr;
  if (t.wordCount < TailHolds::WORDS) {
    t.words[t.wordCount] = word;
    t.wordLengths[t.wordCount] = length;
    t.wordHeld[t.wordCount++] = held;
  }
  return held;
}

// What a token stage's walk knows of the attempts of a rule on a token from
// its last walk, and notes of them for its next one: an attempt that failed
// reading only text before the changes since, and on lacking what the line
// still lacks from there on, fails again; a probe whose run of optional
// clauses took up the sweep of another attempt, reading only such text
// before it, comes out as one resumed there (ResumeProbe). Noted only when
// the attempt did not depend on the whole line or on a window of it.
class AttemptNotes {
 public:
  // A token whose attempts depend on the whole line is tried again after
  // every change: then nothing is noted.
  AttemptNotes(TriedLog* log, const char* token, const Rule* rule, const CharCounter* text, MatchReach* reach)
      : log_(log && reach && !reach->everything ? log : nullptr), reach_(reach), rule_(rule) {
    if (!log_) return;
    line_ = reach->text;
    end_ = text->end;
    at_ = static_cast<uint32_t>(token - line_);
    slot_ = &AttemptSlot(log_, at_, rule);
  }

  // 0 when the attempt, or the probe, from p on fails as it did; 1 when the
  // probe, resumed, matches (*p after what it matched); -1 when not known.
  // What it depends on goes to the reach.
  int Recall(const char** p) {
    if (!log_ || !Holds()) return -1;
    const TriedAttempt& r = *slot_;
    int result = 0;
    if (r.first) {
      result = ResumeProbe(r.first, line_ + r.runAt, line_ + r.joinAt, p, reach_);
      if (result < 0) return -1;
    }
    reach_->Read(line_, r.read);
    reach_->EndsFrom(line_, r.endsFrom);
    if (r.endsBy != UINT32_MAX) reach_->EndsBy(line_, r.endsBy);
    for (uint32_t i = 0; i < r.lackCount; ++i) reach_->Lacks(r.lacks[i]);
    for (uint32_t i = 0; i < r.lackWordCount; ++i) reach_->LacksWord(r.lackWords[i], r.lackWordLengths[i]);
    slot_->walk = log_->walks;
    return result;
  }

  // Before the attempt (a probe: with where its run takes a sweep up).
  void Begin(PatternNode* rest, bool probe) {
    if (!log_) return;
    reach_->BeginOwn();
    join_ = JoinNote{rest, nullptr, nullptr, nullptr, 0, 0, SIZE_MAX, false};
    if (probe) reach_->join = &join_;
  }

  // After it, failed or not.
  void End(bool matched) {
    if (!log_) return;
    reach_->join = nullptr;
    if (reach_->everything || reach_->windowed || reach_->lackWordCount > ATTEMPT_LACK_WORDS) return;
    if (join_.first) {
      if (join_.clean) Note(join_.read, join_.endsFrom, join_.endsBy, join_.first, join_.runAt, join_.joinAt);
    } else if (!matched) {
      Note(reach_->ownRead, reach_->ownEndsFrom, reach_->ownEndsBy, nullptr, line_, line_);
    }
  }

 private:
  // Does the slot tell of this attempt, noted on the last walk, and does the
  // line read and lack from there on what it read and lacked?
  bool Holds() const {
    const TriedAttempt& r = *slot_;
    const auto length = static_cast<uint32_t>(end_ - line_);
    if (r.rule != rule_ || r.at != at_ || r.walk + 1 != log_->walks || r.at >= log_->unchangedBefore ||
        r.read > log_->unchangedBefore || r.joinAt > log_->unchangedBefore || r.endsFrom > length ||
        r.endsBy < length)
      return false;
    for (uint32_t i = 0; i < r.lackCount; ++i)
      if (TailHas(log_, line_, end_, nullptr, 0, r.lacks[i])) return false;
    for (uint32_t i = 0; i < r.lackWordCount; ++i)
      if (TailHas(log_, line_, end_, r.lackWords[i], r.lackWordLengths[i], 0)) return false;
    return true;
  }

  // What the reach lacks is taken as what the attempt lacked (more, never less).
  void Note(size_t read, size_t endsFrom, size_t endsBy, const PatternNode* first, const char* runAt,
            const char* joinAt) {
    TriedAttempt& r = *slot_;
    r = TriedAttempt{rule_,
                     first,
                     log_->walks,
                     at_,
                     static_cast<uint32_t>(runAt - line_),
                     static_cast<uint32_t>(joinAt - line_),
                     Offset32(read),
                     Offset32(endsFrom),
                     Offset32(endsBy),
                     static_cast<uint8_t>(reach_->lackCount),
                     {},
                     reach_->lackWordCount,
                     {},
                     {}};
    memcpy(r.lacks, reach_->lacks, reach_->lackCount);
    for (uint32_t i = 0; i < reach_->lackWordCount; ++i) {
      r.lackWords[i] = reach_->lackWords[i];
      r.lackWordLengths[i] = reach_->lackWordLengths[i];
    }
  }

  // Set only with a log.
  TriedLog* log_;
  MatchReach* reach_;
  const Rule* rule_;
  const char* line_;
  const char* end_;
  uint32_t at_;
  TriedAttempt* slot_;
  JoinNote join_;  // from Begin on
};

// The first rule whose match pattern accepts the text at *pos, tried newest
// first; *pos then lies after the matched text. A command must match its
// whole statement: only blanks or a ';' may follow. Captures of rules that
// did not match are cleared. text counts the text at *pos to its end. With
// reach, what the attempts read is added to it; with absences, what they
// failed for want of is kept there rather than counted as read (and with
// their log, what the attempts on the token came to is kept for the next walk).
Rule* FindMatchingRule(RuleTable* table, const char* key, const char** pos, CharCounter* text, bool wholeStatement,
                       bool* tried = nullptr, MatchReach* reach = nullptr, AbsenceNote* absences = nullptr) {
  if (!table) return nullptr;
  if (reach && wholeStatement) reach->ReadAll();  // a statement's end is looked for
  // The attempts on a token tried again are noted for the next walk: most
  // tokens tried once are passed over from then on.
  TriedLog* log = wholeStatement || !absences || !absences->again ? nullptr : absences->log;
  RuleEntry* cursor = nullptr;
  Rule* rule = wholeStatement ? FirstCandidate(table, key, &cursor) : FirstCandidateToken(table, key, &cursor);
  for (; rule; rule = NextCandidate(table, key, &cursor)) {
    if (tried) *tried = true;
    if (!rule->match || !rule->match->first) continue;
    if (!MayMatchFrom(rule, *pos, text, reach, absences)) continue;
    // Characters that do not match end the attempt before it needs captures.
    const char* p = *pos;
    PatternNode* rest = nullptr;
    if (!MatchLeadingChars(rule->match->first, &p, &rest, reach) || !HoldsDemandWord(rule, p, text, reach, absences) ||
        !HoldsNeeds(rule, p, text, reach, absences))
      continue;
    CaptureScope captures(rule->match);
    BeginCaptureAttempt(rule->match);
    // A pseudo-function of many parameters, or a pattern with optional
    // clauses, is matched without captures first: most attempts fail, and
    // would cost more in captures than in matching (a probe's sweeps over a
    // run of clauses are shared by every attempt on the line, the capture
    // pass's are not). The match itself is the same either way.
    MatchReach* reads = reach;
    const bool probe = rest && rule->probed;
    AttemptNotes notes(rest ? log : nullptr, *pos, rule, text, reach);
    const char* q = p;
    int known = notes.Recall(&q);
    if (known == 0) continue;
    if (known < 0) {
      ++Ctx().ruleAttempts;
      notes.Begin(rest, probe);
      if (probe) {
        known = MatchSequence(rest, &q, 1, reach);
        notes.End(known != 0);
        if (!known) continue;
      }
    }
    if (probe) {
      if (wholeStatement && !AtStatementEnd(q)) continue;
      reads = nullptr;  // told by the probe
    }
    if ((!rest || MatchSequence(rest, &p, 0, reads)) && (!wholeStatement || AtStatementEnd(p))) {
      captures.release();  // the caller's scope clears them
      *pos = p;
      return rule;
    }
    if (!probe && known < 0) notes.End(false);
  }
  return nullptr;
}

bool IsTokenCandidate(const char* token, uint32_t length, int wordsOnly) {
  const int c = UChar(token[0]);
  if (c == ' ' || c == ';' || c == '\t' || c == '\n') return false;
  if (wordsOnly && !IsIdentStart(c)) return false;
  for (uint32_t i = 0; i < length; ++i)
    if (token[i] == '&') return false;  // macro words and texts with '&' are never looked up
  return true;
}

// What the walk over the tokens of a line tells the later stages: where the
// translate stage can first find a key (every token before it would be
// passed over), and whether the command stage would give the line back
// unchanged. The define stage walks the tokens anyway, so it surveys them as
// it goes; the walk is finished separately only when that stage stops early.
struct LineSurvey {
  bool walk;                // some token may be a define or translate candidate
  bool oneStatement;        // no ';' and no token too long for a statement can occur
  bool translateFound;      // translateStart is known
  uint32_t translateStart;  // offset of the first possible translate candidate
  bool commandsIdle;        // one statement, no '#' or leading blank, no command key at its start
  uint32_t idleEndedAt;     // offset of the token of the walk that ended commandsIdle, or NO_OFFSET
  const char* resume;       // next token of the walk still to survey; null when surveyed
};

constexpr uint32_t NO_OFFSET = UINT32_MAX;

// A token stage's replacement of the text from offset at to oldEnd of a line
// oldLength characters long: the new text ends at changedEnd, and the line is
// then length characters long.
struct LineChange {
  uint32_t at;
  uint32_t oldEnd;
  uint32_t changedEnd;
  uint32_t oldLength;
  uint32_t length;

  // The text after the replaced one is there whole, moved by Shift().
  bool TailKept() const { return length - changedEnd == oldLength - oldEnd; }
  int64_t Shift() const { return static_cast<int64_t>(changedEnd) - oldEnd; }
};

constexpr LineChange NO_CHANGE{NO_OFFSET, 0, 0, 0, 0};

// What the next pass needs to know after a stage changed the line from
// offset change.at on: the line is unchanged before it, so the tokens read
// before it are as they were, unless reading one looked at the changed text;
// and the define stage passes over every token before the first one whose
// rules, tried in vain, may now match.
struct PassRestart {
  bool valid;               // a stage changed the line in the last pass
  LineChange change;        // the change
  uint32_t defineTried;     // first token the define stage must try again, or NO_OFFSET
  bool translateFound;      // the survey's translate candidate
  uint32_t translateStart;
  uint32_t idleEndedAt;     // the survey's idleEndedAt
};
constexpr PassRestart NO_RESTART{false, NO_CHANGE, NO_OFFSET, false, 0, NO_OFFSET};

// Where the stages of a pass begin.
struct PassStart {
  uint32_t defineFrom;     // token offset the define stage begins at
  uint32_t unchanged;      // the tokens before it read as in the last pass
};

// What the translate stage's log knows of the line: it is kept in step with
// every change since the stage's last walk, whichever stage made it, so the
// stage walks again from the first token it must try again, and its tokens
// read as when it walked up to the earliest unchanged end since.
struct TranslateKnown {
  bool known = false;           // else the log is emptied before the stage walks
  uint32_t tried = NO_OFFSET;   // first token to try again
  uint32_t unchanged = NO_OFFSET;
};

// What a token stage tells of its walk.
struct StageWalk {
  LineSurvey* survey;      // surveyed as walked (define stage), or null
  bool record;             // keeps the token offsets walked in the context (define stage)
  TriedLog* tried;         // the stage's tried tokens, kept from the walk's start on
  LineChange replaced;     // out: the replacement made; at is NO_OFFSET when none
  const PassRestart* last; // what the last pass left, when it replaced a token
  uint32_t unchanged;      // the tokens before it read as in the last pass (PassStart)
};

void ClearTried(TriedLog* log) {
  log->changedFrom = 0;  // no attempt is known on the next walk
  log->count = 0;
  log->ahead = TRIED_TOKENS_KEPT;
  log->endedAt = NO_OFFSET;
  log->wholeFrom = NO_OFFSET;
  log->coverFrom = 0;
  log->coverTo = 0;
  log->absenceCount = 0;
}

// TriedToken::read of a token whose rules may match now: it is tried again.
constexpr uint32_t TRY_AGAIN = NO_OFFSET;

// The first token ahead of the walk's place, or null.
TriedToken* NextTried(TriedLog* log) {
  return log->ahead < TRIED_TOKENS_KEPT ? &log->tokens[log->ahead] : nullptr;
}

// The walk at offset at has passed by the tokens ahead that lie before it:
// the line's tokens lie otherwise there than when they were tried, and what
// was kept of them goes. Returns the next token ahead, or null.
TriedToken* PassBy(TriedLog* log, uint32_t at) {
  while (log->ahead < TRIED_TOKENS_KEPT && log->tokens[log->ahead].at < at) ++log->ahead;
  return NextTried(log);
}

// The walk passes over the next n tokens ahead: they go behind its place.
void PassTried(TriedLog* log, uint32_t n) {
  if (log->count != log->ahead) memmove(log->tokens + log->count, log->tokens + log->ahead, n * sizeof(TriedToken));
  log->count += n;
  log->ahead += n;
}

// Puts the walk's place at offset from: the tokens from there on go ahead.
// Those ahead that lie before it were not walked over since they were moved
// along with a change, and go.
void PlaceTried(TriedLog* log, uint32_t from) {
  PassBy(log, from);
  const TriedToken* found = std::lower_bound(log->tokens, log->tokens + log->count, from,
                                             [](const TriedToken& t, uint32_t at) { return t.at < at; });
  const auto n = static_cast<uint32_t>(log->tokens + log->count - found);
  log->ahead -= n;
  log->count -= n;
  if (n) memmove(log->tokens + log->ahead, found, n * sizeof(TriedToken));
}

// Notes the token at offset at, whose rules read what reach tells and matched
// nothing, at the walk's place in the log (in place of what was kept of it).
// A token whose attempt may have read any of the line is kept as one to try
// again after every change behind it, so that the tokens after it stay known.
// When the log is full the tokens ahead go first.
void NoteTried(TriedLog* log, uint32_t at, const MatchReach& reach, uint32_t absent) {
  if (log->endedAt != NO_OFFSET) return;
  const TriedToken* next = PassBy(log, at);
  if (next && next->at == at) ++log->ahead;
  // The log no longer holds every token from at on.
  const auto loseFrom = [log, at] {
    log->wholeFrom = NO_OFFSET;
    if (log->coverTo > at) log->coverTo = at;
  };
  if (log->count == log->ahead) {
    log->ahead = TRIED_TOKENS_KEPT;  // the tokens ahead go
    loseFrom();
  }
  if (log->count == TRIED_TOKENS_KEPT) {
    log->endedAt = at;
    loseFrom();
    return;
  }
  const ReachKept kept = reach.Kept();
  // What it lacks the caller kept as absences (NoteLacks).
  log->tokens[log->count++] = reach.everything || reach.lackCount || reach.lackWordCount
                                  ? TriedToken{at, TRY_AGAIN, 0, UINT32_MAX, 0, NO_GAP, 0, false, 0, 0}
                                  : TriedToken{at,         kept.read,      kept.endsFrom, kept.endsBy, kept.gapFrom,
                                               kept.gapTo, kept.gapCloser, kept.windowed, absent,      0};
}

// Which of the log's absences does the changed text of line, [at,
// changedEnd), bring in (bit i: absences[i])? A word is brought where it
// overlaps it: the text around it is as it was. An absence counts once the
// change brings as many as a token needed more; until then those it brings
// are counted off (as if the text it replaced held none: a token may need
// fewer more, never more, than is kept).
uint32_t BroughtAbsences(TriedLog* log, const char* line, const LineChange& change) {
  const uint32_t at = change.at;
  const uint32_t changedEnd = change.changedEnd;
  uint32_t brought = 0;
  for (uint32_t i = 0; i < log->absenceCount; ++i) {
    TriedAbsence& a = log->absences[i];
    uint32_t n = 0;  // how many it brings (one is enough to tell, when one is needed)
    if (!a.word) {
      n = a.more > 1 ? CharCounter::Count(line + at, line + changedEnd, a.ch)
                     : memchr(line + at, a.ch, changedEnd - at) ? 1
                                                                 : 0;
    } else {
      const uint32_t from = at >= a.length - 1 ? at - (a.length - 1) : 0;
      const uint32_t to =
          change.length - changedEnd >= a.length - 1 ? changedEnd + (a.length - 1) : change.length;
      n = a.more > 1 ? CharCounter::CountWord(line + from, line + to, a.word, a.length)
                     : FindFolded(line + from, line + to, a.word, a.length) ? 1
                                                                            : 0;
    }
    if (n >= a.more)
      brought |= 1u << i;
    else
      a.more -= n;
  }
  return brought;
}

// The absences that a change brought in leave the log; the others close up,
// and every token's bits follow them. No token that stays relies on one that
// leaves (those were marked to try again).
struct AbsenceShift {
  uint8_t to[TRIED_ABSENCES_KEPT] = {};

  AbsenceShift(TriedLog* log, uint32_t brought) {
    if (!brought) return;  // none leaves: Moved is not asked
    uint32_t kept = 0;
    for (uint32_t i = 0; i < log->absenceCount; ++i) {
      if (brought & (1u << i)) continue;
      to[i] = static_cast<uint8_t>(kept);
      log->absences[kept++] = log->absences[i];
    }
    log->absenceCount = kept;
  }
  uint32_t Moved(uint32_t bits) const {
    uint32_t moved = 0;
    for (; bits; bits &= bits - 1) moved |= 1u << to[std::countr_zero(bits)];
    return moved;
  }
};

// Which of the characters a gap must lack the changed text holds, asked
// character by character and searched once for each.
struct ChangedHolds {
  const char* text;
  uint32_t length;
  uint8_t asked[5] = {};
  bool held[5] = {};
  uint32_t count = 0;

  bool Holds(uint8_t c) {
    for (uint32_t i = 0; i < count; ++i)
      if (asked[i] == c) return held[i];
    const bool found = memchr(text, c, length) != nullptr;
    if (count < 5) {
      asked[count] = c;
      held[count++] = found;
    }
    return found;
  }
};

// Does the token's gap hold the change whole, and does the changed text bring
// in nothing the gap must lack? What the token read after the gap then moved
// along with the text after the change.
bool GapHoldsChange(const TriedToken& t, const LineChange& change, ChangedHolds* changed) {
  return t.gapTo != NO_GAP && t.read != TRY_AGAIN && change.at >= t.gapFrom && change.oldEnd <= t.gapTo &&
         change.TailKept() && !changed->Holds(';') && !changed->Holds(t.gapCloser);
}

// A token after a change whose text moved along with the text after it: it
// read what it read before, shift characters further on. A bound of the
// line's end before the token holds for any line that has the token.
void ShiftTried(TriedToken* t, int64_t shift) {
  const auto moved = [shift](uint32_t offset) {
    const int64_t to = offset + shift;
    return to < UINT32_MAX ? static_cast<uint32_t>(to) : UINT32_MAX - 1;
  };
  if (t->read != TRY_AGAIN) {
    t->read = moved(t->read);
    if (t->resume) t->resume = moved(t->resume);
    t->endsFrom = t->endsFrom > t->at ? moved(t->endsFrom) : 0;
    if (t->endsBy != UINT32_MAX) t->endsBy = moved(t->endsBy);
    if (t->gapTo != NO_GAP) {
      t->gapFrom = moved(t->gapFrom);
      t->gapTo = moved(t->gapTo);
    }
  }
  t->at = moved(t->at);
}

// After the line was replaced as change tells: marks the tokens before the
// change whose rules may now match (that read the changed text, found the
// line ending elsewhere, or relied on an absence the changed text brings
// in); a token whose gap holds the change read the same characters as
// before, the ones after the change where they moved to. An attempt reads
// from its token on, so the tokens after the replaced text, which is kept
// whole, read what they read before where it moved to; those within it go.
// A token after the change that relied on an absence it brings in is tried
// again too, and the absences brought in leave the log. The walk's place is
// put at the change. Returns the first token before the change to try again,
// or NO_OFFSET.
uint32_t ForgetChanged(TriedLog* log, const char* line, const LineChange& change) {
  const uint32_t at = change.at;
  if (at < log->changedFrom) log->changedFrom = at;
  uint32_t first = log->endedAt;
  const uint32_t brought = BroughtAbsences(log, line, change);
  const AbsenceShift shift(log, brought);
  const bool shortened = change.Shift() < 0 || !change.TailKept();
  ChangedHolds changed{line + at, change.changedEnd - at};
  PlaceTried(log, at);
  uint32_t i = 0;
  for (; i < log->count; ++i) {
    TriedToken& t = log->tokens[i];
    bool readChanged = t.read > at;
    if (readChanged && GapHoldsChange(t, change, &changed)) {
      t.read = static_cast<uint32_t>(t.read + change.Shift());
      t.gapTo = static_cast<uint32_t>(t.gapTo + change.Shift());
      readChanged = false;
    }
    if (readChanged || t.endsFrom > change.length || t.endsBy < change.length || (t.absent & brought) ||
        (t.windowed && shortened)) {
      t.read = TRY_AGAIN;
      t.absent = 0;
      if (t.at < first) first = t.at;
    } else if (t.absent && brought) {
      t.absent = shift.Moved(t.absent);
    }
  }
  PassBy(log, change.oldEnd);
  if (!change.TailKept()) log->ahead = TRIED_TOKENS_KEPT;
  for (uint32_t j = log->ahead; j < TRIED_TOKENS_KEPT; ++j) {
    TriedToken& t = log->tokens[j];
    ShiftTried(&t, change.Shift());
    if (t.absent & brought) {
      t.read = TRY_AGAIN;
      t.absent = 0;
    } else if (t.absent && brought) {
      t.absent = shift.Moved(t.absent);
    }
  }
  if (log->endedAt != NO_OFFSET && log->endedAt >= change.oldEnd)
    log->endedAt = static_cast<uint32_t>(log->endedAt + change.Shift());
  if (log->coverTo > at) log->coverTo = at;
  // The tokens after the changed text are those there before, moved along.
  if (log->wholeFrom != NO_OFFSET && change.TailKept())
    log->wholeFrom = static_cast<uint32_t>(std::max(log->wholeFrom, change.oldEnd) + change.Shift());
  else
    log->wholeFrom = NO_OFFSET;
  return first;
}

// Could a token that begins at p be a candidate of the define or the
// translate stage? Only if some key of their tables has its pair.
bool MayStartCandidate(const Context& ctx, const char* p) {
  return (ctx.defines && RuleTableMayFindAt(ctx.defines, p)) ||
         (ctx.translates && RuleTableMayFindAt(ctx.translates, p));
}

// What the line tells before any token is walked.
LineSurvey BeginSurvey(const Context& ctx, const char* line) {
  const auto length = static_cast<uint32_t>(strlen(line));
  LineSurvey survey{};
  // A line short enough for every token buffer, without ';' and without a
  // byte that could begin a candidate, needs no token walk; a longer one is
  // walked whatever it holds.
  survey.walk = length >= STATEMENT_TOKEN_SIZE;
  if (!survey.walk) {
    const char* scan = line;
    while (*scan && *scan != ';' && !MayStartCandidate(ctx, scan)) ++scan;
    survey.walk = *scan != '\0';
  }
  // The whole line is the one statement the command stage would look up.
  survey.commandsIdle =
      !(IsBlank(UChar(line[0])) || line[0] == '#' || (ctx.commands && RuleTableMayFind(ctx.commands, line, 2)));
  // Without a ';' or a token too long for a statement, the walk can stop at
  // the first translate candidate.
  survey.oneStatement = length < STATEMENT_TOKEN_SIZE && !strchr(line, ';');
  survey.idleEndedAt = NO_OFFSET;
  survey.resume = survey.walk ? line : nullptr;
  return survey;
}

// Takes over what the last pass's survey knew of the tokens before from.
void ResumeSurvey(LineSurvey* survey, const char* line, const PassRestart& restart, uint32_t from) {
  if (restart.translateFound && restart.translateStart < from) {
    survey->translateFound = true;
    survey->translateStart = restart.translateStart;
  }
  if (restart.idleEndedAt < from) {
    survey->commandsIdle = false;
    survey->idleEndedAt = restart.idleEndedAt;
  }
  survey->resume = line + from;
}

bool SurveyComplete(const LineSurvey& survey) {
  return survey.translateFound && (survey.oneStatement || !survey.commandsIdle);
}

// A walk stops surveying once its survey is complete: nothing later can change it.
void StopSurveyWhenComplete(LineSurvey** survey) {
  if (*survey && SurveyComplete(**survey)) {
    (*survey)->resume = nullptr;
    *survey = nullptr;
  }
}

// Notes one token of the walk (shorter than a token buffer).
inline void SurveyToken(const Context& ctx, LineSurvey* survey, const char* line, const char* pos, uint32_t n) {
  if ((n >= STATEMENT_TOKEN_SIZE || (n == 1 && *pos == ';')) && survey->commandsIdle) {
    survey->commandsIdle = false;
    survey->idleEndedAt = static_cast<uint32_t>(pos - line);
  }
  if (!survey->translateFound && ctx.translates && RuleTableMayFind(ctx.translates, pos, n) &&
      IsTokenCandidate(pos, n, 0)) {
    survey->translateStart = static_cast<uint32_t>(pos - line);
    survey->translateFound = true;
  }
}

// Surveys the tokens from survey->resume on. A token too long for a stage's
// token buffer ends the walk: the stages reach it themselves and report the
// overflow as they would.
void FinishSurvey(const Context& ctx, LineSurvey* survey, const char* line) {
  const char* pos = survey->resume;
  survey->resume = nullptr;
  if (!pos) return;
  int isWord;
  while (!SurveyComplete(*survey)) {
    const uint32_t n = RuleTokenLength(pos, &isWord);
    if (n == 0) break;
    if (n >= RULE_TOKEN_SIZE) {
      if (!survey->translateFound) {
        survey->translateStart = static_cast<uint32_t>(pos - line);
        survey->translateFound = true;
      }
      survey->commandsIdle = false;
      return;
    }
    SurveyToken(ctx, survey, line, pos, n);
    pos += n;
  }
}

// Writes a run of statements no stage can change straight from the source
// (see InertRunEnd); the last line end is left to the main loop. Returns
// false, having done nothing, when the statement at the cursor is not one.
bool WriteInertLines(SourceFile* source, ConditionStack* stack) {
  const Context& ctx = Ctx();
  if (ctx.lineHook || (stack && !ConditionCurrent(stack)) || !source->pos) return false;
  const char* text = source->pos;
  int32_t lines = 0;
  const char* lineEnd = InertRunEnd(ctx, text, source->end, &lines);
  if (!lineEnd) return false;
  WriteIndentation();
  OutPutChars(text, static_cast<uint32_t>(lineEnd - text));
  source->pos = const_cast<char*>(lineEnd);
  source->line += lines;
  return true;
}

// Keeps the offset of a token of the define stage's walk. The offsets before
// the walk's start are those of earlier passes over the same tokens.
void RecordTokenStart(Context& ctx, uint32_t at) {
  if (ctx.walkStartCount < LINE_BUFFER_SIZE) ctx.walkStarts[ctx.walkStartCount++] = static_cast<uint16_t>(at);
}

// Drops the recorded offsets from at on.
void TruncateTokenStarts(Context& ctx, uint32_t at) {
  uint32_t lo = 0;
  uint32_t hi = ctx.walkStartCount;
  while (lo < hi) {  // the first start at or after at
    const uint32_t mid = (lo + hi) / 2;
    if (ctx.walkStarts[mid] < at)
      lo = mid + 1;
    else
      hi = mid;
  }
  ctx.walkStartCount = lo;
}

// The token the stages of this pass may begin at after the token at offset
// at was replaced: the recorded tokens before it read alike in the line as it
// now is. A token that ends more than four characters before at read nothing
// that changed (a dot looks up to four characters ahead for .and.; a word, a
// number or a run of other characters at the character after it); the ones
// after it are read again and compared.
uint32_t UnchangedTokenEnd(const Context& ctx, const char* line, uint32_t at) {
  const uint16_t* starts = ctx.walkStarts;
  const uint32_t count = ctx.walkStartCount;
  if (count == 0 || starts[0] != 0) return 0;
  uint32_t lo = 0;
  uint32_t hi = count;
  while (lo < hi) {  // the first start s with s + 4 >= at
    const uint32_t mid = (lo + hi) / 2;
    if (static_cast<uint32_t>(starts[mid]) + 4 < at)
      lo = mid + 1;
    else
      hi = mid;
  }
  uint32_t i = lo > 0 ? lo - 1 : 0;
  int isWord;
  while (i + 1 < count && starts[i + 1] <= at &&
         RuleTokenLength(line + starts[i], &isWord) == static_cast<uint32_t>(starts[i + 1] - starts[i]))
    ++i;
  return starts[i];
}

// Where the define stage begins after the last pass's change: no further than
// the unchanged tokens, nor than the first token it must try again.
PassStart StartAfter(const Context& ctx, const char* line, const PassRestart& restart) {
  if (!restart.valid) return PassStart{0, 0};
  const uint32_t unchanged = UnchangedTokenEnd(ctx, line, restart.change.at);
  PassStart start{unchanged, unchanged};
  if (restart.defineTried < start.defineFrom) start.defineFrom = restart.defineTried;
  return start;
}

// The survey takes a first translate candidate and a first token that ends
// the commands' idleness at the offsets given (NO_OFFSET: none), where they
// lie from lo up to before hi and it has not found its own yet.
void SurveyFinds(LineSurvey* survey, uint32_t translateAt, uint32_t idleEndedAt, uint32_t lo, uint32_t hi) {
  if (!survey->translateFound && translateAt >= lo && translateAt < hi) {
    survey->translateFound = true;
    survey->translateStart = translateAt;
  }
  if (survey->commandsIdle && idleEndedAt >= lo && idleEndedAt < hi) {
    survey->commandsIdle = false;
    survey->idleEndedAt = idleEndedAt;
  }
}

// The survey takes what the last pass's found among the unchanged tokens at
// offsets from lo up to before hi.
void SurveyUnchanged(LineSurvey* survey, const PassRestart& last, uint32_t lo, uint32_t hi) {
  SurveyFinds(survey, last.translateFound ? last.translateStart : NO_OFFSET, last.idleEndedAt, lo, hi);
}

// The walk at the token at offset from passes over the unchanged tokens up to
// the one at offset to, of which the last pass knew what the walk notes: the
// token offsets are those it recorded (the define stage keeps them, up to
// recorded), and the survey takes what it found among them. False, having
// done nothing, when the offsets are not at hand.
bool PassOverUnchanged(Context& ctx, const StageWalk& walk, LineSurvey* survey, bool record, uint32_t recorded,
                       uint32_t from, uint32_t to) {
  if (record) {
    const uint16_t* found = std::lower_bound(ctx.walkStarts + ctx.walkStartCount, ctx.walkStarts + recorded, to);
    if (found == ctx.walkStarts + recorded || *found != to) return false;
    ctx.walkStartCount = static_cast<uint32_t>(found - ctx.walkStarts) + 1;
  }
  if (survey) SurveyUnchanged(survey, *walk.last, from + 1, to + 1);
  return true;
}

// The walk at the token at offset at, before the unchanged end, passes over
// the tokens up to the one at offset to, which none of the log's tokens lies
// among: where the log knows every token the walk would look up (coverFrom
// to coverTo), none of them is one. Their offsets are those the last walks
// recorded (up to recorded), and the survey takes what the last found among
// them. False, having done nothing, when the offsets are not at hand.
bool PassOverUnlooked(Context& ctx, const StageWalk& walk, LineSurvey* survey, bool record, uint32_t recorded,
                      uint32_t at, uint32_t to) {
  if (record) {
    const uint16_t* const begin = ctx.walkStarts + ctx.walkStartCount;
    const uint16_t* const stop = ctx.walkStarts + recorded;
    const uint16_t* const found = std::lower_bound(begin, stop, to);
    if (begin == stop || *begin != at || found == stop || *found != to) return false;
    ctx.walkStartCount = static_cast<uint32_t>(found - ctx.walkStarts);
    ctx.tokensPassedOver += static_cast<uint32_t>(found - begin);
  } else if (ctx.walkStartsWhole) {
    // The define stage's walk of this pass recorded every token of the line.
    const uint16_t* const starts = ctx.walkStarts;
    const uint16_t* const stop = starts + ctx.walkStartCount;
    ctx.tokensPassedOver +=
        static_cast<uint32_t>(std::lower_bound(starts, stop, to) - std::lower_bound(starts, stop, at));
  }
  if (survey) SurveyUnchanged(survey, *walk.last, at, to);
  return true;
}

// The token offsets the last walk recorded after the text the last pass
// changed, where they moved to (Context::walkTail).
struct TailStarts {
  uint32_t count = 0;
  uint32_t next = 0;  // the first not behind the walk

  // The offset of the next one, or NO_OFFSET.
  uint32_t NextAt(const Context& ctx) const { return next < count ? ctx.walkTail[next] : NO_OFFSET; }
};

// Moves aside the offsets recorded after the last change, when the walk that
// recorded them went over every token of the line (recorded entries of
// walkStarts; those from walkStartCount on are not yet written over), and the
// log may tell what the walk passes over.
TailStarts StashTail(Context& ctx, const StageWalk& walk, uint32_t recorded, bool whole) {
  TailStarts tail;
  if (!whole || !walk.last || !walk.last->valid || !walk.last->change.TailKept() ||
      walk.tried->wholeFrom == NO_OFFSET)
    return tail;
  const LineChange& change = walk.last->change;
  const uint16_t* const begin = ctx.walkStarts + ctx.walkStartCount;
  const uint16_t* const stop = ctx.walkStarts + recorded;
  const uint16_t* const from = std::lower_bound(begin, stop, change.oldEnd);
  tail.count = static_cast<uint32_t>(stop - from);
  std::memcpy(ctx.walkTail, from, tail.count * sizeof(uint16_t));
  const auto shift = static_cast<uint16_t>(change.Shift());  // offsets wrap alike
  uint16_t* const moved = ctx.walkTail;
  for (uint32_t i = 0; i < tail.count; ++i) moved[i] = static_cast<uint16_t>(moved[i] + shift);
  return tail;
}

// What the last pass's survey tells of the tokens from offset at (one of the
// last walk's, past the changed text) to offset to: the first possible
// translate candidate and the first token that ends the commands' idleness
// are known there when the last line's first lay after the changed text, or
// when it had none. False, having done nothing, when that is not known.
bool SurveyTail(LineSurvey* survey, const PassRestart& last, uint32_t at, uint32_t to) {
  const LineChange& change = last.change;
  const auto moved = [&](uint32_t offset, uint32_t* now) {
    if (offset < change.oldEnd) return false;
    *now = static_cast<uint32_t>(offset + change.Shift());
    return *now >= at;
  };
  uint32_t translateAt = NO_OFFSET;
  uint32_t idleEndedAt = NO_OFFSET;
  if (!survey->translateFound && !(last.translateFound && moved(last.translateStart, &translateAt))) return false;
  if (survey->commandsIdle && last.idleEndedAt != NO_OFFSET && !moved(last.idleEndedAt, &idleEndedAt)) return false;
  SurveyFinds(survey, translateAt, idleEndedAt, at, to);
  return true;
}

// The walk at the token at offset at, past the changed text, passes over the
// tokens up to the first one its log holds to try again, or to the line's end
// (at offset end), when the last walk had a token at: the tokens from there
// on are the ones it walked, moved along, and the log holds every one of them
// it would look up (from wholeFrom on). Their offsets are recorded and the
// survey takes what the last one found among them. False, having done
// nothing, when it cannot; else *to is where the walk goes on. Where what it
// cannot know stays unknown further on, the walk gives up passing over.
bool PassOverTail(Context& ctx, const StageWalk& walk, LineSurvey* survey, TailStarts* tail, bool record,
                  uint32_t at, uint32_t end, uint32_t* to) {
  const uint16_t* const starts = ctx.walkTail;
  while (tail->next < tail->count && starts[tail->next] < at) ++tail->next;
  if (tail->next == tail->count || starts[tail->next] != at) return false;
  TriedLog* log = walk.tried;
  if (at < log->wholeFrom) return false;
  PassBy(log, at);
  uint32_t again = log->ahead;
  while (again < TRIED_TOKENS_KEPT && log->tokens[again].read != TRY_AGAIN) ++again;
  const uint32_t landing = again < TRIED_TOKENS_KEPT ? log->tokens[again].at : end;
  if (landing == at) return false;
  const uint16_t* const found = std::lower_bound(starts + tail->next, starts + tail->count, landing);
  const auto last = static_cast<uint32_t>(found - starts);
  const uint32_t n = last - tail->next;
  const bool lands = landing == end || (last < tail->count && starts[last] == landing);
  if (!lands || (record && ctx.walkStartCount + n > LINE_BUFFER_SIZE) ||
      (survey && !SurveyTail(survey, *walk.last, at, landing))) {
    tail->count = 0;
    return false;
  }
  if (record) {
    std::memcpy(ctx.walkStarts + ctx.walkStartCount, starts + tail->next, n * sizeof(uint16_t));
    ctx.walkStartCount += n;
  }
  ctx.tokensPassedOver += n;
  PassTried(log, again - log->ahead);
  tail->next = last;
  *to = landing;
  return true;
}

// Notes the token at offset at, whose rule matched up to after but whose
// result could not be written, at the walk's place in the log. While what the match
// read stays as it was, the token matches alike and its result fails alike,
// and the walk jumps over the matched text; so the tokens of the matched text
// after it (from next on) that the walk would try are noted too, with the
// same reads, to be passed over with it, when the walk token by token lands
// on after; a match that ended inside the token leaves no such tokens, and the
// token's entry tells where the walk goes on. The result takes its texts from
// the captures, which all the match read counts (a gap it read around may hold
// captured text). Else, and when the attempt to write reported something (it
// would report it again each time), the token is tried again after every
// change, and false tells that the tokens of the matched text are not noted.
bool NoteUnwritten(TriedLog* log, const RuleTable* table, int wordsOnly, const char* input, uint32_t at,
                   const char* next, const char* after, bool reported, MatchReach* reach, AbsenceNote* absences) {
  const bool inside = after < next;  // the match ended inside the token
  int isWord;
  const char* p = next;
  uint32_t n = 0;
  while (p < after && (n = RuleTokenLength(p, &isWord)) != 0) p += n;
  if ((!inside && p != after) || reported) {
    reach->ReadAll();
    NoteTried(log, at, *reach, 0);
    return false;
  }
  if (reach->gapTo != NO_GAP) reach->Read(input + reach->gapFrom, reach->gapTo - reach->gapFrom);
  NoteLacks(reach, absences);
  const uint32_t count = log->count;
  NoteTried(log, at, *reach, absences->relied);
  if (inside) {
    // The walk goes on where the match ended.
    if (log->count > count && log->tokens[count].read != TRY_AGAIN)
      log->tokens[count].resume = static_cast<uint32_t>(after - input);
    return true;
  }
  for (p = next; p < after; p += n) {
    n = RuleTokenLength(p, &isWord);
    if (RuleTableMayFind(table, p, n) && IsTokenCandidate(p, n, wordsOnly))
      NoteTried(log, static_cast<uint32_t>(p - input), *reach, absences->relied);
  }
  return true;
}

// The token stage over input into output; the tokens before start are known
// to be no candidates. With a walk record, the tokens walked are surveyed
// and recorded until the stage leaves the plain token walk (at a rule that
// matched), and the places that tell the next pass where to begin are noted.
int ApplyTokenRulesFrom(const char* input, uint32_t start, char* output, uint32_t capacity, RuleTable* table,
                        int wordsOnly, StageWalk* walk) {
  uint32_t room = capacity;
  if (room == 0) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
  output[0] = '\0';
  char* end = output;  // the terminator of output: appends never rescan it
  // Text that is copied unchanged is appended in one piece, when a rule
  // matches or at the end: the same bytes against the same counter as token
  // by token, without the cost per token.
  const char* copied = input;
  auto flush = [&](const char* upTo) {
    end = AppendSpanAt(end, copied, static_cast<uint32_t>(upTo - copied), &room);
    copied = upTo;
  };
  Context& ctx = Ctx();
  LineSurvey* survey = walk ? walk->survey : nullptr;
  if (survey && (SurveyComplete(*survey) || survey->resume != input + start)) survey = nullptr;
  bool record = walk && walk->record;
  const uint32_t recorded = ctx.walkStartCount;  // the offsets the last walks recorded
  if (record) TruncateTokenStarts(ctx, start);
  // The tokens after the last change, which the walk passes over where they
  // read as before, are known only from a walk that recorded every token.
  TailStarts tail;
  if (record) {
    tail = StashTail(ctx, *walk, recorded, ctx.walkStartsWhole);
    ctx.walkStartsWhole = false;
  }
  uint32_t tailAt = tail.NextAt(ctx);  // where the walk next meets the tail
  // The tokens tried in vain before, still so: the walk passes over them.
  TriedLog* log = walk ? walk->tried : nullptr;
  if (log) {
    ++log->walks;
    log->unchangedBefore = log->changedFrom;
    log->changedFrom = NO_OFFSET;
    memset(log->tail.asked, 0, sizeof log->tail.asked);
    memset(log->tail.held, 0, sizeof log->tail.held);
    log->tail.wordCount = 0;
    PlaceTried(log, start);
    if (log->endedAt != NO_OFFSET && log->endedAt >= start) log->endedAt = NO_OFFSET;
    walk->replaced.at = NO_OFFSET;
  }
  // Where the log knows every token before the unchanged end.
  const uint32_t unlookedTo =
      log && walk->last && log->coverTo > log->coverFrom ? std::min(log->coverTo, walk->unchanged) : 0;
  uint32_t noted = NO_OFFSET;  // the walk noted every token it would look up before it
  const char* pos = input + start;
  FollowerScope followers(input);  // input stays as it is; the output is built elsewhere
  if (walk && !wordsOnly) CarrySweeps(walk->unchanged);
  char token[RULE_TOKEN_SIZE];
  int isWord;
  bool substituted = false;
  CharCounter text(followers.end());  // every token's rest ends where the input does
  // The substitution, when one was made: [changedAt, changedAt + taken) of
  // the input became written characters of the output.
  uint32_t changedAt = 0;
  uint32_t taken = 0;
  uint32_t written = 0;
  while (const uint32_t n = RuleTokenLength(pos, &isWord)) {
    if (n >= RULE_TOKEN_SIZE) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
    const auto at = static_cast<uint32_t>(pos - input);
    if (at < unlookedTo && at >= log->coverFrom) [[unlikely]] {
      // Before the unchanged end, up to the next token the log holds, no
      // token is one the walk would look up.
      const TriedToken* next = PassBy(log, at);
      uint32_t to = next ? next->at : unlookedTo;
      if (to > unlookedTo) to = unlookedTo;
      if (to > at && PassOverUnlooked(ctx, *walk, survey, record, recorded, at, to)) {
        StopSurveyWhenComplete(&survey);
        pos = input + to;
        continue;
      }
    }
    if (at >= tailAt) [[unlikely]] {
      // Past the changed text, where a token of the last walk begins, the
      // tokens are the ones it walked.
      uint32_t to = 0;
      const bool passed =
          PassOverTail(ctx, *walk, survey, &tail, record, at, static_cast<uint32_t>(followers.end() - input), &to);
      tailAt = tail.NextAt(ctx);
      if (passed) {
        StopSurveyWhenComplete(&survey);
        pos = input + to;
        continue;
      }
    }
    if (record) RecordTokenStart(ctx, at);
    if (survey) {
      SurveyToken(ctx, survey, input, pos, n);
      StopSurveyWhenComplete(&survey);
    }
    // Most tokens start no key of the table: they are passed over without
    // being copied out or looked up.
    if (!table || !RuleTableMayFind(table, pos, n) || !IsTokenCandidate(pos, n, wordsOnly)) {
      pos += n;
      continue;
    }
    bool again = false;  // the log holds the token, to be tried again
    if (log) {
      const TriedToken* next = PassBy(log, at);
      again = next && next->at == at;
      if (again && next->read != TRY_AGAIN) {
        // A run of such tokens the last pass read alike is passed over at once.
        uint32_t last = log->ahead;
        while (last + 1 < TRIED_TOKENS_KEPT && log->tokens[last + 1].read != TRY_AGAIN &&
               log->tokens[last + 1].at < walk->unchanged)
          ++last;
        uint32_t length = n;
        uint32_t passed = 1;
        if (last > log->ahead && walk->last &&
            PassOverUnchanged(ctx, *walk, survey, record, recorded, at, log->tokens[last].at)) {
          StopSurveyWhenComplete(&survey);
          pos = input + log->tokens[last].at;
          length = RuleTokenLength(pos, &isWord);
          passed = last - log->ahead + 1;
        }
        const uint32_t resume = log->tokens[log->ahead + passed - 1].resume;
        PassTried(log, passed);
        pos = resume ? input + resume : pos + length;
        continue;
      }
    }
    NextRuleToken(pos, token, RULE_TOKEN_SIZE, &isWord);
    const char* after = pos;
    bool tried = false;
    MatchReach reach(input);
    reach.Read(pos, n + TOKEN_READS_BEYOND);
    AbsenceNote absences{log, 0, again};
    Rule* rule = FindMatchingRule(table, token, &after, &text, false, &tried, walk ? &reach : nullptr, &absences);
    ++ctx.tokensLookedUp;
    if (tried) ++ctx.tokensTried;
    CaptureScope captures(rule ? rule->match : nullptr);
    // A token no rule's key begins fails alike while it reads as it did.
    if (log && !(rule && after > pos)) {
      NoteLacks(&reach, &absences);
      NoteTried(log, at, reach, absences.relied);
    }
    if (rule && after > pos) {
      if (survey) {
        survey->resume = pos + n;  // the walk goes on where the stage leaves it
        survey = nullptr;
      }
      record = false;
      flush(pos);
      char* const resultAt = end;
      const int64_t reportsBefore = static_cast<int64_t>(ctx.errorCount) + ctx.warningCount;
      if (GenerateResultAt(rule->result, output, &end, &room)) {
        changedAt = at;
        taken = static_cast<uint32_t>(after - pos);
        written = static_cast<uint32_t>(end - resultAt);
        if (walk) {
          const auto inputLength = static_cast<uint32_t>(followers.end() - input);
          walk->replaced = LineChange{at, static_cast<uint32_t>(after - input), static_cast<uint32_t>(end - output),
                                      inputLength, 0};
        }
        end = AppendTextAt(end, after, &room);
        if (walk) walk->replaced.length = static_cast<uint32_t>(end - output);
        substituted = true;
        break;  // one substitution per call; the rest of the line as it was
      }
      // The matched text stays as it was: a marker of the result stands for
      // nothing captured. The walk goes on after it.
      if (log && !NoteUnwritten(log, table, wordsOnly, input, at, pos + n, after,
                                static_cast<int64_t>(ctx.errorCount) + ctx.warningCount != reportsBefore, &reach,
                                &absences) &&
          noted > at + n)
        noted = at + n;  // the walk knows the tokens it looks up only up to the matched text
      pos = after;
      continue;
    }
    pos += n;  // no rule, or one that matched nothing: no match
  }
  if (survey) survey->resume = nullptr;  // every token surveyed
  if (log && !substituted) log->ahead = TRIED_TOKENS_KEPT;  // none lies beyond the line's last token
  // A walk to the line's end looked up every token from its start on; one
  // that replaced a token, every one before it.
  if (log) {
    log->wholeFrom = !substituted && log->endedAt == NO_OFFSET && noted == NO_OFFSET ? start : NO_OFFSET;
    uint32_t coverTo = substituted ? changedAt : static_cast<uint32_t>(pos - input);
    if (log->endedAt < coverTo) coverTo = log->endedAt;
    if (noted < coverTo) coverTo = noted;
    log->coverFrom = log->coverFrom <= start && start <= log->coverTo ? log->coverFrom : start;
    log->coverTo = coverTo;
  }
  if (record && !substituted) ctx.walkStartsWhole = ctx.walkStartCount < LINE_BUFFER_SIZE;
  if (!substituted) {
    flush(pos);
    return 0;  // every token copied verbatim: the output is the input
  }
  // The rest is copied verbatim around what the rule wrote: only that can differ.
  return written != taken || memcmp(output + changedAt, input + changedAt, taken) != 0;
}

// What the next pass needs after a stage of this one made the change; the
// translate stage's log is brought in step with it (fresh: the stage walked
// the line in this pass up to the change).
PassRestart RestartAfter(const LineSurvey& survey, const LineChange& change, const char* line, bool fresh,
                         TranslateKnown* translates) {
  Context& ctx = Ctx();
  PassRestart restart{true, change, ForgetChanged(&ctx.triedDefines, line, change), false, 0, NO_OFFSET};
  if (fresh) *translates = TranslateKnown{true, NO_OFFSET, NO_OFFSET};
  if (translates->known)
    translates->tried = std::min(translates->tried, ForgetChanged(&ctx.triedTranslates, line, change));
  restart.translateFound = survey.translateFound;
  restart.translateStart = survey.translateStart;
  restart.idleEndedAt = survey.idleEndedAt;
  return restart;
}

// The one change that makes line before into line after: the text both begin
// with and the text both end with stay, the rest between is the changed text.
LineChange ChangeBetween(const char* before, const char* after) {
  const auto oldLength = static_cast<uint32_t>(strlen(before));
  const auto length = static_cast<uint32_t>(strlen(after));
  const uint32_t shorter = oldLength < length ? oldLength : length;
  uint32_t at = 0;
  while (at < shorter && before[at] == after[at]) ++at;
  uint32_t same = 0;  // of the ends
  while (same < shorter - at && before[oldLength - 1 - same] == after[length - 1 - same]) ++same;
  return LineChange{at, oldLength - same, length - same, oldLength, length};
}

}  // namespace

int ApplyTokenRules(const char* input, char* output, uint32_t capacity, RuleTable* table, int wordsOnly) {
  return ApplyTokenRulesFrom(input, 0, output, capacity, table, wordsOnly, nullptr);
}

namespace {

// Empties the memo, for the command table as it now is.
void ForgetStatements(StatementMemo* memo, const RuleTable* table) {
  if (++memo->stamp == 0) {  // wrapped: clear the slots so none is taken for filled
    std::memset(memo->slots, 0, sizeof memo->slots);
    memo->stamp = 1;
  }
  memo->table = table;
  memo->tableStamp = table ? table->cacheStamp : 0;
  memo->count = 0;
  memo->used = 0;
}

uint64_t StatementHash(const char* text, uint32_t length) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint32_t i = 0; i < length; ++i) hash = (hash ^ UChar(text[i])) * 0x100000001b3ull;
  return hash;
}

// A statement's place in the memo: the slot that holds it (known), or the
// empty one where it would go.
struct MissLookup {
  StatementMemo::Slot* slot;
  uint32_t length;
  uint64_t hash;
  bool known;
};

// Looks the statement up in the memo of the command table as it now is.
MissLookup LookUpMiss(StatementMemo* memo, const RuleTable* table, const char* text) {
  if (memo->table != table || memo->tableStamp != table->cacheStamp) ForgetStatements(memo, table);
  const auto length = static_cast<uint32_t>(strlen(text));
  const uint64_t hash = StatementHash(text, length);
  for (uint32_t i = static_cast<uint32_t>(hash % StatementMemo::SLOTS);; i = (i + 1) % StatementMemo::SLOTS) {
    StatementMemo::Slot& slot = memo->slots[i];
    if (slot.stamp != memo->stamp) return MissLookup{&slot, length, hash, false};
    if (slot.hash == hash && slot.length == length && std::memcmp(memo->text + slot.at, text, length) == 0)
      return MissLookup{&slot, length, hash, true};
  }
}

// Notes the statement looked up in the slot found for it, when the memo has room.
void NoteMiss(StatementMemo* memo, const MissLookup& miss, const char* text) {
  if (2 * (memo->count + 1) > StatementMemo::SLOTS || miss.length > StatementMemo::TEXT_SIZE - memo->used) return;
  std::memcpy(memo->text + memo->used, text, miss.length);
  *miss.slot = StatementMemo::Slot{miss.hash, memo->used, miss.length, memo->stamp};
  memo->used += miss.length;
  ++memo->count;
}

}  // namespace

int ApplyCommandRules(const char* input, char* output, uint32_t capacity) {
  Context& ctx = Ctx();
  char* statement = ctx.lineE;
  uint32_t room = capacity;
  if (room == 0) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
  output[0] = '\0';
  char* end = output;
  const char* pos = input;
  for (;;) {
    const int more = NextStatement(&pos, statement, LINE_BUFFER_SIZE);
    if (StartsWithMacroWord(statement)) {
      // A macro word in the first word: the command is known only at run time.
      end = AppendTextAt(end, statement, &room);
    } else if (statement[0] == '#') {
      uint32_t pendingRoom = LINE_BUFFER_SIZE;
      ctx.lineD[0] = '\0';
      AppendText(ctx.lineD, statement, &pendingRoom);
      const char* save = pos;
      if (!(NextStatement(&pos, statement, LINE_BUFFER_SIZE) && statement[0] == ';')) pos = save;
    } else if (!ctx.commands || !RuleTableMayFind(ctx.commands, statement, 2)) {
      // No command's key begins the statement: its lookup would find none.
      end = AppendTextAt(end, statement, &room);
    } else if (const MissLookup miss = LookUpMiss(&ctx.commandMisses, ctx.commands, statement); miss.known) {
      // Tried against the same rules before, in vain.
      end = AppendTextAt(end, statement, &room);
    } else {
      const char* p = statement;
      FollowerScope followers(statement);  // the statement stays as it is until the next one is read
      CharCounter text(followers.end());
      Rule* applied = FindMatchingRule(ctx.commands, statement, &p, &text, true);
      CaptureScope captures(applied ? applied->match : nullptr);
      if (applied) {
        if (!GenerateResultAt(applied->result, output, &end, &room)) {
          // The line stays as it was for this pass.
          room = capacity;
          output[0] = '\0';
          AppendText(output, input, &room);
          return 0;
        }
      } else {
        NoteMiss(&ctx.commandMisses, miss, statement);
        end = AppendTextAt(end, statement, &room);
      }
    }
    if (!more) break;
  }
  return strcmp(output, input) != 0;
}

namespace {

// The stages' passes over the line in ctx.lineA, the two buffers changing
// places as they go: a stage that changed the line leaves the new line where
// the next reads it, instead of the line being copied back. True with what
// they made of it in ctx.lineB; false when it takes more passes than allowed
// (for the caller to report). *passes tells how many it took.
bool TranslatePasses(Context& ctx, int* passes) {
  char* lineA = ctx.lineA;
  char* lineB = ctx.lineB;
  // Every change goes back to the define stage; a later stage runs only when
  // the earlier ones leave the line alone.
  PassRestart restart = NO_RESTART;
  TranslateKnown translates;
  for (*passes = 1;; ++*passes) {
    if (*passes > TRANSLATION_LIMIT) return false;
    LineSurvey survey = BeginSurvey(ctx, lineA);
    const PassRestart last = restart;
    restart = NO_RESTART;
    StageWalk defineWalk{&survey, true, &ctx.triedDefines, NO_CHANGE, nullptr, 0};
    if (!last.valid) {
      ClearTried(&ctx.triedDefines);
      translates.known = false;
    }
    PassStart from{0, 0};
    if (survey.walk) {
      from = StartAfter(ctx, lineA, last);
      if (last.valid) {
        defineWalk.last = &last;
        defineWalk.unchanged = from.unchanged;
        translates.unchanged = std::min(translates.unchanged, from.unchanged);
      }
      if (from.defineFrom) ResumeSurvey(&survey, lineA, last, from.defineFrom);
      if (ApplyTokenRulesFrom(lineA, from.defineFrom, lineB, LINE_BUFFER_SIZE, ctx.defines, 1, &defineWalk)) {
        restart = RestartAfter(survey, defineWalk.replaced, lineB, false, &translates);
        std::swap(lineA, lineB);
        continue;
      }
    } else {
      ClearTried(&ctx.triedDefines);  // no token a define could begin
      ctx.walkStartsWhole = false;
      translates.known = false;
    }
    if (!translates.known) ClearTried(&ctx.triedTranslates);
    FinishSurvey(ctx, &survey, lineA);
    // A stage with nothing to change gives the line back as it was.
    if (survey.translateFound) {
      const uint32_t resume = translates.known ? std::min(translates.tried, translates.unchanged) : 0;
      const uint32_t start = resume > survey.translateStart ? resume : survey.translateStart;
      StageWalk translateWalk{nullptr, false, &ctx.triedTranslates, NO_CHANGE, last.valid ? &last : nullptr,
                              translates.known ? translates.unchanged : 0};
      if (ApplyTokenRulesFrom(lineA, start, lineB, LINE_BUFFER_SIZE, ctx.translates, 0, &translateWalk)) {
        // The define stage walked the line and replaced nothing.
        restart = RestartAfter(survey, translateWalk.replaced, lineB, true, &translates);
        std::swap(lineA, lineB);
        continue;
      }
    }
    if (survey.commandsIdle) {
      std::swap(lineA, lineB);  // the line as it is is the stages' output
      break;
    }
    if (ApplyCommandRules(lineA, lineB, LINE_BUFFER_SIZE)) {
      // The stages go on from the text the commands changed when the define
      // stage's walk of this pass recorded every token of the line (and the
      // translate stage's, when it walked it, knows its tokens).
      if (ctx.walkStartsWhole)
        restart = RestartAfter(survey, ChangeBetween(lineA, lineB), lineB, survey.translateFound, &translates);
      std::swap(lineA, lineB);
      continue;
    }
    break;
  }
  // The output goes on from the second buffer (a TEXT block reads its lines
  // into the first).
  if (lineB != ctx.lineB) CopyLine(ctx.lineB, lineB);
  return true;
}

}  // namespace

void TranslateLine(SourceFile* source, ConditionStack* stack) {
  Context& ctx = Ctx();
  char* lineA = ctx.lineA;

  if (WriteInertLines(source, stack)) return;
  ReadNextStatement(source, lineA);
  while (IsNoteStatement(lineA)) ReadNextStatement(source, lineA);

  if (OfferToHook(lineA)) return;
  ForgetStatements(&ctx.commandMisses, ctx.commands);
  QuoteSetPath(lineA, source);
  CopyLine(ctx.lineC, lineA);
  if (stack && !ConditionCurrent(stack)) return;
  ctx.lineD[0] = '\0';

  // A line kept under rules of the same fingerprint is as the stages made it
  // then (a line is kept when its passes reported nothing).
  CachedLine kept;
  bool done;
  if (LineCacheFind(&ctx.lineCache, ctx, ctx.lineC, &kept)) {
    done = kept.result != nullptr;
    if (done) {
      CopyLine(ctx.lineB, kept.result);
      CopyLine(ctx.lineD, kept.pending);
    }
  } else {
    const uint32_t reports = ctx.reportsMade;
    int passes = 0;
    done = TranslatePasses(ctx, &passes);
    if (passes >= LINE_CACHE_PASSES && ctx.reportsMade == reports)
      LineCacheStore(&ctx.lineCache, ctx, ctx.lineC, done ? ctx.lineB : nullptr, ctx.lineD);
  }
  if (!done) {
    Report(MSG_TOO_MANY_PASSES, source->line, ctx.lineC);
    return;
  }
  char* lineB = ctx.lineB;

  const char* marker = nullptr;
  char field1[TEXT_FIELD1_SIZE], field2[TEXT_FIELD2_SIZE], field3[TEXT_FIELD3_SIZE];
  if (FindTextMarker(lineB, &marker, field1, field2, field3)) {
    // The block's output lines carry no indentation; what was recorded for
    // the TEXT statement must not leak into the statement after the block.
    ClearIndentation();
    for (const char* p = lineB; p < marker; ++p) OutPutChar(UChar(*p));
    TranslateTextBlock(source, marker, field1, field2, field3);
  } else {
    WriteIndentation();
    OutPutText(lineB);
  }

  if (ctx.lineD[0]) ProcessPendingDirective(source);
}

}  // namespace qvpp
