// The values of a Sauce document that the working tables cannot hold as
// written: text in the tables is Windows-1252, and a character that code
// page lacks is stored as Windows stores it, by its best fit (Ş as S, Ω as O)
// or as '?'. The export notes each such value once, with where it came from,
// so that the user can be told what was replaced.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "formats/codepage.h"

namespace tvs {

struct ReplacedValue {
  std::string list;       // the list the value is read from, e.g. "PROFESORES"
  size_t entry = 0;       // the entry's position in the list, counted from 0
  size_t salida = 0;      // the salida's position in the entry, counted from 0
  std::string original;   // the value as the document has it (UTF-8, trimmed)
  std::string stored;     // the value converted (Windows-1252), before any cut to a field's width
  size_t characters = 0;  // characters of `original` not stored exactly
};

// Not thread-safe.
class ReplacementLog {
 public:
  // Notes the value at `salida` of entry `entry` of `list` when `converted`
  // (its conversion from `original`) was not exact. A value read again (by a
  // second builder) is noted once.
  void Note(std::string_view list, size_t entry, size_t salida, std::string_view original,
            const Windows1252Text& converted);

  // The values noted, in the order first noted.
  const std::vector<ReplacedValue>& values() const { return values_; }

 private:
  std::vector<ReplacedValue> values_;
  std::set<std::tuple<std::string, size_t, size_t>> seen_;
};

// Characters replaced in all.
size_t ReplacedCharacters(const std::vector<ReplacedValue>& values);

// Each list with the characters replaced in it, in the order first noted.
std::vector<std::pair<std::string, size_t>> ReplacedCharactersByList(const std::vector<ReplacedValue>& values);

}  // namespace tvs
