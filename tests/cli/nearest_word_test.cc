/*
 * Checks the two helpers from cli/nearest_word.h against tables of cases. EditDistance counts
 * single-letter changes and swaps of two neighbouring letters, ignoring case. NearestWord picks a
 * candidate close enough to a mistyped command or option and returns an empty string when none is
 * close enough.
 */
#include "cli/nearest_word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvs {
namespace {

// The cases show that case does not count ("EXPORTAR" against "exportar" is 0), that a swap of two
// neighbours costs one ("tabal" against "tabla"), and that an empty side costs the other's whole
// length. Every pair is also checked reversed, so the distance must be symmetric.
TEST(NearestWordTest, EditDistanceCountsChangesAndSwaps) {
  const struct {
    const char* a;
    const char* b;
    size_t distance;
  } cases[] = {
      {"exportar", "exportar", 0}, {"EXPORTAR", "exportar", 0}, {"exporta", "exportar", 1},
      {"tabal", "tabla", 1},       {"imprtar", "importar", 1},  {"marco", "marcos", 1},
      {"", "tabla", 5},            {"revisar", "", 7},          {"exportar", "importar", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance);
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance);
  }
}

// "exp" and "--inf" are far from "exportar" and "--informe" by distance alone, yet they are still
// suggested, while "ex", "-" and "--x" get nothing. An empty expected string means no suggestion.
TEST(NearestWordTest, SuggestsOnlyAWordNearEnough) {
  const std::vector<std::string> orders = {"exportar", "importar", "revisar", "marcos", "tabla"};
  const std::vector<std::string> options = {"--vtemp", "--marcos", "--informe"};
  const struct {
    const char* word;
    // A reference is enough here, since orders and options outlive the cases array.
    const std::vector<std::string>& candidates;
    const char* nearest;
  } cases[] = {
      {"exporta", orders, "exportar"},   {"EXPORTAR", orders, "exportar"}, {"imortar", orders, "importar"},
      {"tabal", orders, "tabla"},        {"marco", orders, "marcos"},      {"revsar", orders, "revisar"},
      {"exp", orders, "exportar"},       {"ex", orders, ""},               {"borrar", orders, ""},
      {"ayuda", orders, ""},             {"--marco", options, "--marcos"}, {"--vtmp", options, "--vtemp"},
      {"--informes", options, "--informe"}, {"--inf", options, "--informe"}, {"--csv", options, ""},
      {"-", options, ""},                {"--x", options, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(NearestWord(c.word, c.candidates), c.nearest);
  }
}

}  // namespace
}  // namespace tvs
