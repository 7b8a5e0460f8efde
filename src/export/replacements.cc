/*
 * Records each value whose Windows-1252 conversion was inexact, once per list, entry and salida,
 * in the order first noted; the free functions total the replaced characters overall and per list.
 */
#include "export/replacements.h"

#include <algorithm>

namespace tvs {

void ReplacementLog::Note(std::string_view list, size_t entry, size_t salida, std::string_view original,
                          const Windows1252Text& converted) {
  if (converted.inexact == 0) return;
  // seen_ drops a value read again by another builder.
  if (!seen_.emplace(std::string(list), entry, salida).second) return;
  values_.push_back({std::string(list), entry, salida, std::string(original), converted.bytes, converted.inexact});
}

size_t ReplacedCharacters(const std::vector<ReplacedValue>& values) {
  size_t n = 0;
  for (const ReplacedValue& v : values) n += v.characters;
  return n;
}

std::vector<std::pair<std::string, size_t>> ReplacedCharactersByList(const std::vector<ReplacedValue>& values) {
  std::vector<std::pair<std::string, size_t>> lists;
  for (const ReplacedValue& v : values) {
    // The linear search keeps lists in first-noted order. For example, PROFESORES 2, AULAS 1,
    // PROFESORES 3 gives (PROFESORES,5), (AULAS,1).
    auto it = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.first == v.list; });
    if (it == lists.end()) lists.emplace_back(v.list, v.characters);
    else it->second += v.characters;
  }
  return lists;
}

}  // namespace tvs
