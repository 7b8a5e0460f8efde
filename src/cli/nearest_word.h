// The word a user most likely meant when a word of the command line is not
// one the tool knows: "exporta" for "exportar", "--marco" for "--marcos".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvs {

// The number of single-character insertions, deletions, replacements and
// swaps of two neighbours that turn `a` into `b`, ignoring ASCII letter case.
size_t EditDistance(std::string_view a, std::string_view b);

// The candidate nearest to `word`, or "" when none is near enough to be what
// was meant: at most one change for a word of up to four characters, two up
// to eight, three beyond (leading dashes of an option not counted); or a word
// of three or more characters that begins exactly one candidate. Ties go to
// the first candidate.
std::string NearestWord(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace tvs
