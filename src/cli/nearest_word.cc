/*
 * Suggests the word a user meant: EditDistance counts case-insensitive edits (optimal string
 * alignment) keeping only three table rows, and NearestWord takes the closest candidate, leading
 * dashes stripped, when within a length-based tolerance, else the one candidate the word begins.
 */
#include "cli/nearest_word.h"

#include <algorithm>
#include <limits>

namespace tvs {
namespace {

// Only ASCII letters change; other bytes, such as those of UTF-8 characters, compare as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view WithoutDashes(std::string_view word) {
  while (!word.empty() && word.front() == '-') word.remove_prefix(1);
  return word;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

// The changes a word may need to still be taken for the candidate.
size_t Tolerance(size_t length) { return length <= 4 ? 1 : length <= 8 ? 2 : 3; }

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the table of distances between prefixes (optimal string
  // alignment): the one before the last, the last, and the one being filled.
  std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      // A swap of neighbours counts one change: "ab" against "ba" gives 1, not 2.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, last);
    // Rotating the rows leaves the finished row in `last`; `row` is overwritten on the next pass.
    std::swap(last, row);
  }
  return last[b.size()];
}

std::string NearestWord(std::string_view word, const std::vector<std::string>& candidates) {
  const std::string_view bare = WithoutDashes(word);
  if (bare.empty()) return "";
  std::string nearest;
  size_t best = std::numeric_limits<size_t>::max();
  for (const std::string& candidate : candidates) {
    const size_t distance = EditDistance(bare, WithoutDashes(candidate));
    // Strict less-than keeps the first of tied candidates.
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  // "exporta" (7 characters, tolerance 2) is one change from "exportar", so that is returned.
  if (best <= Tolerance(bare.size())) return nearest;
  if (bare.size() < 3) return "";
  std::string only;
  for (const std::string& candidate : candidates) {
    if (!StartsWith(WithoutDashes(candidate), bare)) continue;
    // A second candidate with the same beginning makes the guess ambiguous.
    if (!only.empty()) return "";
    only = candidate;
  }
  return only;
}

}  // namespace tvs
