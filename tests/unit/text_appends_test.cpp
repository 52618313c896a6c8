// Bounded appends and their capacity counter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "diag/message_numbers.h"
#include "diag/report.h"
#include "qvpp18.h"
#include "text/appends.h"
#include "installed_context.h"

namespace qvpp {
namespace {

// The appends report a full buffer through FatalError, which is thrown only while a context is
// installed.
class Appends : public testing_support::InstalledContext {};

using AppendFn = std::function<void(char* dest, uint32_t* room)>;

// The room includes the terminator, so a plain append of "xyz" needs 4. The macro and parenthesis
// appends ask for the length of their source plus 3, whatever they end up writing: "&(a+b)" has 6
// characters and needs 9, though only 5 are appended.
struct Case {
  const char* name;
  AppendFn append;
  const char* appended;  // what lands after "ab"
  uint32_t needed;       // the least room that is accepted
};

// Each append runs on "ab" with exactly the room it needs (accepted, counter
// reduced by what was appended) and with one byte less (fatal, nothing written).
TEST_F(Appends, WriteWhatFitsAndRefuseTheRest) {
  const Case cases[] = {
      {"text", [](char* d, uint32_t* r) { AppendText(d, "xyz", r); }, "xyz", 4},
      {"empty text", [](char* d, uint32_t* r) { AppendText(d, "", r); }, "", 1},
      {"chars", [](char* d, uint32_t* r) { AppendChars(d, "xyzw", 3, r); }, "xyz", 4},
      {"chars past the end", [](char* d, uint32_t* r) { AppendChars(d, "xy", 10, r); }, "xy", 3},
      {"char", [](char* d, uint32_t* r) { AppendChar(d, 0xE9, r); }, "\xE9", 2},
      {"from paren", [](char* d, uint32_t* r) { AppendFromParen(d, "&(a+b)", r); }, "(a+b)", 9},
      {"no paren", [](char* d, uint32_t* r) { AppendFromParen(d, "&abc", r); }, "", 7},
      {"macro name with dot",
       [](char* d, uint32_t* r) {
         // The source has to be a writable array, because AppendMacroName cuts it at the dot.
         char src[] = "&cName.";
         AppendMacroName(d, src, r);
       },
       "cName", 10},
      {"macro name",
       [](char* d, uint32_t* r) {
         char src[] = "&cName";
         AppendMacroName(d, src, r);
       },
       "cName", 9},
      {"macro name, blank after dot",
       [](char* d, uint32_t* r) {
         char src[] = "&a. b";
         AppendMacroName(d, src, r);
       },
       "a", 8},
      {"macro file name",
       [](char* d, uint32_t* r) {
         // A dot followed by more name characters makes this a file name, which is quoted whole
         // with its ampersand. The 11 characters and the terminator use up the 12 bytes exactly.
         char src[] = "&cTbl.dbf";
         AppendMacroName(d, src, r);
       },
       "\"&cTbl.dbf\"", 12},
      {"empty macro name",
       [](char* d, uint32_t* r) {
         char src[] = "";
         AppendMacroName(d, src, r);
       },
       "", 3},
  };
  for (const Case& c : cases) {
    char dest[64] = "ab";
    uint32_t room = c.needed;
    c.append(dest, &room);
    EXPECT_EQ(std::string(dest), std::string("ab") + c.appended) << c.name;
    // The counter drops by what was written, not by what was demanded: "&(a+b)" leaves 9 - 5 = 4.
    EXPECT_EQ(room, c.needed - strlen(c.appended)) << c.name;

    char full[64] = "ab";
    room = c.needed - 1;
    try {
      c.append(full, &room);
      ADD_FAILURE() << c.name << ": accepted with too little room";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.number, MSG_BUFFER_FULL) << c.name;
      EXPECT_STREQ(full, "ab") << c.name;
      EXPECT_EQ(room, c.needed - 1) << c.name;
      // The comparison above stops at the terminator in full[2], so the byte behind it is checked
      // separately for a stray write.
      EXPECT_EQ(full[3], '\0') << c.name;
    }
  }
}

TEST_F(Appends, MacroNameCutsItsSourceAtTheDot) {
  char dest[16] = "";
  char src[] = "&cName.";
  uint32_t room = sizeof dest;
  AppendMacroName(dest, src, &room);
  EXPECT_STREQ(src, "&cName");
}

// The room goes from 8 to 5, 4 and 1. The last byte is reserved for the terminator, so one more
// character is fatal while an empty text is still accepted.
TEST_F(Appends, CounterTracksAFullBuffer) {
  char dest[8] = "";
  uint32_t room = sizeof dest;
  AppendText(dest, "abc", &room);
  AppendChar(dest, 'd', &room);
  AppendChars(dest, "efgh", 3, &room);
  EXPECT_STREQ(dest, "abcdefg");
  EXPECT_EQ(room, 1u);
  EXPECT_THROW(AppendChar(dest, 'h', &room), FatalError);
  AppendText(dest, "", &room);
  EXPECT_STREQ(dest, "abcdefg");
}

}  // namespace
}  // namespace qvpp
