/*
 * Tests ShortCode, which issues codes of at most ten characters that are unique within a CodeList,
 * under three sets of options. Issue runs candidates in order against one fresh list. A table pins
 * the exact codes for collisions, cuts, blanks and letter case. Other tests cover numbers that no
 * longer fit in ten characters, a uniqueness sweep and CodeList's comparison. RuleAsStated
 * restates the rule naively and is compared with ShortCode over a long pseudo-random sequence.
 */
#include "export/short_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "formats/codepage.h"

namespace tvs {
namespace {

// The name is used only in SCOPED_TRACE, to tell which set of options a failure came from.
struct Variant {
  const char* name;
  ShortCodeOptions options;
};
const Variant kPlain{"plain", {}};
// The rooms options trim blanks and controls from both ends of the ten-character cut. The groups
// options also add the unshortened numbered code to the list, as RuleAsStated does.
const Variant kRooms{"rooms", {.trim_cut = true}};
const Variant kGroups{"groups", {.trim_cut = true, .add_before_shortening = true}};

std::vector<std::string> Repeat(const std::string& text, size_t n) {
  return std::vector<std::string>(n, text);
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> Numbered(const std::string& base, int from, int to) {
  std::vector<std::string> out;
  for (int k = from; k <= to; ++k) out.push_back(base + std::to_string(k));
  return out;
}

// Codes issued, one after the other, against one fresh list.
std::vector<std::string> Issue(const std::vector<std::string>& candidates,
                               const ShortCodeOptions& options) {
  // Each call starts a new list, so no table case sees codes issued by another.
  CodeList list;
  std::vector<std::string> out;
  for (const auto& c : candidates) out.push_back(ShortCode(c, list, options));
  return out;
}

struct Case {
  const char* what;
  Variant variant;
  std::vector<std::string> candidates;  // Windows-1252
  std::vector<std::string> codes;
};

// Eleven alike: the first is kept as it is, the next nine drop the tenth character and take 1 to
// 9, and the eleventh gets "ABCDEFGHI10". That is eleven characters, so the first eight plus the
// last two give "ABCDEFGH10".
const std::vector<std::string> kEleven = Concat({"ABCDEFGHIJ"}, Concat(Numbered("ABCDEFGHI", 1, 9), {"ABCDEFGH10"}));

TEST(ShortCode, IssuesTheExpectedCodes) {
  // For example, "MATEMATICAS II" cuts to "MATEMATICA", which is already taken, so its tenth
  // character is dropped for "MATEMATIC1". "ABCDEFGH  XY" cuts to "ABCDEFGH  " under plain, and a
  // second copy becomes "ABCDEFGH " plus "1".
  const std::vector<Case> cases = {
      {"first code as it is", kPlain, {"ING"}, {"ING"}},
      {"repeats numbered, case ignored", kPlain, {"ING", "ING", "ING", "ing"}, {"ING", "ING1", "ING2", "ing3"}},
      {"cut to ten, tenth dropped before numbering", kPlain, {"MATEMATICAS", "MATEMATICAS II"},
       {"MATEMATICA", "MATEMATIC1"}},
      {"eleven alike", kPlain, Repeat("ABCDEFGHIJ", 11), kEleven},
      {"empty candidates", kPlain, {"", "", ""}, {"", "1", "2"}},
      {"teachers JPG", kPlain, {"JPG", "JPG", "JPG", "jpg"}, {"JPG", "JPG1", "JPG2", "jpg3"}},
      {"teachers cut alike", kPlain, {"ABCDEFGHIJKL", "ABCDEFGHIJXY"}, {"ABCDEFGHIJ", "ABCDEFGHI1"}},
      {"rooms LAB", kRooms, {"LAB", "LAB", "LAB", "lab"}, {"LAB", "LAB1", "LAB2", "lab3"}},
      {"rooms: blank at the end of the cut trimmed", kRooms, {"SALA USOS MULTIPLES", "SALA USOS"},
       {"SALA USOS", "SALA USOS1"}},
      {"two blanks at the end of the cut, plain", kPlain, {"ABCDEFGH  XY", "ABCDEFGH  XY"},
       {"ABCDEFGH  ", "ABCDEFGH 1"}},
      {"two blanks at the end of the cut, rooms", kRooms, {"ABCDEFGH  XY", "ABCDEFGH  XY"},
       {"ABCDEFGH", "ABCDEFGH1"}},
      {"groups 1A and 1a", kGroups, {"1A", "1a"}, {"1A", "1a1"}},
      {"groups: blank tenth character trimmed", kGroups, {"ABCDEFGHI JK"}, {"ABCDEFGHI"}},
      {"accented letters compare without case", kPlain, {"\xD1U", "\xF1u"}, {"\xD1U", "\xF1u" "1"}},
      // The twelfth of a kind skips ABCDEFGH10, already issued to the eleventh.
      {"twelve alike, plain", kPlain, Repeat("ABCDEFGHIJ", 12), Concat(kEleven, {"ABCDEFGH11"})},
      {"twelve alike, rooms", kRooms, Repeat("ABCDEFGHIJ", 12), Concat(kEleven, {"ABCDEFGH11"})},
      {"twelve alike, groups", kGroups, Repeat("ABCDEFGHIJ", 12), Concat(kEleven, {"ABCDEFGH11"})},
      // A code equal to a shortened one issued before is numbered, whichever
      // comes first.
      {"ABCDEFGH10 after the eleventh, groups", kGroups, Concat(Repeat("ABCDEFGHIJ", 11), {"ABCDEFGH10"}),
       Concat(kEleven, {"ABCDEFGH11"})},
      {"ABCDEFGH10 after the eleventh, plain", kPlain, Concat(Repeat("ABCDEFGHIJ", 11), {"ABCDEFGH10"}),
       Concat(kEleven, {"ABCDEFGH11"})},
      {"ABCDEFGH10 before the eleventh, groups", kGroups, Concat({"ABCDEFGH10"}, Repeat("ABCDEFGHIJ", 11)),
       Concat({"ABCDEFGH10", "ABCDEFGHIJ"}, Concat(Numbered("ABCDEFGHI", 1, 9), {"ABCDEFGH11"}))},
      // A blank tenth character, kept by the plain rule, reads in the table
      // as the code without it: the two must not both be issued.
      {"trailing blank kept, then without", kPlain, {"ABCDEFGHI XY", "ABCDEFGHI"}, {"ABCDEFGHI ", "ABCDEFGHI1"}},
      {"without, then trailing blank kept", kPlain, {"ABCDEFGHI", "ABCDEFGHI XY"}, {"ABCDEFGHI", "ABCDEFGHI1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + c.variant.name + ")");
    EXPECT_EQ(Issue(c.candidates, c.variant.options), c.codes);
  }
}

// "ABCDEFGH" plus 99 is ten characters and stays as it is. Plus 100 it is eleven, so the first
// eight and the last two digits give "ABCDEFGH00".
TEST(ShortCode, EightCharacterBaseIsShortenedFromOneHundredOn) {
  // ABCDEFGH, ABCDEFGH1 ... ABCDEFGH99 (issued unchanged), then the
  // hundred-and-first ABCDEFGH gets ABCDEFGH100 shortened to ABCDEFGH00.
  for (const Variant& v : {kPlain, kGroups}) {
    SCOPED_TRACE(v.name);
    // Index 100 is the hundred-and-first candidate.
    const auto codes = Issue(Repeat("ABCDEFGH", 101), v.options);
    EXPECT_EQ(codes[1], "ABCDEFGH1");
    EXPECT_EQ(codes[99], "ABCDEFGH99");
    EXPECT_EQ(codes[100], "ABCDEFGH00");
  }
}

// At index 110 the base is "ABCDEFGHI". Every number from 1 to 200 is refused because its numbered
// or shortened form is taken (200 shortens to ABCDEFGH00). The base is then cut to fit the digits:
// 1 to 99 give taken codes, and 100 gives "ABCDEFG100".
TEST(ShortCode, ANineCharacterBaseOutOfShortenedFormsCutsTheBase) {
  // ABCDEFGHIJ, ABCDEFGHI1-9, ABCDEFGH10-99, ABCDEFGH00-09: 110 codes, then
  // every shortened form is taken and the base makes room for the number.
  for (const Variant& v : {kPlain, kGroups}) {
    SCOPED_TRACE(v.name);
    const auto codes = Issue(Repeat("ABCDEFGHIJ", 112), v.options);
    EXPECT_EQ(codes[10], "ABCDEFGH10");
    EXPECT_EQ(codes[99], "ABCDEFGH99");
    EXPECT_EQ(codes[100], "ABCDEFGH00");
    EXPECT_EQ(codes[109], "ABCDEFGH09");
    EXPECT_EQ(codes[110], "ABCDEFG100");
    EXPECT_EQ(codes[111], "ABCDEFG101");
  }
}

// Each variant gets 120 rounds of 8 stems, or 960 codes. Every stem plus "XYZ" has at least eleven
// characters, so every candidate is cut.
TEST(ShortCode, EveryCodeIssuedIsUniqueAndAtMostTenCharacters) {
  // Candidates chosen to collide: a shared ten-character stem, codes equal to
  // its shortened numbered forms, a blank tenth character, letter case.
  const std::vector<std::string> stems = {"ABCDEFGHIJ", "ABCDEFGH10", "ABCDEFGH1",  "abcdefghi1",
                                          "ABCDEFGHI ", "ABCDEFGHI",  "ABCDEFGH00", "ABCDEFGH"};
  for (const Variant& v : {kPlain, kRooms, kGroups}) {
    SCOPED_TRACE(v.name);
    CodeList list;
    std::unordered_set<std::string> seen;  // as a blank-padded field compares
    for (int round = 0; round < 120; ++round) {
      for (const auto& stem : stems) {
        const std::string code = ShortCode(stem + "XYZ", list, v.options);
        EXPECT_LE(code.size(), 10u);
        // The key folds letter case and drops trailing blanks, as CodeList compares. "ABCDEFGHI "
        // and "ABCDEFGHI" therefore count as one code.
        std::string key = FoldWindows1252(code);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        EXPECT_TRUE(seen.insert(key).second) << "issued twice: " << code;
      }
    }
  }
}

// Case and trailing blanks are ignored, but a leading blank and a differing suffix still make a
// different code.
TEST(CodeList, IgnoresLetterCaseAndTrailingBlanks) {
  CodeList list;
  list.Add("Lengua");
  EXPECT_TRUE(list.Contains("LENGUA"));
  EXPECT_TRUE(list.Contains("lengua  "));
  EXPECT_FALSE(list.Contains("LENGUA2"));
  EXPECT_FALSE(list.Contains(" LENGUA"));
}

// The rule as its comment states it, every number tried from 1 each time:
// the list's memory of numbers taken must give the very same codes.
std::string RuleAsStated(std::string_view candidate, CodeList& list, const ShortCodeOptions& options) {
  // Codes over ten characters keep their first eight and last two characters, so "ABCDEFGHI10"
  // becomes "ABCDEFGH10".
  auto shortened = [](const std::string& c) { return c.size() <= 10 ? c : c.substr(0, 8) + c.substr(c.size() - 2); };
  std::string code(candidate.substr(0, 10));
  if (options.trim_cut) {
    size_t b = 0, e = code.size();
    while (b < e && static_cast<unsigned char>(code[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(code[e - 1]) <= 32) --e;
    code = code.substr(b, e - b);
  }
  if (list.Contains(code)) {
    // A full ten-character code gives up its last character to make room for at least one digit.
    if (code.size() == 10) code.pop_back();
    std::string found;
    // First pass, numbers 1 to 200: a number is refused when either the numbered code or its
    // shortened form is taken, because the shortened form is the one issued.
    for (unsigned long k = 1; k <= 200 && found.empty(); ++k) {
      std::string numbered = code + std::to_string(k);
      if (!list.Contains(numbered) && !list.Contains(shortened(numbered))) found = numbered;
    }
    // Second pass: the base is cut so that the digits fit in ten characters. For example,
    // "ABCDEFGHI" with 100 gives "ABCDEFG100".
    for (unsigned long k = 1; found.empty(); ++k) {
      const std::string digits = std::to_string(k);
      std::string fitted = code.substr(0, 10 - std::min<size_t>(digits.size(), 10)) + digits;
      if (!list.Contains(fitted)) found = fitted;
    }
    code = found;
  }
  // Under the groups options the long numbered form is also recorded, so a later candidate equal
  // to it is numbered too.
  if (options.add_before_shortening) list.Add(code);
  code = shortened(code);
  list.Add(code);
  return code;
}

// Both lists receive the same codes from outside. ASSERT stops at the first mismatch and prints
// the step at which it happened.
TEST(ShortCode, NumbersFoundTakenAreNotTriedAgainAndTheCodesStayTheSame) {
  const std::string bases[] = {"ANA", "ana", "ABCDEFGHI", "ABCDEFGH", "AB ", "AB", "X", " Y "};
  const Variant variants[] = {kPlain, kRooms, kGroups};
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    CodeList remembering, plain;
    unsigned seed = 7;
    // A fixed-seed linear congruential generator with 15-bit output makes the sequence the same on
    // every run.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < 2500; ++i) {
      const std::string& base = bases[next() % std::size(bases)];
      // About one step in eight adds the base plus a number from 0 to 399 straight into both
      // lists, so ShortCode meets numbers already taken.
      if (next() % 8 == 0) {  // a code that enters the list by another way
        const std::string other = base + std::to_string(next() % 400);
        remembering.Add(other);
        plain.Add(other);
        continue;
      }
      ASSERT_EQ(ShortCode(base, remembering, v.options), RuleAsStated(base, plain, v.options)) << i;
    }
  }
}

}  // namespace
}  // namespace tvs
